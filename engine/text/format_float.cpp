// Floating-point numbers through the toolkit's number service, which writes
// UTF-16; the text is then put into the output in the session encoding.
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/text/format_engine.h"
#include "engine/text/nls_access.h"
#include "engine/text/nls_transcode.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t LOCAL_UNITS = 32;

uint32_t number_flags(const conv_spec& spec, int32_t handler_flags) {
    const bool upper = handler_flags & HF_UPPER;
    const bool general = handler_flags & HF_GENERAL;
    const bool hex = (handler_flags & HF_EXPONENT) && (handler_flags & HF_HEX);
    uint32_t f = 0;
    if (spec.flags & CF_SPACE) f |= NUMFMT_SPACE;
    if (spec.flags & CF_PLUS) f |= NUMFMT_PLUS;
    if (spec.flags & CF_MINUS) f |= NUMFMT_LEFT;
    if (spec.flags & CF_ZERO) f |= NUMFMT_ZERO;
    if (spec.flags & CF_ALT) f |= NUMFMT_ALT | (general ? NUMFMT_KEEP_ZEROS : 0);
    if (handler_flags & HF_EXPONENT) f |= upper ? NUMFMT_EXP_UPPER : NUMFMT_EXP_LOWER;
    if (hex) f |= upper ? NUMFMT_HEX_UPPER : NUMFMT_HEX_LOWER;
    if (general) f |= upper ? NUMFMT_GENERAL_UPPER : NUMFMT_GENERAL;
    else f |= NUMFMT_FIXED;
    return f;
}

int32_t clamp32(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int32_t>(v); }

// Puts the UTF-16 text of the number into the output, whole or not at all,
// filled to the width should the service have left it short.
int32_t put_number(const conv_spec& spec, const uint16_t* text, int32_t units, char* out, int64_t room,
                   int64_t* needed) {
    int64_t bytes = 0;
    const int32_t rc = nls_from_utf16_size(text, units, &bytes);
    if (rc != 0) return rc;
    const int64_t width = (spec.flags & CF_WIDTH) ? spec.width : 0;
    *needed = bytes > width ? bytes : width;
    if (*needed > room) return TXT_CUTSHORT;
    const int64_t fill = *needed - bytes;
    const bool left = spec.flags & CF_MINUS;
    int64_t len = bytes;
    const int32_t crc = nls_from_utf16_into(out + (left ? 0 : fill), &len, text, units);
    if (crc != 0) return crc;
    fill_bytes(out + (left ? bytes : 0), ' ', fill);
    return 0;
}

}  // namespace

int32_t conv_float(const conv_spec& spec, int32_t arg_type, int32_t handler_flags, char* out, int64_t room,
                   int64_t* needed) {
    const double value = arg_type == ARG_LDOUBLE ? static_cast<double>(va_arg(*spec.args, long double))
                                                 : va_arg(*spec.args, double);
    if (std::isnan(value)) {
        *needed = 3;
        if (room < 3) return TXT_CUTSHORT;
        std::memcpy(out, "NaN", 3);
        return 0;
    }
    host_number_service* ns = toolkit_number_service();
    if (!ns) return TXT_NONLS;
    // Without a width the number takes its own length (0 = no field).
    const int32_t width = (spec.flags & CF_WIDTH) ? clamp32(spec.width) : 0;
    const int32_t precision = (spec.flags & CF_PREC) ? clamp32(spec.precision) : 6;
    const uint32_t flags = number_flags(spec, handler_flags);

    uint16_t local[LOCAL_UNITS];
    int32_t units = 0;
    int32_t rc = ns->ops->format_double(ns, value, width, precision, flags, local, LOCAL_UNITS, &units);
    if (rc == 0) return put_number(spec, local, units, out, room, needed);
    if (rc != NLS_NUMBUF_SMALL) return rc;

    // A long number: a buffer of the toolkit's formatting context, given back at once.
    host_toolkit* tk = module_state().toolkit;
    const int64_t bytes = 2 * static_cast<int64_t>(units) + 2;
    auto* large = static_cast<uint16_t*>(tk->ops->fmt_begin(tk, bytes));
    if (!large) return TK_ENOMEM;
    rc = ns->ops->format_double(ns, value, width, precision, flags, large, units + 1, &units);
    if (rc == 0) rc = put_number(spec, large, units, out, room, needed);
    tk->ops->fmt_end(tk, large);
    return rc;
}

// Characters, strings and the count of characters written so far.
#include <cstring>
#include <sys/types.h>

#include "engine/text/format_engine.h"
#include "engine/text/nls_transcode.h"
#include "engine/text/text16.h"
#include "host/status_codes.h"

namespace {

// Lays text of n bytes into a field of the directive's width: fill in front,
// or behind with '-'. put writes the text at its place.
template <typename Put>
int32_t put_field(const conv_spec& spec, int64_t n, bool text_first, char* out, int64_t room, int64_t* needed,
                  Put put) {
    const int64_t width = (spec.flags & CF_WIDTH) ? spec.width : 0;
    *needed = n > width ? n : width;
    if (*needed > room) return TXT_CUTSHORT;
    const int64_t fill = *needed - n;
    const char fill_char = (spec.flags & CF_ZERO) ? '0' : ' ';
    const bool first = text_first || (spec.flags & CF_MINUS);
    const int32_t rc = put(out + (first ? 0 : fill));
    if (rc != 0) return rc;
    fill_bytes(out + (first ? n : 0), fill_char, fill);
    return 0;
}

// Units of a UTF-16 text up to its NUL, at most limit (negative: none). A
// precision that would cut a surrogate pair leaves the whole pair out.
int64_t units_within(const uint16_t* s, int64_t limit) {
    if (!s) return 0;
    int64_t n = 0;
    while ((limit < 0 || n < limit) && s[n] != 0) ++n;
    if (limit >= 0 && n == limit && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] < 0xDC00) --n;
    return n;
}

}  // namespace

int32_t conv_char(const conv_spec& spec, int32_t arg_type, int32_t /*handler_flags*/, char* out, int64_t room,
                  int64_t* needed) {
    // Room for the longest character of any session encoding.
    char bytes[8];
    int64_t n = 1;
    bool is_nul;
    if (arg_type == ARG_CHAR16) {
        const uint16_t unit = static_cast<uint16_t>(va_arg(*spec.args, int));
        n = sizeof bytes;
        const int32_t rc = nls_from_utf16_into(bytes, &n, &unit, 1);
        if (rc != 0) return rc;
        is_nul = unit == 0;
    } else {
        bytes[0] = static_cast<char>(va_arg(*spec.args, int));
        is_nul = bytes[0] == 0;
    }
    return put_field(spec, n, is_nul, out, room, needed, [&](char* at) {
        std::memcpy(at, bytes, static_cast<size_t>(n));
        return 0;
    });
}

int32_t conv_string(const conv_spec& spec, int32_t arg_type, int32_t /*handler_flags*/, char* out, int64_t room,
                    int64_t* needed) {
    const int64_t limit = (spec.flags & CF_PREC) ? spec.precision : -1;
    if (arg_type == ARG_STRING16) {
        const auto* s = va_arg(*spec.args, const uint16_t*);
        const int64_t units = units_within(s, limit);
        // Measured in the bytes its conversion writes, not in units.
        int64_t n = 0;
        if (units > 0) {
            const int32_t rc = nls_from_utf16_size(s, units, &n);
            if (rc != 0) return rc;
        }
        return put_field(spec, n, false, out, room, needed, [&](char* at) {
            if (units == 0) return 0;
            int64_t len = n;
            return nls_from_utf16_into(at, &len, s, units);
        });
    }
    const char* s = va_arg(*spec.args, const char*);
    // Read up to the NUL, at most the precision: never past the text.
    const int64_t n = !s ? 0 : limit >= 0 ? static_cast<int64_t>(strnlen(s, static_cast<size_t>(limit)))
                                          : static_cast<int64_t>(std::strlen(s));
    return put_field(spec, n, false, out, room, needed, [&](char* at) {
        if (n > 0) std::memcpy(at, s, static_cast<size_t>(n));
        return 0;
    });
}

int32_t conv_count(const conv_spec& spec, int32_t arg_type, int32_t /*handler_flags*/, char* /*out*/,
                   int64_t /*room*/, int64_t* needed) {
    const int64_t count = spec.precision;
    switch (arg_type) {
    case ARG_COUNT_SCHAR: *va_arg(*spec.args, signed char*) = static_cast<signed char>(count); break;
    case ARG_COUNT_SHORT: *va_arg(*spec.args, short*) = static_cast<short>(count); break;
    case ARG_COUNT_LONG: *va_arg(*spec.args, long*) = static_cast<long>(count); break;
    case ARG_COUNT_LLONG: *va_arg(*spec.args, long long*) = count; break;
    case ARG_COUNT_INTMAX: *va_arg(*spec.args, intmax_t*) = count; break;
    case ARG_COUNT_SIZE: *va_arg(*spec.args, ssize_t*) = static_cast<ssize_t>(count); break;
    case ARG_COUNT_PTRDIFF: *va_arg(*spec.args, ptrdiff_t*) = count; break;
    default: *va_arg(*spec.args, int*) = static_cast<int>(count); break;
    }
    *needed = 0;
    return 0;
}

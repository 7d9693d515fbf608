// Parsing a format text and checking it against the host's limits
// for the format, with the host's messages (set 204) on error.
#include <cstring>

#include "engine/text/format_checks.h"
#include "engine/text/text_bytes.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t NAME_BYTES = 32;
constexpr int32_t MSG_SET = 204;
constexpr int32_t MSG_UNPARSABLE = 7;
constexpr int32_t MSG_WORD_FORMAT = 5, MSG_WORD_INFORMAT = 6;

// Values 2, 3 and 4 double as message numbers in set 204: issue_limit_message passes the error
// itself to put_msg.
enum check_error { CHECK_OK = 0, CHECK_NOT_FOUND = 1, CHECK_WIDTH = 2, CHECK_DECIMALS = 3, CHECK_DECIMALS_WIDTH = 4 };

// A width or decimals of zero or below counts as not given and skips its range test, and the
// routine's default passes even outside min and max (width 40, range 1-32, default 40: accepted).
// Width 5 with 5 decimals fails the last test unless FORMAT_DECIMALS_ANY is set; a width of -1
// never reaches it.
check_error check_limits(int16_t width, int16_t decimals, const format_routine_info& f) {
    if (width > 0 && width != f.default_width && (width < f.min_width || width > f.max_width)) return CHECK_WIDTH;
    if (decimals > 0 && decimals != f.default_decimals && (decimals < f.min_decimals || decimals > f.max_decimals))
        return CHECK_DECIMALS;
    if (width >= 0 && decimals >= width && !(f.flags & FORMAT_DECIMALS_ANY)) return CHECK_DECIMALS_WIDTH;
    return CHECK_OK;
}

// Messages 2, 3 and 4: the word "format" or "informat" and the name. A bare
// F shows as F(w.d) while the message is issued.
void issue_limit_message(const host_vector* hv, check_error error, int32_t kind, char* name32) {
    char word[64];
    int32_t word_len = 0;
    const int32_t number = kind == 73 ? MSG_WORD_INFORMAT : MSG_WORD_FORMAT;
    // A status of 2 or more, or a negative length, leaves the word empty; a longer length is
    // clipped to 63 bytes.
    if (host_call<svc::get_msg_text>(hv, MSG_SET, number, word, static_cast<int32_t>(sizeof word), &word_len) >= 2 ||
        word_len < 0)
        word_len = 0;
    if (word_len > static_cast<int32_t>(sizeof word) - 1) word_len = static_cast<int32_t>(sizeof word) - 1;
    constexpr char k_shape[] = "(w.d)";
    // The bare F is 'F' followed by 31 blanks. Bytes 1-5 are restored to blanks after the message,
    // so the caller's name is unchanged.
    const bool bare_f = name32[0] == 'F' && text_all_char(' ', name32 + 1, NAME_BYTES - 1);
    if (bare_f) std::memcpy(name32 + 1, k_shape, sizeof k_shape - 1);
    host_call<svc::put_msg>(hv, MSG_SET, static_cast<int32_t>(error), word_len, static_cast<const char*>(word),
                            NAME_BYTES, static_cast<const char*>(name32));
    if (bare_f) std::memset(name32 + 1, ' ', sizeof k_shape - 1);
}

}  // namespace

int32_t format_check(const host_format_text* spec, char* name32, void* context, int16_t* width, int16_t* decimals,
                     int32_t kind, int16_t* effective_width, int16_t* effective_decimals) {
    const host_vector* hv = module_host();
    format_routine_info limits{};
    limits.default_width = -1;  // unknown until the look-up answers
    limits.default_decimals = -1;
    int16_t w = -1, d = -1;
    int32_t lookup_rc = 0;
    check_error error = CHECK_OK;
    const bool parsed = host_call<svc::parse_format_spec>(hv, spec, name32, &w, &d) == 0;
    if (!parsed) {
        error = CHECK_NOT_FOUND;
    } else {
        // A name of just "$" with no width is looked up as "$F".
        if (text_trimmed_length(name32, NAME_BYTES) == 1 && name32[0] == '$' && w < 0) name32[1] = 'F';
        lookup_rc = host_call<svc::find_routine>(hv, name32, NAME_BYTES, kind, context, &limits);
        error = lookup_rc < 0 ? CHECK_NOT_FOUND : check_limits(w, d, limits);
    }
    // Runs even when parsing failed, so a caller always gets a name and never an all-blank one.
    if (text_all_char(' ', name32, NAME_BYTES)) name32[0] = 'F';

    // At most one message is issued: unparsable text, the look-up's own status, or a limit
    // message.
    if (!parsed)
        host_call<svc::put_msg>(hv, MSG_SET, MSG_UNPARSABLE, spec ? spec->length : 0, spec ? spec->text : "");
    else if (error == CHECK_NOT_FOUND)
        host_call<svc::put_rc_message>(hv, 0, lookup_rc);
    else if (error != CHECK_OK)
        issue_limit_message(hv, error, kind, name32);

    // The outputs are written even when the format is rejected.
    if (width) *width = w;
    if (decimals) *decimals = d;
    // Without a look-up, or when it leaves them, the defaults stay -1, so an unstated width or
    // decimals comes back as -1.
    if (effective_width) *effective_width = w == -1 ? limits.default_width : w;
    if (effective_decimals) *effective_decimals = d == -1 ? limits.default_decimals : d;
    return error == CHECK_OK ? 0 : FORMAT_REJECTED;
}

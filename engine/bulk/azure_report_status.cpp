// A toolkit or storage status reported as one of the loader's status pairs.
#include "engine/bulk/azure_report_status.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "host/host_services.h"

namespace {

// Size of the stack area in UTF-16 units; a longer text comes back cut to it and is reported cut.
constexpr int32_t TEXT_UNITS = 1024;

// Gathers the substitution arguments into a va_list for the service's status_text, always offering
// the full area.
int32_t text_of(host_status_service* svc, status_t status, uint16_t* out, int32_t* units, int32_t count, ...) {
    va_list args;
    va_start(args, count);
    const int32_t rc = svc->ops->status_text(svc, status, out, TEXT_UNITS, units, count, args);
    va_end(args);
    return rc;
}

// One code point as 1 to 4 UTF-8 bytes chosen by its range; U+00E9 gives C3 A9.
void put_utf8(std::string& s, uint32_t u) {
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (u >> 18));
        s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string utf8_of(const uint16_t* p, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = p[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x1F600.
        // A surrogate without its partner is encoded as it stands.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (p[++i] - 0xDC00);
        put_utf8(s, u);
    }
    return s;
}

}  // namespace

status_t azsyn_report_status(const host_vector* hv, host_toolkit* tk, status_t status, status_t with_text,
                             status_t without_text, const char* argument) {
    // Without a toolkit or its status service no text can be had, so the pair's textless status is
    // the answer.
    host_status_service* svc = tk ? tk->ops->status_service(tk) : nullptr;
    if (!svc) return without_text;
    uint16_t text[TEXT_UNITS];
    int32_t units = 0;
    // The argument goes as one substitution: its text and its byte length, hence the count 1.
    const int32_t rc = argument ? text_of(svc, status, text, &units, 1, argument, static_cast<int32_t>(std::strlen(argument)))
                                : text_of(svc, status, text, &units, 0);
    // A text cut to the area is still the text.
    if ((rc != 0 && rc != TC_TOOSMALL) || units <= 0) return without_text;
    // Capped so the conversion never reads past the area, whatever count a cut text reports.
    std::string s = utf8_of(text, units < TEXT_UNITS ? units : TEXT_UNITS);
    // Only the first matching severity word at the very start is removed.
    for (const char* word : {"ERROR: ", "WARNING: ", "NOTE: "})
        if (s.starts_with(word)) {
            s.erase(0, std::strlen(word));
            break;
        }
    // The toolkit's text becomes the first message parameter, which the with_text status carries.
    host_call<svc::set_msg_params>(hv, 1, s.c_str(), static_cast<int32_t>(s.size()));
    return with_text;
}

// The session's string service. A UTF-8 session checks each sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF); an ASCII session
// refuses bytes above 0x7F; the single-byte Latin sessions take every byte
// as one character.
#include <cstdint>

#include "host/encodings.h"
#include "host/host_strings.h"
#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

enum class sequence { whole, cut_short, invalid };

// The sequence that starts at text[i]: its length in *n when whole.
sequence utf8_sequence(const unsigned char* text, int64_t end, int64_t i, int64_t* n) {
    const unsigned char c = text[i];
    uint32_t min, cp;
    if (c < 0x80) {
        *n = 1;
        return sequence::whole;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        *n = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        *n = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        *n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return sequence::invalid;
    }
    for (int64_t k = 1; k < *n; ++k) {
        if (i + k >= end || text[i + k] == 0) return sequence::cut_short;
        if ((text[i + k] & 0xC0) != 0x80) return sequence::invalid;
        cp = (cp << 6) | (text[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return sequence::invalid;
    return sequence::whole;
}

// Walks whole characters from the start, at most max_chars of them.
int32_t walk(const char* text, int64_t bytes, int64_t max_chars, int64_t* characters, int64_t* byte_length) {
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const int32_t encoding = session_encoding();
    int64_t chars = 0, i = 0;
    int32_t rc = 0;
    while (t && i < bytes && t[i] != 0 && chars < max_chars) {
        int64_t n = 1;
        if (encoding == ENC_UTF8) {
            const sequence s = utf8_sequence(t, bytes, i, &n);
            if (s == sequence::cut_short) break;
            if (s == sequence::invalid) {
                rc = TC_BADCHAR;
                break;
            }
        } else if (encoding == ENC_ASCII && t[i] > 0x7F) {
            rc = TC_BADCHAR;
            break;
        }
        i += n;
        ++chars;
    }
    if (characters) *characters = chars;
    if (byte_length) *byte_length = i;
    return rc;
}

int32_t measure_service(host_string_service* /*service*/, const char* text, int64_t bytes, int64_t* characters,
                        int64_t* byte_length, int32_t /*flags*/) {
    return walk(text, bytes, INT64_MAX, characters, byte_length);
}

int32_t prefix_service(host_string_service* /*service*/, const char* text, int64_t bytes, int64_t characters,
                       int64_t* byte_length, int32_t /*flags*/) {
    return walk(text, bytes, characters < 0 ? 0 : characters, nullptr, byte_length);
}

constexpr host_string_ops k_string_ops = {&measure_service, &prefix_service};
host_string_service g_string_service{&k_string_ops};

host_string_service* string_service() { return &g_string_service; }

}  // namespace

void strings_start() { serve<svc::string_service>(&string_service); }

}  // namespace standin::detail

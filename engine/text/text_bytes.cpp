// Searches, verification, padded compare and digits over byte texts.
#include "engine/text/text_bytes.h"

#include <cstring>

namespace {

inline uint8_t byte_at(const char* p, int64_t i) { return static_cast<uint8_t>(p[i]); }

inline bool in_set(const char* set, int32_t setlen, char c) {
    return std::memchr(set, c, static_cast<size_t>(setlen)) != nullptr;
}

}  // namespace

int64_t text_length(const char* text) { return text ? static_cast<int64_t>(std::strlen(text)) : 0; }

int32_t text_all_char(int32_t ch, const char* text, int32_t len) {
    if (len <= 0) return 1;
    if (!text) return 0;
    for (int32_t i = 0; i < len; ++i)
        if (byte_at(text, i) != ch) return 0;
    return 1;
}

char text_first_of_set(const char* text, int32_t len, const char* set, int32_t setlen, char dflt) {
    if (!text || !set || setlen <= 0) return dflt;
    for (int32_t i = 0; i < len; ++i)
        if (in_set(set, setlen, text[i])) return text[i];
    return dflt;
}

int32_t text_verify(const char* text, int32_t len, const char* set, int32_t setlen) {
    if (!text || len <= 0 || !set || setlen <= 0) return -1;
    for (int32_t i = 0; i < len; ++i)
        if (!in_set(set, setlen, text[i])) return i;
    return -1;
}

int32_t text_index(const char* text, int32_t len, const char* pat, int32_t plen) {
    if (plen <= 0) return 0;
    if (!text || !pat || len < plen) return -1;
    for (int32_t i = 0; i <= len - plen; ++i)
        if (text[i] == pat[0] && std::memcmp(text + i + 1, pat + 1, static_cast<size_t>(plen - 1)) == 0)
            return i;
    return -1;
}

int64_t text_find_byte(const char* text, int64_t len, char ch) {
    if (!text || len <= 0) return -1;
    const void* hit = std::memchr(text, ch, static_cast<size_t>(len));
    return hit ? static_cast<const char*>(hit) - text : -1;
}

int32_t text_compare_padded_char(const char* a, int32_t alen, const char* b, int32_t blen, char pad) {
    if (!a || alen < 0) alen = 0;
    if (!b || blen < 0) blen = 0;
    const int32_t n = alen < blen ? alen : blen;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t ca = byte_at(a, i), cb = byte_at(b, i);
        if (ca != cb) return ca < cb ? -(i + 1) : i + 1;
    }
    if (alen == blen) return 0;
    const uint8_t p = static_cast<uint8_t>(pad);
    const bool a_longer = alen > blen;
    const char* rest = a_longer ? a : b;
    const int32_t end = a_longer ? alen : blen;
    for (int32_t i = n; i < end; ++i) {
        const uint8_t c = byte_at(rest, i);
        if (c == p) continue;
        const bool a_lower = a_longer ? c < p : p < c;
        return a_lower ? -(i + 1) : i + 1;
    }
    return 0;
}

int32_t text_put_int_digits(int32_t value, char* buffer) {
    char digits[11];
    int32_t at = sizeof digits;
    // The magnitude as unsigned, so the most negative value comes out whole.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    const int32_t count = static_cast<int32_t>(sizeof digits) - at;
    std::memcpy(buffer, digits + at, static_cast<size_t>(count));
    return count;
}

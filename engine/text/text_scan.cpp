// Trimmed lengths and searches over counted texts.
#include <cstring>

#include "engine/text/text_padded.h"

namespace {
constexpr uint64_t k_eight_blanks = 0x2020202020202020ull;
}  // namespace

int64_t text_trimmed_length(const char* text, int64_t len) {
    if (!text || len <= 0) return 0;
    // Whole blank words from the end first: the insert and bulk paths trim
    // every character value of every row.
    while (len >= 8) {
        uint64_t word;
        std::memcpy(&word, text + len - 8, 8);
        if (word != k_eight_blanks) break;
        len -= 8;
    }
    while (len > 0 && text[len - 1] == ' ') --len;
    return len;
}

int32_t text_trimmed_length_char(const char* text, int32_t len, char ch) {
    if (!text || len <= 0) return 0;
    while (len > 0 && text[len - 1] == ch) --len;
    return len;
}

int32_t text_find_char(const char* text, int32_t len, char ch) {
    if (!text || len <= 0) return -1;
    for (int32_t i = 0; i < len; ++i)
        if (text[i] == ch) return i;
    return -1;
}

int32_t text_find_text(const char* text, int32_t tlen, const char* pat, int32_t plen) {
    if (plen < 0) plen = pat ? static_cast<int32_t>(std::strlen(pat)) : 0;
    if (plen == 0) return 0;
    if (!text || tlen < plen) return -1;
    for (int32_t i = 0; i <= tlen - plen; ++i)
        if (std::memcmp(text + i, pat, static_cast<size_t>(plen)) == 0) return i;
    return -1;
}

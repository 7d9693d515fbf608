// A binary column's value fetched as its driver's text (a driver that
// decodes texts of the X'..' form when it converts them to binary,
// driver_fact::binary_decoded_from_literal_text): the driver's text of a
// BLOB, X' and the upper-case hex digits of whole bytes, stands for those
// bytes; any other text (a text or a number the column holds) for its own
// bytes. Shared by the read and the threaded read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

inline constexpr int64_t BINARY_TEXT_NO_TOTAL = -4;  // SQL_NO_TOTAL

// The area the text of a BLOB of the host length takes in full: X', two hex
// digits a byte, ' and the terminator.
inline int64_t binary_text_area_bytes(int64_t host_length) { return 2 * host_length + 4; }

namespace binary_text_detail {
inline int upper_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace binary_text_detail

// The text of `indicator` bytes in an area of `area_bytes` (its
// terminator included) into the host value of `limit` bytes: the number
// of bytes written. *cut when the value is longer than the host value, or
// its text longer than the area (the driver cut it there; a BLOB's text
// cut so gives the bytes of its whole digit pairs).
inline int64_t binary_from_text(const char* text, int64_t indicator, int64_t area_bytes, char* value, int64_t limit,
                                bool* cut) {
    using binary_text_detail::upper_hex;
    const int64_t room = area_bytes - 1;
    const bool truncated = indicator == BINARY_TEXT_NO_TOTAL || indicator > room;
    const int64_t n = truncated ? room : std::max<int64_t>(indicator, 0);
    // The driver's text of a BLOB: whole, or cut inside its digits.
    const int64_t end = truncated ? n : n - 1;
    bool literal = n >= 3 && text[0] == 'X' && text[1] == '\'' && (truncated || (text[n - 1] == '\'' && (n - 3) % 2 == 0));
    for (int64_t i = 2; literal && i < end; ++i) literal = upper_hex(text[i]) >= 0;
    if (literal) {
        const int64_t bytes = (end - 2) / 2;
        const int64_t kept = std::min(bytes, limit);
        for (int64_t k = 0; k < kept; ++k)
            value[k] = static_cast<char>(upper_hex(text[2 + 2 * k]) << 4 | upper_hex(text[3 + 2 * k]));
        *cut = truncated || bytes > limit;
        return kept;
    }
    const int64_t kept = std::min(n, limit);
    std::memmove(value, text, static_cast<size_t>(kept));
    *cut = truncated || n > limit;
    return kept;
}

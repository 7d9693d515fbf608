// The one length a character or binary host value is written with, by the
// write and the update alike.
#pragma once
#include <cstdint>

// A binary value held by pointer has a length of its own: each of its
// bytes is data, 0x20 at its end too. Any other value is blank-padded to
// its column's width, its length the length without trailing blanks.
inline int64_t stored_value_length(bool binary, bool by_pointer, const char* text, int64_t length) {
    if (binary && by_pointer) return length;
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

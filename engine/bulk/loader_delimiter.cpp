/*
 * Parses BL_DELIMITER into one byte or a fault. The text may be one single-byte character or a
 * backslash followed by three octal digits; any parsed byte that could occur inside written values
 * is flagged. shown_delimiter formats a byte for messages.
 */
#include "engine/bulk/loader_delimiter.h"

#include <cstring>

namespace {

// The bytes of the loaders' texts of numbers (1e+20, -0.5), dates, times
// and timestamps, the line ends, the quote of a CSV field and NUL.
bool in_values(uint8_t b) {
    // Digits, signs, the decimal point, colon, blank, exponent letters, the double quote, line
    // ends and NUL.
    return b == 0 || (b >= '0' && b <= '9') || std::strchr("-+.: eE\"\n\r", b) != nullptr;
}

}  // namespace

loader_delimiter read_loader_delimiter(const std::string& text, uint8_t none_given) {
    loader_delimiter d;
    if (text.empty()) {
        d.byte = none_given;
        return d;
    }
    size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, so a two-byte character counts as
    // one character but fails the single-byte test and is rejected as form.
    for (const char b : text) characters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    if (characters == 1 && text.size() == 1) {
        d.byte = static_cast<uint8_t>(text[0]);
    } else if (characters != 4) {
        d.fault = delimiter_fault::form;
        return d;
    } else if (text[0] != '\\') {
        d.fault = delimiter_fault::no_backslash;
        return d;
    } else {
        int value = 0;
        for (size_t k = 1; k < 4; ++k) {
            if (text[k] < '0' || text[k] > '7') {
                d.fault = delimiter_fault::not_octal;
                return d;
            }
            // For example, \174 gives 1*64 + 7*8 + 4 = 124, which is '|'.
            value = value * 8 + (text[k] - '0');
        }
        // \777 reaches 511; only its low byte, 255, is kept.
        d.byte = static_cast<uint8_t>(value & 0xFF);
    }
    if (in_values(d.byte)) d.fault = delimiter_fault::in_values;
    return d;
}

std::string shown_delimiter(uint8_t byte) {
    if (byte >= ' ' && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
    // The three octal digits of the byte, each three bits wide from the top.
    const char octal[] = {'\'', '\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                          static_cast<char>('0' + (byte & 7)), '\''};
    return std::string(octal, sizeof octal);
}

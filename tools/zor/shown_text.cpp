/*
 * Makes outside text safe to print on a terminal. shown_text walks the bytes, using utf8_length to
 * tell well-formed UTF-8 from stray bytes and put_hex to write escapes; printable ASCII and valid
 * UTF-8 pass through unchanged. shown_lines splits on LF first, so a line end is never escaped,
 * and shown_message joins those lines again with LF.
 */
#include "tools/zor/shown_text.h"

#include <cstdint>

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none begins there.
size_t utf8_length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 fall to the return of 0 because they can only begin overlong
    // two-byte forms. For example, C3 A9 gives n=2 and cp = (0x03 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
    else return 0;
    // A sequence cut short by the end of the text counts as no UTF-8, so its lead byte is shown as
    // \xNN.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void put_hex(std::string* out, const char* prefix, uint32_t value, int digits) {
    static const char k_digits[] = "0123456789abcdef";
    *out += prefix;
    // Writes the most significant nibble first: value 0x1b with 2 digits gives "1b".
    for (int d = digits - 1; d >= 0; --d) *out += k_digits[(value >> (4 * d)) & 0xF];
}

}  // namespace

std::string shown_text(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == '\t') {
            out += "\\t";
            ++i;
        } else if (b == '\r') {
            out += "\\r";
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            put_hex(&out, "\\x", b, 2);
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (const size_t n = utf8_length(line, i); n == 0) {
            put_hex(&out, "\\x", b, 2);  // a byte that is no UTF-8
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            put_hex(&out, "\\u", 0x80 + (static_cast<unsigned char>(line[i + 1]) & 0x3F), 4);  // C1 controls
            i += 2;
        } else {
            out.append(line, i, n);
            i += n;
        }
    }
    return out;
}

std::vector<std::string> shown_lines(std::string_view text) {
    std::vector<std::string> lines;
    // Each pass yields one line, even for empty text or text ending in LF (a final empty line).
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A CR is stripped only before an LF; a trailing CR with no LF is kept and shown as \r.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(shown_text(line));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string shown_message(std::string_view text) {
    const std::vector<std::string> lines = shown_lines(text);
    std::string out = lines.front();  // a text has at least one line
    for (size_t k = 1; k < lines.size(); ++k) out += "\n" + lines[k];
    return out;
}

#include "host/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr double TWO_POW_63 = 9223372036854775808.0;

}  // namespace

int32_t text_shortest_number(double value, bool fixed, char* out, int32_t capacity) {
    if (!std::isfinite(value) || !out || capacity <= 0) return 0;
    char* const end = out + capacity;
    std::to_chars_result r;
    if (value == 0 && std::signbit(value)) {
        // Negative zero keeps its sign: the double read back is the one written.
        if (capacity < 2) return 0;
        std::memcpy(out, "-0", 2);
        return 2;
    }
    if (value == std::trunc(value) && std::fabs(value) < TWO_POW_63)
        r = std::to_chars(out, end, static_cast<int64_t>(value));
    else if (fixed)
        r = std::to_chars(out, end, value, std::chars_format::fixed);
    else
        r = std::to_chars(out, end, value);
    return r.ec == std::errc() ? static_cast<int32_t>(r.ptr - out) : 0;
}

std::string text_shortest_number(double value, bool fixed) {
    char text[NUMBER_TEXT_BYTES];
    return std::string(text, static_cast<size_t>(text_shortest_number(value, fixed, text, NUMBER_TEXT_BYTES)));
}

int32_t text_round_decimal(char* text, int32_t length, int32_t scale, bool* changed) {
    bool moved = false;
    if (scale < 0) scale = 0;
    const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(length)));
    if (point) {
        const auto at = static_cast<int32_t>(point - text);
        const int32_t digits = length - at - 1;
        if (digits > scale) {
            const int32_t keep = scale == 0 ? at : at + 1 + scale;
            const char first_dropped = text[scale == 0 ? at + 1 : keep];
            // Any dropped digit that is not zero changes the value.
            for (int32_t i = scale == 0 ? at + 1 : keep; i < length; ++i) moved = moved || text[i] != '0';
            length = keep;
            if (first_dropped >= '5') {
                // Add one to the last kept digit, carrying to the left.
                int32_t i = length - 1;
                for (; i >= 0; --i) {
                    if (text[i] == '.') continue;
                    if (text[i] < '0' || text[i] > '9') break;
                    if (text[i] == '9') {
                        text[i] = '0';
                        continue;
                    }
                    ++text[i];
                    break;
                }
                if (i < 0 || text[i] < '0' || text[i] > '9') {
                    // Carried past the first digit: a new leading 1.
                    const int32_t first = i + 1;
                    std::memmove(text + first + 1, text + first, static_cast<size_t>(length - first));
                    text[first] = '1';
                    ++length;
                }
            }
        }
        // Trailing zeros of the fraction, and the point itself, go.
        const char* p = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(length)));
        if (p) {
            while (length > 0 && text[length - 1] == '0') --length;
            if (length > 0 && text[length - 1] == '.') --length;
        }
    }
    // A negative value that rounded to zero is zero.
    if (length >= 2 && text[0] == '-') {
        bool zero = true;
        for (int32_t i = 1; i < length && zero; ++i) zero = text[i] == '0';
        if (zero) {
            text[0] = '0';
            length = 1;
        }
    }
    if (changed) *changed = moved;
    return length;
}

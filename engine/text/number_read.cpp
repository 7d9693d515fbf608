#include "engine/text/number_read.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool lower_word(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p == end || (*p | 0x20) != *word) return false;
    return p == end;
}

}  // namespace

number_text number_text_read(const char* text, size_t length, double* out) {
    if (!text || length == 0) return number_text::not_number;
    const char* p = text;
    const char* const end = text + length;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (lower_word(p, end, "inf") || lower_word(p, end, "infinity")) {
        *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return number_text::not_finite;
    }
    // The grammar first: the conversion below takes forms no driver writes
    // for a number ("nan", "infinity" spelt otherwise). On the way, the
    // decimal exponent of the first significant digit, for a value out of
    // a double's range.
    const char* q = p;
    size_t digits = 0;
    long long magnitude = 0;
    bool significant = false;
    while (q < end && digit(*q)) {
        significant = significant || *q != '0';
        if (significant) ++magnitude;
        ++q, ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && digit(*q)) {
            if (!significant && *q == '0') --magnitude;
            significant = significant || *q != '0';
            ++q, ++digits;
        }
    }
    if (digits == 0) return number_text::not_number;
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        const bool minus = q < end && *q == '-';
        if (q < end && (*q == '-' || *q == '+')) ++q;
        const char* exponent = q;
        long long e = 0;
        while (q < end && digit(*q)) {
            if (e < 100000) e = 10 * e + (*q - '0');
            ++q;
        }
        if (q == exponent) return number_text::not_number;
        magnitude += minus ? -e : e;
    }
    if (q != end) return number_text::not_number;

    double v = 0;
    // from_chars takes no '+'; its '-' is kept with the digits.
    const char* from = *text == '+' ? text + 1 : text;
    const std::from_chars_result r = std::from_chars(from, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double is its zero; too large no finite number.
        if (magnitude <= 0) {
            *out = negative ? -0.0 : 0.0;
            return number_text::value;
        }
        *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return number_text::not_finite;
    }
    if (r.ec != std::errc() || r.ptr != end) return number_text::not_number;
    *out = v;
    return number_text::value;
}

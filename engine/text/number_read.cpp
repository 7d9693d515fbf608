#include "engine/text/number_read.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that a double holds exactly.
constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MOST_EXACT_POWER = 22;
constexpr uint64_t MOST_EXACT_INTEGER = uint64_t{1} << 53;
constexpr uint64_t MOST_BEFORE_DIGIT = (UINT64_MAX - 9) / 10;

bool lower_word(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p == end || (*p | 0x20) != *word) return false;
    return p == end;
}


// The decimal exponent of the first significant digit of a text of the
// grammar (the sign taken off): what decides whether a decimal the
// conversion cannot hold is its zero or no finite number.
long long magnitude_of(const char* p, const char* end) {
    long long magnitude = 0;
    bool significant = false;
    for (; p < end && digit(*p); ++p) {
        significant = significant || *p != '0';
        if (significant) ++magnitude;
    }
    if (p < end && *p == '.')
        for (++p; p < end && digit(*p); ++p) {
            if (!significant && *p == '0') --magnitude;
            significant = significant || *p != '0';
        }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        long long e = 0;
        for (; p < end && digit(*p); ++p)
            if (e < 100000) e = 10 * e + (*p - '0');
        magnitude += minus ? -e : e;
    }
    return magnitude;
}

// The digits from p on, gathered into *gathered while they fit (else
// *all_gathered is cleared); where they end.
[[gnu::always_inline]] inline const char* gather_digits(const char* p, const char* end, uint64_t* gathered,
                                                        bool* all_gathered) {
    uint64_t g = *gathered;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) break;
        if (g <= MOST_BEFORE_DIGIT) g = 10 * g + d;
        else *all_gathered = false;
    }
    *gathered = g;
    return p;
}

}  // namespace

number_text number_text_read(const char* text, size_t length, double* out) {
    if (!text || length == 0) return number_text::not_number;
    const char* p = text;
    const char* const end = text + length;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The grammar first: the conversion below takes forms no driver writes
    // for a number ("nan", "infinity" spelt otherwise). On the way the
    // digits are gathered as an integer too, while they fit, with the count
    // of those after the point.
    uint64_t gathered = 0;
    bool all_gathered = true;
    const char* q = gather_digits(p, end, &gathered, &all_gathered);
    size_t digits = static_cast<size_t>(q - p);
    long long scale = 0;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        q = gather_digits(q, end, &gathered, &all_gathered);
        scale = -(q - fraction);
        digits += static_cast<size_t>(q - fraction);
    }
    if (digits == 0) {
        if (lower_word(p, end, "inf") || lower_word(p, end, "infinity")) {
            *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return number_text::not_finite;
        }
        return number_text::not_number;
    }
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
        scale += minus ? -e : e;
    }
    if (q != end) return number_text::not_number;

    // An integer of at most 53 bits times or over a power of ten that a
    // double holds: both are exact, and one operation rounds the quotient
    // or product to the nearest double, as the full conversion does. Most
    // texts a driver writes are such.
    if (all_gathered && gathered <= MOST_EXACT_INTEGER && scale >= -MOST_EXACT_POWER && scale <= MOST_EXACT_POWER) {
        const double m = static_cast<double>(gathered);
        const double v = scale >= 0 ? m * EXACT_POWERS[scale] : m / EXACT_POWERS[-scale];
        *out = negative ? -v : v;
        return number_text::value;
    }

    double v = 0;
    // from_chars takes no '+'; its '-' is kept with the digits.
    const char* from = *text == '+' ? text + 1 : text;
    const std::from_chars_result r = std::from_chars(from, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double is its zero; too large no finite number.
        if (magnitude_of(p, end) <= 0) {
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

// The one rule for what text is a number: [+-] digits [. digits] [e [+-]
// digits], with a digit before or after the point. zor's CSV reading asks
// it of every field, and the engine of every number a macro variable gives
// a procedure's parameter, which goes to the data source as this text: its
// range is the data source's to judge (1e400 has the shape). Hexadecimal
// (0x10), infinities, NaN and blanks have none.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>

// A decimal number as its significant digits (no leading or trailing zeros;
// none for zero) and the place of the point counted from their start.
struct decimal_form {
    bool negative = false;
    char digits[24];  // more than a double's shortest form ever has
    int count = 0;
    long point = 0;
};

// The shape of a number ([+-] digits [. digits] [e [+-] digits], with a
// digit before or after the point): its integer digits and decimals, and
// its digits when `form` is given; false when the text is no such number.
// *inside is set when its magnitude lies so far inside a double's range
// that reading its value cannot fail.
inline bool number_shape(std::string_view text, int* integer_digits, int* decimals, bool* inside,
                  decimal_form* form = nullptr) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t int_begin = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const size_t int_end = i;
    size_t frac_begin = i, frac_end = i;
    if (i < text.size() && text[i] == '.') {
        frac_begin = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        frac_end = i;
    }
    if (int_end == int_begin && frac_end == frac_begin) return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t e_begin = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && exponent < 10000) exponent = exponent * 10 + (text[i++] - '0');
        if (i == e_begin) return false;
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return false;

    // The digits without the point, leading and trailing zeros dropped; the
    // place of the point counted from their end.
    // (Counted in place: this runs for every numeric field of every row.)
    const size_t int_count = int_end - int_begin, all_count = int_count + (frac_end - frac_begin);
    const auto digit = [&](size_t k) { return k < int_count ? text[int_begin + k] : text[frac_begin + k - int_count]; };
    long point = static_cast<long>(int_count) + exponent;  // digits before the point
    size_t first = 0;
    while (first < all_count && digit(first) == '0') ++first;
    if (form) {
        form->negative = text[0] == '-';
        form->count = 0;
        form->point = 0;
    }
    if (first == all_count) {
        *integer_digits = 1;
        *decimals = 0;
        *inside = point > -290 && point < 300;
    } else {
        size_t last = all_count - 1;
        while (digit(last) == '0') --last;
        const long int_digits = point - static_cast<long>(first);
        if (form) {
            const size_t n = last - first + 1;
            if (n > sizeof form->digits) return false;
            for (size_t k = 0; k < n; ++k) form->digits[k] = digit(first + k);
            form->count = static_cast<int>(n);
            form->point = int_digits;
        }
        const long frac_digits = static_cast<long>(last) + 1 - point;
        *integer_digits = static_cast<int>(std::max(1L, std::min(int_digits, 1000L)));
        *decimals = static_cast<int>(std::max(0L, std::min(frac_digits, 1000L)));
        // The value lies in [10^(int_digits-1), 10^int_digits): well inside
        // the normal doubles (about 2.2e-308 to 1.8e308) for these.
        *inside = int_digits > -290 && int_digits < 300;
    }
    return true;
}

// The shape alone.
inline bool number_shape(std::string_view text) {
    int integer_digits = 0, decimals = 0;
    bool inside = false;
    return number_shape(text, &integer_digits, &decimals, &inside);
}

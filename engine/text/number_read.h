// The one reader of a number's decimal text that the engine reads a value
// from: a driver's text of a number it holds, never a partial parse of a
// text that merely begins like one. Nothing here allocates or needs the
// host.
#pragma once
#include <cstddef>

enum class number_text : unsigned char {
    value,       // a finite double: the nearest to the decimal text
    not_finite,  // an infinity as a driver writes it ("Inf", "-Infinity"), or
                 // a decimal past the largest double
    not_number,  // anything else: the text is no number
};

// [+|-]digits[.digits] or [+|-].digits, then [e|E[+|-]digits]: the whole
// text, no blanks. A decimal too small for a double is its signed zero.
number_text number_text_read(const char* text, size_t length, double* out);

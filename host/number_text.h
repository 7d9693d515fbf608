// The one writer of a double as decimal text: the shortest text that reads
// back as the same double (what a read shows and a write sends), and the
// rounding of such a text to a number of fraction digits.
#pragma once
#include <cstdint>
#include <string>

// Room for any finite double in fixed notation: 309 digits before the point
// for the largest, 0. and 323 zeros and a digit for the smallest, a sign.
inline constexpr int32_t NUMBER_TEXT_BYTES = 336;

// The text of a finite number: an integral value within the 64-bit range as
// its digits (no point, no exponent; -0 is "0"); any other value in the
// shortest form that reads back as the same double, in fixed notation when
// `fixed` (never an exponent), else as the shortest of fixed or exponent.
// Writes no terminator; answers the length, or 0 for an infinity, a NaN or
// too little room.
int32_t text_shortest_number(double value, bool fixed, char* out, int32_t capacity);
// The same as a string (empty for an infinity or a NaN).
std::string text_shortest_number(double value, bool fixed);

// A fixed-notation decimal text ("-12.345", "7") rounded half away from
// zero to at most `scale` fraction digits (0: an integer), in place; the
// text may grow by one digit ("9.99" to "10.0" is "10"). Trailing fraction
// zeros and a point left alone go; "-0" becomes "0". Answers the new
// length; *changed tells whether the value changed. The area must hold
// length + 1 bytes.
int32_t text_round_decimal(char* text, int32_t length, int32_t scale, bool* changed);

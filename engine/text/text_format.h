// The text library's printf-style formatter. It writes into a buffer of a
// given room and never past it, and always reports the full length the
// complete output needs; it writes no terminator. A conversion is written
// whole or not at all: when the room runs out the output is a prefix of the
// full output and the result is TXT_CUTSHORT.
//
// Conversions: d i u o x X (integers), p P (pointers in hexadecimal), f F e
// E g G a A (floats, through the toolkit's number service), c (byte; %lc a
// UTF-16 unit), s (byte string; %ls UTF-16, written in the session
// encoding), n (count so far), %%. Flags - + space # 0; width and precision
// as digits or '*' (an int argument). Length modifiers hh h l ll j z t L.
// Each argument is read as its type is passed on this platform: l is a
// long, L a long double. A '*' followed by digits and '$' gives the width or
// precision itself and takes no argument. A malformed or unknown
// directive is written as text.
#pragma once
#include <cstdarg>
#include <cstdint>

int32_t text_vformat(const char* format, char* output, int64_t room, int64_t* length, va_list args);

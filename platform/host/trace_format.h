// The host's printf-style formatter, used by the trace, log and snprintf
// services.
//
// Flags - + space 0 #; width and precision, either given as '*' (an int
// argument; a negative width means left-aligned, a negative precision means
// none); conversions d i u x X o c s p f F e E g G % and n; length modifiers
// hh h l ll z j t (and L for the floating conversions).
//
// Argument rule of this host, which the fixed trace formats rely on:
//   %x, %X and %o ALWAYS take a 64-bit unsigned argument (uint64_t), whatever
//   length modifier is given; hh and h only narrow the value after it is
//   taken. Addresses and handles are printed as "%.*x" with precision 16.
//   %d, %i and %u take a 32-bit int unless l, ll, z, j or t is given.
//   %n stores the count of bytes written so far into an int* (a narrower or
//   wider object with hh, h, l, ll, z, j).
// An unknown conversion is copied to the output as it stands and takes no
// argument.
#pragma once
#include <cstdarg>
#include <string>

namespace standin::detail {

// Appends the formatted text to out.
void format_append(std::string& out, const char* format, va_list args);

}  // namespace standin::detail

// The argument line of a text that the call wrote into a caller's buffer.
#pragma once
#include <cstdint>

// Printed in the explicit-length form with `length` (what the call
// returned), the text right-aligned in a field that wide, but read no
// further than `capacity` bytes: a driver may report the full length of a
// text it had to cut.
void trc_arg_returned_text(const char* text, int64_t length, int64_t capacity);

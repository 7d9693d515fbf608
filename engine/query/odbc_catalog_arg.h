// The quoted arguments of an "ODBC::" text: field n (0-based) of the
// comma-separated list, its text between the first quote and the next quote
// of the same kind.
#pragma once
#include <cstdint>

inline constexpr int32_t ODBC_ARG_MAX = 64;

// Copies argument n with a NUL into out (room for *length + 1 bytes) and
// sets *length to its length; an absent argument, or one longer than the
// limit given in *length, gives length 0 and an empty field.
void odbc_catalog_arg(const char* text, int32_t text_length, char* out, int32_t* length, int32_t n);

// Whether argument n is there: absent (no quote in its field, or the text
// ends before it), usable (copied as above), or unusable (its closing
// quote is missing or it is longer than the limit).
enum class odbc_arg_state { absent, usable, unusable };
odbc_arg_state odbc_catalog_arg_state(const char* text, int32_t text_length, char* out, int32_t* length, int32_t n);

// Values a read delivered cut to fit their host column (the driver's
// 01004: a length past the buffer, or no total length at all), counted per
// column of one open and reported once, when the open ends: one host
// warning for each column that had any, with its count. A read thread
// counts under its threaded read's record; the others under the open.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// `column` is the 0-based index of the column: in the open's table for a
// row or block read, in the threaded read's column order for a thread.
void cut_values_count(const void* open, int32_t column, int64_t count = 1);
// Issues the warnings of the open's counts and forgets them. `order`, when
// given, maps each counted index to its column of the table (the requested
// columns of a threaded read).
void cut_values_report(const void* open, const table_desc* table, const int32_t* order = nullptr);
// The cut of a UTF-8 text of `length` bytes back to its last whole character.
int64_t cut_values_whole_utf8(const char* text, int64_t length);

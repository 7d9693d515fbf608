// The text of one host value in a line of the external table's format:
// empty for a missing or blank value; integers in full; other numbers in
// their shortest exact form (never an exponent for NUMERIC and DECIMAL);
// dates and times as ODBC writes them; text and binary bytes with the
// delimiter, line feed, carriage return and escape character escaped.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

struct column_record;

struct line_format {
    char delimiter;
    char escape;
    int32_t timestamp_decimals;  // digits of a TIMESTAMP's fraction
};

// Appends the field of the column's value in the host row to `line`.
// 0, or EXT_VALUE_RANGE for an integer outside the 64-bit range.
int32_t append_value_text(const line_format& f, const table_column& t, const column_record& r, const char* host_row,
                          std::string& line);

// Appends bytes with the line's special characters escaped.
void append_escaped(const line_format& f, const char* bytes, int64_t length, std::string& line);

// The text of one host value in a line of the external table's format:
// empty for a missing or blank value; integers in full; other numbers in
// their shortest exact form (never an exponent for NUMERIC and DECIMAL);
// dates and timestamps as ODBC writes them, a TIME with the fraction digits
// the insert road sends; text and binary bytes without trailing blanks, as
// the insert road sends them, with the delimiter, line feed, carriage
// return and escape character escaped.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

struct column_record;
struct dbms_info;

struct line_format {
    char delimiter;
    char escape;
    int32_t timestamp_decimals;  // digits of a TIMESTAMP's fraction
    const dbms_info* info = nullptr;  // the data source's driver, for a TIME's digits
    bool created = false;             // the table was created by this write
};

// Appends the field of the column's value in the host row to `line`.
// 0, or EXT_VALUE_RANGE for an integer outside the 64-bit range.
int32_t append_value_text(const line_format& f, const table_column& t, const column_record& r, const char* host_row,
                          std::string& line);

// Appends bytes with the line's special characters escaped.
void append_escaped(const line_format& f, const char* bytes, int64_t length, std::string& line);

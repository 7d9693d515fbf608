// The host columns of a table written from CSV, found from its values, and
// the host value of one field. A column whose values all read as numbers is
// numeric with a w.d format wide enough for them; one of ISO dates
// (YYYY-MM-DD) holds date values with a DATE format; one of ISO datetimes
// (YYYY-MM-DDThh:mm:ss[.ffffff], a blank instead of the T taken too) holds
// datetime values with a DATETIME format; any other is character of the
// widest value's width in bytes, and a column with no value character of
// width 1. An empty field is a missing value. A number is a field whose
// double, in its shortest form that reads back the same, has the field's
// value (0.30000000000000004 and 1e+308 are numbers, 12345678901234567 is
// not) and that has no leading '+' and no zero before a further digit (007
// and -01 are codes, 0.5 and -0 numbers); numbers too wide for a w.d format of 32 places are doubles without
// a format. A year has four digits, or five from 10000 on (as zor read
// prints it). A field that is no such number, a datetime with more than 6
// decimals of a second, and a date outside the host's calendar are not
// taken as such: the column stays character, so nothing is lost.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dravello.h"
#include "tools/zor/csv.h"

// A time of day is never found from the values (a column of them stays
// character), but a time column of a table takes its values as one.
enum class csv_kind { number, date, datetime, time, text };

struct csv_column {
    std::string name;
    csv_kind kind = csv_kind::text;
    int16_t width = 1;     // the format width; the value length of a character column
    int16_t decimals = 0;
    const char* format = "$";
};

// The columns of the table; false with a message when a value is too long
// for a character column of the host.
bool csv_infer_columns(const csv_table& table, std::vector<csv_column>* out, std::string* error);

// The host column of each, as an output open takes it.
std::vector<host_column_spec> csv_host_columns(const std::vector<csv_column>& columns);

// The field's value written at its place of the host row (a number, a date
// or datetime as the host counts them, a missing value for an empty field,
// a character value padded with blanks).
void csv_put_value(const csv_column& column, const table_column& at, std::string_view field, void* host_row);

// A non-empty field as a value of the kind (not text) by the rule that
// finds a column's kind: false when it is no such value. *decimals: the
// digits after the point that a number or a time of day has.
bool csv_read_value(csv_kind kind, std::string_view field, double* value, int* decimals);

// The parsed forms, for the writer and its tests. Days and seconds count
// from 1960-01-01, the host's origin.
bool csv_read_number(std::string_view text, double* value, int* integer_digits, int* decimals);
bool csv_read_date(std::string_view text, double* days);
bool csv_read_datetime(std::string_view text, double* seconds, int* decimals);
// hh:mm:ss[.ffffff] (24:00:00 the end of a day, as zor read prints it).
bool csv_read_time(std::string_view text, double* seconds, int* decimals);

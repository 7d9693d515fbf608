// A value as a client or zor shows it, read into the terms the host holds
// values in: numbers as doubles, dates as days and datetimes as
// microseconds from 1960-01-01, times as microseconds, text and binary as
// their bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tests/matrix/value_kinds.h"

namespace matrix {

struct value_of {
    bool null = true;
    bool malformed = false;  // the text is no value of the kind
    bool trailing = false;   // a date, datetime or time with more text after it (a zone, "Z")
    // "infinity", "-infinity", "nan", "zero date" (days 0 for 0000-00-00,
    // -1 for a date with a zero month or day): a value the host has no place for.
    std::string special;
    double number = 0;
    bool real_storage = false;  // a number printed with a point or an exponent (SQLite's REAL)
    int64_t days = 0;
    int64_t micros = 0;
    std::string bytes;  // text and binary; a uuid in lower case; a number's text as shown
};

// `text` as the client or zor shows a value of kind `k` (nullopt: NULL).
value_of read_value(kind k, const std::optional<std::string>& text);

// The same value in the form read_value reads, for failure texts.
std::string shown(kind k, const value_of& v);

// Days from 1960-01-01 of a day of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

// The host's calendar (its first and last day).
inline const int64_t HOST_FIRST_DAY = days_from_civil(1582, 1, 1);
inline const int64_t HOST_LAST_DAY = days_from_civil(20000, 12, 31);

// The byte length of the longest run of whole UTF-8 characters of `text`
// within `limit` bytes.
size_t whole_characters_within(const std::string& text, size_t limit);

}  // namespace matrix

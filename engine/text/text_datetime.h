// Host dates, times and datetimes to and from the ODBC date, time and
// timestamp structures, SQL Server's time2 structure, and ISO text. A host
// date counts days from 1960-01-01, a time seconds from midnight, a datetime
// seconds from 1960-01-01 00:00:00; any NaN or infinity is the missing value.
// All calendar arithmetic is the host's; nothing here allocates or traces.
//
// Every conversion answers 0, or 1 for a missing, invalid or unsupported
// value (the output is then left as it was); the text forms may also answer
// the status of a text writer, or DT_DATETIME_CUT.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/status_codes.h"

struct dbms_vector;

// The fraction digits of a second a host datetime holds: what every road
// that writes one rounds to at most (more are the double's noise).
inline constexpr int32_t DT_HOST_FRACTION_DIGITS = 6;

// The format class of a host column, taken as the kind of a conversion.
inline constexpr int32_t DT_NO_FORMAT = 0;
inline constexpr int32_t DT_DATE = 1;
inline constexpr int32_t DT_TIME = 2;
inline constexpr int32_t DT_DATETIME = 3;

// Target of dt_to_iso_date_or_time: a date column; any other value is a time column.
inline constexpr int32_t DT_TARGET_DATE = 1;
// The fraction flag of dt_from_odbc_time that marks an odbc_time2.
inline constexpr int32_t DT_FRACTION_TIME2 = 9;

// A datetime was written to a date or a time column without its other part.
// (The host uses the same number for an unset environment variable.)
inline constexpr status_t DT_DATETIME_CUT = status_of(0x80002011u);

// The ODBC structures, laid out as the ODBC standard and SQL Server's
// driver lay them out (DATE_STRUCT, TIME_STRUCT, TIMESTAMP_STRUCT,
// SQL_SS_TIME2_STRUCT); fractions are nanoseconds.
struct odbc_date {
    int16_t year;
    uint16_t month;
    uint16_t day;
};
struct odbc_time {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};
struct odbc_timestamp {
    int16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t fraction;
};
struct odbc_time2 {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t padding;
    uint32_t fraction;  // nanoseconds
};
static_assert(sizeof(odbc_date) == 6 && offsetof(odbc_date, day) == 4);
static_assert(sizeof(odbc_time) == 6 && offsetof(odbc_time, second) == 4);
static_assert(sizeof(odbc_timestamp) == 16 && offsetof(odbc_timestamp, second) == 10 &&
              offsetof(odbc_timestamp, fraction) == 12);
static_assert(sizeof(odbc_time2) == 12 && offsetof(odbc_time2, fraction) == 8);

// ---- fetched structures to host values -----------------------------------
// Kind 3 the datetime, kind 2 its time, any other kind its date. Years below 100 are invalid.
int32_t dt_from_odbc_timestamp(const odbc_timestamp* ts, double* out, int32_t kind);
// Kind 1 the date, kind 3 the datetime at midnight; other kinds are invalid.
int32_t dt_from_odbc_date(const odbc_date* date, double* out, int32_t kind);
// The same with a column's memo of its last day: engine/text/datetime_memo.h.
// Kind 2 only. With fraction_flag DT_FRACTION_TIME2, time points at an
// odbc_time2 and its fraction is added; otherwise at an odbc_time.
int32_t dt_from_odbc_time(const void* time, double* out, int32_t kind, int32_t fraction_flag);

// ---- host values to structures -------------------------------------------
// A value with a date that rounds up to midnight is 00:00:00 of the next
// day; a time has no day to carry into, and its hour is all its hours
// (TIME: 23:59:59.5 and 24:00:00 are 24:00:00; the time2 structure starts
// the day again).
//
// Every kind (kinds other than 0, 1 and 3 are read as a time); the value is
// rounded half up to `decimals` digits of a second and the fraction cut to
// them. Decimals outside 0..9 mean all nine digits.
int32_t dt_to_odbc_timestamp(double value, int32_t kind, int32_t decimals, odbc_timestamp* out);
// Kinds 0, 1 and 3.
int32_t dt_to_odbc_date(double value, int32_t kind, odbc_date* out);
// Kinds 0, 2 and 3; rounded to the nearest second. A negative time, and
// one of more hours than the structure holds, are invalid.
int32_t dt_to_odbc_time(double value, int32_t kind, odbc_time* out);
// A TIME as the text a data source takes: "hh:mm:ss" and, for 1 <= decimals
// <= 9, a point and that many digits, rounded half up to them; the hours
// are all the hours of the time, as dt_to_odbc_time takes them (at least
// two digits; at most DT_TIME_TEXT_MOST_HOURS). Kinds 0, 2 and 3; decimals
// outside 0..9 mean nine. Writes a terminated text of *length characters
// into `out`, which holds DT_TIME_TEXT_BYTES.
inline constexpr int32_t DT_TIME_TEXT_BYTES = 24;
inline constexpr int64_t DT_TIME_TEXT_MOST_HOURS = 99999;
int32_t dt_to_time_text(double value, int32_t kind, int32_t decimals, char* out, int32_t* length);
// Kinds 0, 2 and 3; rounded half up to `decimals` digits and the fraction
// cut to them. Decimals outside 0..7 mean all seven digits.
int32_t dt_to_odbc_time2(double value, int32_t kind, int32_t decimals, odbc_time2* out);

// ---- host values to ISO text (the DBMS digits and the engine's time format) --
// "yyyy-mm-dd hh:mm:ss" and, for 1 <= decimals <= 9, a point and that many
// digits: out receives 19 bytes, or 20 + decimals; no terminator. Rounded as
// dt_to_odbc_timestamp rounds. Decimals outside 0..9 are invalid.
int32_t dt_to_iso_datetime(const dbms_vector* vector, double value, int32_t kind, int32_t decimals, char* out);
// "yyyy-mm-dd" (10 bytes) for a date, "hh:mm:ss.fffffff" (16 bytes) for a
// time, whatever the decimals. A datetime (kind 3) gives the part the target
// asks for and DT_DATETIME_CUT; so does a date value that the host cannot
// represent but whose reading as a datetime has a date.
int32_t dt_to_iso_date_or_time(const dbms_vector* vector, double value, int32_t kind, int32_t decimals,
                               char* out, int32_t target);

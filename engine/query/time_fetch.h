// How a date, time or timestamp column is fetched and turned into the host
// value, for every data source and every read road.
//
// A TIME always as text (SQL_C_CHAR) into an area of DATETIME_TEXT_BYTES.
// The structure SQL_C_TYPE_TIME cannot carry a value outside a day, and
// drivers answer such values differently: one refuses the fetch of the
// whole row set (22007), so nothing can name the value afterwards; the same
// driver hands -00:00:01 over as 00:00:01, and cuts the fractions of
// TIME(6). The text keeps the value as the data source holds it, so a value
// the host time cannot hold is refused by name.
//
// A date or timestamp as its structure, or as text where the driver's
// structures are known to be wrong (a driver fact): its text is read by the
// one ISO reader, and what it cannot hand over reads as a date outside the
// host's calendar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/text/datetime_text.h"
#include "engine/text/text_datetime.h"

struct column_record;
struct dbms_info;

inline constexpr int32_t TIME_C_TYPE = 1;  // SQL_C_CHAR
inline constexpr int32_t DATETIME_TEXT_C_TYPE = 1;
// The longest date or time text any driver here writes ("-838:59:59.000000",
// "9999-01-01 00:00:00 BC", a date before the time, nine fraction digits)
// and its terminator.
inline constexpr int32_t DATETIME_TEXT_BYTES = 40;
inline constexpr int32_t TIME_TEXT_BYTES = DATETIME_TEXT_BYTES;

// The fetch forms of a date or timestamp column (column_record::fetch_form).
enum class datetime_fetch : uint8_t {
    structure = 0,
    text = 1,
    // As text, and the driver's "9999-12-31 23:59:59" may stand for
    // 'infinity': read as itself, and counted for a warning.
    text_last_second_ambiguous = 2,
    // As text, of a column that may hold any value (a data source's loose
    // typing): a text that is no date, time or datetime of the ISO shape,
    // or names a day no calendar has, reads as missing and is counted as
    // such, apart from the dates outside the host's calendar. Also a TIME's.
    text_of_any_value = 3,
};
// The form the connection's driver takes for a column of this SQL type.
datetime_fetch datetime_fetch_of(const dbms_info* info, int16_t sql_type);
// A TIME is fetched as text whatever its form says.
inline bool fetched_as_text(uint8_t form) { return form != static_cast<uint8_t>(datetime_fetch::structure); }
inline bool fetched_of_any_value(uint8_t form) { return form == static_cast<uint8_t>(datetime_fetch::text_of_any_value); }

// The length of the fetched text in its area (the driver ends it with a
// zero; a full area without one counts whole). Inline: asked per value.
inline size_t time_text_length(const char* fetched) { return strnlen(fetched, DATETIME_TEXT_BYTES); }

// The seconds since midnight of a time text: [date (YYYY-MM-DD) and a blank
// or 'T'] H[H...]:MM[:SS[.fraction]], blanks after it allowed. False for any other text and for a time outside 00:00:00 to
// 24:00:00 (the day's end, which PostgreSQL holds): the host time is a time
// of day, and a longer or negative span read as one would change its value.
bool time_from_text(const char* text, size_t length, double* seconds);
// The same, telling a text that is no time of the shape from a time outside
// the day.
enum class time_text : uint8_t { time, outside_day, no_time };
time_text time_text_read(const char* text, size_t length, double* seconds);

// A fetched date or timestamp text as the structure of a timestamp (a
// date's time is midnight): true; false for a text that is no date of the
// shape, for an infinite one, and for a year no structure holds.
bool timestamp_from_text(const char* text, size_t length, odbc_timestamp* out);
// The same, telling a text that is no date of the shape, or names a day no
// calendar has (2021-02-30), from a date that is one. Inline: asked per
// value.
enum class date_text : uint8_t { date, outside, no_date };
namespace time_fetch_detail {
inline bool leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// Whether the proleptic Gregorian calendar has the day.
inline bool day_exists(int64_t year, int32_t month, int32_t day) {
    static constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    // Past the 28th only February's 29th asks for the year.
    return day <= 28 || day <= days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
}
}  // namespace time_fetch_detail
namespace time_fetch_detail {
// The parts of a date or datetime read into a timestamp's structure.
inline date_text timestamp_of_parts(iso_text read, const iso_datetime& t, odbc_timestamp* out) {
    if (read == iso_text::infinite) return date_text::outside;
    if (read != iso_text::value || !day_exists(t.year, t.month, t.day)) return date_text::no_date;
    if (t.year < 1 || t.year > INT16_MAX) return date_text::outside;
    // A datetime's time of day is below a day.
    const auto seconds = static_cast<uint32_t>(t.seconds);
    out->year = static_cast<int16_t>(t.year);
    out->month = static_cast<uint16_t>(t.month);
    out->day = static_cast<uint16_t>(t.day);
    out->hour = static_cast<uint16_t>(seconds / 3600);
    out->minute = static_cast<uint16_t>(seconds / 60 % 60);
    out->second = static_cast<uint16_t>(seconds % 60);
    out->fraction = static_cast<uint32_t>(t.nanos);
    return date_text::date;
}
// A fraction finer than the microsecond rounded to it, half up, into the
// seconds (of the day, or of a time): true when it changed.
inline bool round_to_microseconds(iso_datetime* t) {
    const int32_t below = t->nanos % 1000;
    if (below == 0) return false;
    t->nanos += below >= 500 ? 1000 - below : -below;
    if (t->nanos >= 1000000000) {
        t->nanos -= 1000000000;
        ++t->seconds;
    }
    return true;
}
// A datetime whose time of day rounded to 24:00:00: midnight of the next day.
void carry_into_next_day(iso_datetime* t);
}  // namespace time_fetch_detail
inline date_text timestamp_text_read(const char* text, size_t length, odbc_timestamp* out) {
    iso_datetime t;
    const iso_text read = iso_datetime_read(text, length, iso_shape::datetime, &t);
    return time_fetch_detail::timestamp_of_parts(read, t, out);
}
// A fetched date or timestamp text of a column of the form (fetch_form):
// where the column may hold any value, a whole text of the column's own
// kind only (a DATE column's a date alone: a datetime there is no date; a
// TIMESTAMP column's a date or a datetime; no blanks around it, no era, no
// infinity). A fraction finer than the microsecond is rounded to it, the
// host's own, and *rounded set. Inline: asked per value.
inline date_text column_date_text_read(uint8_t form, bool date_column, const char* text, size_t length,
                                       odbc_timestamp* out, bool* rounded) {
    iso_datetime t;
    const iso_text read = fetched_of_any_value(form)
                              ? iso_datetime_read_whole(text, length, date_column ? iso_shape::date : iso_shape::datetime, &t)
                              : iso_datetime_read(text, length, iso_shape::datetime, &t);
    *rounded = read == iso_text::value && time_fetch_detail::round_to_microseconds(&t);
    if (*rounded && t.seconds >= 86400) time_fetch_detail::carry_into_next_day(&t);
    return time_fetch_detail::timestamp_of_parts(read, t, out);
}
// The same for a TIME text: where the column may hold any value, a time
// alone (a datetime there is no time); rounded to the microsecond as above
// (23:59:59.9999999 is 24:00:00, the day's end).
time_text column_time_text_read(uint8_t form, const char* text, size_t length, double* seconds, bool* rounded);
// True when the column's driver writes this timestamp for 'infinity' too.
bool ambiguous_last_second(uint8_t form, const odbc_timestamp& ts);

// The text the driver takes back for a bound TIME (an update by set
// position): HH:MM:SS, terminated, in the area; its length.
int64_t time_to_text(unsigned hour, unsigned minute, unsigned second, char* area);
// The same for a bound date or timestamp fetched as text: YYYY-MM-DD, with
// the time and `digits` fraction digits for a timestamp; its length.
int64_t timestamp_to_text(const odbc_timestamp& ts, bool with_time, int32_t digits, char* area);

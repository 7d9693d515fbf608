/*
 * Chooses, from the driver's facts, how a date, time or timestamp column is fetched, and reads and
 * writes the text forms. ISO text is read into seconds of the day or into a timestamp's parts, and
 * is rounded to the microsecond for column reads. Times and timestamps are written back as text
 * for bound updates.
 */
#include "engine/query/time_fetch.h"

#include <cstdio>
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/text/datetime_text.h"
#include "engine/text/text_datetime.h"

namespace {

// The ODBC SQL type codes for DATE, TIME and TIMESTAMP.
constexpr int16_t SQL_TYPE_DATE = 91, SQL_TYPE_TIME = 92, SQL_TYPE_TIMESTAMP = 93;

}  // namespace

datetime_fetch datetime_fetch_of(const dbms_info* info, int16_t sql_type) {
    const bool dated = sql_type == SQL_TYPE_DATE || sql_type == SQL_TYPE_TIMESTAMP;
    // The values_fetched_as_text fact applies to all three types and gives text_of_any_value. Any
    // other SQL type falls to structure.
    if ((dated || sql_type == SQL_TYPE_TIME) && driver_has(info, driver_fact::values_fetched_as_text))
        return datetime_fetch::text_of_any_value;
    if (!dated) return datetime_fetch::structure;
    if (!driver_has(info, driver_fact::dates_fetched_as_text)) return datetime_fetch::structure;
    // Only a TIMESTAMP, never a DATE, gets the ambiguous form.
    if (sql_type == SQL_TYPE_TIMESTAMP && driver_has(info, driver_fact::timestamp_infinity_as_last_second))
        return datetime_fetch::text_last_second_ambiguous;
    return datetime_fetch::text;
}

bool time_from_text(const char* text, size_t length, double* seconds) {
    return time_text_read(text, length, seconds) == time_text::time;
}

namespace {

// The seconds of a time read, when it is a time of day.
time_text seconds_of_day(const iso_datetime& t, double* seconds) {
    // 24:00:00 exactly is kept as the day's end. 24:00:00.5 and anything later read as
    // outside_day.
    if (t.seconds > 86400 || (t.seconds == 86400 && t.nanos != 0)) return time_text::outside_day;
    *seconds = static_cast<double>(t.seconds) + static_cast<double>(t.nanos) / 1e9;
    return time_text::time;
}

}  // namespace

time_text time_text_read(const char* text, size_t length, double* seconds) {
    iso_datetime t;
    if (iso_datetime_read(text, length, iso_shape::time, &t) != iso_text::value) return time_text::no_time;
    return seconds_of_day(t, seconds);
}

time_text column_time_text_read(uint8_t form, const char* text, size_t length, double* seconds, bool* rounded) {
    iso_datetime t;
    *rounded = false;
    // The any-value form must match the whole text. Other forms use iso_datetime_read.
    const iso_text read = fetched_of_any_value(form) ? iso_datetime_read_whole(text, length, iso_shape::time, &t)
                                                     : iso_datetime_read(text, length, iso_shape::time, &t);
    if (read != iso_text::value) return time_text::no_time;
    *rounded = time_fetch_detail::round_to_microseconds(&t);
    return seconds_of_day(t, seconds);
}

void time_fetch_detail::carry_into_next_day(iso_datetime* t) {
    // Callers use this only once seconds reached 86400. For example, 2021-02-28 becomes
    // 2021-03-01, and 2021-12-31 becomes 2022-01-01.
    t->seconds -= 86400;
    if (day_exists(t->year, t->month, t->day + 1)) {
        ++t->day;
    } else if (t->month < 12) {
        ++t->month, t->day = 1;
    } else {
        ++t->year, t->month = 1, t->day = 1;
    }
}

bool timestamp_from_text(const char* text, size_t length, odbc_timestamp* out) {
    return timestamp_text_read(text, length, out) == date_text::date;
}

bool ambiguous_last_second(uint8_t form, const odbc_timestamp& ts) {
    // Matches only form 2 and exactly 9999-12-31 23:59:59 with a zero fraction.
    return form == static_cast<uint8_t>(datetime_fetch::text_last_second_ambiguous) && ts.year == 9999 &&
           ts.month == 12 && ts.day == 31 && ts.hour == 23 && ts.minute == 59 && ts.second == 59 && ts.fraction == 0;
}

int64_t time_to_text(unsigned hour, unsigned minute, unsigned second, char* area) {
    const int n = std::snprintf(area, DATETIME_TEXT_BYTES, "%02u:%02u:%02u", hour, minute, second);
    // A negative snprintf result counts as length 0.
    return n < 0 ? 0 : n;
}

int64_t timestamp_to_text(const odbc_timestamp& ts, bool with_time, int32_t digits, char* area) {
    int n = std::snprintf(area, DATETIME_TEXT_BYTES, "%04d-%02u-%02u", ts.year, static_cast<unsigned>(ts.month),
                          static_cast<unsigned>(ts.day));
    if (n > 0 && with_time)
        n += std::snprintf(area + n, static_cast<size_t>(DATETIME_TEXT_BYTES - n), " %02u:%02u:%02u",
                           static_cast<unsigned>(ts.hour), static_cast<unsigned>(ts.minute),
                           static_cast<unsigned>(ts.second));
    // At most 9 digits are kept. The fraction is printed as nine zero-padded digits and then cut,
    // not rounded: 123456789 with 3 digits gives .123.
    if (n > 0 && with_time && digits > 0) {
        if (digits > 9) digits = 9;
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, "%09u", ts.fraction);
        n += std::snprintf(area + n, static_cast<size_t>(DATETIME_TEXT_BYTES - n), ".%.*s", digits, fraction);
    }
    // A failed snprintf gives length 0.
    return n < 0 ? 0 : n;
}

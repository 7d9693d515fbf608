// Date, time and timestamp structures of a read thread's rowset as host
// values: days since 1960-01-01, seconds since midnight, seconds since
// 1960-01-01 00:00:00, by the column's format class.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/query/fetch_marks.h"
#include "engine/query/number_fetch.h"
#include "engine/query/time_fetch.h"
#include "engine/query/yot_thread.h"
#include "records/yot_info.h"
#include "host/dravello.h"
#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

// The host's missing value, built from its exact bit pattern rather than from a numeric constant.
double missing() { return std::bit_cast<double>(HOST_MISSING_BITS); }

}  // namespace

// The host's calendar: Gregorian throughout, 4000 and 8000 leap years like
// every other year divisible by 400, as the unthreaded read converts them.
bool yot_day_count(int32_t year, int32_t month, int32_t day, int64_t* days) {
    // A date the host calendar cannot hold returns false, and every caller turns that into a
    // missing value.
    if (!host_calendar_holds(year, month, day)) return false;
    *days = host_calendar_days(year, month, day);
    return true;
}

double yot_date_value(const odbc_date& d, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(d.year, d.month, d.day, &days)) return missing();
    // For example, 1960-01-02 is day 1: a DATE format gives 1, and a DATETIME format gives 86400
    // (midnight of that day); any other format class is missing.
    if (format_class == FORMAT_CLASS_DATE) return static_cast<double>(days);
    if (format_class == FORMAT_CLASS_DATETIME)
        return static_cast<double>(days * SECONDS_PER_DAY);
    return missing();
}

double yot_timestamp_value(const odbc_timestamp& ts, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(ts.year, ts.month, ts.day, &days)) return missing();
    // The ODBC fraction counts billionths of a second, so 500000000 adds 0.5.
    const double seconds = ts.second + ts.fraction / 1e9;
    const double clock = 3600.0 * ts.hour + 60.0 * ts.minute + seconds;
    switch (format_class) {
        case FORMAT_CLASS_DATETIME: {
            // As the unthreaded read: the double never rounds into the next day.
            const double next_day = static_cast<double>((days + 1) * SECONDS_PER_DAY);
            const double value = static_cast<double>(days * SECONDS_PER_DAY) + clock;
            // A time just short of midnight, such as 23:59:59.9999999999, can round up to the next
            // day's first second; nextafter keeps the largest double below that second instead.
            return value >= next_day ? std::nextafter(next_day, -INFINITY) : value;
        }
        case FORMAT_CLASS_TIME: return clock;
        case FORMAT_CLASS_DATE: return static_cast<double>(days);
        default: return missing();
    }
}

double yot_text_date_value(const yot_column& col, const char* text, bool* ambiguous, bool* no_date, bool* rounded) {
    odbc_timestamp ts{};
    *ambiguous = false;
    *no_date = false;
    const date_text read = column_date_text_read(col.fetch_form, col.sql_type == 91, text, time_text_length(text), &ts, rounded);
    // A DATE column keeps only year, month and day, so any rounding the text read reported is
    // dropped.
    if (col.sql_type == 91) *rounded = false;
    if (read != date_text::date) {
        *no_date = read == date_text::no_date && fetched_of_any_value(col.fetch_form);
        return missing();
    }
    // A DATE column never sets ambiguous, which stays false from above.
    if (col.sql_type == 91) return yot_date_value(odbc_date{ts.year, ts.month, ts.day}, col.format_class);
    *ambiguous = ambiguous_last_second(col.fetch_form, ts);
    return yot_timestamp_value(ts, col.format_class);
}

bool yot_number_as_text(const yot_column& col) {
    // The numeric SQL types are the ranges 2 through 8 and -7 through -5.
    const bool number = (col.sql_type >= 2 && col.sql_type <= 8) || (col.sql_type >= -7 && col.sql_type <= -5);
    return number && col.number_fetch == static_cast<uint8_t>(number_fetch::as_text);
}

int64_t yot_datetime_area_bytes(const yot_column& col) {
    // The checks run in this order: a number fetched as text, then binary as text, then text forms
    // of time, date and timestamp, then the date and timestamp structures; anything else needs no
    // area.
    if (yot_number_as_text(col)) return NUMBER_FETCH_TEXT_BYTES;
    if (col.binary_as_text) return binary_text_area_bytes(col.host_length);
    if (col.sql_type == 92 || ((col.sql_type == 91 || col.sql_type == 93) && fetched_as_text(col.fetch_form)))
        return DATETIME_TEXT_BYTES;
    if (col.sql_type == 91) return static_cast<int64_t>(sizeof(odbc_date));
    if (col.sql_type == 93) return static_cast<int64_t>(sizeof(odbc_timestamp));
    return 0;
}

namespace {

bool marked_type(int16_t t) { return !((t >= 2 && t <= 8) || (t >= -7 && t <= -5)); }
bool structure_type(const yot_column& col) {
    return (col.sql_type == 91 || col.sql_type == 93) && !fetched_as_text(col.fetch_form);
}
// Marked: every value but numbers in place and date structures; a number
// fetched as text has its length word marked.
bool marked(const yot_column& col) {
    // A date or timestamp fetched as a structure, and a number held in place, get no mark, so
    // their values are never reported unwritten.
    return yot_number_as_text(col) || (marked_type(col.sql_type) && !structure_type(col));
}
// Text bound as SQL_C_CHAR into the host value, host length + 1 bytes: its
// last two bytes carry the mark.
bool has_terminator(int16_t t) {
    // The terminator mark applies only to marked types outside -4 to -2, 91 to 93 and -11.
    return marked_type(t) && !(t >= -4 && t <= -2) && t != 91 && t != 92 && t != 93 && t != -11;
}

}  // namespace

void yot_marks_set(const yot_info* info, unsigned char* rowset, int64_t row_bytes, int64_t rows) {
    // Each row's indicator words follow its data and structure bytes, with one 8-byte word per
    // column k.
    const int64_t indicators = info->data_width + info->struct_bytes;
    for (int64_t r = 0; r < rows; ++r) {
        unsigned char* row = rowset + r * row_bytes;
        for (int64_t k = 0; k < info->column_count; ++k) {
            const yot_column& col = info->columns[k];
            if (!marked(col)) continue;
            const int64_t word = INDICATOR_UNWRITTEN;
            std::memcpy(row + indicators + 8 * k, &word, sizeof word);
            // The mark starts at the last byte of the host length and fills TEXT_MARK_BYTES, which
            // reach into the extra byte of the host length + 1 area.
            if (has_terminator(col.sql_type) && col.host_length > 0)
                std::memset(row + col.value_offset + col.host_length - 1, TEXT_MARK, TEXT_MARK_BYTES);
        }
    }
}

bool yot_value_unwritten(const yot_info* info, const yot_column& col, int64_t indicator, const unsigned char* row) {
    (void)info;
    if (!marked(col)) return false;
    // The indicator still holds the preset word, so the driver never wrote it.
    if (indicator == INDICATOR_UNWRITTEN) return true;
    // Only terminated text whose indicator reports at least the full host length reaches the mark
    // test.
    if (!has_terminator(col.sql_type) || col.host_length <= 0 || indicator < col.host_length) return false;
    const unsigned char* end = row + col.value_offset + col.host_length - 1;
    // If both mark bytes survive in a filled area, the driver wrote no terminator there, and the
    // value is treated as unwritten.
    return end[0] == TEXT_MARK && end[1] == TEXT_MARK;
}

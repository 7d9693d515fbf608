// Date, time and timestamp structures of a read thread's rowset as host
// values: days since 1960-01-01, seconds since midnight, seconds since
// 1960-01-01 00:00:00, by the column's format class.
#include <bit>
#include <cmath>

#include "engine/query/yot_thread.h"
#include "host/dravello.h"
#include "host/host_services.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// 1582-01-01 and 20000-12-31 + 1, in days since 1960-01-01.
constexpr int64_t FIRST_DAY = -138061;
constexpr int64_t END_DAY = 6589336;

double missing() { return std::bit_cast<double>(HOST_MISSING_BITS); }

// The host's calendar: Gregorian throughout, 4000 and 8000 leap years like
// every other year divisible by 400, as the unthreaded read converts them.
bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

bool datetime_range(int64_t days) { return days >= FIRST_DAY && days < END_DAY; }

}  // namespace

bool yot_day_count(int32_t year, int32_t month, int32_t day, int64_t* days) {
    static constexpr int k_month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (year < 1582 || year > 20000) return false;
    int length = k_month_days[month - 1];
    if (month == 2 && leap(year)) length = 29;
    if (day > length) return false;
    int64_t day_of_year = day;
    for (int m = 1; m < month; ++m) day_of_year += (m == 2 && leap(year)) ? 29 : k_month_days[m - 1];
    const int64_t y = year - 1;
    *days = day_of_year + 365 * int64_t{year} + floor_div(y, 4) - floor_div(y, 100) + floor_div(floor_div(y, 100), 4) - 715875;
    return true;
}

double yot_date_value(const odbc_date& d, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(d.year, d.month, d.day, &days)) return missing();
    if (format_class == FORMAT_CLASS_DATE) return static_cast<double>(days);
    if (format_class == FORMAT_CLASS_DATETIME)
        return datetime_range(days) ? static_cast<double>(days * SECONDS_PER_DAY) : missing();
    return missing();
}

double yot_timestamp_value(const odbc_timestamp& ts, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(ts.year, ts.month, ts.day, &days)) return missing();
    const double seconds = ts.second + ts.fraction / 1e9;
    const double clock = 3600.0 * ts.hour + 60.0 * ts.minute + seconds;
    switch (format_class) {
        case FORMAT_CLASS_DATETIME: {
            if (!datetime_range(days)) return missing();
            // As the unthreaded read: the double never rounds into the next day.
            const double next_day = static_cast<double>((days + 1) * SECONDS_PER_DAY);
            const double value = static_cast<double>(days * SECONDS_PER_DAY) + clock;
            return value >= next_day ? std::nextafter(next_day, -INFINITY) : value;
        }
        case FORMAT_CLASS_TIME: return clock;
        case FORMAT_CLASS_DATE: return static_cast<double>(days);
        default: return missing();
    }
}

// Date, time and timestamp structures of a read thread's rowset as host
// values: days since 1960-01-01, seconds since midnight, seconds since
// 1960-01-01 00:00:00, by the column's format class.
#include <bit>
#include <cmath>

#include "engine/query/yot_thread.h"
#include "host/dravello.h"
#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

double missing() { return std::bit_cast<double>(HOST_MISSING_BITS); }

}  // namespace

// The host's calendar: Gregorian throughout, 4000 and 8000 leap years like
// every other year divisible by 400, as the unthreaded read converts them.
bool yot_day_count(int32_t year, int32_t month, int32_t day, int64_t* days) {
    if (!host_calendar_holds(year, month, day)) return false;
    *days = host_calendar_days(year, month, day);
    return true;
}

double yot_date_value(const odbc_date& d, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(d.year, d.month, d.day, &days)) return missing();
    if (format_class == FORMAT_CLASS_DATE) return static_cast<double>(days);
    if (format_class == FORMAT_CLASS_DATETIME)
        return static_cast<double>(days * SECONDS_PER_DAY);
    return missing();
}

double yot_timestamp_value(const odbc_timestamp& ts, int32_t format_class) {
    int64_t days = 0;
    if (!yot_day_count(ts.year, ts.month, ts.day, &days)) return missing();
    const double seconds = ts.second + ts.fraction / 1e9;
    const double clock = 3600.0 * ts.hour + 60.0 * ts.minute + seconds;
    switch (format_class) {
        case FORMAT_CLASS_DATETIME: {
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

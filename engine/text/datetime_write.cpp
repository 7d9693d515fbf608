// Host values to the ODBC date, time and timestamp structures and SQL
// Server's time2 structure.
#include <cstdio>

#include "engine/text/datetime_parts.h"
#include "engine/text/text_datetime.h"
#include "host/module_globals.h"

using dt_parts::missing;

namespace {

constexpr int32_t TIMESTAMP_DIGITS = 9;
constexpr int32_t TIME2_DIGITS = 7;
// 9999-12-31 is the last day of an ODBC timestamp's four-digit year.
constexpr int32_t LAST_DATA_YEAR = 9999;

// The time of day of a value of kinds 0, 2 and 3 (missing for other kinds).
double time_of(const host_vector* hv, double value, int32_t kind) {
    if (kind == DT_NO_FORMAT || kind == DT_TIME) return value;
    if (kind == DT_DATETIME) return host_call<svc::timepart>(hv, value);
    return NAN;
}

}  // namespace

int32_t dt_parts::stamp_of(const host_vector* hv, double value, int32_t kind, int32_t digits, stamp* out) {
    if (missing(value)) return 1;
    day_and_time parts{value, 0.0};
    clock_reading clock{};
    if (kind != DT_DATE) {
        parts = split_by_kind(hv, value, kind);
        if (missing(parts.date) || missing(host_call<svc::date_check>(hv, parts.date))) return 1;
        if (missing(parts.time) || !read_day_clock(hv, parts.time + k_half_unit[digits], digits, &clock)) return 1;
    }
    const double date = host_call<svc::date_check>(hv, parts.date + clock.days);
    if (missing(date) || host_call<svc::date_split>(hv, date, &out->year, &out->month, &out->day) != 0) return 1;
    clock.days = 0;
    out->clock = clock;
    if (out->year > LAST_DATA_YEAR && kind != DT_DATE) {
        // Rounded past the last day the data sources take: the value keeps
        // that day and the largest fraction the digits hold.
        int32_t year = 0, month = 0, day = 0;
        if (host_call<svc::date_split>(hv, parts.date, &year, &month, &day) == 0 && year <= LAST_DATA_YEAR) {
            out->year = year;
            out->month = month;
            out->day = day;
            out->clock = clock_reading{0, 23, 59, 59, k_pow10_int[digits] - 1};
        }
    }
    return 0;
}

int32_t dt_to_odbc_timestamp(double value, int32_t kind, int32_t decimals, odbc_timestamp* out) {
    const host_vector* hv = module_host();
    if (!hv || !out) return 1;
    const int32_t digits = dt_parts::kept_digits(decimals, TIMESTAMP_DIGITS);
    dt_parts::stamp s;
    if (dt_parts::stamp_of(hv, value, kind, digits, &s) != 0) return 1;
    *out = odbc_timestamp{static_cast<int16_t>(s.year), static_cast<uint16_t>(s.month),
                          static_cast<uint16_t>(s.day), static_cast<uint16_t>(s.clock.hour),
                          static_cast<uint16_t>(s.clock.minute), static_cast<uint16_t>(s.clock.second),
                          s.clock.units * dt_parts::k_pow10_int[TIMESTAMP_DIGITS - digits]};
    return 0;
}

int32_t dt_to_odbc_date(double value, int32_t kind, odbc_date* out) {
    const host_vector* hv = module_host();
    if (!hv || !out || missing(value)) return 1;
    double date;
    if (kind == DT_NO_FORMAT || kind == DT_DATE) date = value;
    else if (kind == DT_DATETIME) date = host_call<svc::datepart>(hv, std::floor(value));
    else return 1;
    date = host_call<svc::date_check>(hv, date);
    int32_t year, month, day;
    if (missing(date) || host_call<svc::date_split>(hv, date, &year, &month, &day) != 0) return 1;
    *out = odbc_date{static_cast<int16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day)};
    return 0;
}

// The hour is all the hours of the time: 23:59:59.5 and 24:00:00 are
// 24:00:00, the end of the day, never 00:00:00 of no day.
int32_t dt_to_odbc_time(double value, int32_t kind, odbc_time* out) {
    const host_vector* hv = module_host();
    if (!hv || !out || missing(value)) return 1;
    dt_parts::time_reading r;
    if (!dt_parts::read_time(hv, time_of(hv, value, kind), 0, &r) || r.hours > UINT16_MAX) return 1;
    *out = odbc_time{static_cast<uint16_t>(r.hours), static_cast<uint16_t>(r.minute), static_cast<uint16_t>(r.second)};
    return 0;
}

int32_t dt_to_time_text(double value, int32_t kind, int32_t decimals, char* out, int32_t* length) {
    const host_vector* hv = module_host();
    if (!hv || !out || !length || missing(value)) return 1;
    const int32_t digits = dt_parts::kept_digits(decimals, TIMESTAMP_DIGITS);
    dt_parts::time_reading r;
    if (!dt_parts::read_time(hv, time_of(hv, value, kind), digits, &r) || r.hours > DT_TIME_TEXT_MOST_HOURS) return 1;
    int n = std::snprintf(out, DT_TIME_TEXT_BYTES, "%02lld:%02d:%02d", static_cast<long long>(r.hours), r.minute,
                          r.second);
    if (digits > 0)
        n += std::snprintf(out + n, static_cast<size_t>(DT_TIME_TEXT_BYTES - n), ".%0*u", static_cast<int>(digits),
                           static_cast<unsigned>(r.units));
    *length = n;
    return 0;
}

// Hours, minutes, seconds and fraction all come from the one value rounded
// to the digits kept, and the fraction is cut to them, as in the timestamp:
// 10:20:30.2 stays 10:20:30 with no decimals, and 10:20:30.12345678 with
// seven is 10:20:30.1234568. (Taking the fraction from the unrounded value
// could pair a rounded-up second with the old fraction.)
int32_t dt_to_odbc_time2(double value, int32_t kind, int32_t decimals, odbc_time2* out) {
    const host_vector* hv = module_host();
    if (!hv || !out || missing(value)) return 1;
    const int32_t digits = dt_parts::kept_digits(decimals, TIME2_DIGITS);
    const double time = time_of(hv, value, kind);
    dt_parts::clock_reading c;
    if (missing(time) || !dt_parts::read_clock(hv, time + dt_parts::k_half_unit[digits], digits, &c)) return 1;
    *out = odbc_time2{static_cast<uint16_t>(c.hour), static_cast<uint16_t>(c.minute), static_cast<uint16_t>(c.second),
                      0, c.units * dt_parts::k_pow10_int[9 - digits]};
    return 0;
}

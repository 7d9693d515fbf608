// The host's calendar: the first and last day a host date can hold. Every
// layer that decides whether a date fits (the host's own date services, the
// reads that turn a driver's date into a host value, the writes that refuse
// an early date) and every warning that names the range ask these.
#pragma once
#include <cstdint>

struct host_calendar_day {
    int32_t year;
    int32_t month;
    int32_t day;
};

inline constexpr host_calendar_day HOST_FIRST_DAY{1582, 1, 1};
inline constexpr host_calendar_day HOST_LAST_DAY{20000, 12, 31};
// The range as warnings name it.
inline constexpr char HOST_CALENDAR_TEXT[] = "1582-01-01 to 20000-12-31";

// Days from 1960-01-01 of a proleptic Gregorian date (the host's date value).
constexpr int64_t host_calendar_days(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 3653;
}

// The same two days as host date values (days since 1960-01-01).
inline constexpr int64_t HOST_FIRST_DATE_VALUE =
    host_calendar_days(HOST_FIRST_DAY.year, HOST_FIRST_DAY.month, HOST_FIRST_DAY.day);
inline constexpr int64_t HOST_LAST_DATE_VALUE =
    host_calendar_days(HOST_LAST_DAY.year, HOST_LAST_DAY.month, HOST_LAST_DAY.day);
static_assert(HOST_FIRST_DATE_VALUE == -138061);
static_assert(HOST_LAST_DATE_VALUE == 6589340);

// Whether a year, month and day is a day of the host's calendar.
constexpr bool host_calendar_holds(int32_t year, int32_t month, int32_t day) {
    if (month < 1 || month > 12 || day < 1) return false;
    constexpr int k_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > (month == 2 && leap ? 29 : k_days[month - 1])) return false;
    const int64_t v = host_calendar_days(year, month, day);
    return v >= HOST_FIRST_DATE_VALUE && v <= HOST_LAST_DATE_VALUE;
}

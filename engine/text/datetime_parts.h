// What the date and time conversions share: the missing value, the split of
// a value into its date and time by kind, the rounding to a number of
// decimals, and the reading of a clock time through the host.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/text/text_datetime.h"
#include "host/host_services.h"

namespace dt_parts {

// Any double whose exponent bits are all ones: every NaN and both infinities.
inline bool missing(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return ((bits >> 48) & 0x7FF0) == 0x7FF0;
}

inline constexpr double k_pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
inline constexpr uint32_t k_pow10_int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                           1000000000};
// 0.5 x 10^-n: half of the last digit kept.
inline constexpr double k_half_unit[] = {0.5, 0.05, 0.005, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10};

// Rounding, once for every conversion: the value is rounded half up to the
// digits the result keeps (the half unit is added to the value, which is
// then split again), and the fraction is cut to those digits. Decimals that
// a result cannot keep (negative, or more than its structure holds) mean all
// the digits it holds, so no conversion shifts a value by more than half
// its last digit.
inline int32_t kept_digits(int32_t decimals, int32_t most) {
    return decimals >= 0 && decimals <= most ? decimals : most;
}

struct day_and_time {
    double date;
    double time;
};

// Kind 1 is a date at midnight. Kinds 0 and 3 are datetimes; a time (kind 2
// and any other kind) is read as a datetime on 1960-01-01: for a time of day
// that is date 0 and the time itself, and a time that rounds past midnight
// lands on the next day like a datetime does.
inline day_and_time split_by_kind(const host_vector* hv, double value, int32_t kind) {
    if (kind == DT_DATE) return {value, 0.0};
    return {host_call<svc::datepart>(hv, std::floor(value)), host_call<svc::timepart>(hv, value)};
}

struct clock_reading {
    int32_t days;  // whole days the reading passed: the caller's date moves by them
    int32_t hour;
    int32_t minute;
    int32_t second;
    uint32_t units;  // the fraction of the second cut to the digits asked for
};

// Hour, minute and seconds of a time as the host reads them. A reading of
// 60 seconds, 60 minutes or 24 hours is carried upwards, so no hour 24 leaves
// here; the days carried are for the caller's date (a time without a date
// drops them). False for a reading no clock can show.
inline bool read_clock(const host_vector* hv, double time, int32_t digits, clock_reading* out) {
    const double hour = host_call<svc::hour>(hv, time);
    const double minute = host_call<svc::minute>(hv, time);
    const double seconds = host_call<svc::second>(hv, time);
    if (!(hour >= 0 && hour < 2e9 && minute >= 0 && minute < 2e9 && seconds >= 0 && seconds < 2e9)) return false;
    const double whole = std::floor(seconds);
    double units = (seconds - whole) * k_pow10[digits];
    // The fraction is below one second, so its cut is at most all nines.
    if (units >= k_pow10[digits]) units = k_pow10[digits] - 1;
    int64_t s = static_cast<int64_t>(whole);
    int64_t m = static_cast<int64_t>(minute) + s / 60;
    int64_t h = static_cast<int64_t>(hour) + m / 60;
    out->days = static_cast<int32_t>(h / 24);
    out->hour = static_cast<int32_t>(h % 24);
    out->minute = static_cast<int32_t>(m % 60);
    out->second = static_cast<int32_t>(s % 60);
    out->units = static_cast<uint32_t>(units);
    return true;
}

// The clock of a time that may pass midnight (a rounded time of day, a
// duration): the whole days it holds are counted in the reading's days and
// the clock reads the rest, so a host whose clock reads a time within its
// day and one whose clock reads 24 hours and more read it alike.
inline bool read_day_clock(const host_vector* hv, double time, int32_t digits, clock_reading* out) {
    const double days = host_call<svc::datepart>(hv, std::floor(time));
    if (missing(days) || !(days >= 0 && days < 1e9)) return false;
    // Exact: the time lies within a day of the days' seconds.
    if (!read_clock(hv, time - days * 86400.0, digits, out)) return false;
    out->days += static_cast<int32_t>(days);
    return true;
}

// A time read as a duration from midnight: the hours are all the hours it
// holds, none carried into a day (86400 seconds is 24:00:00).
struct time_reading {
    int64_t hours;
    int32_t minute;
    int32_t second;
    uint32_t units;  // the fraction of the second cut to the digits asked for
};

// A time rounded half up to `digits` (0..9) and read as hours, minutes and
// seconds through the host. False for a missing or negative time.
inline bool read_time(const host_vector* hv, double time, int32_t digits, time_reading* out) {
    if (missing(time) || !(time >= 0)) return false;
    clock_reading c;
    if (!read_day_clock(hv, time + k_half_unit[digits], digits, &c)) return false;
    out->hours = static_cast<int64_t>(c.days) * 24 + c.hour;
    out->minute = c.minute;
    out->second = c.second;
    out->units = c.units;
    return true;
}

// The seconds since midnight of a reading, with its cut fraction.
inline double seconds_of_day(const clock_reading& c, int32_t digits) {
    return c.hour * 3600.0 + c.minute * 60.0 + c.second + c.units / k_pow10[digits];
}

// A date and time of day, rounded and laid out in parts.
struct stamp {
    int32_t year;
    int32_t month;
    int32_t day;
    clock_reading clock;
};

// A datetime made of a date and a time of day, or, when the double rounded
// it into the next day (which begins at `next_day`), the largest double
// before that day begins.
inline double within_day(double next_day, double datetime) {
    return datetime >= next_day ? std::nextafter(next_day, -INFINITY) : datetime;
}

// The parts of a value of any kind rounded to `digits` (0..9): its time of
// day is rounded, never the whole value (a datetime far from 1960 holds
// fewer fraction digits than its time of day does, and adding the half unit
// to it would move it a whole step), and a rounding past midnight moves
// the date on by a day. 0, or 1 when the value, its date or its time is
// missing, or its date or the rounded one lies outside the host's calendar.
int32_t stamp_of(const host_vector* hv, double value, int32_t kind, int32_t digits, stamp* out);

}  // namespace dt_parts

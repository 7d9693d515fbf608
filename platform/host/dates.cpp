// Dates and times as the host keeps them: a date counts days from
// 1960-01-01, a time seconds from midnight, a datetime seconds from
// 1960-01-01 00:00. The host represents the days of its calendar
// (host/host_calendar.h); anything else, and any NaN or infinity given, is
// the missing value.
#include <atomic>
#include <cmath>
#include <cstring>

#include "host/host_calendar.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

double missing() {
    double d;
    uint64_t bits = HOST_MISSING_BITS;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool usable(double v) { return std::isfinite(v); }

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

constexpr int64_t EPOCH_1960 = -3653;  // 1960-01-01 in days from 1970-01-01

constexpr double k_first_date = static_cast<double>(HOST_FIRST_DATE_VALUE);
constexpr double k_last_date = static_cast<double>(HOST_LAST_DATE_VALUE);
static_assert(days_from_civil(HOST_FIRST_DAY.year, HOST_FIRST_DAY.month, HOST_FIRST_DAY.day) - EPOCH_1960 ==
              HOST_FIRST_DATE_VALUE);
static_assert(days_from_civil(HOST_LAST_DAY.year, HOST_LAST_DAY.month, HOST_LAST_DAY.day) - EPOCH_1960 ==
              HOST_LAST_DATE_VALUE);

// The dates the host was asked to make of a year, month and day.
std::atomic<int64_t> g_dates_asked{0};

double mdy_service(int32_t month, int32_t day, int32_t year) {
    g_dates_asked.fetch_add(1, std::memory_order_relaxed);
    if (!host_calendar_holds(year, month, day)) return missing();
    return static_cast<double>(days_from_civil(year, month, day) - EPOCH_1960);
}

double dhms_service(double date, double hour, double minute, double seconds) {
    if (!usable(date) || !usable(hour) || !usable(minute) || !usable(seconds)) return missing();
    return date * SECONDS_PER_DAY + hour * 3600.0 + minute * 60.0 + seconds;
}

double hms_service(double hour, double minute, double seconds) {
    if (!usable(hour) || !usable(minute) || !usable(seconds)) return missing();
    return hour * 3600.0 + minute * 60.0 + seconds;
}

// A datetime as whole days and the time of day, 0 <= time < 86400, the two
// adding up to the value, so no reading of the time can reach 24:00:00 or
// fall below midnight. Below 2^52 the days times 86400 is an integer the
// double holds exactly, so the subtraction is exact; the quotient may be a
// day off (it is taken with a multiplication), which the fix-up below
// mends. This runs for every converted value: no division, no fmod.
void split_day(double datetime, double* days, double* time) {
    double d, r;
    if (std::fabs(datetime) < 0x1p52) {
        d = std::floor(datetime * (1.0 / SECONDS_PER_DAY));
        r = datetime - d * SECONDS_PER_DAY;
    } else {
        r = std::fmod(datetime, SECONDS_PER_DAY);
        d = std::round((datetime - r) / SECONDS_PER_DAY);
    }
    if (r < 0) {
        r += SECONDS_PER_DAY;
        d -= 1;
    } else if (r >= SECONDS_PER_DAY) {
        r -= SECONDS_PER_DAY;
        d += 1;
    }
    if (r >= SECONDS_PER_DAY) {  // a tiny negative r rounded up to a whole day
        r = 0;
        d += 1;
    }
    *days = d;
    *time = r;
}

double datepart_service(double datetime) {
    if (!usable(datetime)) return missing();
    double days, time;
    split_day(datetime, &days, &time);
    return days;
}

double timepart_service(double datetime) {
    if (!usable(datetime)) return missing();
    double days, time;
    split_day(datetime, &days, &time);
    return time;
}

double date_check_service(double date) {
    if (!usable(date) || std::floor(date) < k_first_date || std::floor(date) > k_last_date) return missing();
    return date;
}

int32_t date_split_service(double date, int32_t* year, int32_t* month, int32_t* day) {
    if (!usable(date_check_service(date))) return 1;
    int64_t y, m, d;
    civil_from_days(static_cast<int64_t>(std::floor(date)) + EPOCH_1960, &y, &m, &d);
    if (year) *year = static_cast<int32_t>(y);
    if (month) *month = static_cast<int32_t>(m);
    if (day) *day = static_cast<int32_t>(d);
    return 0;
}

// The time of day a time value names (whole days are dropped), as whole
// seconds and the fraction; the fraction is exact because the whole part
// is an integer below 86400.
void clock_of(double time, int64_t* whole, double* fraction) {
    double days, t;
    split_day(time, &days, &t);
    double w = std::floor(t);
    *whole = static_cast<int64_t>(w);
    *fraction = t - w;
}

double hour_service(double time) {
    if (!usable(time)) return missing();
    int64_t whole;
    double fraction;
    clock_of(time, &whole, &fraction);
    return static_cast<double>(whole / 3600);
}

double minute_service(double time) {
    if (!usable(time)) return missing();
    int64_t whole;
    double fraction;
    clock_of(time, &whole, &fraction);
    return static_cast<double>(whole % 3600 / 60);
}

// Below 60 always: the sum is no larger than the time itself, so it is exact.
double second_service(double time) {
    if (!usable(time)) return missing();
    int64_t whole;
    double fraction;
    clock_of(time, &whole, &fraction);
    return static_cast<double>(whole % 60) + fraction;
}

}  // namespace

void dates_start() {
    g_dates_asked = 0;
    serve<svc::mdy>(&mdy_service);
    serve<svc::dhms>(&dhms_service);
    serve<svc::hms>(&hms_service);
    serve<svc::datepart>(&datepart_service);
    serve<svc::timepart>(&timepart_service);
    serve<svc::date_check>(&date_check_service);
    serve<svc::date_split>(&date_split_service);
    serve<svc::hour>(&hour_service);
    serve<svc::minute>(&minute_service);
    serve<svc::second>(&second_service);
    date_formats_start();
    number_format_start();
}

}  // namespace standin::detail

namespace standin {

int64_t dates_asked() { return detail::g_dates_asked.load(std::memory_order_relaxed); }

}  // namespace standin

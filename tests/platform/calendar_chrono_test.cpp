// The host's calendar services against the std::chrono calendar on every
// day from 1582 to 9999, and its reading of times at the edges of a day:
// the parts of a datetime always add up to it, and no reading says 24 hours,
// 60 minutes, 60 seconds or a negative part.
#include <chrono>
#include <cmath>
#include <cstring>
#include <tuple>

#include "host_test_support.h"

namespace {

using namespace std::chrono;
using Calendar = HostTest;

constexpr sys_days k_epoch = sys_days{1960y / January / 1};

TEST_F(Calendar, EveryDayFrom1582To9999IsTheChronoDay) {
    int failures = 0;
    const sys_days last = sys_days{9999y / December / 31};
    for (sys_days sd = sys_days{1582y / January / 1}; sd <= last && failures < 20; sd += days{1}) {
        const year_month_day ymd{sd};
        const int32_t y = static_cast<int>(ymd.year());
        const auto m = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
        const auto d = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
        const double want = static_cast<double>((sd - k_epoch).count());
        const double date = host_call<svc::mdy>(hv, m, d, y);
        int32_t yy = 0, mm = 0, dd = 0;
        const bool ok = date == want && host_call<svc::date_check>(hv, date) == date &&
                        host_call<svc::date_split>(hv, date, &yy, &mm, &dd) == 0 && yy == y && mm == m && dd == d &&
                        host_call<svc::datepart>(hv, host_call<svc::dhms>(hv, date, 23, 59, 59.75)) == date;
        if (!ok) {
            ADD_FAILURE() << y << "-" << m << "-" << d << ": date " << date << " want " << want;
            ++failures;
        }
    }
    // Days that are not in the calendar.
    const std::tuple<int32_t, int32_t, int32_t> not_days[] = {
        {2, 29, 1700}, {2, 29, 2100}, {2, 30, 2000}, {4, 31, 2024}, {0, 1, 2024}};
    for (auto [m, d, y] : not_days) {
        double got = host_call<svc::mdy>(hv, m, d, y);
        uint64_t bits;
        std::memcpy(&bits, &got, sizeof bits);
        EXPECT_EQ(bits, HOST_MISSING_BITS) << y << "-" << m << "-" << d;
    }
}

TEST_F(Calendar, ReadingsOfATimeNeverReachTheNextDay) {
    const double day = host_call<svc::mdy>(hv, 12, 31, 2023) * 86400.0;
    const double edges[] = {
        -1e-300, -1e-20, -5e-10, 0, 1e-300, 86399.999999999, std::nextafter(86400.0, 0.0), 86400,
        day - 1e-6, day, std::nextafter(day, 0.0), std::nextafter(day + 86400, 0.0), -86400 * 1000.0 - 0.25,
    };
    for (double v : edges) {
        const double date = host_call<svc::datepart>(hv, v);
        const double time = host_call<svc::timepart>(hv, v);
        EXPECT_GE(time, 0) << v;
        EXPECT_LT(time, 86400) << v;
        EXPECT_EQ(date, std::floor(date)) << v;
        EXPECT_NEAR(date * 86400 + time, v, std::fabs(v) * 1e-15 + 1e-9) << v;
        const double h = host_call<svc::hour>(hv, time);
        const double m = host_call<svc::minute>(hv, time);
        const double s = host_call<svc::second>(hv, time);
        EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) << v << ": " << h << ":" << m << ":" << s;
        EXPECT_EQ(h * 3600 + m * 60 + s, time) << v;
    }
    // A time of more than a day is read as its time of day.
    EXPECT_EQ(host_call<svc::hour>(hv, 90000.5), 1);
    EXPECT_EQ(host_call<svc::second>(hv, 90000.5), 0.5);
    EXPECT_EQ(host_call<svc::hour>(hv, -1.0), 23);
}

}  // namespace

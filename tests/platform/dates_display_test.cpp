// Date and time arithmetic of the host, and the display and task services
// of a host without an interactive display.
#include <cmath>
#include <cstring>

#include "host/host_calendar.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Dates = HostTest;

bool is_missing(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == HOST_MISSING_BITS;
}

TEST_F(Dates, MdyCountsDaysFrom1960AndRefusesImpossibleDates) {
    struct {
        int32_t m, d, y;
        double want;  // NAN: missing
    } cases[] = {
        {1, 1, 1960, 0}, {12, 31, 1959, -1}, {1, 1, 1970, 3653}, {2, 29, 2024, 23435},
        {2, 30, 2024, NAN}, {2, 29, 1900, NAN}, {13, 1, 2000, NAN}, {1, 1, 1581, NAN}, {1, 1, 20001, NAN},
        // The calendar's edges, as every layer names them.
        {HOST_FIRST_DAY.month, HOST_FIRST_DAY.day, HOST_FIRST_DAY.year, double(HOST_FIRST_DATE_VALUE)},
        {HOST_LAST_DAY.month, HOST_LAST_DAY.day, HOST_LAST_DAY.year, double(HOST_LAST_DATE_VALUE)},
        {12, 31, HOST_FIRST_DAY.year - 1, NAN},
    };
    for (const auto& c : cases) {
        double got = host_call<svc::mdy>(hv, c.m, c.d, c.y);
        if (std::isnan(c.want)) EXPECT_TRUE(is_missing(got)) << c.y << "-" << c.m << "-" << c.d;
        else EXPECT_EQ(got, c.want) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST_F(Dates, SplitIsTheInverseOfMdy) {
    for (int32_t y : {1582, 1600, 1899, 1960, 2000, 2024, 9999, 20000})
        for (int32_t m : {1, 2, 7, 12}) {
            int32_t d = m == 2 ? 28 : 31;
            double date = host_call<svc::mdy>(hv, m, d, y);
            int32_t yy = 0, mm = 0, dd = 0;
            ASSERT_EQ(host_call<svc::date_split>(hv, date, &yy, &mm, &dd), 0);
            EXPECT_EQ(yy, y);
            EXPECT_EQ(mm, m);
            EXPECT_EQ(dd, d);
        }
    int32_t y, m, d;
    EXPECT_EQ(host_call<svc::date_split>(hv, host_call<svc::mdy>(hv, 2, 30, 2024), &y, &m, &d), 1);
    EXPECT_TRUE(is_missing(host_call<svc::date_check>(hv, 1e9)));
    EXPECT_EQ(host_call<svc::date_check>(hv, 100.0), 100.0);
}

TEST_F(Dates, DatetimesSplitIntoDateAndTimeParts) {
    double date = host_call<svc::mdy>(hv, 3, 15, 2021);
    double dt = host_call<svc::dhms>(hv, date, 12, 34, 56.5);
    EXPECT_EQ(host_call<svc::datepart>(hv, dt), date);
    double t = host_call<svc::timepart>(hv, dt);
    EXPECT_EQ(t, host_call<svc::hms>(hv, 12, 34, 56.5));
    EXPECT_EQ(host_call<svc::hour>(hv, t), 12);
    EXPECT_EQ(host_call<svc::minute>(hv, t), 34);
    EXPECT_EQ(host_call<svc::second>(hv, t), 56.5);
    // Before 1960 the date part still floors to the right day.
    double early = host_call<svc::dhms>(hv, -1, 23, 0, 0);
    EXPECT_EQ(host_call<svc::datepart>(hv, early), -1);
    EXPECT_EQ(host_call<svc::hour>(hv, host_call<svc::timepart>(hv, early)), 23);
    EXPECT_TRUE(is_missing(host_call<svc::dhms>(hv, NAN, 0, 0, 0)));
}

TEST_F(Dates, NoDisplayMeansMessagesAreIssuedAsUsual) {
    EXPECT_EQ(host_call<svc::display_active>(hv), 0);
    EXPECT_EQ(host_call<svc::display_current>(hv), nullptr);
    host_call<svc::display_rc_message>(hv, nullptr, X_ENOMEM);
    host_call<svc::abort_task>(hv, 3, X_ABORT);
    EXPECT_EQ(standin::task_abort_status(), X_ABORT);
    EXPECT_EQ(standin::issued_messages_take(), (std::vector<std::string>{"ERROR: Out of memory.", "ERROR: The task was ended."}));
}

}  // namespace

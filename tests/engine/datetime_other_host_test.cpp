// The conversions on a host whose calendar differs from the stand-in's: it
// reaches back to year 1 and reads times with plain floor arithmetic, so its
// readings can say 24:00:00 for a time that rounded up to midnight. What the
// conversions decide themselves (two-digit years, the carry past midnight,
// the digit table of the DBMS) must hold on such a host too.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/text/datetime_memo.h"
#include "engine/text/text_datetime.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/module_form.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

using namespace std::chrono;

constexpr sys_days k_epoch = sys_days{1960y / January / 1};
int g_mdy_calls = 0;

double naive_mdy(int32_t m, int32_t d, int32_t y) {
    ++g_mdy_calls;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    return ymd.ok() ? static_cast<double>((sys_days{ymd} - k_epoch).count()) : NAN;
}
double naive_dhms(double date, double h, double m, double s) { return date * 86400 + h * 3600 + m * 60 + s; }
double naive_hms(double h, double m, double s) { return h * 3600 + m * 60 + s; }
double naive_datepart(double v) { return std::floor(v / 86400); }
double naive_timepart(double v) { return v - std::floor(v / 86400) * 86400; }
double naive_date_check(double d) { return d; }
int32_t naive_date_split(double date, int32_t* y, int32_t* m, int32_t* d) {
    const year_month_day ymd{k_epoch + days{static_cast<int64_t>(std::floor(date))}};
    *y = static_cast<int>(ymd.year());
    *m = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
    *d = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
    return 0;
}
double naive_hour(double t) { return std::floor(t / 3600); }
double naive_minute(double t) { return std::floor(std::fmod(t, 3600) / 60); }
double naive_second(double t) { return std::fmod(t, 60); }

struct naive_host {
    void* group164[10] = {
        reinterpret_cast<void*>(&naive_mdy),        reinterpret_cast<void*>(&naive_dhms),
        reinterpret_cast<void*>(&naive_hms),        reinterpret_cast<void*>(&naive_datepart),
        reinterpret_cast<void*>(&naive_timepart),   reinterpret_cast<void*>(&naive_date_check),
        reinterpret_cast<void*>(&naive_date_split), reinterpret_cast<void*>(&naive_hour),
        reinterpret_cast<void*>(&naive_minute),     reinterpret_cast<void*>(&naive_second),
    };
    void* const* groups[HOST_GROUP_COUNT] = {};
    uint8_t in_use[HOST_GROUP_COUNT] = {};
    host_vector hv{};
    naive_host() {
        static_assert(svc::second::index == 9);
        groups[164] = group164;
        hv.groups = groups;
        hv.in_use = in_use;
    }
};
naive_host g_host;

class OtherHost : public ::testing::Test {
protected:
    void SetUp() override {
        mcn_main(&g_host.hv, nullptr);
        g_mdy_calls = 0;
    }
    void TearDown() override { mcn_main(nullptr, nullptr); }
};

TEST_F(OtherHost, YearsFrom100OnAreTheHostsToJudge) {
    double v = 0;
    const odbc_timestamp y99{99, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(dt_from_odbc_timestamp(&y99, &v, DT_DATETIME), 1);
    EXPECT_EQ(g_mdy_calls, 0);
    const odbc_timestamp y100{100, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(dt_from_odbc_timestamp(&y100, &v, DT_DATE), 0);
    EXPECT_EQ(g_mdy_calls, 1);
    EXPECT_EQ(v, static_cast<double>((sys_days{100y / January / 1} - k_epoch).count()));
}

TEST_F(OtherHost, AColumnsDayMemoAsksTheHostOncePerDayAndNeverGivesAnotherDaysDate) {
    // Rows read in order: timestamps of one day, then a date of another day,
    // an invalid day between two valid ones, and a return to the first day.
    const auto day = [](year_month_day ymd) { return static_cast<double>((sys_days{ymd} - k_epoch).count()); };
    dt_day_memo memo;
    double v = 0;
    const odbc_timestamp morning{2024, 2, 28, 8, 0, 0, 0}, evening{2024, 2, 28, 20, 0, 0, 0};
    ASSERT_EQ(dt_from_odbc_timestamp(&morning, &v, DT_DATETIME, &memo), 0);
    ASSERT_EQ(dt_from_odbc_timestamp(&evening, &v, DT_DATETIME, &memo), 0);
    EXPECT_EQ(v, day(2024y / February / 28) * 86400 + 20 * 3600);
    EXPECT_EQ(g_mdy_calls, 1);

    const struct {
        odbc_date in;
        int32_t rc;
        double date;
        int calls;  // the host's answers asked for so far
    } rows[] = {
        {{2024, 2, 29}, 0, day(2024y / February / 29), 2},
        {{2024, 2, 30}, 1, -1, 3},  // the host refuses it: missing, and not kept
        {{2024, 2, 30}, 1, -1, 4},
        {{2024, 2, 29}, 0, day(2024y / February / 29), 4},
        {{2024, 2, 28}, 0, day(2024y / February / 28), 5},
        {{2028, 2, 28}, 0, day(2028y / February / 28), 6},  // same month and day, another year
    };
    for (const auto& r : rows) {
        v = -1;
        EXPECT_EQ(dt_from_odbc_date(&r.in, &v, DT_DATE, &memo), r.rc) << r.in.year << "-" << r.in.day;
        EXPECT_EQ(v, r.date) << r.in.year << "-" << r.in.day;
        EXPECT_EQ(g_mdy_calls, r.calls) << r.in.year << "-" << r.in.day;
    }
}

TEST_F(OtherHost, AReadingOf24HoursIsCarriedIntoTheNextDay) {
    // Just before 1960-01-01 by less than the rounding amount: this host's
    // time part of the rounded value is a whole day, 24:00:00.
    const double v = -5e-10 - 1e-24;
    ASSERT_EQ(naive_hour(naive_timepart(v + 5e-10)), 24);
    odbc_timestamp ts{};
    ASSERT_EQ(dt_to_odbc_timestamp(v, DT_DATETIME, 9, &ts), 0);
    EXPECT_EQ(ts.year * 10000 + ts.month * 100 + ts.day, 19600101);
    EXPECT_EQ(ts.hour + ts.minute + ts.second + ts.fraction, 0u);

    // Times beyond a day read 24 hours and more here; a TIME keeps them, as
    // on the stand-in, and the time2 structure drops them.
    odbc_time t{};
    ASSERT_EQ(dt_to_odbc_time(86399.6, DT_TIME, &t), 0);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 240000);
    ASSERT_EQ(dt_to_odbc_time(90000.25, DT_TIME, &t), 0);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 250000);
    odbc_time2 t2{};
    ASSERT_EQ(dt_to_odbc_time2(90000.25, DT_TIME, 1, &t2), 0);
    EXPECT_EQ(t2.hour, 1);
    EXPECT_EQ(t2.fraction, 300000000u);
}

TEST_F(OtherHost, DateTextUsesTheDbmsDigitsBehindTheTemplateZeros) {
    dbms_vector vector{};
    auto* digits = static_cast<char*>(vector.slot_address(SLOT_ENG_DIGIT_CHARS));
    std::memcpy(digits + 1, "~#ABCDEFGHIJ", 12);
    char text[16] = {};
    const double date = static_cast<double>((sys_days{999y / February / 3} - k_epoch).count());
    ASSERT_EQ(dt_to_iso_date_or_time(&vector, date, DT_DATE, 0, text, DT_TARGET_DATE), 0);
    EXPECT_EQ(std::string(text, 10), "0JJJ-0C-0D");
    const double big = static_cast<double>((sys_days{12345y / June / 7} - k_epoch).count());
    EXPECT_EQ(dt_to_iso_date_or_time(&vector, big, DT_DATE, 0, text, DT_TARGET_DATE), NUM_TOO_WIDE);
}

}  // namespace

// A running stand-in host with kestrion installed and an engine vector that
// the stand-in DRAVELLO has filled (digit table, time format), and an
// independent reckoning of what a conversion must give: the calendar of
// std::chrono and the rounding worked out on the exact value of the double.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/text/text_datetime.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/module_form.h"
#include "platform/dravello/dravello_entry.h"
#include "platform/dravello/dravello_services.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace dt_test {

using namespace std::chrono;

class datetime_host : public ::testing::Test {
protected:
    void SetUp() override {
        hv = standin::host_start();
        ASSERT_NE(hv, nullptr);
        mcn_main(hv, nullptr);
        ASSERT_EQ(host_call<svc::pool_create>(hv, &pool, 4096, 4096, 2, hv->task), 0);
        vector = std::make_unique<dbms_vector>();
        std::memset(vector->bytes, 0, sizeof vector->bytes);
        vector->set_slot(SLOT_ENG_POOL, pool);
        ASSERT_EQ(dravello_entry(vector.get(), 0), 0);
    }
    void TearDown() override {
        if (vector) eng_term(vector.get());
        if (pool) host_call<svc::pool_destroy>(hv, pool);
        standin::host_stop();
        mcn_main(nullptr, nullptr);
    }

    host_vector* hv = nullptr;
    host_pool* pool = nullptr;
    std::unique_ptr<dbms_vector> vector;
};

inline double missing_value() {
    const uint64_t bits = HOST_MISSING_BITS;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline constexpr sys_days k_epoch = sys_days{1960y / January / 1};
inline constexpr int64_t k_pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

inline int64_t days_of(year_month_day ymd) { return (sys_days{ymd} - k_epoch).count(); }
inline year_month_day ymd_of(int64_t days) { return year_month_day{k_epoch + std::chrono::days{days}}; }

// A host datetime of a civil date and a time of day in seconds.
inline double datetime_of(year_month_day ymd, double seconds) {
    return static_cast<double>(days_of(ymd)) * 86400.0 + seconds;
}

// A conversion rounds the time of day of the double v to `digits` decimals
// of a second, in units of 10^-digits counted from midnight of v's day:
// exactly, that is floor(r x 10^digits + 1/2) for v's exact time of day r.
// The time of day is exact in a double, but its sum with the half unit is
// not: a value within one unit of the last bit of a time of day from that
// tie may land on either side, so the answer is any whole number in
// [lo, hi]. (The bit of the time of day, not of v: a datetime far from 1960
// holds fewer digits than its time of day, and rounding v itself moves it a
// whole step.)
struct unit_range {
    int64_t day;  // the day v falls on
    long double lo, hi;
};
inline unit_range units_of(double v, int digits) {
    long double r = std::fmod(static_cast<long double>(v), 86400.0L);
    if (r < 0) r += 86400.0L;
    int64_t day = std::llround((static_cast<long double>(v) - r) / 86400.0L);
    if (r >= 86400.0L) {
        r -= 86400.0L;
        day += 1;
    }
    const double ulp = std::nextafter(86400.0, INFINITY) - 86400.0;
    const long double slack = static_cast<long double>(ulp) * k_pow10[digits] * 1.01L + 1e-4L;
    const long double x = r * k_pow10[digits] + 0.5L;
    return {day, std::floor(x - slack), std::floor(x + slack)};
}

// Where a date, time and fraction (cut to `digits`) lie on the same scale,
// relative to day `day`.
inline long double units_at(int64_t days, int hour, int minute, int second, int64_t fraction_units, int digits,
                            int64_t day) {
    const int64_t seconds = (days - day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<long double>(seconds) * k_pow10[digits] + static_cast<long double>(fraction_units);
}

// Checks a timestamp against the exact rounding of v; the fraction must be
// cut to `digits` (0..9).
inline ::testing::AssertionResult stamp_matches(const odbc_timestamp& ts, double v, int digits) {
    const year_month_day ymd{year{ts.year}, month{ts.month}, day{ts.day}};
    if (!ymd.ok() || ts.hour > 23 || ts.minute > 59 || ts.second > 59 || ts.fraction > 999999999 ||
        ts.fraction % k_pow10[9 - digits] != 0)
        return ::testing::AssertionFailure() << "fields out of range";
    const unit_range want = units_of(v, digits);
    const long double got =
        units_at(days_of(ymd), ts.hour, ts.minute, ts.second, ts.fraction / k_pow10[9 - digits], digits, want.day);
    if (got < want.lo || got > want.hi)
        return ::testing::AssertionFailure() << "got " << static_cast<double>(got) << " units, want "
                                             << static_cast<double>(want.lo) << ".." << static_cast<double>(want.hi);
    return ::testing::AssertionSuccess();
}

inline std::string stamp_text(const odbc_timestamp& ts, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
    std::string out = text;
    if (digits > 0) {
        std::snprintf(text, sizeof text, "%09u", ts.fraction);
        out += '.';
        out.append(text, static_cast<size_t>(digits));
    }
    return out;
}

inline std::string ymd_text(year_month_day ymd) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

}  // namespace dt_test

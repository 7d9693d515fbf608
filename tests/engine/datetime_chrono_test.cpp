// Every day from 1582 to 9999, and times across whole days at each number
// of decimals, converted both ways and checked against the std::chrono
// calendar and the exact rounding of each double.
#include <cinttypes>
#include <cmath>
#include <string>

#include "datetime_fixture.h"
#include "tools/zor/host_values.h"

namespace {

using namespace dt_test;

// Stops a sweep after a handful of reported failures.
class failure_budget {
public:
    bool spent() const { return left_ <= 0; }
    void spend() { --left_; }

private:
    int left_ = 20;
};
#define SWEEP_CHECK(budget, cond, what)                 \
    do {                                                \
        if (!(cond)) {                                  \
            ADD_FAILURE() << what;                      \
            budget.spend();                             \
        }                                               \
    } while (0)

int mod(int64_t n, int m) { return static_cast<int>(((n % m) + m) % m); }

// A time of day with a fraction of nine digits, spread over the day by day number.
double time_of_day(int64_t n) {
    const uint64_t ns = (static_cast<uint64_t>(n) * 2654435761u) % 86400000000000u;
    return static_cast<double>(ns / 1000000000u) + static_cast<double>(ns % 1000000000u) / 1e9;
}
// Just before midnight: 86399.9, 86399.99, ... down to nine nines.
double before_midnight(int64_t n) { return 86400.0 - std::pow(10.0, -static_cast<double>(1 + mod(n, 9))); }

long double real_seconds(const odbc_timestamp& ts) {
    const int64_t days = days_of(year_month_day{year{ts.year}, month{ts.month}, day{ts.day}});
    return static_cast<long double>(days * 86400 + ts.hour * 3600 + ts.minute * 60 + ts.second) + ts.fraction / 1e9L;
}
bool within_a_bit(double got, long double want) {
    const double w = static_cast<double>(want);
    const double ulp = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
    return std::fabs(static_cast<long double>(got) - want) <= 1.01L * ulp + 1e-300L;
}

// The clock fields of a time of day against the rounding of v (a time alone
// starts the day again at midnight).
bool clock_matches(int hour, int minute, int second, int64_t units, double v, int digits) {
    if (hour > 23 || minute > 59 || second > 59 || units >= k_pow10[digits]) return false;
    const unit_range want = units_of(v, digits);
    long double got = units_at(want.day, hour, minute, second, units, digits, want.day);
    const long double day_units = 86400.0L * k_pow10[digits];
    if (got < want.lo && want.hi >= day_units) got += day_units;
    return got >= want.lo && got <= want.hi;
}

// The fields of a time that is not carried into a day (24:00:00 is the end
// of the day) against the rounding of v.
bool duration_matches(int hours, int minute, int second, int64_t units, double v, int digits) {
    if (minute > 59 || second > 59 || units >= k_pow10[digits]) return false;
    const unit_range want = units_of(v, digits);
    const long double got = units_at(0, hours, minute, second, units, digits, 0);
    return got >= want.lo + 86400.0L * k_pow10[digits] * want.day && got <= want.hi + 86400.0L * k_pow10[digits] * want.day;
}

struct year_span {
    int first, last;
};

class CalendarSweep : public datetime_host, public ::testing::WithParamInterface<year_span> {
protected:
    // One datetime of day n converted to a timestamp and to ISO text and back.
    void check_datetime(double v, int digits, failure_budget& budget) {
        odbc_timestamp ts{};
        if (dt_to_odbc_timestamp(v, DT_DATETIME, digits, &ts) != 0) {
            SWEEP_CHECK(budget, false, "timestamp refused " << v);
            return;
        }
        SWEEP_CHECK(budget, stamp_matches(ts, v, digits), "timestamp of " << v << " n=" << digits);
        char text[32];
        const size_t length = digits == 0 ? 19 : 20 + static_cast<size_t>(digits);
        SWEEP_CHECK(budget,
                    dt_to_iso_datetime(vector.get(), v, DT_DATETIME, digits, text) == 0 &&
                        std::string(text, length) == stamp_text(ts, digits),
                    "ISO text of " << v << " n=" << digits << ": " << std::string(text, length));
        double back = 0;
        SWEEP_CHECK(budget, dt_from_odbc_timestamp(&ts, &back, DT_DATETIME) == 0 && within_a_bit(back, real_seconds(ts)),
                    "reading back " << stamp_text(ts, digits));
    }
};

TEST_P(CalendarSweep, EveryDayAndTwoTimesOnItMatchTheChronoCalendar) {
    const year_span span = GetParam();
    failure_budget budget;
    const sys_days last = sys_days{year{span.last} / December / 31};
    for (sys_days sd = sys_days{year{span.first} / January / 1}; sd <= last && !budget.spent(); sd += days{1}) {
        const year_month_day ymd{sd};
        const int64_t n = (sd - k_epoch).count();
        const double date = static_cast<double>(n);
        const odbc_date od{static_cast<int16_t>(static_cast<int>(ymd.year())),
                           static_cast<uint16_t>(static_cast<unsigned>(ymd.month())),
                           static_cast<uint16_t>(static_cast<unsigned>(ymd.day()))};

        double v = 0;
        SWEEP_CHECK(budget, dt_from_odbc_date(&od, &v, DT_DATE) == 0 && v == date, "reading " << ymd_text(ymd));
        odbc_date back{};
        SWEEP_CHECK(budget,
                    dt_to_odbc_date(date, DT_DATE, &back) == 0 && back.year == od.year && back.month == od.month &&
                        back.day == od.day,
                    "writing " << ymd_text(ymd));
        char text[16];
        SWEEP_CHECK(budget,
                    dt_to_iso_date_or_time(vector.get(), date, DT_DATE, 0, text, DT_TARGET_DATE) == 0 &&
                        std::string(text, 10) == ymd_text(ymd),
                    "date text of " << ymd_text(ymd));

        check_datetime(date * 86400 + time_of_day(n), mod(n, 10), budget);
        check_datetime(date * 86400 + before_midnight(n), mod(n / 10, 10), budget);
    }
}

INSTANTIATE_TEST_SUITE_P(Years, CalendarSweep,
                         ::testing::Values(year_span{1582, 1899}, year_span{1900, 2199}, year_span{2200, 4999},
                                           year_span{5000, 7499}, year_span{7500, 9999}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "to" + std::to_string(info.param.last);
                         });

using TimeSweep = datetime_host;

TEST_F(TimeSweep, TimesOfDayAtEachNumberOfDecimalsMatchTheExactRounding) {
    failure_budget budget;
    constexpr int64_t steps = 400000;
    for (int64_t i = 0; i < steps && !budget.spent(); ++i) {
        // Spread over the day, and every tenth one just before midnight.
        const double t = i % 10 == 0 ? before_midnight(i / 10) : time_of_day(i * 7919);
        const int digits = static_cast<int>(i % 8);

        odbc_time tm{};
        SWEEP_CHECK(budget, dt_to_odbc_time(t, DT_TIME, &tm) == 0 && duration_matches(tm.hour, tm.minute, tm.second, 0, t, 0),
                    "time of " << t);
        char time_text[DT_TIME_TEXT_BYTES];
        int32_t time_length = 0;
        int th = 0, tmi = 0, ts = 0;
        long long tf = 0;
        SWEEP_CHECK(budget,
                    dt_to_time_text(t, DT_TIME, digits, time_text, &time_length) == 0 &&
                        time_length == (digits ? 9 + digits : 8) &&
                        std::sscanf(time_text, "%d:%2d:%2d.%9lld", &th, &tmi, &ts, &tf) == (digits ? 4 : 3) &&
                        duration_matches(th, tmi, ts, tf, t, digits),
                    "time as text of " << t << " n=" << digits << ": " << time_text);
        odbc_time2 t2{};
        SWEEP_CHECK(budget,
                    dt_to_odbc_time2(t, DT_TIME, digits, &t2) == 0 && t2.fraction % k_pow10[9 - digits] == 0 &&
                        clock_matches(t2.hour, t2.minute, t2.second, t2.fraction / k_pow10[9 - digits], t, digits),
                    "time2 of " << t << " n=" << digits);
        char text[16];
        int h = 0, m = 0, s = 0;
        long long f = 0;
        SWEEP_CHECK(budget,
                    dt_to_iso_date_or_time(vector.get(), t, DT_TIME, 0, text, 2) == 0 &&
                        std::sscanf(std::string(text, 16).c_str(), "%2d:%2d:%2d.%7lld", &h, &m, &s, &f) == 4 &&
                        clock_matches(h, m, s, f, t, 7),
                    "time text of " << t << ": " << std::string(text, 16));
        double back = 0;
        const long double real = t2.hour * 3600.0L + t2.minute * 60.0L + t2.second + t2.fraction / 1e9L;
        SWEEP_CHECK(budget,
                    dt_from_odbc_time(&t2, &back, DT_TIME, DT_FRACTION_TIME2) == 0 && within_a_bit(back, real),
                    "reading back a time2 of " << t);
    }
}

}  // namespace

namespace {

using namespace dt_test;

// What `zor read` prints of a datetime column is the oracle of what the
// insert must send for the same host value: both round the time of day to
// the microsecond. A table sampled from 1582 to 9999, at times of day that
// lie at its ends and between.
using ZorReadOracle = datetime_host;

TEST_F(ZorReadOracle, ASampledTableFrom1582To9999WritesWhatZorReadPrints) {
    table_column column{};
    column.host_kind = HOST_KIND_NUMERIC;
    column.format_class = FORMAT_CLASS_DATETIME;
    const double times[] = {0.000001, 0.999999, 0.5, 43200.25, 86399.999998, 86399.999999, 86399.9999994};
    failure_budget budget;
    const sys_days last = sys_days{9999y / December / 31};
    int64_t compared = 0;
    for (sys_days sd = sys_days{1582y / January / 1}; sd <= last && !budget.spent(); sd += days{97}) {
        const double date = static_cast<double>((sd - k_epoch).count());
        for (double t : times) {
            const double v = date * 86400 + t;
            odbc_timestamp ts{};
            SWEEP_CHECK(budget, dt_to_odbc_timestamp(v, DT_DATETIME, 6, &ts) == 0, "refused " << v);
            std::string sent = stamp_text(ts, 6);
            sent[10] = 'T';
            while (sent.back() == '0') sent.pop_back();
            if (sent.back() == '.') sent.pop_back();
            const std::string printed = host_value_text(column, &v);
            SWEEP_CHECK(budget, sent == printed, "sent " << sent << ", zor read prints " << printed);
            ++compared;
        }
    }
    EXPECT_GT(compared, 150000);
}

}  // namespace

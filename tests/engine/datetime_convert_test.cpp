// Date and time conversions case by case: the structures read and written,
// rounding at each number of decimals, times that round past midnight, the
// ISO texts, and the missing value and invalid inputs every conversion must
// refuse.
#include <cmath>
#include <cstdio>
#include <string>

#include "datetime_fixture.h"

namespace {

using namespace dt_test;

// Fixture whose helpers run the ISO text conversions through the fixture's vector and return plain
// strings, so each case is checked with one EXPECT_EQ on the text alone.
class Datetimes : public datetime_host {
protected:
    // Returns the datetime text cut to its fixed length: 19 characters for no decimals, otherwise
    // 20 plus the decimals, for the dot and the digits (three decimals give 23, as in "1960-01-01
    // 00:00:00.000"). A nonzero status comes back as "rc N", so a refused conversion shows in the
    // failure message instead of the buffer.
    std::string iso(double v, int32_t kind, int32_t decimals, int32_t* rc = nullptr) {
        char text[40];
        // The '#' fill makes any byte the conversion did not write visible in a failure message.
        std::memset(text, '#', sizeof text);
        const int32_t r = dt_to_iso_datetime(vector.get(), v, kind, decimals, text);
        if (rc) *rc = r;
        if (r != 0) return "rc " + std::to_string(r);
        return std::string(text, decimals == 0 ? 19 : 20 + static_cast<size_t>(decimals));
    }
    // The text of the date or time form and its status.
    std::pair<std::string, int32_t> date_or_time(double v, int32_t kind, int32_t target) {
        // Sixteen characters fit the longest form checked, "HH:MM:SS" with seven fraction digits;
        // only those 16 are ever read.
        char text[17];
        std::memset(text, '#', sizeof text);
        // The time cases below expect seven fraction digits although 3 is passed here.
        const int32_t rc = dt_to_iso_date_or_time(vector.get(), v, kind, 3, text, target);
        // The text ends at the first '#' the conversion left, so a date comes back as its 10
        // characters and a full time as all 16.
        const size_t length = std::string(text, 16).find('#');
        return {std::string(text, length == std::string::npos ? 16 : length), rc};
    }
};

TEST_F(Datetimes, TimestampsAreWrittenRoundedAndCutAtEachNumberOfDecimals) {
    // 12:34:56.987654321 on 2021-03-15: at two decimals it gives .99, and at zero or one decimal
    // it rounds up to 57.
    const double noon = datetime_of(2021y / March / 15, 12 * 3600 + 34 * 60 + 56.987654321);
    struct {
        double value;
        int32_t kind, decimals;
        const char* want;
    } cases[] = {
        {0, DT_DATETIME, 3, "1960-01-01 00:00:00.000"},
        {59.9996, DT_DATETIME, 3, "1960-01-01 00:01:00.000"},
        {59.9996, DT_DATETIME, 4, "1960-01-01 00:00:59.9996"},
        {noon, DT_DATETIME, 0, "2021-03-15 12:34:57"},
        {noon, DT_DATETIME, 1, "2021-03-15 12:34:57.0"},
        {noon, DT_DATETIME, 2, "2021-03-15 12:34:56.99"},
        {noon, DT_DATETIME, 5, "2021-03-15 12:34:56.98765"},
        {noon, DT_NO_FORMAT, 3, "2021-03-15 12:34:56.988"},
        {noon, DT_DATETIME, 12, "2021-03-15 12:34:56.987654"},  // a double near 2e9 holds about six digits
        {noon, DT_DATETIME, -2, "2021-03-15 12:34:56.987654"},  // all digits, not a shift by 50 seconds
        {static_cast<double>(days_of(2021y / March / 15)), DT_DATE, 3, "2021-03-15 00:00:00.000"},
        {37230.5, DT_TIME, 0, "1960-01-01 10:20:31"},
        {-0.25, DT_DATETIME, 1, "1959-12-31 23:59:59.8"},
        {datetime_of(1582y / January / 1, 0), DT_DATETIME, 0, "1582-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        odbc_timestamp ts{};
        ASSERT_EQ(dt_to_odbc_timestamp(c.value, c.kind, c.decimals, &ts), 0) << c.want;
        // Decimals outside 0 to 9 print nine digits, but only the prefix as long as the expected
        // text is compared. The cases at 12 and -2 therefore check only that six correct fraction
        // digits lead.
        const int digits = c.decimals >= 0 && c.decimals <= 9 ? c.decimals : 9;
        std::string got = stamp_text(ts, digits);
        EXPECT_EQ(got.substr(0, std::strlen(c.want)), c.want);
        // The ISO text is tried only where it accepts the decimals; 10 and -1 are refused further
        // down.
        if (c.decimals >= 0 && c.decimals <= 9) {
            EXPECT_EQ(iso(c.value, c.kind, c.decimals), c.want);
        }
    }
    odbc_timestamp ts{};
    // Worked number: 59.9996 kept at four digits is stored as 999600000 nanoseconds, with no carry
    // into the minute.
    ASSERT_EQ(dt_to_odbc_timestamp(59.9996, DT_DATETIME, 4, &ts), 0);
    EXPECT_EQ(ts.fraction, 999600000u);
}

// Each case rounds the seconds of a day at the given decimals. A result of 86400 moves to midnight
// of the next calendar day, through month ends, leap days and century years, except on 9999-12-31.
TEST_F(Datetimes, ATimeThatRoundsUpToMidnightIsTheNextDayNeverHour24) {
    struct {
        year_month_day day;
        double seconds;
        int32_t decimals;
        const char* want;
    } cases[] = {
        {2023y / December / 31, 86399.9996, 3, "2024-01-01 00:00:00.000"},
        {2023y / December / 31, 86399.9996, 4, "2023-12-31 23:59:59.9996"},
        {2024y / February / 28, 86399.5, 0, "2024-02-29 00:00:00"},
        {2024y / February / 29, 86399.5, 0, "2024-03-01 00:00:00"},
        {2023y / February / 28, 86399.5, 0, "2023-03-01 00:00:00"},
        {1900y / February / 28, 86399.99, 1, "1900-03-01 00:00:00.0"},
        {2000y / February / 28, 86399.99, 1, "2000-02-29 00:00:00.0"},
        // The last day keeps the largest fraction the digits hold: no
        // rounding leads into the year 10000.
        {9999y / December / 31, 86399.7, 0, "9999-12-31 23:59:59"},
        {9999y / December / 31, 86399.9996, 3, "9999-12-31 23:59:59.999"},
    };
    for (const auto& c : cases) {
        const double v = datetime_of(c.day, c.seconds);
        odbc_timestamp ts{};
        // The structure and the ISO text are both checked, so their rounding and carrying must
        // agree.
        ASSERT_EQ(dt_to_odbc_timestamp(v, DT_DATETIME, c.decimals, &ts), 0) << c.want;
        EXPECT_EQ(stamp_text(ts, c.decimals), c.want);
        EXPECT_EQ(iso(v, DT_DATETIME, c.decimals), c.want);
    }

    // A TIME has no day to carry into: it ends at 24:00:00. The time2
    // structure starts the day again; the timestamp of a time lies on
    // 1960-01-01.
    odbc_time t{};
    // 86399.6 rounds to 86400 seconds, which a TIME shows as hour 24, packed here as 240000.
    ASSERT_EQ(dt_to_odbc_time(86399.6, DT_TIME, &t), 0);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 240000);
    odbc_time2 t2{};
    // 86399.99996 at four decimals rounds to 86400.0000; the time2 wraps to 00:00:00, so the sum
    // of every field is zero.
    ASSERT_EQ(dt_to_odbc_time2(datetime_of(2024y / May / 5, 86399.99996), DT_DATETIME, 4, &t2), 0);
    EXPECT_EQ(t2.hour + t2.minute + t2.second + t2.fraction, 0u);
    odbc_timestamp ts{};
    // A TIME placed on 1960-01-01 carries into 1960-01-02 when it rounds up to midnight.
    ASSERT_EQ(dt_to_odbc_timestamp(86399.9996, DT_TIME, 3, &ts), 0);
    EXPECT_EQ(stamp_text(ts, 3), "1960-01-02 00:00:00.000");
    // 86399.99999996 rounds at seven digits to midnight, shown as 00:00:00 with status 0, not as
    // 24.
    EXPECT_EQ(date_or_time(86399.99999996, DT_TIME, 0), std::make_pair(std::string("00:00:00.0000000"), 0));

    // A rounding that leaves the host's calendar is refused; so is a date
    // outside it before rounding.
    EXPECT_EQ(dt_to_odbc_timestamp(datetime_of(20000y / December / 31, 86399.7), DT_DATETIME, 0, &ts), 1);
    // The rounding would land on 1582-01-01, inside the calendar, but the day before rounding lies
    // outside it, so the call still answers 1.
    EXPECT_EQ(dt_to_odbc_timestamp(datetime_of(1581y / December / 31, 86399.7), DT_DATETIME, 0, &ts), 1);
}

// Whole-second times round half up from any kind. A time2 rounds to the decimals asked, keeps at
// most seven, and writes zero bits below them.
TEST_F(Datetimes, TimesRoundToTheSecondOrToTheDigitsTheTime2Keeps) {
    const double t = 10 * 3600 + 20 * 60 + 30;
    odbc_time tm{};
    // 37230.5 rounds up to 10:20:31; 37230.49 in the next call stays at 30.
    ASSERT_EQ(dt_to_odbc_time(t + 0.5, DT_TIME, &tm), 0);
    EXPECT_EQ(tm.hour * 10000 + tm.minute * 100 + tm.second, 102031);
    ASSERT_EQ(dt_to_odbc_time(t + 0.49, DT_NO_FORMAT, &tm), 0);
    EXPECT_EQ(tm.second, 30);
    // A DATETIME gives only its time of day to the structure.
    ASSERT_EQ(dt_to_odbc_time(datetime_of(2001y / July / 4, t + 0.7), DT_DATETIME, &tm), 0);
    EXPECT_EQ(tm.hour * 10000 + tm.minute * 100 + tm.second, 102031);

    // One value rounded to n digits, its fraction cut to them.
    struct {
        double fraction;
        int32_t decimals;
        uint16_t second;
        // Expected fraction in nanoseconds after rounding. 0.12345678 at seven digits becomes
        // 0.1234568, that is 123456800; asking nine digits or -1 gives the same seven.
        uint32_t nanoseconds;
    } cases[] = {
        {0.2, 0, 30, 0},
        {0.7, 0, 31, 0},
        {0.1234, 3, 30, 123000000},
        {0.12345678, 7, 30, 123456800},
        {0.99999996, 7, 31, 0},
        {0.12345678, 9, 30, 123456800},   // at most seven digits
        {0.12345678, -1, 30, 123456800},
    };
    for (const auto& c : cases) {
        odbc_time2 t2{};
        // Setting the padding to all ones proves the conversion clears it.
        t2.padding = 0xFFFF;
        ASSERT_EQ(dt_to_odbc_time2(t + c.fraction, DT_TIME, c.decimals, &t2), 0);
        EXPECT_EQ(t2.hour * 100 + t2.minute, 1020) << c.fraction << " n=" << c.decimals;
        EXPECT_EQ(t2.second, c.second) << c.fraction << " n=" << c.decimals;
        EXPECT_EQ(t2.fraction, c.nanoseconds) << c.fraction << " n=" << c.decimals;
        EXPECT_EQ(t2.padding, 0);
    }
}

// A TIME keeps every hour it has and its fraction to the digits asked for.
TEST_F(Datetimes, TimesAsTextKeepTheirFractionAndEndAt24) {
    const double noon = 12 * 3600;
    // Halves round up: 0.25 at one decimal gives .3 and 90000.125 at two gives .13. Hours run past
    // 24, as in 25:00:00.13. A negative time, a DATE, the missing value, infinity and 100000 hours
    // are refused.
    struct {
        double value;
        int32_t kind, decimals;
        const char* want;  // null: invalid
    } cases[] = {
        {noon + 0.5, DT_TIME, 0, "12:00:01"},
        {noon + 0.5, DT_TIME, 6, "12:00:00.500000"},
        {noon + 0.25, DT_TIME, 1, "12:00:00.3"},
        {10 * 3600 + 0.25, DT_NO_FORMAT, 3, "10:00:00.250"},
        {86399.999999, DT_TIME, 6, "23:59:59.999999"},
        {86399.9999996, DT_TIME, 6, "24:00:00.000000"},
        {86399.5, DT_TIME, 0, "24:00:00"},
        {86400, DT_TIME, 0, "24:00:00"},
        {90000.125, DT_TIME, 2, "25:00:00.13"},
        {0, DT_TIME, 9, "00:00:00.000000000"},
        {37230.123456789, DT_TIME, 12, "10:20:30.123456789"},  // nine digits at most
        {datetime_of(2001y / July / 4, 86399.75), DT_DATETIME, 0, "24:00:00"},
        {datetime_of(2001y / July / 4, 3723.5), DT_DATETIME, 1, "01:02:03.5"},
        {-1, DT_TIME, 0, nullptr},
        {noon, DT_DATE, 0, nullptr},
        {missing_value(), DT_TIME, 0, nullptr},
        {INFINITY, DT_TIME, 0, nullptr},
        {360000000.0, DT_TIME, 0, nullptr},  // 100000 hours
    };
    for (const auto& c : cases) {
        char text[DT_TIME_TEXT_BYTES];
        int32_t length = -1;
        const int32_t rc = dt_to_time_text(c.value, c.kind, c.decimals, text, &length);
        if (!c.want) {
            EXPECT_EQ(rc, 1) << c.value;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.want;
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), c.want);
        // The text is terminated with a zero byte just after the length reported.
        EXPECT_EQ(text[length], 0);
        // The whole-second structure and the text at zero decimals must name the same clock,
        // including 24:00:00 and hours past 24.
        odbc_time tm{};
        ASSERT_EQ(dt_to_odbc_time(c.value, c.kind, &tm), 0) << c.want;
        char whole[24];
        std::snprintf(whole, sizeof whole, "%02u:%02u:%02u", tm.hour, tm.minute, tm.second);
        int32_t n = 0;
        ASSERT_EQ(dt_to_time_text(c.value, c.kind, 0, text, &n), 0);
        EXPECT_EQ(std::string(text, static_cast<size_t>(n)), whole) << "the structure and the text agree";
    }
}

// The day-rounded timestamp: a datetime read from a structure writes back
// as the same structure at the ends of days and years, wherever a double
// holds its microseconds (1688 to 2231: the datetime lies within 2^33 s of
// 1960, where doubles are at most 2^-20 s apart).
TEST_F(Datetimes, DatetimesAtTheEndsOfDaysAndYearsWriteBackAsRead) {
    // Fields are year, month, day, hour, minute, second, nanoseconds. The year is filled in per
    // loop; each clock sits a microsecond or two from the start or end of a day or year, or
    // mid-year.
    const odbc_timestamp clocks[] = {
        {0, 1, 1, 0, 0, 0, 1000},         {0, 1, 1, 0, 0, 0, 999999000},  {0, 12, 31, 23, 59, 59, 999998000},
        {0, 12, 31, 23, 59, 59, 999999000}, {0, 6, 30, 12, 0, 0, 500000000}, {0, 2, 28, 23, 59, 59, 999999000},
    };
    // The years cover both ends of the stated range, century years that are not leap years (1700,
    // 1900 is absent but 2100 is) and 2000, which is, plus leap and common years around 2096.
    for (const int year : {1688, 1700, 1823, 1824, 1899, 1959, 1960, 2000, 2096, 2097, 2099, 2100, 2231}) {
        for (odbc_timestamp want : clocks) {
            want.year = static_cast<int16_t>(year);
            double v = 0;
            ASSERT_EQ(dt_from_odbc_timestamp(&want, &v, DT_DATETIME), 0);
            odbc_timestamp got{};
            // Reading at six decimals must give back the same microsecond that was stored, in both
            // the structure and the text.
            ASSERT_EQ(dt_to_odbc_timestamp(v, DT_DATETIME, 6, &got), 0);
            EXPECT_EQ(stamp_text(got, 6), stamp_text(want, 6));
            EXPECT_EQ(iso(v, DT_DATETIME, 6), stamp_text(want, 6));
        }
    }
}

TEST_F(Datetimes, FetchedStructuresBecomeHostValues) {
    const double day = static_cast<double>(days_of(2024y / February / 29));
    odbc_timestamp ts{2024, 2, 29, 13, 14, 15, 500000000};
    double v = 0;
    ASSERT_EQ(dt_from_odbc_timestamp(&ts, &v, DT_DATETIME), 0);
    // A DATETIME is seconds from 1960-01-01, so the date's day number times 86400 plus 47655.5.
    EXPECT_EQ(v, day * 86400 + 13 * 3600 + 14 * 60 + 15.5);
    ASSERT_EQ(dt_from_odbc_timestamp(&ts, &v, DT_TIME), 0);
    EXPECT_EQ(v, 13 * 3600 + 14 * 60 + 15.5);
    // Any kind other than DATETIME and TIME, even the unknown 7, reads the timestamp as its day
    // number.
    for (int32_t kind : {DT_NO_FORMAT, DT_DATE, 7}) {
        ASSERT_EQ(dt_from_odbc_timestamp(&ts, &v, kind), 0);
        EXPECT_EQ(v, day);
    }

    odbc_date d{2024, 2, 29};
    ASSERT_EQ(dt_from_odbc_date(&d, &v, DT_DATE), 0);
    EXPECT_EQ(v, day);
    // A date read as a DATETIME is the seconds at its midnight.
    ASSERT_EQ(dt_from_odbc_date(&d, &v, DT_DATETIME), 0);
    EXPECT_EQ(v, day * 86400);

    // Fields are hour, minute, second, padding, then nanoseconds.
    odbc_time2 t2{10, 20, 30, 0, 123456700};
    ASSERT_EQ(dt_from_odbc_time(&t2, &v, DT_TIME, DT_FRACTION_TIME2), 0);
    EXPECT_EQ(v, 37230 + 0.1234567);
    ASSERT_EQ(dt_from_odbc_time(&t2, &v, DT_TIME, 0), 0);  // without the flag only the three fields count
    EXPECT_EQ(v, 37230);
    odbc_time t{23, 59, 59};
    ASSERT_EQ(dt_from_odbc_time(&t, &v, DT_TIME, 0), 0);
    EXPECT_EQ(v, 86399);

    // A double this far from 1960 holds a second to about 30 microseconds:
    // the last microsecond of a day stays in that day, never the next.
    for (const year_month_day last : {9999y / December / 31, 5000y / June / 15, 2024y / February / 29}) {
        const odbc_timestamp late{static_cast<int16_t>(static_cast<int>(last.year())),
                                  static_cast<uint16_t>(static_cast<unsigned>(last.month())),
                                  static_cast<uint16_t>(static_cast<unsigned>(last.day())), 23, 59, 59, 999999000};
        // Each value must fall inside the last millisecond of its day, below the next midnight.
        ASSERT_EQ(dt_from_odbc_timestamp(&late, &v, DT_DATETIME), 0);
        const double next_day = (static_cast<double>(days_of(last)) + 1) * 86400;
        EXPECT_LT(v, next_day);
        EXPECT_GT(v, next_day - 1e-3);
    }
}

TEST_F(Datetimes, DateAndTimeTextsAndTheDatetimeCutToOne) {
    const double date = static_cast<double>(days_of(2020y / January / 2));
    const double dt = datetime_of(2020y / January / 2, 3 * 3600 + 4 * 60 + 5.25);
    using result = std::pair<std::string, int32_t>;
    EXPECT_EQ(date_or_time(date, DT_DATE, DT_TARGET_DATE), result("2020-01-02", 0));
    // Dropping the time of a datetime is reported with DT_DATETIME_CUT, while the text is still
    // written.
    EXPECT_EQ(date_or_time(dt, DT_DATETIME, DT_TARGET_DATE), result("2020-01-02", DT_DATETIME_CUT));
    EXPECT_EQ(date_or_time(dt, DT_DATETIME, 2), result("03:04:05.2500000", DT_DATETIME_CUT));
    // 0.12345678 rounds to seven digits, .1234568. A value with no format gives the time form even
    // when a date is asked.
    EXPECT_EQ(date_or_time(37230.12345678, DT_TIME, 2), result("10:20:30.1234568", 0));
    EXPECT_EQ(date_or_time(37230.12345678, DT_NO_FORMAT, DT_TARGET_DATE), result("10:20:30.1234568", 0));
    // A date value the host cannot hold whose datetime reading is a date.
    EXPECT_EQ(date_or_time(dt, DT_DATE, DT_TARGET_DATE), result("2020-01-02", DT_DATETIME_CUT));
    // 1e15 is neither a date nor a datetime in the calendar, so it is refused.
    EXPECT_EQ(date_or_time(1e15, DT_DATE, DT_TARGET_DATE).second, 1);
    // Year 10000 does not fit four digits.
    EXPECT_EQ(date_or_time(static_cast<double>(days_of(10000y / January / 1)), DT_DATE, 1).second, NUM_TOO_WIDE);

    odbc_date d{};
    ASSERT_EQ(dt_to_odbc_date(dt, DT_DATETIME, &d), 0);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20200102);
    // Writing a date keeps the day only: three quarters of day 2 stays day 2 and does not round to
    // day 3.
    ASSERT_EQ(dt_to_odbc_date(date + 0.75, DT_NO_FORMAT, &d), 0);
    EXPECT_EQ(d.day, 2);
}

TEST_F(Datetimes, MissingInvalidAndUnsupportedInputsAnswerOne) {
    // The missing value, NaN of either sign and both infinities are refused by every conversion,
    // whatever the kind.
    const double bad_values[] = {missing_value(), NAN, -NAN, INFINITY, -INFINITY};
    for (double v : bad_values) {
        odbc_timestamp ts{};
        odbc_date d{};
        odbc_time t{};
        odbc_time2 t2{};
        char text[40];
        for (int32_t kind : {DT_NO_FORMAT, DT_DATE, DT_TIME, DT_DATETIME}) {
            EXPECT_EQ(dt_to_odbc_timestamp(v, kind, 3, &ts), 1);
            EXPECT_EQ(dt_to_odbc_date(v, kind, &d), 1);
            EXPECT_EQ(dt_to_odbc_time(v, kind, &t), 1);
            EXPECT_EQ(dt_to_odbc_time2(v, kind, 3, &t2), 1);
            EXPECT_EQ(dt_to_iso_datetime(vector.get(), v, kind, 3, text), 1);
            EXPECT_EQ(dt_to_iso_date_or_time(vector.get(), v, kind, 3, text, 1), 1);
            EXPECT_EQ(dt_to_iso_date_or_time(vector.get(), v, kind, 3, text, 2), 1);
        }
    }

    // Kinds a conversion does not take, and decimals the ISO text cannot show.
    odbc_date d{};
    odbc_time t{};
    odbc_time2 t2{};
    char text[40];
    // A date cannot come from a TIME, nor a time from a DATE.
    EXPECT_EQ(dt_to_odbc_date(100, DT_TIME, &d), 1);
    EXPECT_EQ(dt_to_odbc_time(100, DT_DATE, &t), 1);
    EXPECT_EQ(dt_to_odbc_time2(100, DT_DATE, 3, &t2), 1);
    // The ISO datetime text takes decimals 0 to 9 only, and needs a vector.
    EXPECT_EQ(dt_to_iso_datetime(vector.get(), 100, DT_DATETIME, 10, text), 1);
    EXPECT_EQ(dt_to_iso_datetime(vector.get(), 100, DT_DATETIME, -1, text), 1);
    EXPECT_EQ(dt_to_iso_datetime(nullptr, 100, DT_DATETIME, 0, text), 1);
    // 1e9 days lies far past 9999.
    EXPECT_EQ(dt_to_odbc_date(1e9, DT_DATE, &d), 1);  // beyond the host's calendar

    // Fetched structures the host's calendar refuses; the output stays as it was.
    struct {
        odbc_timestamp ts;
        const char* why;
    } fetched[] = {
        {{99, 1, 1, 0, 0, 0, 0}, "two-digit year"},
        {{-5, 1, 1, 0, 0, 0, 0}, "negative year"},
        {{2024, 2, 30, 0, 0, 0, 0}, "30 February"},
        {{1900, 2, 29, 0, 0, 0, 0}, "29 February of a century"},
        {{2024, 13, 1, 0, 0, 0, 0}, "month 13"},
        {{2024, 1, 0, 0, 0, 0, 0}, "day 0"},
        {{1581, 12, 31, 0, 0, 0, 0}, "before the host's calendar"},
    };
    for (const auto& f : fetched) {
        // 42 is a sentinel: a refused structure must leave the output untouched.
        double v = 42;
        EXPECT_EQ(dt_from_odbc_timestamp(&f.ts, &v, DT_DATETIME), 1) << f.why;
        // The same year, month and day are refused as a date too.
        const odbc_date date{f.ts.year, f.ts.month, f.ts.day};
        EXPECT_EQ(dt_from_odbc_date(&date, &v, DT_DATE), 1) << f.why;
        EXPECT_EQ(v, 42) << f.why;
    }
    double v = 0;
    const odbc_date good{2024, 2, 29};
    // A date has no reading as a TIME or with no format, and a time has none as a DATETIME; a null
    // structure is refused.
    EXPECT_EQ(dt_from_odbc_date(&good, &v, DT_TIME), 1);
    EXPECT_EQ(dt_from_odbc_date(&good, &v, DT_NO_FORMAT), 1);
    const odbc_time noon{12, 0, 0};
    EXPECT_EQ(dt_from_odbc_time(&noon, &v, DT_DATETIME, 0), 1);
    EXPECT_EQ(dt_from_odbc_time(nullptr, &v, DT_TIME, 0), 1);
}

}  // namespace

// The fetched text of a TIME into the host time, and of a date or timestamp
// into its structure: the forms the drivers here write are read exactly;
// anything that is no time of day, no date, or a date the driver could not
// hand over is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/query/time_fetch.h"
#include "engine/text/text_datetime.h"

namespace {

void expect_same(const odbc_timestamp& got, const odbc_timestamp& want) {
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
    EXPECT_EQ(got.fraction, want.fraction);
}

TEST(TimeFetch, TextsOfADayAndTheirSeconds) {
    struct c { const char* text; double seconds; };
    for (const c& t : {c{"10:11:12", 36672}, c{"10:11:12.123456", 36672.123456}, c{"00:00:00", 0},
                       c{"23:59:59.999999", 86399.999999}, c{"24:00:00", 86400}, c{"24:00:00.000", 86400},
                       c{"10:11:12.5", 36672.5}, c{"10:11:12.123456789", 36672.123456789},
                       c{"10:11:12.1234567895", 36672.123456789},  // past the nanosecond: cut
                       c{"23:59:59.9999999999", 86399.999999999},  // never into the next second
                       c{"10:11:12.12345649999", 36672.123456499},  // no second rounding: .123456 to the µs
                       c{"10:11", 36660},                       // SQLite: no seconds
                       c{"2024-01-02 10:11:12", 36672},        // SQLite: a timestamp in a TIME column
                       c{"2024-01-02T10:11:12.25", 36672.25}, c{"10:11:12  ", 36672}}) {
        SCOPED_TRACE(t.text);
        double v = -1;
        ASSERT_TRUE(time_from_text(t.text, std::strlen(t.text), &v));
        EXPECT_DOUBLE_EQ(v, t.seconds);
    }
}

TEST(TimeFetch, NoTimeOfDayIsRefused) {
    for (const char* text : {"838:59:59", "-00:00:01", "-838:59:59.000000", "24:00:00.000001", "25:00:00",
                             "10:60:00", "10:11:60", "10:11:12.", "0.5", "36000", "", ":11:12",
                             "10:1:12", "10:11:12x", "2024-01-02", "10-11-12"}) {
        SCOPED_TRACE(text);
        double v = -1;
        EXPECT_FALSE(time_from_text(text, std::strlen(text), &v));
    }
}

// The driver ends the text with a zero; a full area without one is taken whole.
TEST(TimeFetch, TextLengthStopsAtTheAreaEnd) {
    char area[TIME_TEXT_BYTES];
    std::memset(area, '1', sizeof area);
    EXPECT_EQ(time_text_length(area), static_cast<size_t>(TIME_TEXT_BYTES));
    std::strcpy(area, "10:11:12");
    EXPECT_EQ(time_text_length(area), 8u);
}

// psqlODBC's texts of dates and timestamps, and what the reader makes of
// them: the text it writes for a value it could not read (month and day
// 00, an era "BC") is refused. Its timestamp infinity is the last second
// of 9999, read as itself and known as ambiguous.
TEST(TimeFetch, DateAndTimestampTextsAsStructures) {
    struct c {
        const char* text;
        bool read;
        odbc_timestamp ts;
    };
    for (const c& t : {
             c{"2024-02-29", true, {2024, 2, 29, 0, 0, 0, 0}},
             c{"2024-02-29 13:45:30.123456", true, {2024, 2, 29, 13, 45, 30, 123456000}},
             c{"2024-02-29T13:45:30.5", true, {2024, 2, 29, 13, 45, 30, 500000000}},
             c{"20000-12-31", true, {20000, 12, 31, 0, 0, 0, 0}},
             c{"1582-01-01 00:00:00", true, {1582, 1, 1, 0, 0, 0, 0}},
             c{"9999-12-31 23:59:59", true, {9999, 12, 31, 23, 59, 59, 0}},
             c{"9999-12-31 23:59:59.000001", true, {9999, 12, 31, 23, 59, 59, 1000}},
             c{"2000-00-00", false, {}},           // psqlODBC's text of 20000-12-31
             c{"0000-00-00 00:00:00", false, {}},  // of a timestamp past 9999 or a date infinity
             c{"9999-01-01 00:00:00 BC", false, {}},  // of a timestamp -infinity
             c{"0044-03-15 10:00:00 BC", false, {}},
             c{"infinity", false, {}},
             c{"-infinity", false, {}},
             c{"2024-13-01", false, {}},
             c{"2024-02-29 24:00:00", false, {}},
             c{"2024-02-29 10:11:12+02", false, {}},
             c{"", false, {}},
         }) {
        SCOPED_TRACE(t.text);
        odbc_timestamp ts{};
        ASSERT_EQ(timestamp_from_text(t.text, std::strlen(t.text), &ts), t.read);
        if (t.read) expect_same(ts, t.ts);
    }
}

TEST(TimeFetch, OnlyTheLastSecondOf9999IsAmbiguousAndOnlyWhereTheDriverWritesItForInfinity) {
    constexpr auto ambiguous = static_cast<uint8_t>(datetime_fetch::text_last_second_ambiguous);
    constexpr auto text = static_cast<uint8_t>(datetime_fetch::text);
    EXPECT_TRUE(ambiguous_last_second(ambiguous, {9999, 12, 31, 23, 59, 59, 0}));
    EXPECT_FALSE(ambiguous_last_second(text, {9999, 12, 31, 23, 59, 59, 0}));
    EXPECT_FALSE(ambiguous_last_second(ambiguous, {9999, 12, 31, 23, 59, 59, 1000}));
    EXPECT_FALSE(ambiguous_last_second(ambiguous, {9999, 12, 31, 23, 59, 58, 0}));
}

// What a set-position update binds for a date or timestamp the read fetches
// as text, and that the reader reads it back.
TEST(TimeFetch, DateAndTimestampTextsForTheBoundRow) {
    char area[DATETIME_TEXT_BYTES];
    const odbc_timestamp ts{20000, 12, 31, 23, 59, 58, 123456789};
    ASSERT_EQ(timestamp_to_text(ts, true, 6, area), 27);
    EXPECT_STREQ(area, "20000-12-31 23:59:58.123456");
    ASSERT_EQ(timestamp_to_text(ts, false, 6, area), 11);
    EXPECT_STREQ(area, "20000-12-31");
    ASSERT_EQ(timestamp_to_text({1960, 1, 2, 3, 4, 5, 0}, true, 0, area), 19);
    EXPECT_STREQ(area, "1960-01-02 03:04:05");
    odbc_timestamp back{};
    ASSERT_TRUE(timestamp_from_text(area, std::strlen(area), &back));
    EXPECT_EQ(back.day, 2);
    EXPECT_EQ(back.second, 5);
}

// A column that may hold any value (SQLite's) takes only a whole text of
// its own kind; the others read the text as their drivers write it. Both
// round a fraction finer than the microsecond to it.
TEST(TimeFetch, AColumnOfAnyValueTakesOnlyAWholeTextOfItsKind) {
    constexpr auto any = static_cast<uint8_t>(datetime_fetch::text_of_any_value);
    constexpr auto text = static_cast<uint8_t>(datetime_fetch::text);
    struct c {
        const char* text;
        bool date_column;
        date_text any_read, text_read;
        odbc_timestamp ts;
        bool rounded;
    };
    for (const c& t : {
             c{"2021-03-04", true, date_text::date, date_text::date, {2021, 3, 4, 0, 0, 0, 0}, false},
             c{"2021-03-04 05:06:07", true, date_text::no_date, date_text::date, {2021, 3, 4, 5, 6, 7, 0}, false},
             c{"2021-03-04T05:06:07", false, date_text::date, date_text::date, {2021, 3, 4, 5, 6, 7, 0}, false},
             c{"2021-03-04 ", true, date_text::no_date, date_text::date, {2021, 3, 4, 0, 0, 0, 0}, false},
             c{" 2021-03-04", false, date_text::no_date, date_text::date, {2021, 3, 4, 0, 0, 0, 0}, false},
             c{"-infinity", true, date_text::no_date, date_text::outside, {}, false},
             c{"0044-03-15 10:00:00 BC", false, date_text::no_date, date_text::outside, {}, false},
             c{"2021-03-04 10:00:00.1234567", false, date_text::date, date_text::date,
               {2021, 3, 4, 10, 0, 0, 123457000}, true},
             c{"2021-03-04 10:00:00.12345649", false, date_text::date, date_text::date,
               {2021, 3, 4, 10, 0, 0, 123456000}, true},
             c{"2021-12-31 23:59:59.9999999", false, date_text::date, date_text::date, {2022, 1, 1, 0, 0, 0, 0}, true},
             c{"2024-02-28 23:59:59.9999995", false, date_text::date, date_text::date, {2024, 2, 29, 0, 0, 0, 0}, true},
         }) {
        SCOPED_TRACE(t.text);
        for (const uint8_t form : {any, text}) {
            odbc_timestamp ts{};
            bool rounded = false;
            const date_text read = column_date_text_read(form, t.date_column, t.text, std::strlen(t.text), &ts, &rounded);
            ASSERT_EQ(read, form == any ? t.any_read : t.text_read) << "form " << int{form};
            if (read != date_text::date) continue;
            EXPECT_EQ(rounded, t.rounded);
            expect_same(ts, t.ts);
        }
    }
    struct tc {
        const char* text;
        time_text any_read, text_read;
        double seconds;
        bool rounded;
    };
    for (const tc& t : {
             tc{"05:06:07", time_text::time, time_text::time, 18367, false},
             tc{"5:06:07", time_text::time, time_text::time, 18367, false},
             tc{"2021-03-04 05:06:07", time_text::no_time, time_text::time, 18367, false},
             tc{"05:06:07 ", time_text::no_time, time_text::time, 18367, false},
             tc{"10:00:00.1234567", time_text::time, time_text::time, 36000.123457, true},
             tc{"23:59:59.9999999", time_text::time, time_text::time, 86400, true},
             tc{"25:00:00", time_text::outside_day, time_text::outside_day, 0, false},
         }) {
        SCOPED_TRACE(t.text);
        for (const uint8_t form : {any, text}) {
            double v = -1;
            bool rounded = false;
            const time_text read = column_time_text_read(form, t.text, std::strlen(t.text), &v, &rounded);
            ASSERT_EQ(read, form == any ? t.any_read : t.text_read) << "form " << int{form};
            if (read != time_text::time) continue;
            EXPECT_EQ(rounded, t.rounded);
            EXPECT_DOUBLE_EQ(v, t.seconds);
        }
    }
}

}  // namespace

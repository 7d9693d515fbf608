// The fetched text of a TIME into the host time: the forms the drivers
// here write are read exactly; anything that is no time of day is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/query/time_fetch.h"

namespace {

TEST(TimeFetch, TextsOfADayAndTheirSeconds) {
    struct c { const char* text; double seconds; };
    for (const c& t : {c{"10:11:12", 36672}, c{"10:11:12.123456", 36672.123456}, c{"00:00:00", 0},
                       c{"23:59:59.999999", 86399.999999}, c{"24:00:00", 86400}, c{"24:00:00.000", 86400},
                       c{"10:11:12.5", 36672.5}, c{"10:11:12.123456789", 36672.123456789},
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
                             "10:60:00", "10:11:60", "10:11:12.", "10:11:12.1234567890", "0.5", "36000", "", ":11:12",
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

}  // namespace

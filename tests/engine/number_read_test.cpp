// The reader of a number's text: the whole text is a decimal number, or it
// is none; a prefix that looks like one is never read as the value.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/text/number_read.h"

namespace {

struct read_case {
    const char* text;
    number_text what;
    double value;  // for value
};

TEST(NumberRead, TheWholeTextIsTheNumberOrItIsNone) {
    const read_case cases[] = {
        {"0", number_text::value, 0},
        {"-5", number_text::value, -5},
        {"+5", number_text::value, 5},
        {"9223372036854775807", number_text::value, 9223372036854775807.0},
        {"0.30000000000000004", number_text::value, 0.30000000000000004},
        {"1.23456789012346", number_text::value, 1.23456789012346},
        {"1.0e+300", number_text::value, 1e300},
        {"5.0", number_text::value, 5},
        {"5.", number_text::value, 5},
        {".5", number_text::value, 0.5},
        {"1.49998330077402e-320", number_text::value, 1.49998330077402e-320},
        {"1e-400", number_text::value, 0},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000001",
         number_text::value, 0},
        {"Inf", number_text::not_finite, 0},
        {"-Inf", number_text::not_finite, 0},
        {"infinity", number_text::not_finite, 0},
        {"1.79769313486232e+308", number_text::not_finite, 0},
        {"-1e400", number_text::not_finite, 0},
        {"1e5x", number_text::not_number, 0},
        {"2063-12-06", number_text::not_number, 0},
        {" 5", number_text::not_number, 0},
        {"5 ", number_text::not_number, 0},
        {"0x10", number_text::not_number, 0},
        {"nan", number_text::not_number, 0},
        {"1e", number_text::not_number, 0},
        {"e5", number_text::not_number, 0},
        {".", number_text::not_number, 0},
        {"-", number_text::not_number, 0},
        {"", number_text::not_number, 0},
        {"X'41'", number_text::not_number, 0},
        {"1,5", number_text::not_number, 0},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 12345;
        EXPECT_EQ(number_text_read(c.text, std::strlen(c.text), &v), c.what);
        if (c.what == number_text::value) {
            EXPECT_EQ(v, c.value);
        } else if (c.what == number_text::not_finite) {
            EXPECT_TRUE(std::isinf(v));
        }
    }
    // The sign of a zero too small to hold is kept.
    double v = 0;
    ASSERT_EQ(number_text_read("-1e-400", 7, &v), number_text::value);
    EXPECT_TRUE(std::signbit(v));
}

// Every decimal text a driver writes, of 1 to 20 digits with the point
// anywhere and exponents near and far, reads as the nearest double, bit
// for bit what the standard conversion makes of it (signed zeros
// included). Seeded: a failure names its seed and text.
TEST(NumberRead, EveryDecimalReadsAsItsNearestDouble) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int round = 0; round < 50000; ++round) {
        std::string digits;
        const int n = pick(1, 20);
        for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + pick(0, 9));
        std::string text = pick(0, 2) == 0 ? "-" : "";
        const int point = pick(-1, n);  // -1: no point
        if (point < 0) text += digits;
        else text += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        if (text.back() == '.' && point == 0) text += "0";
        if (pick(0, 2) == 0) text += (pick(0, 1) ? "e" : "E") + std::to_string(pick(-40, 40));
        else if (pick(0, 20) == 0) text += "e" + std::to_string(pick(-330, 330));
        double expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) continue;  // past the doubles: the table above
        double got = 12345;
        ASSERT_EQ(number_text_read(text.data(), text.size(), &got), number_text::value) << text;
        uint64_t a, b;
        std::memcpy(&a, &got, sizeof a);
        std::memcpy(&b, &expected, sizeof b);
        ASSERT_EQ(a, b) << text << ": " << got << " against " << expected;
    }
}

}  // namespace

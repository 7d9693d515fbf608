// The reader of a number's text: the whole text is a decimal number, or it
// is none; a prefix that looks like one is never read as the value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

}  // namespace

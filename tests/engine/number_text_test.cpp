// The shortest decimal text of a double reads back as the same double and
// no text with fewer digits does; its rounding to a scale is decimal,
// half away from zero, and says when the value changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "host/number_text.h"

namespace {

// Significant digits of a decimal text, leading and trailing zeros apart.
int significant_digits(const std::string& text) {
    // Only digits before any exponent count, so the sign and point drop out. Leading and trailing
    // zeros are then trimmed. For example, "0.00120e5" gives "000120", which counts 2. A text of
    // zeros alone counts 1.
    std::string digits;
    for (char c : text.substr(0, text.find_first_of("eE"))) if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    const size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

TEST(ShortestNumber, KnownTexts) {
    const struct {
        double value;
        bool fixed;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, false, "0.30000000000000004"},
        {0.3, true, "0.3"},
        {-0.0, true, "-0"},
        {4503599627370497.0, true, "4503599627370497"},
        {9007199254740993.0, true, "9007199254740992"},
        {-9223372036854775808.0, true, "-9223372036854775808"},
        {1e20, false, "1e+20"},
        {1e20, true, "100000000000000000000"},
        {1e22, false, "1e+22"},
        {1e22, true, "10000000000000000000000"},
        {1e-20, false, "1e-20"},
        {1e-20, true, "0.00000000000000000001"},
        {1.23456789, true, "1.23456789"},
        {-12345678.125, true, "-12345678.125"},
    };
    // The literal 9007199254740993.0 is not representable and becomes 2^53, so its shortest text
    // ends in 2. In contrast, 4503599627370497 (2^52 + 1) is exact. Without fixed, large and small
    // powers of ten take an exponent.
    for (const auto& c : cases) EXPECT_EQ(text_shortest_number(c.value, c.fixed), c.text) << c.text;
    // Infinity and NaN have no number text, so the string form is empty.
    EXPECT_EQ(text_shortest_number(INFINITY, false), "");
    EXPECT_EQ(text_shortest_number(std::nan(""), true), "");
    char small[4];
    // "12345" needs 5 bytes, so with room for 4 the buffer form returns 0.
    EXPECT_EQ(text_shortest_number(12345.0, true, small, sizeof small), 0);
}

// The extremes fit the named room in fixed notation.
TEST(ShortestNumber, EveryFiniteDoubleFitsTheRoomAndReadsBackTheSame) {
    // A fixed seed, so the same random doubles are checked on every run.
    std::mt19937_64 random(20240611);
    const double extremes[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
                               9007199254740991.0, 0x1p63, 5e-324};
    auto check = [](double v) {
        for (bool fixed : {false, true}) {
            // One byte beyond the room passed in holds the NUL that the test adds at the returned
            // length.
            char text[NUMBER_TEXT_BYTES + 1];
            const int32_t n = text_shortest_number(v, fixed, text, NUMBER_TEXT_BYTES);
            ASSERT_GT(n, 0) << v;
            text[n] = 0;
            ASSERT_EQ(std::strtod(text, nullptr), v) << text;
            if (fixed) {
                ASSERT_EQ(std::strpbrk(text, "eE"), nullptr) << text;
            }
            // One digit fewer cannot name the same double. (A text without
            // an exponent past 10^16 holds the double's every digit: no
            // other such text has fewer characters.)
            const int digits = significant_digits(text);
            if (digits > 1 && (std::strpbrk(text, "eE") || std::fabs(v) < 1e16)) {
                char shorter[64];
                // "%.*e" with digits - 2 decimals prints digits - 1 significant digits. For
                // example, 17 digits gives "%.15e", which is 16 digits, and that must read back as
                // a different double.
                std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, v);
                ASSERT_NE(std::strtod(shorter, nullptr), v) << text;
            }
        }
    };
    for (double v : extremes) check(v);
    for (int i = 0; i < 20000; ++i) {
        // Random 64-bit patterns cover normals, subnormals and both signs. NaNs and infinities are
        // skipped.
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) check(v);
    }
}

TEST(ShortestNumber, RoundedToAScaleHalfAwayFromZero) {
    const struct {
        const char* in;
        int32_t scale;
        const char* out;
        bool changed;
    } cases[] = {
        {"1.23456789", 6, "1.234568", true},
        {"1.2345", 6, "1.2345", false},
        {"0.5", 0, "1", true},
        {"2.5", 0, "3", true},
        {"-2.5", 0, "-3", true},
        {"-0.4", 0, "0", true},
        {"9.99", 1, "10", true},
        {"-9.96", 1, "-10", true},
        {"999.5", 0, "1000", true},
        {"0.30000000000000004", 10, "0.3", true},
        {"0.000000000000000000001", 6, "0", true},
        {"1.2000", 2, "1.2", false},
        {"42", 0, "42", false},
        {"-7", 3, "-7", false},
        {"0.125", 2, "0.13", true},
        {"-0.125", 2, "-0.13", true},
    };
    for (const auto& c : cases) {
        char text[64];
        const auto length = static_cast<int32_t>(std::strlen(c.in));
        std::memcpy(text, c.in, static_cast<size_t>(length));
        // changed starts as the opposite of the expected flag, so each case shows that the call
        // set it.
        bool changed = !c.changed;
        // The text is rounded in place and its new length is returned. A carry can add a digit
        // ("9.99" at scale 1 gives "10"). Trailing zeros are trimmed, so "1.2000" at 2 is "1.2"
        // with changed false. A result that rounds to zero has no sign, as "-0.4" gives "0".
        const int32_t n = text_round_decimal(text, length, c.scale, &changed);
        EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.out) << c.in << " to " << c.scale;
        EXPECT_EQ(changed, c.changed) << c.in << " to " << c.scale;
    }
}

}  // namespace

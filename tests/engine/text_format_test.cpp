// The formatter: a table of (format, arguments, room) -> (output, length,
// status); arguments read by their type as this platform passes them; UTF-16
// text measured in the bytes it takes in the session encoding (UTF-8 and a
// single-byte session); floats through the toolkit's number service; and the
// prefix property for every room from 0 to the full length.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "host/status_codes.h"
#include "text_test_support.h"

namespace {

using text_test::format_into;
using text_test::formatted;
using TextFormat = text_test::TextHost;
using text_test::expected_prefix;
using text_test::piece;

constexpr int64_t ROOM = 256;
constexpr int32_t CUT = TXT_CUTSHORT;

struct expect_row {
    formatted got;
    const char* want;
    int64_t length;
    int32_t rc;
};

void check_rows(const std::vector<expect_row>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].want);
        EXPECT_EQ(rows[i].got.written, rows[i].want);
        EXPECT_EQ(rows[i].got.length, rows[i].length);
        EXPECT_EQ(rows[i].got.rc, rows[i].rc);
    }
}

TEST_F(TextFormat, ConversionsAndRooms) {
    const char* null_text = nullptr;
    check_rows({
        {format_into(5, "abc%d", 1234), "abc", 7, CUT},  // the conversion is written whole or not at all
        {format_into(ROOM, "abc%d", 1234), "abc1234", 7, 0},
        {format_into(2, "abcdef"), "ab", 6, CUT},
        {format_into(0, "abc"), "", 3, CUT},
        {format_into(ROOM, ""), "", 0, 0},
        {format_into(ROOM, "%5d", -42), "  -42", 5, 0},
        {format_into(ROOM, "%-5d|", -42), "-42  |", 6, 0},
        {format_into(ROOM, "%05d", -42), "-0042", 5, 0},
        {format_into(ROOM, "%+d", 0), "+0", 2, 0},
        {format_into(ROOM, "% d", 7), " 7", 2, 0},
        {format_into(ROOM, "%+ d", 7), "+7", 2, 0},      // '+' wins over ' '
        {format_into(ROOM, "%x", 0), "0", 1, 0},
        {format_into(ROOM, "[%.0d]", 0), "[]", 2, 0},
        {format_into(ROOM, "%.3d", 7), "007", 3, 0},
        {format_into(ROOM, "%#x", 255), "0xff", 4, 0},
        {format_into(ROOM, "%#X", 255), "0XFF", 4, 0},
        {format_into(ROOM, "%#o", 8), "010", 3, 0},
        {format_into(ROOM, "%#.2o", 8), "010", 3, 0},    // one leading zero, not two
        {format_into(ROOM, "%#o", 0), "0", 1, 0},
        {format_into(ROOM, "%#x", 0), "0", 1, 0},
        {format_into(ROOM, "%o", 8u), "10", 2, 0},
        {format_into(ROOM, "%u", 4294967295u), "4294967295", 10, 0},
        {format_into(ROOM, "%d", INT_MIN), "-2147483648", 11, 0},
        {format_into(ROOM, "%-3c|", 'a'), "a  |", 4, 0},
        {format_into(ROOM, "%3c", 'a'), "  a", 3, 0},
        {format_into(ROOM, "%03c", 'a'), "00a", 3, 0},
        {format_into(ROOM, "%.2s", "abcdef"), "ab", 2, 0},
        {format_into(ROOM, "%5s|", null_text), "     |", 6, 0},
        {format_into(ROOM, "%-5s|", "ab"), "ab   |", 6, 0},
        {format_into(ROOM, "%.10s|", "abc"), "abc|", 4, 0},  // the precision never reads past the NUL
        {format_into(ROOM, "%q"), "%q", 2, 0},
        {format_into(ROOM, "%*3d"), "%*3d", 4, 0},       // a positional width without its '$'
        {format_into(ROOM, "%.*3d"), "%.*3d", 5, 0},
        {format_into(ROOM, "%*5$d|", 42), "   42|", 6, 0},  // the positional number is the width itself
        {format_into(ROOM, "%.*3$d", 7), "007", 3, 0},
        {format_into(ROOM, "100%"), "100%", 4, 0},
        {format_into(ROOM, "%%|%5"), "%|%5", 4, 0},
        {format_into(ROOM, "%lq|%d", 3), "%lq|3", 5, 0},
        {format_into(2, "ab%c", 'x'), "ab", 3, CUT},
        {format_into(3, "ab%cd", 'x'), "abx", 4, CUT},
        {format_into(ROOM, "%p|%P|%#p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xabc),
                     reinterpret_cast<void*>(0x1234)),
         "1234|ABC|0x1234", 15, 0},
    });
}

TEST_F(TextFormat, ArgumentsAreReadByTheirPlatformTypes) {
    check_rows({
        {format_into(ROOM, "%ld|%d", LONG_MIN, 7), "-9223372036854775808|7", 22, 0},
        {format_into(ROOM, "%lu|%d", ULONG_MAX, 7), "18446744073709551615|7", 22, 0},
        {format_into(ROOM, "%lx|%d", 0x1234567890L, 7), "1234567890|7", 12, 0},
        {format_into(ROOM, "%lld|%llu", LLONG_MIN, ULLONG_MAX), "-9223372036854775808|18446744073709551615", 41, 0},
        {format_into(ROOM, "%zu|%zd|%td", SIZE_MAX, static_cast<ssize_t>(-3), static_cast<ptrdiff_t>(-5)),
         "18446744073709551615|-3|-5", 26, 0},
        {format_into(ROOM, "%jd|%ju", INTMAX_MIN, UINTMAX_MAX), "-9223372036854775808|18446744073709551615", 41, 0},
        {format_into(ROOM, "%hhd|%hhu|%hu|%hd", 0x1FF, 0x1FF, 0x12345, -1234), "-1|255|9029|-1234", 17, 0},
        {format_into(ROOM, "%d|%x|%d", 1, 0xFFFFFFFFu, 2), "1|ffffffff|2", 12, 0},
        // A long double travels by value, and the next argument is where it belongs.
        {format_into(ROOM, "%Lf|%d|%Lg", 1.5L, 42, 2.25L), "1.500000|42|2.25", 16, 0},
        {format_into(ROOM, "%f|%d", 0.5, 9), "0.500000|9", 10, 0},
        // '*' takes an int.
        {format_into(ROOM, "%*d|%s", 5, 42, "x"), "   42|x", 7, 0},
        {format_into(ROOM, "%*d|", -5, 42), "42   |", 6, 0},          // a negative width left-aligns
        {format_into(ROOM, "%.*s|%d", 2, "abcdef", 7), "ab|7", 4, 0},
        {format_into(ROOM, "%.*d|%d", -1, 5, 6), "5|6", 3, 0},        // a negative precision is none
        {format_into(ROOM, "%*.*f|%d", 8, 2, 3.14159, 1), "    3.14|1", 10, 0},
        {format_into(ROOM, "%c%c%c", 'a', 'b', 'c'), "abc", 3, 0},
    });
}

TEST_F(TextFormat, CountStoresTheLengthSoFarInItsOwnWidth) {
    int n = -1;
    signed char hh = -1;
    short h = -1;
    long l = -1;
    long long ll = -1;
    size_t z = 0;
    intmax_t j = -1;
    ptrdiff_t t = -1;
    const formatted f = format_into(3, "ab%ncd%hhn%hn%ln%lln%zn%jn%tn|", &n, &hh, &h, &l, &ll, &z, &j, &t);
    EXPECT_EQ(f.written, "abc");
    EXPECT_EQ(f.length, 5);
    EXPECT_EQ(f.rc, CUT);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(hh, 4);  // counted, though not written
    EXPECT_EQ(h, 4);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(ll, 4);
    EXPECT_EQ(z, 4u);
    EXPECT_EQ(j, 4);
    EXPECT_EQ(t, 4);
}

const uint16_t* u16(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }

TEST_F(TextFormat, Utf16TextIsMeasuredInTheBytesItWrites) {
    const uint16_t* jose = u16(u"Jos\u00e9");
    const uint16_t* none = nullptr;
    check_rows({
        {format_into(ROOM, "%ls|%s", jose, "x"), "Jos\xC3\xA9|x", 7, 0},  // five bytes, not four units
        {format_into(ROOM, "%6ls|", jose), " Jos\xC3\xA9|", 7, 0},
        {format_into(ROOM, "%-6ls|", jose), "Jos\xC3\xA9 |", 7, 0},
        {format_into(ROOM, "%.3ls|", jose), "Jos|", 4, 0},                 // the precision counts units
        {format_into(ROOM, "%.2ls|", u16(u"a\U0001F600")), "a|", 2, 0},   // never half a surrogate pair
        {format_into(ROOM, "%.3ls|", u16(u"a\U0001F600")), "a\xF0\x9F\x98\x80|", 6, 0},
        {format_into(ROOM, "%ls|", none), "|", 1, 0},
        {format_into(ROOM, "%ls", u16(u"\u65e5\u672c")), "\xE6\x97\xA5\xE6\x9C\xAC", 6, 0},
        {format_into(5, "%ls", jose), "Jos\xC3\xA9", 5, 0},                // exactly its room
        {format_into(4, "%ls", jose), "", 5, CUT},
        {format_into(ROOM, "%lc|", static_cast<int>(u'\u00e9')), "\xC3\xA9|", 3, 0},  // room for a multibyte char
        {format_into(ROOM, "%3lc|", static_cast<int>(u'\u00e9')), " \xC3\xA9|", 4, 0},
        {format_into(1, "%lc", static_cast<int>(u'\u00e9')), "", 2, CUT},
        {format_into(ROOM, "%lc|", static_cast<int>(u'\u20ac')), "\xE2\x82\xAC|", 4, 0},
    });
}

TEST_F(TextFormat, Utf16TextInASingleByteSession) {
    start(ENC_LATIN1);
    const uint16_t* jose = u16(u"Jos\u00e9");
    check_rows({
        {format_into(ROOM, "%ls|%s", jose, "x"), "Jos\xE9|x", 6, 0},
        {format_into(ROOM, "%5ls|", jose), " Jos\xE9|", 6, 0},
        {format_into(ROOM, "%lc|", static_cast<int>(u'\u00e9')), "\xE9|", 2, 0},
        // A character the session cannot hold: the directive stands as text.
        {format_into(ROOM, "%ls|%d", u16(u"\u20ac"), 5), "%ls|5", 5, 0},
    });
}

TEST_F(TextFormat, FloatsThroughTheNumberService) {
    check_rows({
        {format_into(ROOM, "%f", 1.5), "1.500000", 8, 0},
        {format_into(ROOM, "%.2f", 1.5), "1.50", 4, 0},  // no field without a width
        {format_into(ROOM, "%10.3f|", 1.5), "     1.500|", 11, 0},
        {format_into(ROOM, "%-10.3f|", 1.5), "1.500     |", 11, 0},
        {format_into(ROOM, "%08.2f", -1.5), "-0001.50", 8, 0},
        {format_into(ROOM, "%+.1e", 12345.0), "+1.2e+04", 8, 0},
        {format_into(ROOM, "%E", 0.5), "5.000000E-01", 12, 0},
        {format_into(ROOM, "%g|%G", 0.0001, 1e-10), "0.0001|1E-10", 12, 0},
        {format_into(ROOM, "%#g", 1.0), "1.00000", 7, 0},
        {format_into(ROOM, "%#.0f", 2.0), "2.", 2, 0},
        {format_into(ROOM, "%a|%.1A", 1.0, 1.0), "0x1.000000p+0|0X1.0P+0", 22, 0},  // precision 6 unless given
        {format_into(ROOM, "%f", INFINITY), "inf", 3, 0},
        {format_into(ROOM, "%5.1f|", NAN), "NaN|", 4, 0},
        {format_into(2, "%f", NAN), "", 3, CUT},
        {format_into(4, "%.2f", 1.5), "1.50", 4, 0},
        {format_into(3, "%.2f", 1.5), "", 4, CUT},
    });
    // A number longer than the 32 units of the first try comes through the
    // formatting context whole, and the context goes back.
    char expected[400];
    const int n = std::snprintf(expected, sizeof expected, "%f", 1e300);
    const formatted big = format_into(ROOM * 2, "%f|", 1e300);
    EXPECT_EQ(big.written, std::string(expected, static_cast<size_t>(n)) + "|");
    EXPECT_EQ(big.length, n + 1);
    EXPECT_EQ(format_into(10, "%f|", 1e300).rc, CUT);
    EXPECT_EQ(standin::fmt_buffers_outstanding(), 0);
}

TEST_F(TextFormat, WithoutTheNlsServiceFloatsAndWideTextStandAsText) {
    standin::fault_set("toolkit_nls", 1);
    check_rows({
        {format_into(ROOM, "%f|%d", 1.5, 7), "%f|7", 4, 0},
        {format_into(ROOM, "%ls|%d", u16(u"x"), 7), "%ls|7", 5, 0},
        {format_into(ROOM, "%d|%s", 7, "x"), "7|x", 3, 0},
    });
}

// ---------------------------------------------------------------- prefix property

// One case: how to run it, and its pieces in order.
struct property_case {
    const char* name;
    std::function<int32_t(char*, int64_t, int64_t*)> run;
    std::vector<piece> pieces;
};

int32_t run_format(char* out, int64_t room, int64_t* len, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t rc = text_vformat(format, out, room, len, args);
    va_end(args);
    return rc;
}

TEST_F(TextFormat, EveryRoomGetsAPrefixOfTheFullOutput) {
    const uint16_t* wide = u16(u"\u65e5\u672cJos\u00e9");
    const std::vector<property_case> cases = {
        {"integers", [](char* o, int64_t r, int64_t* l) { return run_format(o, r, l, "id=%5d, hex=%#x;", -42, 255); },
         {{"id=", false}, {"  -42", true}, {", hex=", false}, {"0xff", true}, {";", false}}},
        {"strings", [](char* o, int64_t r, int64_t* l) { return run_format(o, r, l, "[%-6s][%.3s]", "ab", "xyzw"); },
         {{"[", false}, {"ab    ", true}, {"][", false}, {"xyz", true}, {"]", false}}},
        {"wide", [wide](char* o, int64_t r, int64_t* l) { return run_format(o, r, l, "name %ls %lc.", wide, 0xE9); },
         {{"name ", false}, {"\xE6\x97\xA5\xE6\x9C\xAC" "Jos\xC3\xA9", true}, {" ", false}, {"\xC3\xA9", true},
          {".", false}}},
        {"floats", [](char* o, int64_t r, int64_t* l) { return run_format(o, r, l, "%.3f and %8.2e!", 3.14159, -0.5); },
         {{"3.142", true}, {" and ", false}, {"-5.00e-01", true}, {"!", false}}},
        {"mixed", [](char* o, int64_t r, int64_t* l) { return run_format(o, r, l, "%c%%%ld%q", 'Z', 123456789012L); },
         {{"Z", true}, {"%", false}, {"123456789012", true}, {"%q", false}}},
    };
    constexpr int64_t GUARD = 16;
    for (const property_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string full;
        for (const piece& p : c.pieces) full += p.text;
        for (int64_t room = 0; room <= static_cast<int64_t>(full.size()) + 1; ++room) {
            SCOPED_TRACE("room " + std::to_string(room));
            // A block of exactly the room (the sanitizers watch its end) and
            // one with guard bytes behind the room.
            std::unique_ptr<char[]> exact(new char[static_cast<size_t>(room)]);
            std::memset(exact.get(), text_test::k_unwritten, static_cast<size_t>(room));
            int64_t length = -1;
            const int32_t rc = c.run(exact.get(), room, &length);
            EXPECT_EQ(length, static_cast<int64_t>(full.size()));
            EXPECT_EQ(rc, room < static_cast<int64_t>(full.size()) ? CUT : 0);
            std::string want = expected_prefix(c.pieces, room);
            want.resize(static_cast<size_t>(room), text_test::k_unwritten);
            EXPECT_EQ(std::string(exact.get(), static_cast<size_t>(room)), want);

            std::vector<char> guarded(static_cast<size_t>(room + GUARD), text_test::k_unwritten);
            c.run(guarded.data(), room, &length);
            EXPECT_EQ(std::string(guarded.data() + room, GUARD), std::string(GUARD, text_test::k_unwritten));
        }
    }
}

}  // namespace

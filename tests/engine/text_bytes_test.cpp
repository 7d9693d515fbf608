// Byte and UTF-16 primitives: searches, verification, padded compares,
// lengths and digits, over ASCII and non-ASCII texts (UTF-8 and Latin-1
// bytes), empty texts and texts that fill their buffer exactly.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/text/text16.h"
#include "engine/text/text_bytes.h"
#include "text_test_support.h"

namespace {

using text_test::exact_bytes;
using text_test::exact_units;

// The same name in two encodings: 5 bytes in UTF-8 and 4 in Latin-1, so lengths and offsets below
// differ by encoding.
const std::string k_jose_utf8 = "Jos\xC3\xA9";    // "José" in UTF-8
const std::string k_jose_latin1 = "Jos\xE9";      // and in Latin-1

// Counts bytes, not characters, and treats a null pointer as empty.
TEST(TextBytes, LengthCountsBytesBeforeTheNul) {
    EXPECT_EQ(text_length(nullptr), 0);
    EXPECT_EQ(text_length(""), 0);
    EXPECT_EQ(text_length("abc"), 3);
    EXPECT_EQ(text_length(k_jose_utf8.c_str()), 5);
    EXPECT_EQ(text_length(k_jose_latin1.c_str()), 4);
}

// The character is an int compared with each byte read as unsigned, so 0xE9 matches "\xE9\xE9". A
// char 0xE9 widened to int is negative where char is signed, and matches nothing. A length of 0 or
// -1 tests no bytes and yields 1.
TEST(TextBytes, AllCharComparesTheCharacterWithUnsignedBytes) {
    struct row { int32_t ch; std::string text; int32_t len; int32_t want; };
    const row rows[] = {
        {'a', "aaa", 3, 1},
        {'a', "aab", 3, 0},
        {' ', "", 0, 1},
        {' ', "x", -1, 1},     // no bytes to test
        {0xE9, "\xE9\xE9", 2, 1},
        {static_cast<char>(0xE9), "\xE9", 1, 0},  // a sign-extended char is not the byte 0xE9
        {' ', std::string(32, ' '), 32, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        exact_bytes t(r.text);
        EXPECT_EQ(text_all_char(r.ch, t.get(), r.len), r.want);
    }
}

// text_first_of_set returns the first text byte, in text order, that is in the set, otherwise the
// default. "hello" with "ol" gives 'l', at index 2, before 'o' at index 4. text_verify returns the
// index of the first byte outside the set, e.g. 2 for "abc" against "ab". It gives -1 when all
// bytes match, or when the text or set is empty.
TEST(TextBytes, SetSearchesFollowTextOrder) {
    struct row { std::string text, set; char dflt; char first; int32_t verify; };
    const row rows[] = {
        {"hello", "ol", '?', 'l', 0},
        {"abc", "abc", '?', 'a', -1},
        {"abc", "ab", '?', 'a', 2},
        {"abc", "xyz", '?', '?', 0},
        {"abc", "", '?', '?', -1},       // an empty set verifies nothing
        {"", "abc", '?', '?', -1},
        {k_jose_utf8, "\xA9", '-', '\xA9', 0},
        {k_jose_utf8, "Jos\xC3", '-', 'J', 4},  // byte-wise: the 0xA9 of the é is not in the set
        {k_jose_latin1, "\xE9", '-', '\xE9', 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text + " / " + r.set);
        exact_bytes t(r.text), s(r.set);
        EXPECT_EQ(text_first_of_set(t.get(), t.length, s.get(), s.length, r.dflt), r.first);
        EXPECT_EQ(text_verify(t.get(), t.length, s.get(), s.length), r.verify);
    }
    // A null text or a null set gives the default whatever length is passed.
    EXPECT_EQ(text_first_of_set(nullptr, 3, "abc", 3, '!'), '!');
    EXPECT_EQ(text_first_of_set("abc", 3, nullptr, 3, '!'), '!');
}

// text_index returns the byte offset of the first match. An empty pattern matches at 0 even in an
// empty text, and a pattern longer than the text gives -1. The two bytes of the UTF-8 é are found
// at offset 3.
TEST(TextBytes, IndexAndFindByte) {
    struct row { std::string text, pat; int32_t want; };
    const row rows[] = {
        {"", "", 0},          // an empty pattern is found first of all
        {"", "x", -1},
        {"abc", "", 0},
        {"abcabc", "ca", 2},
        {"abcabc", "bc", 1},
        {"abcabc", "abcabc", 0},
        {"abc", "bc", 1},     // at the very end of the buffer
        {"abc", "abcd", -1},
        {"aab", "ab", 1},
        {k_jose_utf8, "\xC3\xA9", 3},
        {k_jose_latin1, "\xE9", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text + " / " + r.pat);
        exact_bytes t(r.text), p(r.pat);
        EXPECT_EQ(text_index(t.get(), t.length, p.get(), p.length), r.want);
    }
    // The high byte 0xE9 is found at 3. A length of 0 or a null text finds nothing.
    exact_bytes t("abc\xE9");
    EXPECT_EQ(text_find_byte(t.get(), 4, '\xE9'), 3);
    EXPECT_EQ(text_find_byte(t.get(), 4, 'a'), 0);
    EXPECT_EQ(text_find_byte(t.get(), 4, 'z'), -1);
    EXPECT_EQ(text_find_byte(t.get(), 0, 'a'), -1);
    EXPECT_EQ(text_find_byte(nullptr, 4, 'a'), -1);
}

// The shorter text is compared as if extended with pad. The result's magnitude is the 1-based
// position of the first difference, and its sign tells which side is larger. "abc" against "abd"
// differs at position 3 with c below d, giving -3. "ab" against "ab\0\0" with a blank pad compares
// a blank with a zero byte at position 3, giving 3.
TEST(TextBytes, ComparePaddedWithAChosenPad) {
    struct row { std::string a, b; char pad; int32_t want; };
    const row rows[] = {
        {"ab", std::string("ab\0\0", 4), '\0', 0},
        {"ab", std::string("ab\0\0", 4), ' ', 3},   // the zero byte sorts below the blank
        {"ab", "ab  ", ' ', 0},
        {"abc", "abd", ' ', -3},
        {"abd", "abc", ' ', 3},
        {"ab", "abc", ' ', -3},                     // b longer, 'c' above the pad
        {"ab", "ab\x01", ' ', 3},                   // b longer, below the pad
        {"abc", "ab", ' ', 3},
        {"ab\x01", "ab", ' ', -3},
        {"ab", "ab**", '*', 0},
        {"\xE9", "a", ' ', 1},                      // bytes are unsigned
        {k_jose_utf8, "Jos\xC3\xA8", ' ', 5},
        {"", "", ' ', 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.a + " / " + r.b);
        exact_bytes a(r.a), b(r.b);
        EXPECT_EQ(text_compare_padded_char(a.get(), a.length, b.get(), b.length, r.pad), r.want);
    }
    // A null b is compared as an empty text padded out, so "ab" differs at position 1 and two
    // blanks compare equal.
    EXPECT_EQ(text_compare_padded_char("ab", 2, nullptr, 5, ' '), 1);  // a null b is empty
    EXPECT_EQ(text_compare_padded_char("  ", 2, nullptr, 5, ' '), 0);
}

// Writes the decimal digits, with a leading minus for negatives, returns their count and adds no
// terminator.
TEST(TextBytes, IntDigitsWriteOnlyTheDigits) {
    struct row { int32_t value; const char* want; };
    const row rows[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {42, "42"}, {INT_MAX, "2147483647"},
                        {INT_MIN, "-2147483648"}};
    for (const row& r : rows) {
        // 12 bytes: 11 for "-2147483648" plus one '#' that must survive to show nothing follows
        // the digits.
        char buffer[12];
        std::memset(buffer, '#', sizeof buffer);
        const int32_t n = text_put_int_digits(r.value, buffer);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), r.want);
        EXPECT_EQ(buffer[n], '#');  // no terminator
    }
    // INT_MIN into a block of exactly 11 bytes shows the longest output needs no extra byte.
    exact_bytes eleven(std::string(11, ' '));
    EXPECT_EQ(text_put_int_digits(INT_MIN, eleven.block.get()), 11);
}

// ---------------------------------------------------------------- UTF-16

TEST(Text16, LengthsAndSearches) {
    // Counts UTF-16 code units up to the zero unit: U+1F600 counts as two, and a null pointer as
    // zero.
    EXPECT_EQ(text16_length(nullptr), 0);
    EXPECT_EQ(text16_length(text_test::units_of(u"")), 0);
    EXPECT_EQ(text16_length(text_test::units_of(u"Jos\u00e9")), 4);
    EXPECT_EQ(text16_length(text_test::units_of(u"a\U0001F600")), 3);  // a surrogate pair is two units

    // text16_find_any gives the index of the first text unit that is in the set. text16_verify
    // gives the index of the first unit outside the set, or -1. text16_index gives the first match
    // of the set taken as a pattern. Unlike the byte-wise text_verify, an empty set verifies to 0
    // here.
    struct row { std::u16string text, set; int64_t any, verify, index; };
    const row rows[] = {
        // text, set/pattern, find_any, verify, index of the set as a pattern
        {u"abc", u"xc", 2, 0, -1},
        {u"abc", u"abc", 0, -1, 0},
        {u"abc", u"ab", 0, 2, 0},
        {u"abc", u"", -1, 0, 0},         // empty set: verify gives 0, empty pattern is found at 0
        {u"", u"a", -1, -1, -1},
        {u"", u"", -1, -1, 0},
        {u"abcabc", u"ca", 0, 1, 2},
        {u"Jos\u00e9", u"\u00e9", 3, 0, 3},
        {u"x\U0001F600y", u"\U0001F600", 1, 0, 1},
        {u"abc", u"bc", 1, 0, 1},
        {u"abc", u"abcd", 0, -1, -1},
    };
    for (const row& r : rows) {
        exact_units t(r.text), s(r.set);
        EXPECT_EQ(text16_find_any(t.get(), t.length, s.get(), s.length), r.any);
        EXPECT_EQ(text16_verify(t.get(), t.length, s.get(), static_cast<int32_t>(s.length)), r.verify);
        EXPECT_EQ(text16_index(t.get(), t.length, s.get(), s.length), r.index);
    }
    // Null text or set pointers make text16_find_any return -1, and a zero-length text verifies to
    // -1.
    exact_units t(u"abc");
    EXPECT_EQ(text16_find_any(nullptr, 3, t.get(), 3), -1);
    EXPECT_EQ(text16_find_any(t.get(), 3, nullptr, 3), -1);
    EXPECT_EQ(text16_verify(t.get(), 0, t.get(), 3), -1);
}

// Each mode drops trailing units of its own class only and stops at the first unit outside it.
// Blank mode drops only U+0020, and separator mode also drops no-break, Unicode and line/paragraph
// separator spaces. Mode 1 also drops tab, NEL and line controls, so the tab after U+3000 holds
// the first row at 4 in the other two modes.
TEST(Text16, TrimmedLengthByMode) {
    struct row { std::u16string text; int64_t blank, separators, white; };
    const row rows[] = {
        {u"ab\u3000\u0009", 4, 4, 2},
        {u"ab  ", 2, 2, 2},
        {u"ab\u00a0", 3, 2, 2},
        {u"ab\u0085", 3, 3, 2},           // NEL is white space, not a separator
        {u"ab\u2028\u2029", 4, 2, 2},
        {u"ab\u200b", 3, 3, 3},           // zero-width space is neither
        {u"ab\u2000\u200a\u202f\u205f\u1680", 7, 2, 2},
        {u"\u000a\u000d \u000b\u000c", 5, 5, 0},
        {u"", 0, 0, 0},
        {u"   ", 0, 0, 0},
    };
    for (const row& r : rows) {
        exact_units t(r.text);
        EXPECT_EQ(text16_trimmed_length(t.get(), t.length, TRIM16_BLANK), r.blank);
        EXPECT_EQ(text16_trimmed_length(t.get(), t.length, TRIM16_SEPARATORS), r.separators);
        // The mode is passed as the literal 1; in every row it trims at least as much as the other
        // two modes.
        EXPECT_EQ(text16_trimmed_length(t.get(), t.length, 1), r.white);
    }
}

// Writes 36 upper-case hex units and returns 0. The first three groups take their bytes in reverse
// order (00 11 22 33 becomes 33221100), and the last two take them in stored order.
TEST(Text16, GuidTextForm) {
    const uint8_t guid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    exact_units out(std::u16string(36, u'?'));
    EXPECT_EQ(text16_from_guid(guid, out.block.get()), 0);
    EXPECT_EQ(text_test::u16(out.get(), 36), u"33221100-5544-7766-8899-AABBCCDDEEFF");
}

}  // namespace

// Blank-padded text utilities: case-blind compares under the host's case
// rules (single-byte and multi-byte sessions), padded compares and trimming
// (checked against a byte-wise reference), copies, joins, justification and
// the number writers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/text/text_padded.h"
#include "host/host_vector.h"
#include "host/module_form.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// What the fake host's multi-byte services last received.
struct mbcs_call {
    int calls = 0;
    const char* a = nullptr;
    int32_t alen = 0;
    const char* b = nullptr;
    int32_t blen = 0;
    int32_t flags = 0;
};
mbcs_call g_equal_call;
mbcs_call g_compare_call;
constexpr int32_t k_equal_answer = 7;
constexpr int32_t k_compare_answer = -12345;

int32_t fake_mbcs_equal_nocase(const char* a, int32_t alen, const char* b, int32_t blen) {
    g_equal_call = {g_equal_call.calls + 1, a, alen, b, blen, 0};
    return k_equal_answer;
}
int32_t fake_mbcs_compare_padded(const char* a, int32_t alen, const char* b, int32_t blen, int32_t flags) {
    g_compare_call = {g_compare_call.calls + 1, a, alen, b, blen, flags};
    return k_compare_answer;
}

// A host vector with only what the text routines read: the case table, the
// locale record and group 4. Static, so the module never points at a dead
// vector; the fixture puts back whatever was installed before.
struct fake_host {
    void* group4[2] = {reinterpret_cast<void*>(&fake_mbcs_equal_nocase),
                       reinterpret_cast<void*>(&fake_mbcs_compare_padded)};
    void* const* groups[HOST_GROUP_COUNT] = {};
    uint8_t in_use[HOST_GROUP_COUNT] = {};
    uint8_t upcase[256] = {};
    host_locale_record locale{};
    host_vector hv{};

    fake_host() {
        groups[4] = group4;
        // ASCII plus one Latin-1 pair, so a test can tell the host's table
        // from a built-in ASCII rule.
        for (int i = 0; i < 256; ++i) upcase[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
        upcase[0xE9] = 0xC9;
        hv.groups = groups;
        hv.in_use = in_use;
        hv.upcase_table = upcase;
        hv.locale = &locale;
    }
};
fake_host g_host;

class TextPadded : public ::testing::Test {
protected:
    void SetUp() override {
        saved_host_ = module_state().host;
        saved_cookie_ = module_state().cookie;
        std::memset(g_host.in_use, 0, sizeof g_host.in_use);
        g_host.locale.multibyte = 0;
        g_host.hv.locale = &g_host.locale;
        g_equal_call = {};
        g_compare_call = {};
        mcn_main(&g_host.hv, nullptr);
    }
    void TearDown() override { mcn_main(saved_host_, saved_cookie_); }

    static void set_multibyte() { g_host.locale.multibyte = 1; }

private:
    const host_vector* saved_host_ = nullptr;
    void* saved_cookie_ = nullptr;
};

std::string field(const char* p, size_t n) { return std::string(p, n); }

// ---------------------------------------------------------------- case-blind

TEST_F(TextPadded, EqualNocaseFoldsThroughHostTableAndNeedsEqualLengths) {
    struct row { const char* a; int32_t alen; const char* b; int32_t blen; int32_t want; };
    const row rows[] = {
        {"abc", 3, "ABC", 3, 1},
        {"abc", 3, "abc ", 4, 0},      // lengths differ
        {"", 0, "", 0, 1},
        {nullptr, 0, nullptr, 0, 1},   // two empty texts
        {"YeS", 3, "yes", 3, 1},
        {"abc", 3, "abd", 3, 0},
        {"\xE9t\xE9", 3, "\xC9T\xC9", 3, 1},  // the host's table, not ASCII
        {"[", 1, "{", 1, 0},           // not letters: no folding
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a ? r.a : "(null)") + " / " + (r.b ? r.b : "(null)"));
        EXPECT_EQ(text_equal_nocase(r.a, r.alen, r.b, r.blen), r.want);
    }
    EXPECT_TRUE(text_is_word("nolock", 6, "NOLOCK", 6));
    EXPECT_FALSE(text_is_word("NO", 2, "NOLOCK", 6));
}

TEST_F(TextPadded, ComparePaddedNocaseGivesSignedPositions) {
    struct row { const char* a; int32_t alen; const char* b; int32_t blen; int32_t want; };
    const row rows[] = {
        {"abc", 3, "ABC  ", 5, 0},
        {"abc", 3, "abd", 3, -3},
        {"abd", 3, "abc", 3, 3},
        {"abcx", 4, "abc", 3, 4},
        {"abc", 3, "abc!", 4, -4},      // '!' sorts above the blank
        {"abc\x01", 4, "abc", 3, -4},   // a longer, byte below the blank
        {"abc", 3, "abc\x01", 4, 4},    // b longer, byte below the blank
        {"abc  z", 6, "ABC", 3, 6},
        {"", 0, "", 0, 0},
        {"", 0, "  ", 2, 0},
        {"a", 1, "\xE9", 1, -1},
        {"\xFF", 1, "a", 1, 1},         // unsigned byte order
        {"x\xE9", 2, "X\xC9", 2, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(field(r.a, static_cast<size_t>(r.alen)) + " / " + field(r.b, static_cast<size_t>(r.blen)));
        EXPECT_EQ(text_compare_padded_nocase(r.a, r.alen, r.b, r.blen, 0), r.want);
    }
}

TEST_F(TextPadded, MultibyteSessionHandsArgumentsToHostUnchanged) {
    set_multibyte();
    const char a[] = "abc";
    const char b[] = "ABC";

    EXPECT_EQ(text_equal_nocase(a, 3, b, 3), k_equal_answer);
    EXPECT_EQ(g_equal_call.calls, 1);
    EXPECT_EQ(g_equal_call.a, a);
    EXPECT_EQ(g_equal_call.alen, 3);
    EXPECT_EQ(g_equal_call.b, b);
    EXPECT_EQ(g_equal_call.blen, 3);
    EXPECT_EQ(g_host.in_use[4], 1);

    // Lengths are compared before the host is asked.
    EXPECT_EQ(text_equal_nocase(a, 3, b, 2), 0);
    EXPECT_EQ(g_equal_call.calls, 1);

    // Everything goes through, flags and odd lengths included.
    EXPECT_EQ(text_compare_padded_nocase(a, -5, b, 2, 0x55), k_compare_answer);
    EXPECT_EQ(g_compare_call.calls, 1);
    EXPECT_EQ(g_compare_call.a, a);
    EXPECT_EQ(g_compare_call.alen, -5);
    EXPECT_EQ(g_compare_call.b, b);
    EXPECT_EQ(g_compare_call.blen, 2);
    EXPECT_EQ(g_compare_call.flags, 0x55);
}

TEST_F(TextPadded, SingleByteWhenLocaleAbsentOrFlagZero) {
    g_host.hv.locale = nullptr;
    EXPECT_EQ(text_equal_nocase("abc", 3, "ABC", 3), 1);
    EXPECT_EQ(text_compare_padded_nocase("abc", 3, "abd", 3, 0), -3);
    g_host.hv.locale = &g_host.locale;
    EXPECT_EQ(text_equal_nocase("abc", 3, "ABD", 3), 0);
    EXPECT_EQ(g_equal_call.calls + g_compare_call.calls, 0);
    EXPECT_EQ(g_host.in_use[4], 0);
}

// ------------------------------------------------- padded compare, trimming

TEST_F(TextPadded, ComparePaddedCases) {
    const std::string blank_tail = "abcdefgh" + std::string(17, ' ');
    const std::string bang_tail = "abcdefgh" + std::string(16, ' ') + "!";
    struct row { const char* a; int64_t alen; const char* b; int64_t blen; int64_t want; };
    const row rows[] = {
        {"ab\x01", 3, "ab", 2, -3},
        {"ab", 2, "ab\x01", 3, 3},
        {"", 0, "", 0, 0},
        {nullptr, 0, "    ", 4, 0},
        {nullptr, 9, "   ", 3, 0},            // null counts as empty whatever its length
        {"   ", 3, nullptr, 9, 0},
        {nullptr, 5, "a", 1, -1},
        {"  b", 3, nullptr, 0, 3},
        {"", 0, "          \x1f", 11, 11},    // b's byte below the blank: a is higher
        {"abc", 3, "ABC", 3, 1},              // case matters
        {"abcdefghXjklmnop", 16, "abcdefghijklmnop", 16, -9},
        {"abcdefghijklmnoq", 16, "abcdefghijklmnop", 16, 16},
        {"abcdefgh\x80", 9, "abcdefgh\x7f", 9, 9},  // unsigned bytes
        {blank_tail.c_str(), 25, "abcdefgh", 8, 0},
        {bang_tail.c_str(), 25, "abcdefgh", 8, 25},
        {"abcdefgh", 8, bang_tail.c_str(), 25, -25},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "want " << r.want);
        EXPECT_EQ(text_compare_padded(r.a, r.alen, r.b, r.blen), r.want);
    }
}

TEST_F(TextPadded, TrimmedLengths) {
    const std::string blanks17(17, ' ');
    const std::string x16 = "x" + std::string(16, ' ');
    const std::string nine = "q" + std::string(8, ' ');
    const std::string inner = "ab  cd" + std::string(20, ' ');
    EXPECT_EQ(text_trimmed_length(blanks17.data(), 17), 0);
    EXPECT_EQ(text_trimmed_length(x16.data(), 17), 1);
    EXPECT_EQ(text_trimmed_length(nine.data(), 9), 1);
    EXPECT_EQ(text_trimmed_length(inner.data(), 26), 6);
    EXPECT_EQ(text_trimmed_length(nullptr, 10), 0);
    EXPECT_EQ(text_trimmed_length("abc", 0), 0);
    EXPECT_EQ(text_trimmed_length("abc", 3), 3);

    EXPECT_EQ(text_trimmed_length_char("ab000", 5, '0'), 2);
    EXPECT_EQ(text_trimmed_length_char("000", 3, '0'), 0);
    EXPECT_EQ(text_trimmed_length_char("ab  ", 4, '0'), 4);
    EXPECT_EQ(text_trimmed_length_char("ab", -1, 'b'), 0);
}

// Byte-wise statements of the two word-at-a-time routines.
int64_t reference_compare(const char* a, int64_t alen, const char* b, int64_t blen) {
    if (!a) alen = 0;
    if (!b) blen = 0;
    const int64_t n = std::max(alen, blen);
    for (int64_t i = 0; i < n; ++i) {
        const int ca = i < alen ? static_cast<uint8_t>(a[i]) : ' ';
        const int cb = i < blen ? static_cast<uint8_t>(b[i]) : ' ';
        if (ca != cb) return ca < cb ? -(i + 1) : i + 1;
    }
    return 0;
}
int64_t reference_trim(const char* t, int64_t len) {
    while (len > 0 && t[len - 1] == ' ') --len;
    return len;
}

TEST_F(TextPadded, WordAtATimeMatchesByteWiseRule) {
    std::mt19937 rng(20240611u);
    const char odd_bytes[] = {'\0', '\x01', '\x1f', '!', 'a', 'A', '\x7f', '\x80', '\xff'};
    auto random_byte = [&](int blank_weight) -> char {
        if (static_cast<int>(rng() % 10) < blank_weight) return ' ';
        return odd_bytes[rng() % sizeof odd_bytes];
    };
    std::vector<char> abuf(96), bbuf(96);
    for (int round = 0; round < 20000; ++round) {
        const size_t aoff = rng() % 8, boff = rng() % 8;
        const int64_t alen = rng() % 40, blen = rng() % 40;
        char* a = abuf.data() + aoff;
        char* b = bbuf.data() + boff;
        const int blanks = static_cast<int>(rng() % 11);
        for (int64_t i = 0; i < alen; ++i) a[i] = random_byte(blanks);
        // b mostly repeats a so that long equal stretches occur.
        for (int64_t i = 0; i < blen; ++i)
            b[i] = (i < alen && rng() % 16 != 0) ? a[i] : random_byte(blanks);
        ASSERT_EQ(text_compare_padded(a, alen, b, blen), reference_compare(a, alen, b, blen))
            << "round " << round;
        ASSERT_EQ(text_compare_padded(b, blen, a, alen), reference_compare(b, blen, a, alen))
            << "round " << round;
        ASSERT_EQ(text_trimmed_length(a, alen), reference_trim(a, alen)) << "round " << round;
        ASSERT_EQ(text_trimmed_length(b, blen), reference_trim(b, blen)) << "round " << round;
    }
}

// -------------------------------------------------------------- searches

TEST_F(TextPadded, Searches) {
    EXPECT_EQ(text_find_char("abcabc", 6, 'c'), 2);
    EXPECT_EQ(text_find_char("abc", 3, 'z'), -1);
    EXPECT_EQ(text_find_char("abc", 0, 'a'), -1);
    EXPECT_EQ(text_find_char("abc", -3, 'a'), -1);
    EXPECT_EQ(text_find_char(nullptr, 3, 'a'), -1);

    EXPECT_EQ(text_find_text("abcabc", 6, "ca", 2), 2);
    EXPECT_EQ(text_find_text("abcabc", 6, "", 0), 0);
    EXPECT_EQ(text_find_text("abc", 3, "abcd", 4), -1);
    EXPECT_EQ(text_find_text("abcabc", 6, "bc", -1), 1);   // NUL-terminated pattern
    EXPECT_EQ(text_find_text("abcabc", 6, nullptr, -1), 0);
    EXPECT_EQ(text_find_text("abcabc", 4, "bc", 2), 1);
    EXPECT_EQ(text_find_text("abcabc", 5, "bc", 2), 1);
    EXPECT_EQ(text_find_text("xxab", 4, "ab", 2), 2);      // match at the very end
    EXPECT_EQ(text_find_text("abcABC", 6, "AB", 2), 3);    // case-sensitive
}

// ------------------------------------------------------ copies and joins

TEST_F(TextPadded, CopyPaddedBlankAndNulModes) {
    struct row { const char* src; int32_t slen; int32_t width; const char* want; size_t want_bytes; int32_t ret; };
    const row rows[] = {
        {"abcdef", 6, 4, "abcd", 4, 4},
        {"abcdef", 6, -4, "abc\0", 4, 3},
        {"abcdef", 6, 8, "abcdef  ", 8, 6},
        {"abcdef", 6, -8, "abcdef\0", 7, 6},
        {"abcdef", 6, 0, "", 0, 0},
        {"abcdef", 6, -1, "\0", 1, 0},        // room for the NUL only
        {"abcdef", 0, 3, "   ", 3, 0},
        {"abcdef", -2, 3, "   ", 3, 0},       // a negative length copies nothing
        {nullptr, 5, 3, "   ", 3, 0},
        {nullptr, 5, -3, "\0", 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "width " << r.width << " slen " << r.slen);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(text_copy_padded(r.src, r.slen, buf, r.width), r.ret);
        EXPECT_EQ(field(buf, r.want_bytes), field(r.want, r.want_bytes));
        EXPECT_EQ(buf[r.want_bytes], '#') << "wrote past the field";
    }
}

TEST_F(TextPadded, CopyAndMoveTolerateOverlap) {
    char buf[] = "abcdefgh";
    EXPECT_EQ(text_copy_padded(buf, 6, buf + 2, 6), 6);
    EXPECT_EQ(field(buf, 8), "ababcdef");

    char buf2[] = "abcdefgh";
    text_move_padded(buf2 + 2, 6, buf2, 8);
    EXPECT_EQ(field(buf2, 8), "cdefgh  ");
}

TEST_F(TextPadded, MovePadded) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    text_move_padded("abcdef", 6, buf, 4);
    EXPECT_EQ(field(buf, 5), "abcd#");
    text_move_padded("ab", 2, buf, 4);
    EXPECT_EQ(field(buf, 5), "ab  #");
    text_move_padded("ab", 0, buf, 4);
    EXPECT_EQ(field(buf, 5), "    #");
    std::memset(buf, '#', sizeof buf);
    text_move_padded("ab", 2, buf, 0);
    EXPECT_EQ(field(buf, 1), "#");
}

TEST_F(TextPadded, JoinPiecesWithAndWithoutSeparator) {
    struct row { int32_t width; int32_t sep; int32_t count; const char* want; size_t want_bytes; int32_t ret; };
    const row rows[] = {
        {10, -1, 2, "abcde     ", 10, 5},
        {10, ',', 2, "ab,cde    ", 10, 6},
        {10, ',', 3, "ab,cde,f  ", 10, 8},
        {4, -1, 3, "abcd", 4, 4},
        {3, ',', 2, "ab,", 3, 3},        // room ends right after a separator
        {-4, ',', 3, "ab,\0", 4, 3},
        {-11, -1, 3, "abcdef\0", 7, 6},
        {6, ',', 0, "      ", 6, 0},
        {0, ',', 3, "", 0, 0},
        {-1, -1, 3, "\0", 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "width " << r.width << " sep " << r.sep << " count " << r.count);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(text_join(buf, r.width, r.sep, r.count, "ab", 2, "cde", 3, "f", 1), r.ret);
        EXPECT_EQ(field(buf, r.want_bytes), field(r.want, r.want_bytes));
        EXPECT_EQ(buf[r.want_bytes], '#') << "wrote past the field";
    }
    // Empty pieces still get their separators.
    char buf[8];
    EXPECT_EQ(text_join(buf, 8, '.', 3, "a", 1, "", 0, "b", 1), 4);
    EXPECT_EQ(field(buf, 8), "a..b    ");
}

// ------------------------------------------------- removal, justification

TEST_F(TextPadded, RemoveChars) {
    char padded[] = "a-b-c";
    EXPECT_EQ(text_remove_chars(padded, 5, "-", 1), 3);
    EXPECT_EQ(field(padded, 5), "abc  ");

    char terminated[] = "a-b-c\0#";
    EXPECT_EQ(text_remove_chars(terminated, -1, "-", 1), 3);
    EXPECT_EQ(field(terminated, 4), std::string("abc\0", 4));

    char several[] = "(a b)-c";
    EXPECT_EQ(text_remove_chars(several, 7, "()- ", -1), 3);   // NUL-terminated set
    EXPECT_EQ(field(several, 7), "abc    ");

    char untouched[] = "abc";
    EXPECT_EQ(text_remove_chars(untouched, 3, "", 0), 3);
    EXPECT_EQ(text_remove_chars(untouched, 3, nullptr, -1), 3);
    EXPECT_EQ(field(untouched, 3), "abc");

    char all[] = "---";
    EXPECT_EQ(text_remove_chars(all, -1, "-", 1), 0);
    EXPECT_EQ(all[0], '\0');

    EXPECT_EQ(text_remove_chars(nullptr, -1, "-", 1), 0);
    char empty[] = "#";
    EXPECT_EQ(text_remove_chars(empty, 0, "-", 1), 0);
    EXPECT_EQ(empty[0], '#');
}

TEST_F(TextPadded, JustifyLeftRightCentre) {
    struct row { const char* in; char mode; const char* out; int32_t len; int32_t start; };
    const row rows[] = {
        {"  ab      ", 'C', "    ab    ", 2, 4},
        {"  ab      ", 'R', "        ab", 2, 8},
        {"  ab      ", 'L', "ab        ", 2, 0},
        {"  ab      ", 'c', "    ab    ", 2, 4},
        {"  ab      ", 'x', "  ab      ", 2, 2},   // unknown mode: unchanged
        {"abc       ", 'C', "   abc    ", 3, 3},   // the odd blank goes to the back
        {"a b       ", 'r', "       a b", 3, 7},   // inner blanks stay
        {"     abcde", 'l', "abcde     ", 5, 0},
        {"abcdefghij", 'C', "abcdefghij", 10, 0},
        {" x", 'C', "x ", 1, 0},
        {"          ", 'R', "          ", 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("'") + r.in + "' " + r.mode);
        std::string buf = r.in;
        int32_t len = -1, start = -1;
        text_justify(buf.data(), static_cast<int32_t>(buf.size()), r.mode, &len, &start);
        EXPECT_EQ(buf, r.out);
        EXPECT_EQ(len, r.len);
        EXPECT_EQ(start, r.start);
    }
    // Either result pointer may be null; a width of 0 gives nothing.
    std::string buf = "  ab";
    text_justify(buf.data(), 4, 'L', nullptr, nullptr);
    EXPECT_EQ(buf, "ab  ");
    int32_t len = -1, start = -1;
    text_justify(buf.data(), 0, 'R', &len, &start);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(start, 0);
    text_justify(buf.data(), -3, 'R', &len, &start);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf, "ab  ");
}

// --------------------------------------------------------- number writers

TEST_F(TextPadded, PutIntRight) {
    struct row { int32_t value; int32_t width; const char* want; int32_t ret; };
    const row rows[] = {
        {-12, 3, "-12", 0},
        {-12, 2, "**", NUM_TOO_WIDE},
        {7, 4, "   7", 0},
        {0, 1, "0", 0},
        {INT32_MIN, 11, "-2147483648", 0},
        {INT32_MIN, 10, "**********", NUM_TOO_WIDE},
        {INT32_MAX, 12, "  2147483647", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " in " << r.width);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(text_put_int_right(r.value, buf, r.width), r.ret);
        EXPECT_EQ(field(buf, static_cast<size_t>(r.width)), r.want);
        EXPECT_EQ(buf[r.width], '#');
    }
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(text_put_int_right(5, buf, 0), NUM_TOO_WIDE);
    EXPECT_EQ(text_put_int_right(5, buf, -2), NUM_TOO_WIDE);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(TextPadded, PutInt64Right) {
    char buf[24];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(text_put_int64_right(INT64_MIN, buf, 20), 0);
    EXPECT_EQ(field(buf, 21), "-9223372036854775808#");
    EXPECT_EQ(text_put_int64_right(INT64_MAX, buf, 20), 0);
    EXPECT_EQ(field(buf, 20), " 9223372036854775807");
    EXPECT_EQ(text_put_int64_right(INT64_MIN, buf, 19), NUM_TOO_WIDE);
    EXPECT_EQ(field(buf, 19), std::string(19, '*'));
    EXPECT_EQ(text_put_int64_right(-42, buf, 5), 0);
    EXPECT_EQ(field(buf, 5), "  -42");

    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(text_put_int64_right(1, nullptr, 5), 0);
    EXPECT_EQ(text_put_int64_right(1, buf, 0), 0);
    EXPECT_EQ(text_put_int64_right(1, buf, -1), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(TextPadded, PutIntUsesCallersDigitTable) {
    // Byte 0 unread, then sign, fill, digits: distinct letters show which is used.
    const char table[] = "?m_ABCDEFGHIJ";
    struct row { int32_t value; int32_t capacity; const char* want; int32_t len_out; int32_t ret; };
    const row rows[] = {
        {-5, 1, "_", 1, NUM_TOO_WIDE},
        {-5, 2, "mF", 2, 0},
        {-5, 6, "mF", 2, 0},
        {0, 1, "A", 1, 0},
        {1234567890, 10, "BCDEFGHIJA", 10, 0},
        {INT32_MIN, 11, "mCBEHEIDGEI", 11, 0},
        {INT32_MIN, 10, "__________", 10, NUM_TOO_WIDE},
        {12, 0, "", 0, NUM_TOO_WIDE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " cap " << r.capacity);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        int32_t len = r.capacity;
        EXPECT_EQ(text_put_int(r.value, buf, &len, table), r.ret);
        EXPECT_EQ(len, r.len_out);
        EXPECT_EQ(field(buf, std::strlen(r.want)), r.want);
        EXPECT_EQ(buf[std::strlen(r.want)], '#');
    }
}

}  // namespace

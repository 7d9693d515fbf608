// The growable text buffer: the two growth rules, formatted appends that
// grow and format again with the same arguments, failures that leave the
// buffer as it was, and the hand-over of its text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/text/textbuf.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "tests/platform/host_test_support.h"
#include "text_test_support.h"

namespace {

// Each test gets its own pool, which every buffer here allocates from. The pool is released before
// the base TearDown stops the host.
class Textbuf : public text_test::TextHost {
protected:
    void SetUp() override {
        TextHost::SetUp();
        uint64_t params[8] = {};
        pool = hv->toolkit->ops->create_pool(hv->toolkit, params, 0, "textbuf tests");
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        pool->ops->release(pool);
        TextHost::TearDown();
    }
    // Reads by length rather than up to a terminator, so raw appends are checked byte for byte.
    static std::string text_of(const textbuf* tb) { return std::string(tb->text, tb->length); }
    toolkit_pool* pool = nullptr;
};

TEST_F(Textbuf, AppendGrowthRule) {
    struct row { int64_t n; uint64_t capacity; };
    // A new buffer holds 64 bytes. The rows show 56 bytes still fitting in 64 while 57 moves to
    // 128; 100 fits in 128, and 200 needs 256.
    const row rows[] = {{0, 64}, {56, 64}, {57, 128}, {100, 128}, {200, 256}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        textbuf* tb = textbuf_new(pool);
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb->capacity, 64u);
        const std::string bytes(static_cast<size_t>(r.n), 'x');
        EXPECT_EQ(textbuf_append_raw(tb, bytes.data(), r.n), 0);
        EXPECT_EQ(tb->capacity, r.capacity);
        EXPECT_EQ(text_of(tb), bytes);
        textbuf_free(tb);
    }
    // Without storage: length + n + 10.
    textbuf* tb = textbuf_new_empty(pool);
    // The empty form has no storage until its first append. That append sizes it to 0 + 3 + 10 =
    // 13.
    EXPECT_EQ(tb->text, nullptr);
    EXPECT_EQ(textbuf_append(tb, "abc", 3), 0);
    EXPECT_EQ(tb->capacity, 13u);
    EXPECT_STREQ(tb->text, "abc");
    EXPECT_EQ(textbuf_append_str(tb, " Jos\xC3\xA9"), 0);
    EXPECT_STREQ(tb->text, "abc Jos\xC3\xA9");
    // Length counts bytes, not characters: "abc" plus " José", whose é is two UTF-8 bytes, is 9.
    EXPECT_EQ(tb->length, 9u);
    textbuf_free(tb);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
}

TEST_F(Textbuf, FormattedAppendGrowsAndFormatsAgainWithTheSameArguments) {
    textbuf* tb = textbuf_new(pool);
    const std::string long_text(190, 'y');
    // %ls takes UTF-16 and writes it as UTF-8. The text is 190 + 4 ("|-7|") + 2 (é) + 4 ("|2.5") =
    // 200 bytes.
    EXPECT_EQ(textbuf_appendf(tb, "%s|%d|%ls|%.1f", long_text.c_str(), -7, u"\u00e9", 2.5), 0);
    EXPECT_EQ(tb->capacity, 256u);  // needs 200: 64 x (floor(202 / 64) + 1)
    EXPECT_EQ(text_of(tb), long_text + "|-7|\xC3\xA9|2.5");
    // A zero is kept just past the length after a formatted append.
    EXPECT_EQ(tb->text[tb->length], 0);
    // 200 + 7 = 207 bytes still fits in 256.
    EXPECT_EQ(textbuf_appendf(tb, "[%05d]", 42), 0);  // fits: no growth
    EXPECT_EQ(tb->capacity, 256u);
    EXPECT_EQ(text_of(tb), long_text + "|-7|\xC3\xA9|2.5[00042]");
    textbuf_free(tb);

    tb = textbuf_new_empty(pool);
    EXPECT_EQ(textbuf_appendf(tb, "%s=%d", "key", 12), 0);
    EXPECT_EQ(tb->capacity, 8u);  // needed + 2
    EXPECT_STREQ(tb->text, "key=12");
    textbuf_free(tb);
}

TEST_F(Textbuf, WideTextGrowsTheBufferToItsByteLength) {
    // Three bytes a unit: a buffer grown by units would never fit it.
    watchdog guard(std::chrono::seconds(20));
    const std::u16string wide(400, u'\u65e5');
    textbuf* tb = textbuf_new(pool);
    // 400 units of three UTF-8 bytes each plus the two brackets give 1202 bytes.
    EXPECT_EQ(textbuf_appendf(tb, "<%ls>", reinterpret_cast<const uint16_t*>(wide.c_str())), 0);
    EXPECT_EQ(tb->length, 1202u);
    EXPECT_GE(tb->capacity, tb->length);
    std::string expected = "<";
    for (int i = 0; i < 400; ++i) expected += "\xE6\x97\xA5";
    EXPECT_EQ(text_of(tb), expected + ">");
    textbuf_free(tb);
}

TEST_F(Textbuf, FailedGrowthLeavesTheBufferUnchanged) {
    textbuf* tb = textbuf_new(pool);
    ASSERT_EQ(textbuf_append(tb, "keep", 4), 0);
    const std::string big(300, 'z');
    // The next allocation fails. The append answers TK_ENOMEM, and both the capacity and the text
    // stay as they were.
    standin::fail_allocation(1);
    EXPECT_EQ(textbuf_append(tb, big.data(), 300), TK_ENOMEM);
    EXPECT_EQ(tb->capacity, 64u);
    EXPECT_STREQ(tb->text, "keep");
    standin::fail_allocation(1);
    // A formatted append that cannot grow also leaves the length and text untouched.
    EXPECT_EQ(textbuf_appendf(tb, "%s", big.c_str()), TK_ENOMEM);
    EXPECT_EQ(tb->length, 4u);
    EXPECT_STREQ(tb->text, "keep");
    textbuf_free(tb);

    // A record without its first reservation allocates on the first append.
    standin::fail_allocation(2);
    tb = textbuf_new(pool);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->text, nullptr);
    EXPECT_EQ(textbuf_append(tb, "ab", 2), 0);
    EXPECT_STREQ(tb->text, "ab");
    textbuf_free(tb);
    // When the record itself cannot be allocated, textbuf_new answers null. The block count
    // afterwards shows no failure path left a block behind.
    standin::fail_allocation(1);
    EXPECT_EQ(textbuf_new(pool), nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
}

TEST_F(Textbuf, DetachHandsTheTextToTheCaller) {
    textbuf* tb = textbuf_new(pool);
    // The precision 2 takes only the first two units of the UTF-16 argument, so é is left out.
    textbuf_appendf(tb, "%s\\.zoradls_%.*ls.json", "C:\\Users\\me", 2, u"ab\u00e9");
    char* text = textbuf_detach(tb);
    EXPECT_STREQ(text, "C:\\Users\\me\\.zoradls_ab.json");
    // Detach frees the record and hands over the text. The one block left is that text, which the
    // caller frees through the pool.
    EXPECT_EQ(standin::blocks_outstanding(), 1);
    pool->ops->free(pool, text);
    // An empty buffer detaches as null and still frees its record. Freeing null answers 0.
    EXPECT_EQ(textbuf_detach(textbuf_new_empty(pool)), nullptr);
    EXPECT_EQ(textbuf_free(nullptr), 0);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
}

}  // namespace

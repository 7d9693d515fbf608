// Conversions between the session encoding and UTF-16 (UTF-8 and Latin-1
// sessions), pool copies of texts and environment values: non-ASCII text,
// empty texts, destinations of exactly the size needed, the standard
// transcoders' fallbacks, and failures that leave nothing allocated.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/nls_transcode.h"
#include "engine/text/pool_text.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "text_test_support.h"

namespace {

using text_test::u16;
using text_test::units_of;

// Fixture for the conversion tests. It holds one pool per test. restart() releases that pool
// before start() switches the session encoding, then makes a new pool from hv->toolkit, so every
// later allocation comes from the session that is current.
class NlsTranscode : public text_test::TextHost {
protected:
    void SetUp() override {
        TextHost::SetUp();
        make_pool();
    }
    void TearDown() override {
        pool->ops->release(pool);
        TextHost::TearDown();
    }
    void restart(int32_t session_encoding) {
        pool->ops->release(pool);
        start(session_encoding);
        make_pool();
    }
    void make_pool() {
        uint64_t params[8] = {};
        pool = hv->toolkit->ops->create_pool(hv->toolkit, params, 0, "text tests");
        ASSERT_NE(pool, nullptr);
    }
    toolkit_pool* pool = nullptr;
};

// Both constants hold the same text: 17 bytes in UTF-8 (3 + 2 + 1 + 6 + 1 + 4) and 10 UTF-16
// units, with the emoji taking a surrogate pair. The tests below count bytes and units against
// these lengths.
const std::string k_utf8 = "Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";  // "José 日本 😀"
const std::u16string k_utf16 = u"Jos\u00e9 \u65e5\u672c \U0001F600";

TEST_F(NlsTranscode, ToUtf16AllocMakesATerminatedCopy) {
    uint16_t* out = nullptr;
    int64_t units = -1;
    // The count written to units leaves out the terminator, so out[units] is checked separately
    // for the NUL that the allocation adds.
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, k_utf8.data(), static_cast<int64_t>(k_utf8.size())), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(u16(out, units), k_utf16);
    EXPECT_EQ(out[units], 0);
    pool->ops->free(pool, out);

    // An empty source allocates nothing and leaves the caller's pointer.
    uint16_t keep[1];
    out = keep;
    // Snapshot of the live pool blocks. An equal count afterwards shows that the empty conversion
    // and the failed ones below allocated nothing, or freed what they took.
    const int64_t blocks = standin::blocks_outstanding();
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, "", 0), 0);
    EXPECT_EQ(out, keep);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);

    // A text that does not convert, or no memory: no copy is left behind.
    out = nullptr;
    // A UTF-8 lead byte at the end with no continuation byte fails as a bad character, and the
    // caller's pointer is left null.
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, "ab\xC3", 3), TC_BADCHAR);
    EXPECT_EQ(out, nullptr);
    // Only the next allocation is made to fail, so the conversion of "ab" itself must report
    // TK_ENOMEM.
    standin::fail_allocation(1);
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, nullptr, "ab", 2), TK_ENOMEM);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

TEST_F(NlsTranscode, FromUtf16IntoAndAllocByCapacity) {
    const text_test::exact_units src(k_utf16);
    // Exactly the room the text needs, then one byte less: whole characters only.
    std::unique_ptr<char[]> exact(new char[k_utf8.size()]);
    int64_t len = static_cast<int64_t>(k_utf8.size());
    EXPECT_EQ(nls_from_utf16_into(exact.get(), &len, src.get(), src.length), 0);
    EXPECT_EQ(std::string(exact.get(), static_cast<size_t>(len)), k_utf8);
    // With one byte less room (16 of 17), whole characters are still written until the 4-byte
    // emoji no longer fits. The output stops after 13 bytes, and len reports that count with
    // TC_TOOSMALL.
    len = static_cast<int64_t>(k_utf8.size()) - 1;
    EXPECT_EQ(nls_from_utf16_into(exact.get(), &len, src.get(), src.length), TC_TOOSMALL);
    EXPECT_EQ(len, static_cast<int64_t>(k_utf8.size()) - 4);  // the emoji did not fit
    int64_t size = 0;
    // The size query reports the bytes needed without a terminator: 17 here, the same value that
    // fitted exactly above.
    EXPECT_EQ(nls_from_utf16_size(src.get(), src.length, &size), 0);
    EXPECT_EQ(size, static_cast<int64_t>(k_utf8.size()));

    char* out = nullptr;
    EXPECT_EQ(nls_from_utf16_alloc(pool, &out, &len, src.get(), src.length), 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(len)), k_utf8);
    EXPECT_EQ(out[len], 0);
    pool->ops->free(pool, out);
    out = nullptr;
    // Unlike nls_to_utf16_alloc with an empty source, this call still allocates a block for the
    // lone NUL, which is why out is freed afterwards.
    EXPECT_EQ(nls_from_utf16_alloc(pool, &out, &len, src.get(), 0), 0);  // empty: just the NUL
    EXPECT_STREQ(out, "");
    pool->ops->free(pool, out);

    const int64_t blocks = standin::blocks_outstanding();
    out = nullptr;
    // A high surrogate with no low surrogate after it cannot be converted. The alloc call fails
    // with TC_BADCHAR and leaves no block behind.
    const uint16_t lone[] = {u'a', 0xD800};
    EXPECT_EQ(nls_from_utf16_alloc(pool, &out, &len, lone, 2), TC_BADCHAR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

// In a Latin-1 session each byte is one unit both ways. U+00E9 maps to the single byte 0xE9, so
// four units fill exactly the 4-byte buffer.
TEST_F(NlsTranscode, SingleByteSession) {
    restart(ENC_LATIN1);
    uint16_t* out = nullptr;
    int64_t units = 0;
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, "Jos\xE9", 4), 0);
    EXPECT_EQ(u16(out, units), u"Jos\u00e9");
    pool->ops->free(pool, out);
    char buffer[4];
    int64_t len = 4;
    EXPECT_EQ(nls_from_utf16_into(buffer, &len, units_of(u"Jos\u00e9"), 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "Jos\xE9");
    len = 4;
    EXPECT_EQ(nls_from_utf16_into(buffer, &len, units_of(u"\u20ac"), 1), TC_BADCHAR);  // not in Latin-1
}

// Each fault_set stays in force for the later calls. With transcoders 2 and 3 failing, conversion
// from UTF-16 is served by 4; once 4 fails too, nothing is left and TXT_NONLS comes back.
// Conversion to UTF-16 falls back the same way, from 0 to 1.
TEST_F(NlsTranscode, StandardTranscodersFallBackInOrder) {
    char buffer[8];
    int64_t len = 8;
    standin::fault_set("nls_transcoder:2", 1);
    standin::fault_set("nls_transcoder:3", 1);
    EXPECT_EQ(nls_from_utf16_into(buffer, &len, units_of(u"ok"), 2), 0);  // the third one
    standin::fault_set("nls_transcoder:4", 1);
    len = 8;
    EXPECT_EQ(nls_from_utf16_into(buffer, &len, units_of(u"ok"), 2), TXT_NONLS);

    uint16_t* out = nullptr;
    int64_t units = 0;
    standin::fault_set("nls_transcoder:0", 1);
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, "ok", 2), 0);  // the default one
    pool->ops->free(pool, out);
    standin::fault_set("nls_transcoder:1", 1);
    EXPECT_EQ(nls_to_utf16_alloc(pool, &out, &units, "ok", 2), TXT_NONLS);
}

// Only n bytes are copied and a NUL is added. "Jos\xC3\xA9xyz" with n = 5 keeps "José" and len
// becomes 5.
TEST_F(NlsTranscode, StrndupReplaceKeepsTheOldTextOnFailure) {
    char* slot = nullptr;
    int64_t len = -1;
    EXPECT_EQ(pool_strndup_replace(pool, &slot, &len, "Jos\xC3\xA9xyz", 5), 0);
    EXPECT_STREQ(slot, "Jos\xC3\xA9");
    EXPECT_EQ(len, 5);
    const int64_t blocks = standin::blocks_outstanding();
    // The replacement frees the previous copy, so the count of live blocks stays equal.
    EXPECT_EQ(pool_strndup_replace(pool, &slot, &len, "de", 2), 0);  // the old copy is freed
    EXPECT_STREQ(slot, "de");
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
    standin::fail_allocation(1);
    // On allocation failure the slot keeps its old text "de", and its block is not freed.
    EXPECT_EQ(pool_strndup_replace(pool, &slot, &len, "xyz", 3), TK_ENOMEM);
    EXPECT_STREQ(slot, "de");
    EXPECT_EQ(pool_strndup_replace(pool, &slot, &len, "", 0), 0);
    EXPECT_STREQ(slot, "");
    // A null source frees the slot and sets both the pointer and len to null and zero, whatever n
    // is. That drops the one copy counted in the snapshot, so the count ends one lower.
    EXPECT_EQ(pool_strndup_replace(pool, &slot, &len, nullptr, 4), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(standin::blocks_outstanding(), blocks - 1);
}

// Three rows: a set non-ASCII value, a set empty value, and an unset variable. out starts as the
// non-null value 1 and units as -1, so both must be overwritten, even on X_ENOTSET, where they
// become null and 0.
TEST_F(NlsTranscode, EnvironmentValuesAsUtf16) {
    struct row { const char* value; bool set; int32_t rc; std::u16string want; };
    const row rows[] = {
        {"C:\\Users\\Jos\xC3\xA9", true, 0, u"C:\\Users\\Jos\u00e9"},
        {"", true, 0, u""},           // set but empty: a text of its NUL alone
        {nullptr, false, X_ENOTSET, u""},
    };
    for (const row& r : rows) {
        if (r.set) standin::env_set("KESTRION_TEXT_VAR", r.value);
        else standin::env_unset("KESTRION_TEXT_VAR");
        uint16_t* out = reinterpret_cast<uint16_t*>(1);
        int64_t units = -1;
        EXPECT_EQ(getenv_utf16(units_of(u"KESTRION_TEXT_VAR"), pool, &out, &units), r.rc);
        if (r.rc == 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(u16(out, units), r.want);
            EXPECT_EQ(out[units], 0);
            pool->ops->free(pool, out);
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(units, 0);
        }
    }
    uint16_t* out = nullptr;
    int64_t units = 0;
    // Names are refused when null, empty, or one unit over ENV_NAME_MAX_UNITS. A name of exactly
    // the maximum is accepted, and that lookup only finds the variable not set.
    EXPECT_EQ(getenv_utf16(nullptr, pool, &out, &units), TXT_EBADNAME);
    EXPECT_EQ(getenv_utf16(units_of(u""), pool, &out, &units), TXT_EBADNAME);
    const std::u16string too_long(ENV_NAME_MAX_UNITS + 1, u'A');
    EXPECT_EQ(getenv_utf16(units_of(too_long), pool, &out, &units), TXT_EBADNAME);
    const std::u16string longest(ENV_NAME_MAX_UNITS, u'A');
    EXPECT_EQ(getenv_utf16(units_of(longest), pool, &out, &units), X_ENOTSET);

    standin::env_set("KESTRION_TEXT_VAR", "value");
    // The variable exists, so the failure hits the copy of its value. No block is live afterwards
    // and out stays null.
    standin::fail_allocation(1);
    EXPECT_EQ(getenv_utf16(units_of(u"KESTRION_TEXT_VAR"), pool, &out, &units), TK_ENOMEM);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), 0);
}

// In a Latin-1 session the byte 0xE9 of the environment value comes back as the single unit
// U+00E9.
TEST_F(NlsTranscode, EnvironmentValueInASingleByteSession) {
    restart(ENC_LATIN1);
    standin::env_set("KESTRION_TEXT_VAR", "Jos\xE9");
    uint16_t* out = nullptr;
    int64_t units = 0;
    EXPECT_EQ(getenv_utf16(units_of(u"KESTRION_TEXT_VAR"), pool, &out, &units), 0);
    EXPECT_EQ(u16(out, units), u"Jos\u00e9");
    pool->ops->free(pool, out);
}

}  // namespace

// Writing a host message object to the log: class directives, chunks of
// UTF-16 text that reach the log whole in its encoding (non-Latin text,
// surrogate pairs at a chunk's end), byte texts in pieces that never split a
// character, marked texts, the alternate printf, and a refused visit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/log_messages.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "platform/host/utf16_text.h"
#include "text_test_support.h"

namespace {

class LogMessages : public text_test::TextHost {
protected:
    void SetUp() override {
        TextHost::SetUp();
        make_object();
    }
    void TearDown() override {
        mo->ops->release(mo);
        TextHost::TearDown();
    }
    void restart(int32_t session_encoding) {
        mo->ops->release(mo);
        start(session_encoding);
        make_object();
    }
    void make_object() {
        message_object_params params{};
        params.kind = 0x10000;
        mo = hv->toolkit->ops->create_message_object(hv->toolkit, &params, 0, "adlsCache jnl");
        ASSERT_NE(mo, nullptr);
    }
    // The writes of one call, and what is left in the object.
    std::vector<standin::stream_write> put(uint32_t flags, int32_t expect_rc = 0) {
        standin::stream_writes_take();
        EXPECT_EQ(log_put_message_object(nullptr, mo, flags), expect_rc);
        return standin::stream_writes_take();
    }
    host_message_object* mo = nullptr;
};

std::string utf8(const std::u16string& s) {
    return standin::detail::utf8_of(reinterpret_cast<const uint16_t*>(s.data()), s.size());
}

TEST_F(LogMessages, ClassDirectivesReplaceTheTextsOwnPrefix) {
    struct row { std::u16string text; int32_t cls; uint32_t flags; std::vector<std::string> lines; };
    const row rows[] = {
        {u"Failed: x", 2, 9, {"ERROR: x"}},
        {u"Failed:x", 3, 9, {"WARNING: x"}},
        {u"Note: the cache was refreshed", 4, 9, {"NOTE: the cache was refreshed"}},
        {u"no colon here", 2, 9, {"ERROR: no colon here"}},
        {u"Failed: x", 0, 9, {"Failed: x"}},
        {u"Failed: x", 1, 9, {"Failed: x"}},
        {u"Failed: x", 2, 1, {"Failed: x"}},   // without flag 8 the text stays whole
        {u"Failed: ", 2, 9, {}},               // nothing left: nothing written
        {u"Jos\u00e9: \u65e5\u672c", 2, 9, {"ERROR: \xE6\x97\xA5\xE6\x9C\xAC"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(utf8(r.text));
        standin::message_object_add_text16(mo, r.text, r.cls);
        const auto writes = put(r.flags);
        ASSERT_EQ(writes.size(), r.lines.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].service, "printf");
            EXPECT_EQ(writes[i].text, r.lines[i]);
        }
        EXPECT_EQ(mo->ops->holds_anything(mo), 0);  // the object is reset after its texts are out
    }
}

TEST_F(LogMessages, LongTextsGoOutInChunksOfWholeCharacters) {
    // 20000 units: chunks of 8180, 8180 and 3640, each with the directive.
    std::u16string ascii(20000, u'a');
    for (size_t i = 0; i < ascii.size(); i += 7) ascii[i] = u'b';
    standin::message_object_add_text16(mo, ascii, 2);
    auto writes = put(9);
    ASSERT_EQ(writes.size(), 3u);
    const size_t sizes[] = {8180, 8180, 3640};
    std::string joined;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(writes[i].text.substr(0, 7), "ERROR: ");
        EXPECT_EQ(writes[i].text.size() - 7, sizes[i]);
        joined += writes[i].text.substr(7);
    }
    EXPECT_EQ(joined, utf8(ascii));

    // Non-Latin text takes three bytes a unit in UTF-8 and still arrives whole.
    std::u16string cjk;
    for (int i = 0; i < 9000; ++i) cjk.push_back(static_cast<char16_t>(0x4E00 + i % 500));
    standin::message_object_add_text16(mo, cjk, 0);
    writes = put(9);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].text.size(), 8180u * 3);
    EXPECT_EQ(writes[0].text + writes[1].text, utf8(cjk));

    // A surrogate pair that would straddle a chunk's end goes out whole in the next one.
    std::u16string pair_at_end(8179, u'p');
    pair_at_end += u"\U0001F600tail";
    standin::message_object_add_text16(mo, pair_at_end, 0);
    writes = put(9);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].text, std::string(8179, 'p'));
    EXPECT_EQ(writes[1].text, "\xF0\x9F\x98\x80tail");
}

TEST_F(LogMessages, ByteTextsInPiecesThatKeepCharactersWhole) {
    std::string text;
    for (int i = 0; i < 1250; ++i) text += "\xC3\xA9";  // 2500 bytes; byte 999 is inside a character
    standin::message_object_add_text(mo, text);
    auto writes = put(9);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].text.size(), 998u);
    EXPECT_EQ(writes[1].text.size(), 998u);
    EXPECT_EQ(writes[0].text + writes[1].text + writes[2].text, text);

    // In a single-byte session every byte is a character: pieces of 999.
    restart(ENC_LATIN1);
    standin::message_object_add_text(mo, std::string(2500, '\xE9'));
    writes = put(9);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].text.size(), 999u);
    EXPECT_EQ(writes[2].text.size(), 502u);
}

TEST_F(LogMessages, TextsInASingleByteLogEncoding) {
    restart(ENC_LATIN1);
    standin::message_object_add_text16(mo, u"Failed: Jos\u00e9", 2);
    const auto writes = put(9);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].text, "ERROR: Jos\xE9");
}

TEST_F(LogMessages, MarkedTextsAndTheAlternatePrintf) {
    const std::string marker(8, '\x05');
    standin::message_object_add_text(mo, "progress" + marker);
    standin::message_object_add_text16(mo, u"short", 0);
    auto writes = put(1);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].service, "marked");
    EXPECT_EQ(writes[0].text, "progress");
    EXPECT_EQ(writes[1].service, "printf");

    standin::message_object_add_text(mo, "progress" + marker);  // without flag 1: plain text
    standin::message_object_add_text16(mo, u"Failed: y", 2);
    writes = put(4 | 8);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].service, "printf_alt");
    EXPECT_EQ(writes[0].text, "progress" + marker);
    EXPECT_EQ(writes[1].service, "printf_alt");
    EXPECT_EQ(writes[1].text, "ERROR: y");
}

TEST_F(LogMessages, EmptyObjectsAndRefusedVisits) {
    EXPECT_TRUE(put(9).empty());
    standin::message_object_add_text16(mo, u"text", 0);
    standin::fault_set("message_visit", HOST_EREFUSED);
    EXPECT_TRUE(put(9, X_ABORT).empty());
    EXPECT_EQ(mo->ops->holds_anything(mo), 1);  // not reset
    EXPECT_EQ(standin::objects_outstanding(), 1);  // the object itself; the transcoder went back
}

}  // namespace

// Case mapping and case-blind comparison in UTF-8 and Latin-1 sessions.
#include <string>

#include "host/encodings.h"
#include "host_test_support.h"

namespace {

using CaseUtf8 = HostTest;

class CaseLatin1 : public HostTest {
    standin::host_options options() override {
        standin::host_options o;
        o.session_encoding = ENC_LATIN1;
        return o;
    }
};

std::string upcased(const host_vector* hv, std::string s) {
    host_call<svc::upcase>(hv, s.data(), static_cast<int32_t>(s.size()));
    return s;
}

std::string lowcased(const host_vector* hv, std::string s) {
    host_call<svc::lowcase>(hv, s.data(), static_cast<int32_t>(s.size()));
    return s;
}

TEST_F(CaseUtf8, FoldsAsciiAndLeavesMultiByteSequencesAlone) {
    EXPECT_EQ(upcased(hv, "abc caf\xC3\xA9 z"), "ABC CAF\xC3\xA9 Z");
    EXPECT_EQ(lowcased(hv, "ABC CAF\xC3\x89"), "abc caf\xC3\x89");
    EXPECT_EQ(hv->upcase_table[0xE9], 0xE9);
    EXPECT_EQ(hv->upcase_table['q'], 'Q');
    EXPECT_EQ(hv->locale->session_encoding, ENC_UTF8);
}

TEST_F(CaseLatin1, FoldsLatin1LettersButNotTheDivisionSign) {
    EXPECT_EQ(upcased(hv, "caf\xE9 \xF7 \xFE"), "CAF\xC9 \xF7 \xDE");
    EXPECT_EQ(lowcased(hv, "CAF\xC9 \xD7"), "caf\xE9 \xD7");
    EXPECT_EQ(hv->locale->session_encoding, ENC_LATIN1);
}

TEST_F(CaseUtf8, StrnicmpComparesTheFirstNCharacters) {
    EXPECT_EQ(host_call<svc::strnicmp>(hv, "SELECT *", "select x", 6), 0);
    EXPECT_NE(host_call<svc::strnicmp>(hv, "SELECT *", "select x", 8), 0);
    EXPECT_EQ(host_call<svc::strnicmp>(hv, "ab", "AB", 10), 0);  // NUL ends both
}

TEST_F(CaseUtf8, MultiByteComparesFoldByCodePointAndAnswerBytePositions) {
    struct {
        const char* a;
        const char* b;
        int32_t equal;
        int32_t padded;
    } cases[] = {
        {"caf\xC3\xA9", "CAF\xC3\x89", 1, 0},
        {"abc", "abc  ", 0, 0},
        {"abc", "abd", 0, -3},
        {"\xC3\xA9tat", "\xC3\x89TAU", 0, -5},  // é is two bytes: the difference is at byte 5
        {"ab", "abc", 0, -3},
        {"abc", "ab", 0, 3},
        {"", "", 1, 0},
    };
    for (const auto& c : cases) {
        int32_t alen = static_cast<int32_t>(std::string(c.a).size());
        int32_t blen = static_cast<int32_t>(std::string(c.b).size());
        EXPECT_EQ(host_call<svc::mbcs_equal_nocase>(hv, c.a, alen, c.b, blen), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(host_call<svc::mbcs_compare_padded>(hv, c.a, alen, c.b, blen, 0), c.padded) << c.a << " / " << c.b;
    }
}

TEST(CaseSession, TheLocaleRecordMayBeAbsent) {
    standin::host_options o;
    o.locale_record = false;
    host_vector* hv = standin::host_start(o);
    EXPECT_EQ(hv->locale, nullptr);
    EXPECT_FALSE(host_session_utf8(hv));
    standin::host_stop();
    o.locale_record = true;
    o.multibyte = true;
    o.let_stand = true;
    hv = standin::host_start(o);
    EXPECT_TRUE(host_session_multibyte(hv));
    EXPECT_EQ(hv->locale->let_stand, 1);
    standin::host_stop();
}

}  // namespace

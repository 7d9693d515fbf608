// The string service's measure: characters and the length cut back to the
// last whole character; invalid characters refused, by session encoding.
#include <string>

#include "host/encodings.h"
#include "host/host_strings.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

struct measured {
    int32_t rc;
    int64_t characters;
    int64_t bytes;
};

measured measure(const host_vector* hv, const std::string& text, int64_t limit = -1) {
    host_string_service* service = host_call<svc::string_service>(hv);
    measured m{-1, -1, -1};
    m.rc = service->ops->measure(service, text.data(), limit < 0 ? static_cast<int64_t>(text.size()) : limit,
                                 &m.characters, &m.bytes, 0);
    return m;
}

class Strings : public HostTest {
protected:
    standin::host_options options() override {
        standin::host_options o;
        o.session_encoding = encoding;
        return o;
    }
    int32_t encoding = ENC_UTF8;
};

TEST_F(Strings, Utf8TextsAreMeasuredAndCutBackToAWholeCharacter) {
    const struct {
        const char* label;
        std::string text;
        int64_t limit;
        measured expected;
    } rows[] = {
        {"ascii", "abc", -1, {0, 3, 3}},
        {"greek and cjk", "βγ名", -1, {0, 3, 7}},
        {"a four-byte character", "x\xF0\x9F\x98\x80", -1, {0, 2, 5}},
        {"cut inside a two-byte character", "ab\xCE", -1, {0, 2, 2}},
        {"cut inside a three-byte character", "a\xE5\x90", -1, {0, 1, 1}},
        {"the limit falls inside a character", "aβ", 2, {0, 1, 1}},
        {"a NUL ends the text", std::string("ab\0cd", 5), -1, {0, 2, 2}},
        {"an invalid byte inside", "ab\xFF" "cd", -1, {TC_BADCHAR, 2, 2}},
        {"a lone continuation byte", "a\x80" "b", -1, {TC_BADCHAR, 1, 1}},
        {"an overlong form", "a\xC0\xAF", -1, {TC_BADCHAR, 1, 1}},
        {"a surrogate", "a\xED\xA0\x80", -1, {TC_BADCHAR, 1, 1}},
        {"a broken sequence before the end", "a\xCE" "b", -1, {TC_BADCHAR, 1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const measured m = measure(hv, r.text, r.limit);
        EXPECT_EQ(m.rc, r.expected.rc);
        EXPECT_EQ(m.characters, r.expected.characters);
        EXPECT_EQ(m.bytes, r.expected.bytes);
    }
    host_string_service* service = host_call<svc::string_service>(hv);
    EXPECT_EQ(service, host_call<svc::string_service>(hv));  // one object for the session
    EXPECT_EQ(service->ops->measure(service, "ab", 2, nullptr, nullptr, 0), 0);
}

class AsciiStrings : public Strings {
protected:
    void SetUp() override {
        encoding = ENC_ASCII;
        Strings::SetUp();
    }
};

TEST_F(AsciiStrings, BytesAboveSevenBitsAreInvalid) {
    EXPECT_EQ(measure(hv, "abc").rc, 0);
    const measured m = measure(hv, "ab\xE9");
    EXPECT_EQ(m.rc, TC_BADCHAR);
    EXPECT_EQ(m.bytes, 2);
}

class LatinStrings : public Strings {
protected:
    void SetUp() override {
        encoding = ENC_LATIN1;
        Strings::SetUp();
    }
};

TEST_F(LatinStrings, EveryByteIsACharacter) {
    const measured m = measure(hv, "caf\xE9\xFF");
    EXPECT_EQ(m.rc, 0);
    EXPECT_EQ(m.characters, 5);
    EXPECT_EQ(m.bytes, 5);
}

}  // namespace

// Transcoding: round trips between the host encodings, a destination that
// is too small (whole characters kept, the full size reported on request),
// and characters the target cannot hold.
#include <cstring>
#include <string>

#include "host/encodings.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Transcode = HostTest;

struct converted {
    int32_t rc;
    std::string bytes;
};

converted transcode(const host_vector* hv, const std::string& src, int32_t from, int32_t to, int32_t capacity) {
    std::string dst(static_cast<size_t>(capacity), '\0');
    int32_t length = capacity, status = -1;
    int32_t rc = host_call<svc::transcode>(hv, src.data(), static_cast<int32_t>(src.size()), from, dst.data(), &length,
                                           to, &status);
    EXPECT_EQ(status, rc);
    dst.resize(static_cast<size_t>(length));
    return {rc, dst};
}

const std::string k_utf8 = "caf\xC3\xA9 \xC3\x9F";  // "café ß"
const std::string k_latin1 = "caf\xE9 \xDF";
const std::string k_utf16 = std::string("c\0a\0f\0\xE9\0 \0\xDF\0", 12);

TEST_F(Transcode, RoundTripsBetweenTheHostEncodings) {
    struct {
        const std::string& text;
        int32_t enc;
    } forms[] = {{k_utf8, ENC_UTF8}, {k_latin1, ENC_LATIN1}, {k_latin1, ENC_WLATIN1}, {k_utf16, ENC_UTF16}};
    for (const auto& from : forms)
        for (const auto& to : forms) {
            converted there = transcode(hv, from.text, from.enc, to.enc, 64);
            EXPECT_EQ(there.rc, 0);
            EXPECT_EQ(there.bytes, to.text) << from.enc << " -> " << to.enc;
        }
    EXPECT_EQ(transcode(hv, "plain", ENC_ASCII, ENC_UTF16, 64).bytes, std::string("p\0l\0a\0i\0n\0", 10));
}

TEST_F(Transcode, TooSmallKeepsWholeCharactersAndBadCharactersAreReported) {
    converted cut = transcode(hv, k_utf8, ENC_UTF8, ENC_UTF8, 4);  // "caf" fits, "é" does not
    EXPECT_EQ(cut.rc, TC_TOOSMALL);
    EXPECT_EQ(cut.bytes, "caf");
    EXPECT_EQ(transcode(hv, k_utf8, ENC_UTF8, ENC_ASCII, 64).rc, TC_BADCHAR);
    EXPECT_EQ(transcode(hv, "\xC3", ENC_UTF8, ENC_UTF16, 64).rc, TC_BADCHAR);  // cut sequence
    EXPECT_EQ(transcode(hv, "x", 77, ENC_UTF8, 64).rc, HOST_EBADARG);
}

TEST_F(Transcode, ToolkitTranscodersReportTheNeededSizeOnRequest) {
    host_toolkit* tk = hv->toolkit;
    host_transcoder* tc = tk->ops->nls_create_transcoder(tk, ENC_UTF8, ENC_UTF16);
    ASSERT_NE(tc, nullptr);
    char out[6];
    int64_t out_bytes = -1;
    transcode_status status{2, 0, 0};
    EXPECT_EQ(tc->ops->convert(tc, k_utf8.data(), static_cast<int64_t>(k_utf8.size()), out, sizeof out, &out_bytes,
                               &status),
              TC_TOOSMALL);
    EXPECT_EQ(out_bytes, 6);
    EXPECT_EQ(status.needed_bytes, 12);
    EXPECT_EQ(std::memcmp(out, "c\0a\0f\0", 6), 0);

    // A size query with no destination, and a full conversion after it.
    EXPECT_EQ(tc->ops->convert(tc, k_utf8.data(), static_cast<int64_t>(k_utf8.size()), nullptr, 0, &out_bytes, &status),
              TC_TOOSMALL);
    EXPECT_EQ(status.needed_bytes, 12);
    char full[12];
    EXPECT_EQ(tc->ops->convert(tc, k_utf8.data(), static_cast<int64_t>(k_utf8.size()), full, 12, &out_bytes, nullptr), 0);
    EXPECT_EQ(std::string(full, 12), k_utf16);
    tc->ops->release(tc);
    EXPECT_EQ(standin::objects_outstanding(), 0);
    EXPECT_EQ(tk->ops->nls_create_transcoder(tk, ENC_UTF8, 77), nullptr);
}

TEST_F(Transcode, EncodingFacts) {
    host_toolkit* tk = hv->toolkit;
    struct {
        int32_t enc, width, kind;
    } cases[] = {{ENC_UTF8, 4, 1},  // kind 1 is the engine's: it makes no transcoder to UTF-8
                 {ENC_LATIN1, 1, ENC_KIND_SINGLE_BYTE},
                 {ENC_ASCII, 1, ENC_KIND_SINGLE_BYTE},
                 {ENC_WLATIN1, 1, ENC_KIND_SINGLE_BYTE},
                 {ENC_UTF16, 2, ENC_KIND_UTF16}};
    for (const auto& c : cases) {
        int32_t width = 0, kind = 0;
        EXPECT_EQ(tk->ops->nls_encoding_facts(tk, c.enc, &width, &kind), 0);
        EXPECT_EQ(width, c.width) << c.enc;
        EXPECT_EQ(kind, c.kind) << c.enc;
    }
    EXPECT_EQ(tk->ops->nls_check_pair(tk, ENC_UTF8, ENC_LATIN1), 1);
    EXPECT_EQ(tk->ops->nls_check_pair(tk, ENC_UTF8, 77), 0);
    EXPECT_EQ(tk->ops->nls_default_session_encoding(tk), ENC_UTF8);
}

}  // namespace

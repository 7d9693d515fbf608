// The small extensions: owner-only files, data protection, gzip, JSON and
// the encoded-password decoding.
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/encodings.h"
#include "host/host_toolkit.h"
#include "platform/host/host_internal.h"
#include "platform/host/pools.h"
#include "tests/platform/adls_fixture.h"

using namespace adls_test;

namespace {

struct extensions : private_root {
    void SetUp() override {
        private_root::SetUp();
        pool_ = standin::detail::toolkit_pool_new("extensions test");
        ASSERT_NE(pool_, nullptr);
    }
    void TearDown() override {
        pool_->ops->release(pool_);
        private_root::TearDown();
    }
    toolkit_pool* pool_ = nullptr;
};

mode_t mode_of(const std::string& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(extensions, OwnerOnlyOpenNarrowsAnExistingFileBeforeWriting) {
    auto* ioe = load_as<qxioe>("qxioe");
    ASSERT_NE(ioe, nullptr);
    const std::string path = (dir_ / "cache.json").string();
    { std::ofstream(path) << "old text, readable by all"; }
    ::chmod(path.c_str(), 0644);
    const std::u16string p = w(path);
    ioe_open_record rec{{'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '}, 1024, IOE_WRITE_OWNER_ONLY};
    int32_t st = -1;
    ioe_file* f = ioe->ops->open(&ioe->base, p16(p), &rec, "token cache", &st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(ioe->ops->write(f, "new", 3), 0);
    EXPECT_EQ(ioe->ops->close(f), 0);
    EXPECT_EQ(ioe->ops->file_size(&ioe->base, p16(p), &st), 3);
    const std::u16string missing = w((dir_ / "none").string());
    rec.mode = IOE_READ;
    EXPECT_EQ(ioe->ops->open(&ioe->base, p16(missing), &rec, "data file", &st), nullptr);
    EXPECT_EQ(st, QX_NOT_FOUND);
    ioe->base.ops->release(&ioe->base);
}

TEST_F(extensions, ProtectionRoundTripsRefusesTamperingAndKeepsItsKeyOwnerOnly) {
    auto* fa = load_as<qxfauth>("qxfauth");
    ASSERT_NE(fa, nullptr);
    int32_t st = -1;
    auto protect = reinterpret_cast<fauth_protect_fn>(fa->ops->lookup(&fa->base, "qxfauthProtect", &st));
    auto unprotect = reinterpret_cast<fauth_protect_fn>(fa->ops->lookup(&fa->base, "qxfauthUnprotect", &st));
    ASSERT_TRUE(protect && unprotect);
    EXPECT_EQ(fa->ops->lookup(&fa->base, "qxfauthNothing", &st), nullptr);
    EXPECT_EQ(st, QX_NOT_FOUND);

    const std::string secret = R"({"refresh_token":"RT-1"})";
    void* sealed = nullptr;
    int64_t sealed_n = 0;
    ASSERT_EQ(protect(pool_, secret.data(), static_cast<int64_t>(secret.size()), &sealed, &sealed_n), 0);
    const std::string s(static_cast<char*>(sealed), static_cast<size_t>(sealed_n));
    EXPECT_TRUE(s.starts_with(FAUTH_PROTECT_MARKER));
    EXPECT_EQ(s.find("RT-1"), std::string::npos);
    EXPECT_EQ(mode_of((dir_ / "home/.zor/user.key").string()), 0600u);

    void* plain = nullptr;
    int64_t plain_n = 0;
    ASSERT_EQ(unprotect(pool_, sealed, sealed_n, &plain, &plain_n), 0);
    EXPECT_EQ(std::string(static_cast<char*>(plain), static_cast<size_t>(plain_n)), secret);
    std::string bad = s;
    bad[bad.size() - 20] ^= 1;
    EXPECT_NE(unprotect(pool_, bad.data(), static_cast<int64_t>(bad.size()), &plain, &plain_n), 0);
    EXPECT_EQ(unprotect(pool_, secret.data(), static_cast<int64_t>(secret.size()), &plain, &plain_n), QX_BAD_ARGUMENT);

    auto set_security = reinterpret_cast<fauth_set_security_fn>(fa->ops->lookup(&fa->base, "qxfauthSetFileSecurity", &st));
    const std::string path = (dir_ / "f").string();
    { std::ofstream(path) << "x"; }
    ::chmod(path.c_str(), 0666);
    const std::u16string p = w(path);
    const uint8_t zeros[24] = {};
    EXPECT_EQ(set_security(p16(p), static_cast<int32_t>(p.size()), 7, zeros, nullptr), 0);
    EXPECT_EQ(mode_of(path), 0600u);
    fa->base.ops->release(&fa->base);
}

TEST_F(extensions, GzipOutputReadsBackAndJsonQueriesMembers) {
    auto* zip = load_as<qxezip>("qxezip");
    ASSERT_NE(zip, nullptr);
    const std::string path = (dir_ / "d.dat.gz").string();
    const std::u16string p = w(path), one = w("one");
    ezip_params params{2, 1024000, 1, 0, 3, {}, 20, {}};
    int32_t st = -1;
    ezip_writer* z = zip->ops->open_output(&zip->base, p16(p), static_cast<int32_t>(p.size()), p16(one), 3, &params, &st, nullptr);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip->ops->write(z, "a\x07" "b\n", 4, nullptr), 0);
    ASSERT_EQ(zip->ops->close(z, nullptr), 0);
    gzFile g = gzopen(path.c_str(), "rb");
    char buf[16] = {};
    EXPECT_EQ(gzread(g, buf, sizeof buf), 4);
    gzclose(g);
    EXPECT_EQ(std::string(buf, 4), "a\x07" "b\n");
    zip->base.ops->release(&zip->base);

    auto* js = load_as<qxejson>("qxejson");
    ASSERT_NE(js, nullptr);
    ejson_parser* parser = js->ops->create_parser(&js->base, 20, 256, nullptr);
    const std::string doc = "{\"message\":\"say \\\"hi\\\" \xC3\xA9\",\"oauth\":\"\"}";
    ASSERT_EQ(js->ops->parse(parser, doc.data(), static_cast<int64_t>(doc.size())), 0);
    ejson_text v{};
    ASSERT_EQ(js->ops->query(parser, "$.message", &v), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.text), static_cast<size_t>(v.units)), u"say \"hi\" \u00e9");
    EXPECT_EQ(js->ops->query(parser, "$.device_code", &v), QX_NOT_FOUND);
    EXPECT_EQ(js->ops->parse(parser, "not json", 8), QX_PARSE_FAILED);
    js->ops->release(parser);
    js->base.ops->release(&js->base);
}

TEST_F(extensions, EncodedPasswordDecodes) {
    auto* sec = load_as<qxsecure>("qxsecure");
    ASSERT_NE(sec, nullptr);
    // "p'w" XOR 0x5A is 2A 7D 2D; base64 "Kn0t".
    const std::u16string enc = w("{ZOR1}Kn0t");
    uint16_t* out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(sec->ops->decode(&sec->base, pool_, p16(enc), static_cast<int32_t>(enc.size()), &out, &n, nullptr), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), static_cast<size_t>(n)), u"p'w");
    const std::u16string plain = w("secret");
    EXPECT_EQ(sec->ops->decode(&sec->base, pool_, p16(plain), 6, &out, &n, nullptr), QX_BAD_ARGUMENT);
    sec->base.ops->release(&sec->base);
}

// A qxstring's text as a std::u16string.
std::u16string text_of(const qx_string* s) {
    return {reinterpret_cast<const char16_t*>(s->text), static_cast<size_t>(s->units)};
}

TEST_F(extensions, StringsTakeTextsInEachEncodingAndConvertBack) {
    auto* qs = load_as<qxstring>("qxstring");
    ASSERT_NE(qs, nullptr);
    const int64_t live = standin::ext::strings_live();
    EXPECT_EQ(qs->ops->create_string(&qs->base, pool_, 0, 0, 2), nullptr);
    qx_string* s = qs->ops->create_string(&qs->base, pool_, 0, 0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->units, 0);
    EXPECT_EQ(s->text[0], 0);
    const std::string utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80";  // "café 😀": the emoji is two UTF-16 units
    ASSERT_EQ(s->ops->assign_text(s, utf8.data(), static_cast<int64_t>(utf8.size()), ENC_UTF8), 0);
    const std::u16string lit = u"/x";
    ASSERT_EQ(s->ops->append_text(s, lit.data(), static_cast<int64_t>(lit.size()), ENC_UTF16), 0);
    const char latin1[] = "\xE9";
    ASSERT_EQ(s->ops->append_text(s, latin1, 1, ENC_LATIN1), 0);
    EXPECT_EQ(text_of(s), u"caf\u00E9 \U0001F600/x\u00E9");
    EXPECT_EQ(s->text[s->units], 0);

    // A bad byte is refused and leaves the text as it was.
    EXPECT_NE(s->ops->append_text(s, "\xC3", 1, ENC_UTF8), 0);
    EXPECT_EQ(text_of(s), u"caf\u00E9 \U0001F600/x\u00E9");

    qx_bytes out{};
    ASSERT_EQ(s->ops->convert(s, &out, pool_, ENC_UTF8), 0);
    EXPECT_EQ(std::string(out.text, static_cast<size_t>(out.bytes)), utf8 + "/x\xC3\xA9");
    EXPECT_EQ(out.text[out.bytes], 0);
    pool_->ops->free(pool_, out.text);
    ASSERT_EQ(s->ops->convert(s, &out, pool_, ENC_UTF16), 0);
    EXPECT_EQ(out.bytes, int64_t{s->units} * 2);
    pool_->ops->free(pool_, out.text);
    // The emoji has no Latin-1 form.
    EXPECT_NE(s->ops->convert(s, &out, pool_, ENC_LATIN1), 0);

    // Growth well past the first buffer, and a string appended to itself.
    qx_string* t = qs->ops->create_string(&qs->base, pool_, 0, 0, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ops->assign_string(t, s), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(t->ops->append_string(t, t), 0);
    EXPECT_EQ(t->units, s->units * 1024);
    EXPECT_EQ(text_of(t).substr(static_cast<size_t>(s->units) * 1023), text_of(s));
    t->ops->release(t);
    s->ops->release(s);
    EXPECT_EQ(standin::ext::strings_live(), live);
    qs->base.ops->release(&qs->base);
}

TEST_F(extensions, StringEditsFindCutReplaceAndInsert) {
    auto* qs = load_as<qxstring>("qxstring");
    ASSERT_NE(qs, nullptr);
    qx_string* s = qs->ops->create_string(&qs->base, pool_, 0, 0, 1);
    ASSERT_NE(s, nullptr);
    const auto set = [&](const std::u16string& v) {
        ASSERT_EQ(s->ops->assign_text(s, v.data(), static_cast<int64_t>(v.size()), ENC_UTF16), 0);
    };
    const auto u = [](const std::u16string& v) { return reinterpret_cast<const uint16_t*>(v.data()); };
    const auto n = [](const std::u16string& v) { return static_cast<int32_t>(v.size()); };

    set(u"a/b/c/");
    EXPECT_TRUE(s->ops->starts_with(s, u(u"a/"), 2));
    EXPECT_TRUE(s->ops->ends_with(s, u(u"c/"), 2));
    EXPECT_FALSE(s->ops->ends_with(s, u(u"xa/b/c/"), 7));
    int32_t at = -1;
    ASSERT_EQ(s->ops->find(s, u(u"/"), 1, 2, &at), 0);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(s->ops->find(s, u(u"//"), 2, 0, &at), QX_NOT_FOUND);
    qx_string* sub = nullptr;
    ASSERT_EQ(s->ops->substring(s, 2, 3, &sub), 0);
    EXPECT_EQ(text_of(sub), u"b/c");
    sub->ops->release(sub);
    EXPECT_EQ(s->ops->substring(s, 4, 3, &sub), QX_BAD_ARGUMENT);

    struct replace_case {
        std::u16string text, from, to, want;
    };
    const replace_case cases[] = {
        {u"it's 'x'", u"'", u"''", u"it''s ''x''"},  // a replacement holding the pattern is not rescanned
        {u"aaaa", u"aa", u"a", u"aa"},
        {u"abc", u"abc", u"", u""},
        {u"abc", u"x", u"y", u"abc"},
    };
    for (const auto& c : cases) {
        set(c.text);
        ASSERT_EQ(s->ops->replace_all(s, u(c.from), n(c.from), u(c.to), n(c.to)), 0);
        EXPECT_EQ(text_of(s), c.want) << std::string(c.text.begin(), c.text.end());
    }
    set(u"ab");
    EXPECT_EQ(s->ops->replace_all(s, u(u""), 0, u(u"x"), 1), QX_BAD_ARGUMENT);
    ASSERT_EQ(s->ops->insert(s, 1, u(u"XY"), 2), 0);
    ASSERT_EQ(s->ops->insert(s, 4, u(u"!"), 1), 0);
    EXPECT_EQ(text_of(s), u"aXYb!");
    EXPECT_EQ(s->ops->insert(s, 6, u(u"!"), 1), QX_BAD_ARGUMENT);
    EXPECT_EQ(text_of(s), u"aXYb!");
    s->ops->release(s);
    qs->base.ops->release(&qs->base);
}

TEST(HostExtensionContext, TheLogRequestIsAnsweredAndAnyOtherRequestTrapsNamingItself) {
    host_toolkit* tk = standin::detail::toolkit_object();
    host_context_object* cx = tk->ops->current_context(tk);
    ASSERT_NE(cx, nullptr);
    context_request req{};
    req.code = CONTEXT_FLUSH_LOG;
    EXPECT_EQ(cx->ops->request(cx, &req), 0);
    req.code = 6001;
    EXPECT_DEATH(cx->ops->request(cx, &req), "stand-in host: context request 6001 not provided");
}

}  // namespace

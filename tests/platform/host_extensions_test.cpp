// The small extensions: owner-only files, data protection, gzip, JSON and
// the encoded-password decoding.
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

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

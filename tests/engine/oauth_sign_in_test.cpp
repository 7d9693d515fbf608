// The device-code sign-in and its token cache against the authority and
// storage stand-ins: the states across loads, the cache's protection and
// owner-only file, and the settings that are refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bulk/azure_status.h"
#include "engine/bulk/oauth_sign_in.h"
#include "engine/bulk/oauth_token_cache.h"
#include "platform/host/extensions.h"
#include "platform/host/host_internal.h"

namespace fs = std::filesystem;

namespace {

// Collects the lines the sign-in prints for the user.
struct line_sink {
    host_message_object head;
    std::vector<std::string> lines;
    std::string all() const {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};
const host_message_object_ops k_sink_ops = {
    [](host_message_object* mo) { return static_cast<int32_t>(!reinterpret_cast<line_sink*>(mo)->lines.empty()); },
    [](host_message_object*, msg_visitor*, uint32_t) { return int32_t{0}; },
    [](host_message_object* mo) { reinterpret_cast<line_sink*>(mo)->lines.clear(); },
    [](host_message_object* mo, int32_t, const uint16_t*, int32_t, va_list args) {
        reinterpret_cast<line_sink*>(mo)->lines.push_back(va_arg(args, const char*));
        return int32_t{0};
    },
    [](host_message_object*) {}};

// The stand-in toolkit with its context object replaced by one that counts
// the requests it is given.
struct counting_toolkit {
    static inline std::vector<int32_t> codes;
    static inline host_context_object_ops cx_ops{[](host_context_object*, const context_request* req) {
        codes.push_back(req->code);
        return int32_t{0};
    }};
    static inline host_context_object cx{&cx_ops};
    host_toolkit_ops ops;
    host_toolkit tk;
    explicit counting_toolkit(const host_toolkit* real) : ops(*real->ops), tk{&ops} {
        codes.clear();
        ops.current_context = [](host_toolkit*) { return &cx; };
    }
};

class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("oauth_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "cache");
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("ZOR_ADLS_ROOT", (dir_ / "adls").c_str(), 1);
        ::setenv("USER", "ann", 1);
        tk_ = standin::detail::toolkit_object();
        const std::u16string n = u"qxazure";
        az_ = reinterpret_cast<qxazure*>(
            tk_->ops->load_extension(tk_, reinterpret_cast<const uint16_t*>(n.c_str()), 7, nullptr));
        ASSERT_NE(az_, nullptr);
        cache_ = (dir_ / "cache").string();
    }
    void TearDown() override {
        az_->base.ops->release(&az_->base);
        ::setenv("HOME", old_home_.c_str(), 1);
        ::unsetenv("ZOR_ADLS_ROOT");
        fs::remove_all(dir_);
    }

    // One load's sign-in; the client, if any, is released at once.
    status_t run(const char* tenant = "tenant-1", const char* folder = nullptr) {
        sink_.lines.clear();
        adls_connection cn{};
        cn.account = reinterpret_cast<const uint16_t*>(acct_.c_str());
        cn.dns_suffix = reinterpret_cast<const uint16_t*>(dns_.c_str());
        cn.file_system = reinterpret_cast<const uint16_t*>(fs_.c_str());
        cn.messages = &sink_.head;
        oauth_sign_in_args a;
        a.azure = az_;
        a.tk = tk_;
        a.connection = &cn;
        a.tenant = tenant;
        a.cache_folder = folder ? folder : cache_.c_str();
        oauth_token_state state;
        adls_client* client = nullptr;
        const status_t rc = oauth_sign_in(a, &state, &client);
        if (client) client->ops->release(client);
        return rc;
    }
    std::string cache_file() const { return cache_ + "/.zoradls_ann.json"; }
    oauth_cache cached() {
        oauth_cache c;
        EXPECT_EQ(oauth_cache_read(tk_, cache_file(), &sink_.head, &c), 0);
        return c;
    }

    fs::path dir_;
    std::string old_home_, cache_;
    host_toolkit* tk_ = nullptr;
    qxazure* az_ = nullptr;
    line_sink sink_{{&k_sink_ops}, {}};
    std::u16string acct_ = u"acct", dns_ = u"dfs.example.net", fs_ = u"fs1";
};

TEST_F(SignIn, DeviceCodeThenTokensThenNoRequestAtAll) {
    ASSERT_EQ(run(), QX_SIGNIN_PENDING);
    ASSERT_EQ(sink_.lines.size(), 1u);
    const std::string code = standin::ext::pending_device_code();
    EXPECT_NE(sink_.lines[0].find("zor signin " + code), std::string::npos) << sink_.all();
    EXPECT_EQ(cached().device_code, code);
    EXPECT_EQ(cached().message, sink_.lines[0]);

    // Protected and owner-only on disk.
    struct stat st{};
    ASSERT_EQ(::stat(cache_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream raw(cache_file());
    const std::string bytes((std::istreambuf_iterator<char>(raw)), {});
    EXPECT_TRUE(bytes.starts_with(FAUTH_PROTECT_MARKER));
    EXPECT_EQ(bytes.find(code), std::string::npos);

    // Not yet confirmed: the instructions again.
    ASSERT_EQ(run(), QX_SIGNIN_PENDING);
    EXPECT_NE(sink_.all().find(code), std::string::npos);
    ASSERT_TRUE(standin::ext::confirm_device_code(code));
    ASSERT_EQ(run(), 0) << sink_.all();
    oauth_cache c = cached();
    EXPECT_TRUE(c.device_code.empty() && c.message.empty());
    EXPECT_FALSE(c.refresh_token.empty());
    EXPECT_FALSE(c.oauth.empty());
    // Tokens never reach the user's lines.
    EXPECT_EQ(sink_.all().find(c.refresh_token), std::string::npos);

    const std::string refresh = c.refresh_token;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(cached().refresh_token, refresh);  // no refresh happened
    EXPECT_TRUE(standin::ext::pending_device_code().empty());
}

TEST_F(SignIn, EveryPendingResultAsksTheContextToBringTheLogUpToDateOnce) {
    counting_toolkit counting(tk_);
    tk_ = &counting.tk;
    ASSERT_EQ(run(), QX_SIGNIN_PENDING);  // a new device code
    EXPECT_EQ(counting.codes, std::vector<int32_t>{CONTEXT_FLUSH_LOG});
    ASSERT_EQ(run(), QX_SIGNIN_PENDING);  // the cached code, not yet confirmed
    EXPECT_EQ(counting.codes, (std::vector<int32_t>{CONTEXT_FLUSH_LOG, CONTEXT_FLUSH_LOG}));
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    ASSERT_EQ(run(), 0) << sink_.all();
    ASSERT_EQ(run("", nullptr), QX_NO_TENANT);
    EXPECT_EQ(counting.codes.size(), 2u);  // signed in or refused: no such request
}

TEST_F(SignIn, AFailedRefreshEmptiesTheCacheAndTheNextLoadAsksForACode) {
    oauth_cache only_refresh;
    only_refresh.refresh_token = "RT-REVOKED";
    ASSERT_EQ(oauth_cache_write(tk_, cache_file(), nullptr, only_refresh), 0);
    EXPECT_EQ(run(), QX_AUTH_FAILED);
    EXPECT_NE(sink_.all().find("Unknown error attempting to refresh the oAuth Token 0x97BFF813"), std::string::npos);
    oauth_cache c = cached();
    EXPECT_TRUE(c.refresh_token.empty() && c.device_code.empty() && c.message.empty() && c.oauth.empty());
    EXPECT_EQ(run(), QX_SIGNIN_PENDING);
}

TEST_F(SignIn, ARefusedDeviceCodeIsReportedAndForgotten) {
    ASSERT_EQ(run(), QX_SIGNIN_PENDING);
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code(), /*refuse=*/true));
    EXPECT_EQ(run(), QX_DEVICE_CODE_REFUSED);
    EXPECT_NE(sink_.all().find("Unknown error attempting to submit device code"), std::string::npos);
    EXPECT_TRUE(cached().device_code.empty());
}

TEST_F(SignIn, RefusedSettingsTouchNoCache) {
    EXPECT_EQ(run(nullptr), QX_NO_TENANT);
    EXPECT_EQ(run(""), QX_NO_TENANT);
    EXPECT_EQ(run(std::string(65, 't').c_str()), AZ_SETTING_TOO_LONG);
    EXPECT_EQ(run("tenant-1", std::string(1500, 'd').c_str()), AZ_SETTING_TOO_LONG);
    EXPECT_FALSE(fs::exists(cache_file()));
    std::string path;
    ::unsetenv("HOME");
    EXPECT_EQ(oauth_cache_path(nullptr, &path), X_ENOTSET);
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(oauth_cache_path("", &path), X_ENOTSET);
    ::setenv("HOME", "/h", 1);
    ASSERT_EQ(oauth_cache_path(nullptr, &path), 0);
    EXPECT_EQ(path, "/h/.zoradls_ann.json");
    ASSERT_EQ(oauth_cache_path("/c/", &path), 0);
    EXPECT_EQ(path, "/c//.zoradls_ann.json");
}

TEST_F(SignIn, CacheTextsRoundTripPlainJsonIsReadAndBadTextFails) {
    oauth_cache c;
    c.message = "Go to \"the page\"\\ and\nenter ZOR-1 \xC3\xA9\x01";
    c.device_code = "ZOR-1";
    ASSERT_EQ(oauth_cache_write(tk_, cache_file(), nullptr, c), 0);
    EXPECT_EQ(cached().message, c.message);

    { std::ofstream(cache_file()) << R"({"refresh_token":"RT-X","oauth":"AT-X"})"; }
    EXPECT_EQ(cached().refresh_token, "RT-X");

    { std::ofstream(cache_file()) << "not json"; }
    oauth_cache out;
    EXPECT_EQ(oauth_cache_read(tk_, cache_file(), &sink_.head, &out), QX_PARSE_FAILED);
    EXPECT_NE(sink_.all().find("Fatal error (0x80BFE804) attempting to parse ADLS cache file:" + cache_file()),
              std::string::npos)
        << sink_.all();

    // A write that cannot happen is reported.
    EXPECT_NE(oauth_cache_write(tk_, (dir_ / "no/such/folder/f.json").string(), nullptr, c), 0);
}

}  // namespace

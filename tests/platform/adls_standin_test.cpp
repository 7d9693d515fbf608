// The storage stand-in and the sign-in authority behind qxazure.
#include <fstream>
#include <memory>
#include <string>

#include "host/adls_names.h"
#include "tests/platform/adls_fixture.h"

using namespace adls_test;

namespace {

// Each test gets its own folder, a loaded qxazure, and a request whose device-code callback
// records the code and message that later steps confirm and check.
struct signed_in : private_root {
    void SetUp() override {
        private_root::SetUp();
        az_ = load_as<qxazure>("qxazure");
        ASSERT_NE(az_, nullptr);
        req_.tenant = "tenant-1";
        req_.context = this;
        // The lambda captures nothing, so it converts to a plain function pointer; it reaches the
        // fixture through req_.context and answers pending so the sign-in waits for confirmation.
        req_.on_device_code = [](void* ctx, int64_t, int64_t, const char* code, const char* message) {
            auto* self = static_cast<signed_in*>(ctx);
            self->code_ = code;
            self->message_ = message;
            return QX_SIGNIN_PENDING;
        };
    }
    void TearDown() override {
        // The client is released before the qxazure it came from, which is released through its
        // base.
        if (client_) client_->ops->release(client_);
        az_->base.ops->release(&az_->base);
        private_root::TearDown();
    }
    // Runs the device-code flow to its tokens.
    void sign_in() {
        // The order matters: the code must be requested, then confirmed through standin::ext,
        // before its submission returns 0 with both tokens.
        ASSERT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_REQUEST_CODE, nullptr, &result_), QX_SIGNIN_PENDING);
        ASSERT_TRUE(standin::ext::confirm_device_code(code_));
        ASSERT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_SUBMIT_CODE, code_.c_str(), &result_), 0);
        access_ = result_.access_token;
        refresh_ = result_.refresh_token;
    }
    // The UTF-16 strings live in members, not temporaries, because cn holds only pointers into
    // them; an earlier client is released first so each test holds at most one.
    adls_client* connect(const std::string& account, const std::string& fs) {
        if (client_) client_->ops->release(client_);
        account_ = w(account);
        dns_ = w("dfs.example.net");
        fs_ = w(fs);
        adls_connection cn{};
        cn.account = p16(account_);
        cn.dns_suffix = p16(dns_);
        cn.file_system = p16(fs_);
        cn.access_token = access_.c_str();
        cn.refresh_token = refresh_.c_str();
        client_ = az_->ops->create_client(&az_->base, &cn);
        return client_;
    }
    int32_t upload(const char* path, const std::string& bytes) {
        int32_t st = -1;
        adls_write_params params{static_cast<int64_t>(bytes.size()), 60, 1 << 20, {}};
        adls_writer* wr = client_->ops->create_file(client_, path, &params, &st);
        if (!wr) return st;
        // A failed write still closes the writer, and the write's status is returned rather than
        // the close's.
        if ((st = wr->ops->write(wr, bytes.data(), static_cast<int64_t>(bytes.size())))) {
            wr->ops->close(wr);
            return st;
        }
        return wr->ops->close(wr);
    }
    std::string download(const char* path, int32_t* status) {
        adls_reader* r = client_->ops->open_file(client_, path, 60, status);
        if (!r) return {};
        std::string out;
        // Seven bytes is shorter than the eight of "one\ntwo\n", so a download of it spans more
        // than one read.
        char buf[7];
        int64_t n = 0;
        while ((*status = r->ops->read(r, buf, sizeof buf, &n)) == 0) out.append(buf, static_cast<size_t>(n));
        // The bytes of the read that ends the loop are appended too, so a last chunk delivered
        // along with QX_END_OF_DATA is kept; that status then counts as success.
        out.append(buf, static_cast<size_t>(n));
        r->ops->close(r);
        if (*status == QX_END_OF_DATA) *status = 0;
        return out;
    }

    qxazure* az_ = nullptr;
    oauth_request req_{};
    oauth_token_result result_{};
    std::string code_, message_, access_, refresh_;
    std::u16string account_, dns_, fs_;
    adls_client* client_ = nullptr;
};

TEST_F(signed_in, UploadedFileIsListedReadAndRemovedWhereTheSharedNamingPutsIt) {
    sign_in();
    ASSERT_NE(connect("acct", "fs1"), nullptr);
    ASSERT_EQ(upload("/in/2024/a.dat", "one\ntwo\n"), 0);

    int32_t st = -1;
    adls_list* dir = client_->ops->list(client_, "/in/2024", 60, &st);
    ASSERT_NE(dir, nullptr) << std::hex << st;
    ASSERT_EQ(dir->count, 1);
    EXPECT_STREQ(dir->paths[0], "/in/2024/a.dat");
    client_->ops->list_release(client_, dir);

    // The URL the loader writes names the same file.
    adls_location at;
    // The URL the loader builds for acct and fs1 is split back, and the uploaded file must sit in
    // the folder standin::ext::filesystem_folder gives for that endpoint and file system.
    ASSERT_TRUE(adls_split_url(adls_filesystem_url("acct", "dfs.example.net", "fs1") + "in/2024/a.dat", &at));
    EXPECT_TRUE(std::filesystem::is_regular_file(standin::ext::filesystem_folder(at.endpoint, at.file_system) + at.path));

    EXPECT_EQ(download("/in/2024/a.dat", &st), "one\ntwo\n");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(client_->ops->remove(client_, "/in/2024/a.dat", 0, 60), 0);
    // A second remove of the same path finds nothing.
    EXPECT_EQ(client_->ops->remove(client_, "/in/2024/a.dat", 0, 60), QX_NOT_FOUND);
    // With the flag 1, /in goes though /in/2024 is still beneath it; listing /in then gives null
    // and QX_NOT_FOUND.
    EXPECT_EQ(client_->ops->remove(client_, "/in", 1, 60), 0);
    EXPECT_EQ(client_->ops->list(client_, "/in", 60, &st), nullptr);
    EXPECT_EQ(st, QX_NOT_FOUND);
}

TEST_F(signed_in, PathsOutsideTheFileSystemAreRefused) {
    sign_in();
    ASSERT_NE(connect("acct", "fs1"), nullptr);
    int32_t st = 0;
    adls_write_params params{};
    // Parent steps, a path without a leading slash and a dot segment are each refused before any
    // file is made.
    for (const char* bad : {"../x", "/../x", "/a/../../x", "relative", "/a/./b"}) {
        EXPECT_EQ(client_->ops->create_file(client_, bad, &params, &st), nullptr) << bad;
        EXPECT_EQ(st, QX_BAD_ARGUMENT) << bad;
    }
    EXPECT_EQ(client_->ops->remove(client_, "/", 1, 60), QX_BAD_ARGUMENT);
    // The file system name is checked too: one that climbs out gives no client.
    EXPECT_EQ(connect("acct", "../up"), nullptr);
}

TEST_F(signed_in, AFailedWriteStoresNothing) {
    sign_in();
    ASSERT_NE(connect("acct", "fs1"), nullptr);
    int32_t st = -1;
    adls_write_params params{};
    adls_writer* wr = client_->ops->create_file(client_, "/f.dat", &params, &st);
    ASSERT_NE(wr, nullptr);
    // A negative length fails the write, the close reports the same failure, and the root lists no
    // file afterwards.
    EXPECT_EQ(wr->ops->write(wr, "x", -1), QX_IO_FAILED);
    EXPECT_EQ(wr->ops->close(wr), QX_IO_FAILED);
    adls_list* root = client_->ops->list(client_, "/", 60, &st);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count, 0);
    client_->ops->list_release(client_, root);
}

TEST_F(signed_in, DeviceCodeStatesPendingRefusedAndUsed) {
    ASSERT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_REQUEST_CODE, nullptr, &result_), QX_SIGNIN_PENDING);
    EXPECT_NE(message_.find("zor signin " + code_), std::string::npos) << message_;
    EXPECT_EQ(standin::ext::pending_device_code(), code_);
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_SUBMIT_CODE, code_.c_str(), &result_), QX_SIGNIN_PENDING);
    ASSERT_TRUE(standin::ext::confirm_device_code(code_, /*refuse=*/true));
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_SUBMIT_CODE, code_.c_str(), &result_), QX_DEVICE_CODE_REFUSED);
    // A used or unknown code, and one that names a path, are refused.
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_SUBMIT_CODE, code_.c_str(), &result_), QX_DEVICE_CODE_REFUSED);
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_SUBMIT_CODE, "../../x", &result_), QX_DEVICE_CODE_REFUSED);
    EXPECT_FALSE(standin::ext::confirm_device_code("ZOR-NONE-NONE"));
    req_.tenant = nullptr;
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_REQUEST_CODE, nullptr, &result_), QX_NO_TENANT);
}

TEST_F(signed_in, RefreshRotatesTheTokenAndAnExpiredTokenIsRenewedOnTheNextStorageCall) {
    sign_in();
    oauth_token_result again{};
    ASSERT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_REFRESH, refresh_.c_str(), &again), 0);
    EXPECT_NE(std::string(again.refresh_token), refresh_);
    // Refresh rotates the token: the refresh token just used is refused on its second use.
    EXPECT_EQ(az_->ops->request(&az_->base, &req_, OAUTH_REFRESH, refresh_.c_str(), &again), QX_AUTH_FAILED);
    access_ = again.access_token;
    refresh_ = again.refresh_token;
    ASSERT_NE(connect("acct", "fs1"), nullptr);

    // Static because the captureless callback cannot capture a local; cleared so a repeated run
    // starts empty.
    static std::string renewed;
    renewed.clear();
    oauth_request record = req_;
    record.on_refreshed = [](void*, const oauth_token_result* r) {
        renewed = r->refresh_token;
        return 0;
    };
    ASSERT_EQ(client_->ops->set_value(client_, ADLS_SET_REQUEST, &record), 0);
    // With access tokens expired, the upload must renew through the refresh token and report the
    // new one through on_refreshed.
    standin::ext::expire_access_tokens();
    EXPECT_EQ(upload("/a.dat", "x"), 0);
    EXPECT_FALSE(renewed.empty());
    EXPECT_NE(renewed, refresh_);

    standin::ext::expire_access_tokens();
    // Once refresh tokens are revoked as well, renewal fails and the upload reports
    // QX_AUTH_FAILED.
    standin::ext::revoke_refresh_tokens();
    EXPECT_EQ(upload("/b.dat", "x"), QX_AUTH_FAILED);
}

}  // namespace

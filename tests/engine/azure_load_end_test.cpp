// The end of an Azure Synapse load against the storage and sign-in
// stand-ins: uploads, the file list, rejected rows copied back under safe
// names, and every failure path leaving no file behind.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/bulk/azure_load_end.h"
#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_status.h"
#include "records/option_names.h"
#include "host/adls_names.h"
#include "platform/host/extensions.h"
#include "tests/engine/options_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace options_test;

// The storage account options every test's library text starts with.
const std::string ACCOUNT = "BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 ";

template <class T>
T* load(const char16_t* name) {
    const std::u16string n(name);
    return reinterpret_cast<T*>(
        standin::ext::load(reinterpret_cast<const uint16_t*>(n.c_str()), static_cast<int32_t>(n.size()), nullptr));
}

class AzureLoadEnd : public options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        dir_ = fs::temp_directory_path() / ("azend_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "local");
        ::setenv("ZOR_ADLS_ROOT", (dir_ / "adls").c_str(), 1);
        ioe_ = load<qxioe>(u"qxioe");
        az_ = load<qxazure>(u"qxazure");
        // A signed-in client of the stand-in.
        oauth_request req{};
        req.tenant = "t";
        // Static because the callback must be a captureless lambda to serve as a plain function
        // pointer.
        static std::string code;
        req.on_device_code = [](void*, int64_t, int64_t, const char* c, const char*) {
            code = c;
            return QX_SIGNIN_PENDING;
        };
        oauth_token_result res{};
        ASSERT_EQ(az_->ops->request(&az_->base, &req, OAUTH_REQUEST_CODE, nullptr, &res), QX_SIGNIN_PENDING);
        ASSERT_TRUE(standin::ext::confirm_device_code(code));
        ASSERT_EQ(az_->ops->request(&az_->base, &req, OAUTH_SUBMIT_CODE, code.c_str(), &res), 0);
        // Kept in members because the connection below holds their c_str pointers, which must stay
        // valid while the fixture lives.
        access_ = res.access_token;
        refresh_ = res.refresh_token;
        const std::u16string acct = u"acct", dns = u"dfs.example.net", fsn = u"fs1";
        adls_connection cn{reinterpret_cast<const uint16_t*>(acct.c_str()), reinterpret_cast<const uint16_t*>(dns.c_str()),
                           reinterpret_cast<const uint16_t*>(fsn.c_str()), 0, access_.c_str(), 0, nullptr,
                           refresh_.c_str()};
        client_ = az_->ops->create_client(&az_->base, &cn);
        ASSERT_NE(client_, nullptr);
        // The local folder that stands for filesystem fs1; remote_file appends storage paths such
        // as "/in/x.dat" onto it.
        remote_root_ = standin::ext::filesystem_folder(adls_endpoint("acct", "dfs.example.net"), "fs1");
    }
    // The client is released before the extension that created it.
    void TearDown() override {
        if (client_) client_->ops->release(client_);
        az_->base.ops->release(&az_->base);
        ioe_->base.ops->release(&ioe_->base);
        ::unsetenv("ZOR_ADLS_ROOT");
        fs::remove_all(dir_);
        options_host::TearDown();
    }

    // Opens count files, each row flushed into the next one, and writes rows.
    void start(const std::string& lib_text, int count, int rows) {
        conn_block* conn = nullptr;
        ASSERT_EQ(library(ACCOUNT + lib_text, 0, &conn), 0);
        stmt_ctx* ctx = nullptr;
        ASSERT_EQ(dataset("", conn, &ctx), 0);
        // Options are read from the library first, then the data set.
        end_.opts = {&conn->libname_opts, &ctx->dataset_opts};
        files_.ioe = ioe_;
        files_.local_dir = (dir_ / "local").string() + "/";
        files_.base = "ZORSRBL_guid";
        // With AZ_MIN_BUFFER as the buffer every row is flushed on its own, so row i goes to file
        // i modulo count.
        ASSERT_EQ(azsyn_open_data_files(&files_, count, AZ_MIN_BUFFER), 0);
        for (int i = 0; i < rows; ++i) ASSERT_EQ(azsyn_append_row(&files_, "row " + std::to_string(i) + "\n"), 0);
        azure_copy_inputs in;
        in.table = "t";
        in.columns = {"a"};
        ASSERT_EQ(azsyn_build_copy(end_.opts, in, &copy_), 0);
        end_.files = &files_;
        end_.client = client_;
        end_.copy = &copy_;
        end_.err_name = "ZORSRERR_guid";
        end_.timeout = 5;
    }
    // Uses an error_code so a folder that does not exist counts as 0 files instead of throwing.
    size_t files_under(const fs::path& p) const {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) ++n;
        return n;
    }
    std::string remote_file(const std::string& path) const {
        std::ifstream in(remote_root_ + path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    qxioe* ioe_ = nullptr;
    qxazure* az_ = nullptr;
    adls_client* client_ = nullptr;
    std::string access_, refresh_, remote_root_;
    azure_data_files files_;
    azure_copy_sql copy_;
    azure_load_end end_;
};

TEST_F(AzureLoadEnd, UsedFilesAreUploadedListedLoadedAndRemoved) {
    start("BL_FOLDER=in", 3, 2);
    std::string seen_sql, seen_00;
    // The uploaded file is read inside the COPY callback because the data files are gone by the
    // time azsyn_load_end returns.
    end_.run_copy = [&](const std::string& sql, const std::string&, int64_t*) {
        seen_sql = sql;
        seen_00 = remote_file("/in/ZORSRBL_guid-00.dat");
        return status_t{0};
    };
    ASSERT_EQ(azsyn_load_end(end_), 0);
    // Three files and two rows leave -02 unused, so the FROM list names only -00 and -01.
    EXPECT_NE(seen_sql.find("FROM 'https://acct.dfs.example.net/fs1/in/ZORSRBL_guid-00.dat',"
                            "'https://acct.dfs.example.net/fs1/in/ZORSRBL_guid-01.dat' with"),
              std::string::npos)
        << seen_sql;
    EXPECT_EQ(seen_00, "row 0\n");
    // After the load the local data files and the uploaded ones have both been removed.
    EXPECT_EQ(files_under(dir_ / "local"), 0u);
    EXPECT_EQ(files_under(remote_root_), 0u);
}

TEST_F(AzureLoadEnd, RejectedRowsComeBackUnderSafeNamesInsideTheErrorFolder) {
    start("", 1, 1);
    end_.use_errfile = true;
    end_.run_copy = [&](const std::string&, const std::string&, int64_t*) {
        // Where the server leaves rejected rows, with a hostile name among them.
        for (const char* p : {"/ZORSRERR_guid/_rejectedrows/q1/a.txt", "/ZORSRERR_guid/_rejectedrows/q1/..\\..\\evil.txt"}) {
            int32_t st = 0;
            adls_write_params params{};
            adls_writer* w = client_->ops->create_file(client_, p, &params, &st);
            EXPECT_NE(w, nullptr) << p;
            if (!w) continue;
            w->ops->write(w, "bad row\n", 8);
            w->ops->close(w);
        }
        return status_t{0};
    };
    ASSERT_EQ(azsyn_load_end(end_), 0);
    const fs::path local = dir_ / "local";
    // The error folder and the _rejectedrows part are dropped and the remaining parts joined with
    // underscores after err_name.
    EXPECT_TRUE(fs::exists(local / "ZORSRERR_guid_q1_a.txt"));
    // The hostile name's slash, dots and backslashes before evil.txt all become underscores, so
    // the copy stays inside the local folder.
    EXPECT_TRUE(fs::exists(local / "ZORSRERR_guid_q1_______evil.txt"));
    EXPECT_EQ(files_under(dir_ / "local"), 2u);  // the rejected rows stay; data files go
    EXPECT_EQ(files_under(remote_root_), 0u);
    // The same rule on its own: "/l/E" with "/E/_rejectedrows/a/b.txt" gives "/l/E_a_b.txt".
    EXPECT_EQ(azsyn_rejected_file_name("/l/E", "/E/_rejectedrows/a/b.txt"), "/l/E_a_b.txt");
}

TEST_F(AzureLoadEnd, FailurePathsLeaveNothingBehind) {
    // Each case sets whether a row failed, whether the upload fails, what COPY INTO returns, the
    // expected status and whether COPY INTO should run.
    struct path_case {
        const char* name;
        bool row_failed, upload_fails;
        status_t copy_rc, expected;
        bool copy_runs;
    } cases[] = {
        {"a row failed", true, false, 0, 0, false},
        {"COPY INTO fails", false, false, AZ_COPY_FAILED, AZ_COPY_FAILED, true},
        {"the upload fails", false, true, 0, AZ_UPLOAD_FAILED, false},  // last: it revokes the tokens
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh records, since the previous case's load has already used and
        // closed them.
        files_ = azure_data_files{};
        copy_ = azure_copy_sql{};
        end_ = azure_load_end{};
        start("", 2, 3);
        // A failed row stops the load before COPY INTO, yet it still ends with status 0 and
        // removes the files.
        end_.failed = c.row_failed;
        end_.use_errfile = true;
        bool ran = false;
        end_.run_copy = [&](const std::string&, const std::string&, int64_t*) {
            ran = true;
            return c.copy_rc;
        };
        if (c.upload_fails) {
            // With the access token expired and the refresh token revoked the client cannot sign
            // in again, so the upload fails with AZ_UPLOAD_FAILED.
            standin::ext::expire_access_tokens();
            standin::ext::revoke_refresh_tokens();
        }
        EXPECT_EQ(azsyn_load_end(end_), c.expected);
        EXPECT_EQ(ran, c.copy_runs);
        EXPECT_EQ(files_under(dir_ / "local"), 0u);
        // The remote folder is checked only when the upload worked.
        if (!c.upload_fails) {
            EXPECT_EQ(files_under(remote_root_), 0u);
        }
    }
}

// A store whose reads answer 0 bytes without end.
struct empty_reader {
    adls_reader head;
};
// The read reports success with 0 bytes every time; the release deletes the empty_reader behind
// the handle.
adls_reader_ops k_empty_ops = {[](adls_reader*, void*, int64_t, int64_t* n) {
                                   *n = 0;
                                   return int32_t{0};
                               },
                               [](adls_reader* r) { delete reinterpret_cast<empty_reader*>(r); }};
// Global for the same reason as the ops above: a captureless lambda cannot hold the table.
adls_client_ops g_stalling_ops;

TEST_F(AzureLoadEnd, AStorageReadThatKeepsAnsweringNothingEnds) {
    start("", 1, 1);
    // A copy of the real table, so only open_file stalls.
    g_stalling_ops = *client_->ops;
    g_stalling_ops.open_file = [](adls_client*, const char*, uint32_t, int32_t* st) {
        *st = 0;
        return &(new empty_reader{{&k_empty_ops}})->head;
    };
    const adls_client_ops* real = client_->ops;
    end_.use_errfile = true;
    end_.run_copy = [&](const std::string&, const std::string&, int64_t*) {
        int32_t st = 0;
        adls_write_params params{};
        // Leaves one empty rejected-rows file, so copying the errors back opens it through the
        // stalling reader.
        adls_writer* w = client_->ops->create_file(client_, "/ZORSRERR_guid/_rejectedrows/q/r.txt", &params, &st);
        w->ops->close(w);
        return status_t{0};
    };
    // The stalling client shares the real one's record for everything else.
    client_->ops = &g_stalling_ops;
    // The read that never advances ends the copy back with AZ_ERRFILE_FAILED instead of looping.
    EXPECT_EQ(azsyn_load_end(end_), AZ_ERRFILE_FAILED);
    client_->ops = real;
}

}  // namespace

// A rejected row is named as its row of the load: the data source names
// the row of its file, and the files took the flushes in turn.
TEST_F(AzureLoadEnd, ARowOfADataFileIsNamedAsItsRowOfTheLoad) {
    // Row r goes to file r % 3 as record r / 3 + 1; for example load_row(2, 2) gives 5, and
    // load_row(1, 3) would be row 7, past the 7 rows, so it gives -1.
    start("", 3, 7);  // every row flushed alone: file i holds rows i, i + 3, i + 6
    for (int file = 0; file < 3; ++file)
        for (int64_t record = 1; record <= 3; ++record) {
            const int64_t row = file + 3 * (record - 1);
            EXPECT_EQ(files_.load_row(file, record), row < 7 ? row : -1) << file << " " << record;
        }
    // Record 0 and file 3 lie outside the load and both give -1.
    EXPECT_EQ(files_.load_row(0, 0), -1);
    EXPECT_EQ(files_.load_row(3, 1), -1);
    // A parsed line keeps its row number and the last part of the file's URL, and the reason
    // without the trailing carriage return; an empty number, a missing comma or a lowercase "row"
    // leaves the line unparsed.
    const struct {
        const char* line;
        bool parsed;
        int64_t record;
        const char* file;
        const char* reason;
    } lines[] = {
        {"Row 12, File 'https://acct.dfs.example.net/fs1/in/ZORSRBL_guid-01.dat': column name: \"bb\": too long\r", true,
         12, "ZORSRBL_guid-01.dat", "column name: \"bb\": too long"},
        {"Row , File 'x': y", false, 0, "", ""},
        {"Row 3 File 'x': y", false, 0, "", ""},
        {"row 3, File 'x': y", false, 0, "", ""},
    };
    for (const auto& k : lines) {
        SCOPED_TRACE(k.line);
        azure_rejection r;
        EXPECT_EQ(azsyn_parse_rejection(k.line, &r), k.parsed);
        if (!k.parsed) continue;
        EXPECT_EQ(r.record, k.record);
        EXPECT_EQ(r.file, k.file);
        EXPECT_EQ(r.reason, k.reason);
    }
    // The callback reports all 7 rows loaded.
    end_.run_copy = [&](const std::string&, const std::string&, int64_t* loaded) {
        *loaded = 7;
        return 0;
    };
    EXPECT_EQ(azsyn_load_end(end_), 0);
}

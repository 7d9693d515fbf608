// The external-table loader's work folders carry their owner: a zor killed
// mid-load leaves its pipe folder or work folder named by its process id,
// and the next load removes those of processes that no longer run, never a
// live process's, a folder whose owner kept files on request or is not
// named, nor a data file the user named. The rows are counted by psql.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The folder of `temp` that `prefix` and the process id name, if there is one.
std::optional<fs::path> owned_folder(const fs::path& temp, const std::string& prefix, pid_t pid) {
    const std::string head = prefix + std::to_string(pid) + "-";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp, ec))
        if (e.path().filename().string().rfind(head, 0) == 0) return e.path();
    return std::nullopt;
}

// A file of `folder` that begins with `head` and is of `type`, holding at
// least `bytes` when it is a regular file.
bool holds(const fs::path& folder, const std::string& head, fs::file_type type, uintmax_t bytes = 0) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const fs::file_status st = fs::symlink_status(e.path(), ec);
        if (e.path().filename().string().rfind(head, 0) != 0 || st.type() != type) continue;
        if (type != fs::file_type::regular || fs::file_size(e.path(), ec) >= bytes) return true;
    }
    return false;
}

struct kill_case {
    const char* name;
    std::string options;
    // Where the load's file lies once it is under way, given zor's process id.
    std::function<bool(pid_t)> under_way;
    // The folder the load leaves, named by its owner (none: the user named the file).
    const char* folder_prefix;
};

class ZorLoaderLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        pg_ = testenv::find(testenv::source::pg_ansi);
        if (!pg_) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI";
            GTEST_SKIP() << "PostgreSQL not configured";
        }
        root_ = fs::path(testing::TempDir()) / ("zor_leftovers_" + std::to_string(getpid()));
        temp_ = root_ / "tmp";
        fs::remove_all(root_);
        fs::create_directories(temp_);
        big_ = root_ / "big.csv";
        small_ = root_ / "small.csv";
        // Enough rows that the load is still going when it is killed.
        std::ofstream big(big_, std::ios::binary);
        big << "id,name\n";
        for (int i = 1; i <= 1000000; ++i) big << i << ",row " << i << "\n";
        std::ofstream(small_, std::ios::binary) << "id,name\n1,a\n2,b\n";
    }
    void TearDown() override {
        if (pg_) testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table_, "DROP TABLE IF EXISTS " + table_ + "_next"});
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::vector<std::string> write_args(const std::string& table, const fs::path& csv, const std::string& options) {
        return {"--emulate", "netezza", "write", zor_test::libname_text(*pg_), table, csv.string(), options};
    }
    std::string environment() const { return "TMPDIR=" + temp_.string(); }

    // Starts the load, kills it once its file is under way; zor's process id.
    pid_t kill_under_way(const kill_case& c) {
        EXPECT_TRUE(testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table_}));
        const std::string output = (root_ / "killed.txt").string();
        const pid_t pid = zor_test::start_zor(write_args(table_, big_, c.options), output, {environment()});
        EXPECT_GT(pid, 0);
        if (pid <= 0) return pid;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // the watchdog
        int status = 0;
        bool ended = false;
        while (!c.under_way(pid) && std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the load was not killed on its way: " << zor_test::read_file(output);
        return pid;
    }

    std::optional<testenv::dsn_info> pg_;
    fs::path root_, temp_, big_, small_;
    const std::string table_ = "zor_leftover_rows";
};

TEST_F(ZorLoaderLeftovers, TheNextLoadRemovesOnlyTheFoldersOfKilledLoads) {
    const fs::path user_file = temp_ / "mine.dat";
    const std::string pipes = "kestrion-pipes-", work = "dravello-work-";
    const kill_case cases[] = {
        {"pipe", "BULKLOAD=YES BL_USE_PIPE=YES",
         [&](pid_t pid) {
             const auto f = owned_folder(temp_, pipes, pid);
             return f && holds(*f, "BL_" + table_ + "_", fs::file_type::fifo);
         },
         "kestrion-pipes-"},
        {"data file", "BULKLOAD=YES BL_USE_PIPE=NO",
         [&](pid_t pid) {
             const auto f = owned_folder(temp_, work, pid);
             return f && holds(*f, "BL_" + table_ + "_", fs::file_type::regular, 1);
         },
         "dravello-work-"},
        {"the user's data file", "BULKLOAD=YES BL_USE_PIPE=NO BL_DATAFILE=\"" + user_file.string() + "\"",
         [&](pid_t) { return holds(temp_, "mine.dat", fs::file_type::regular, 1); }, nullptr},
    };
    // What no load may remove: the folder of a load that ended keeping its
    // data file on request, a live process's folders (this test's), and a
    // folder whose owner is not named.
    const auto kept = zor_test::run_zor("--emulate netezza write " + zor_test::libname(*pg_) + " " + table_ +
                                            "_next '" + small_.string() +
                                            "' 'BULKLOAD=YES BL_USE_PIPE=NO BL_DELETE_DATAFILE=NO'",
                                        "2>&1", environment());
    ASSERT_EQ(kept.exit_code, 0) << kept.output;
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table_ + "_next"});
    std::vector<fs::path> staying;
    for (const auto& e : fs::directory_iterator(temp_)) staying.push_back(e.path());
    ASSERT_EQ(staying.size(), 1u) << "the kept load leaves one folder";
    for (const std::string& name : {pipes + std::to_string(getpid()) + "-Ab12Cd", work + std::to_string(getpid()) +
                                        "-Ef34Gh", work + "Ij56Kl"}) {
        fs::create_directory(temp_ / name);
        std::ofstream(temp_ / name / "BL_other_1.dat") << "1|a|\n";
        staying.push_back(temp_ / name);
    }

    for (const kill_case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = kill_under_way(c);
        std::optional<fs::path> killed;
        if (c.folder_prefix) {
            killed = owned_folder(temp_, c.folder_prefix, pid);
            ASSERT_TRUE(killed) << "no folder named by process " << pid;
            EXPECT_FALSE(fs::is_empty(*killed)) << *killed;
        }

        testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table_ + "_next"});
        const auto next = zor_test::run_zor("--emulate netezza write " + zor_test::libname(*pg_) + " " + table_ +
                                                "_next '" + small_.string() + "' 'BULKLOAD=YES BL_USE_PIPE=YES'",
                                            "2>&1", environment());
        EXPECT_EQ(next.exit_code, 0) << next.output;
        EXPECT_EQ(testenv::client_rows(*pg_, "SELECT count(*) FROM " + table_ + "_next"),
                  std::vector<std::string>{"2"});
        if (killed) {
            EXPECT_FALSE(fs::exists(*killed)) << *killed;
            EXPECT_TRUE(has(next.output, "NOTE: The work folder " + killed->string() + " of process " +
                                             std::to_string(pid) + ", which no longer runs, was removed."))
                << next.output;
        }
        for (const fs::path& folder : staying) {
            EXPECT_TRUE(fs::exists(folder) && !fs::is_empty(folder)) << folder;
            EXPECT_FALSE(has(next.output, folder.string())) << next.output;
        }
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(temp_))
            if (std::find(staying.begin(), staying.end(), e.path()) == staying.end()) left.push_back(e.path());
        if (c.folder_prefix) EXPECT_TRUE(left.empty()) << "left: " << left[0];
        else EXPECT_EQ(left, std::vector<fs::path>{user_file}) << "the file the user named went";
    }
}

}  // namespace

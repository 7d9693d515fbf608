// zor write and zor copy whose data source stops in the middle of the rows:
// on PostgreSQL, whose DDL goes in the rows' transaction, no table is left;
// on MariaDB, whose DDL commits by itself, the table left is named and a
// rerun with --replace takes its place; a replaced table stays exactly as it
// was. What is left is asked of the data source's own client after the
// restart. Each test stops and restarts a server of the test set-up's own
// folder, so these tests run alone (RUN_SERIAL).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zor_test::libname_text;
using zor_test::start_zor;
using zor_test::wait_for;

// The folder of the test set-up whose servers these are.
fs::path env_dir() {
    if (const char* dir = std::getenv("KESTRION_ENV_DIR"); dir && *dir) return dir;
    const char* pwd_file = std::getenv("KESTRION_TEST_PG_PWD_FILE");
    return fs::path(pwd_file ? pwd_file : "").parent_path();
}

int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(testenv::source kind) {
    const fs::path dir = env_dir();
    if (kind == testenv::source::mariadb) {
        // Killed, as a crash would: no shutdown, no goodbye to the clients.
        std::ifstream pid_file(dir / "mariadb" / "mysqld.pid");
        long pid = 0;
        pid_file >> pid;
        ASSERT_GT(pid, 0);
        kill(static_cast<pid_t>(pid), SIGKILL);
        for (int i = 0; i < 300 && kill(static_cast<pid_t>(pid), 0) == 0; ++i) std::this_thread::sleep_for(100ms);
        return;
    }
    ASSERT_EQ(run("runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D '" + (dir / "pgdata").string() +
                  "' -m immediate -w stop"),
              0);
}

// The set-up starts again what is down, as it does for a fresh folder.
void start_servers() {
    ASSERT_EQ(run("KESTRION_ENV_DIR='" + env_dir().string() + "' bash '" KESTRION_SOURCE_DIR "/tools/test-env/setup.sh'"),
              0);
}

// True once the rows of the load go to the table (its name or the new name
// of a replace): the data source's own list of running statements says so.
bool inserting(const testenv::dsn_info& d, const std::string& table) {
    const std::string sql =
        d.kind == testenv::source::mariadb
            ? "SELECT count(*) FROM information_schema.processlist WHERE info LIKE 'INSERT INTO " + table + "%'"
            : "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'INSERT INTO " + table + "%'";
    const auto rows = testenv::client_rows(d, sql);
    return !rows.empty() && rows[0] != "0";
}

std::string write_csv(long rows) {
    const std::string path = testing::TempDir() + "zor_outage_" + std::to_string(getpid()) + ".csv";
    std::ofstream out(path);
    out << "id,name,note\n";
    for (long i = 0; i < rows; ++i) out << i << ",name " << i << ",a note of some length to fill the rows\n";
    return path;
}

struct outage_case {
    testenv::source target;
    bool copy;      // from the SQLite table, else the CSV file
    bool replace;   // over an old table of two rows
    std::vector<std::string> said;  // what zor's message holds
};

// Stops the target's server once the rows go in, restarts it and checks
// what the target's client finds.
void stop_mid_load(const outage_case& c, const std::string& csv) {
    auto found = testenv::find(c.target);
    auto lite = testenv::find(testenv::source::sqlite);
    if (!found || !lite) {
        if (testenv::in_ci()) FAIL() << "data source not configured in CI";
        GTEST_SKIP() << "data sources not configured";
    }
    const testenv::dsn_info& d = *found;
    const std::string table = std::string("zog_") + (c.copy ? "c" : "w") + (c.replace ? "r" : "n");
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table}));
    for (const std::string& left : testenv::client_tables_like(d, table + "_zor")) testenv::client_run(d, {"DROP TABLE " + left});
    const std::vector<std::string> old_rows{"1|old", "2|old"};
    if (c.replace) {
        ASSERT_TRUE(testenv::client_run(d, {"CREATE TABLE " + table + " (id int, name varchar(8))",
                                            "INSERT INTO " + table + " VALUES (1, 'old'), (2, 'old')"}));
        // The test servers commit without waiting for their log (PostgreSQL's
        // synchronous_commit off, MariaDB's flush at commit 0), so a server
        // stopped at once could lose the old table itself: its log goes to
        // the file within a second.
        std::this_thread::sleep_for(1500ms);
    }
    std::vector<std::string> args = c.copy ? std::vector<std::string>{"copy", libname_text(*lite), "zog_source", libname_text(d), table}
                                           : std::vector<std::string>{"write", libname_text(d), table, csv};
    if (c.replace) args.push_back("--replace");
    const std::string output = testing::TempDir() + "zor_outage_" + std::to_string(getpid()) + ".txt";
    const pid_t pid = start_zor(args, output);
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + 60s;
    bool running = false;
    while (!(running = inserting(d, table)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    stop(c.target);
    const int exit_code = wait_for(pid, 120s);
    start_servers();
    ASSERT_TRUE(running) << "the load never inserted";
    const std::string said = zor_test::read_file(output);
    std::remove(output.c_str());
    EXPECT_EQ(exit_code, 1) << said;
    for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(said.find("was dropped again"), std::string::npos) << said;
    EXPECT_EQ(said.find("rows written to"), std::string::npos) << said;

    // What the message says is left is what the client finds.
    const std::vector<std::string> left = testenv::client_tables_like(d, table + "_zor");
    std::smatch named;
    if (std::regex_search(said, named, std::regex("the table (" + table + "_zor[0-9]+) that this [a-z]+ created could not be dropped"))) {
        EXPECT_EQ(left, std::vector<std::string>{named[1].str()}) << said;
    } else {
        EXPECT_TRUE(left.empty()) << said;
    }
    for (const std::string& t : left) testenv::client_run(d, {"DROP TABLE " + t});
    if (c.replace) {
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, name FROM " + table + " ORDER BY id"), old_rows);
    } else if (d.kind == testenv::source::mariadb) {
        // Its CREATE committed by itself: the table is there, and a rerun
        // with --replace takes its place.
        EXPECT_EQ(testenv::client_tables_like(d, table), std::vector<std::string>{table});
        const std::string small = testing::TempDir() + "zor_outage_small.csv";
        std::ofstream(small) << "id,name\n7,new\n";
        const auto rerun = zor_test::run_zor("write " + zor_test::libname(d) + " " + table + " '" + small + "' --replace");
        EXPECT_EQ(rerun.exit_code, 0) << rerun.output;
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, name FROM " + table), std::vector<std::string>{"7|new"});
        std::remove(small.c_str());
    } else {
        EXPECT_TRUE(testenv::client_tables_like(d, table).empty());
    }
    testenv::client_run(d, {"DROP TABLE IF EXISTS " + table});
}

class ZorOutage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_csv = write_csv(k_rows);
        auto lite = testenv::find(testenv::source::sqlite);
        if (!lite) return;
        testenv::client_run(*lite, {"DROP TABLE IF EXISTS zog_source",
                                    "CREATE TABLE zog_source (id INTEGER, name VARCHAR(16), note VARCHAR(40))",
                                    "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < " +
                                        std::to_string(k_rows) +
                                        ") INSERT INTO zog_source SELECT i, 'name ' || i, 'a note of some length' FROM g"});
    }
    static void TearDownTestSuite() {
        std::remove(s_csv.c_str());
        if (auto lite = testenv::find(testenv::source::sqlite)) testenv::client_run(*lite, {"DROP TABLE zog_source"});
    }
    static constexpr long k_rows = 400000;
    static std::string s_csv;
};
std::string ZorOutage::s_csv;

TEST_F(ZorOutage, PostgresqlStoppedMidWriteLeavesNoTable) {
    stop_mid_load({testenv::source::pg_ansi, false, false,
                   {"nothing of this write was committed, so the data source keeps no table zog_wn"}},
                  s_csv);
}

TEST_F(ZorOutage, PostgresqlStoppedMidCopyLeavesTheReplacedTableAsItWas) {
    stop_mid_load({testenv::source::pg_ansi, true, true,
                   {"the table zog_cr stays as it was", "nothing of this copy was committed"}},
                  s_csv);
}

TEST_F(ZorOutage, MariadbKilledMidWriteNamesTheTableItLeaves) {
    stop_mid_load({testenv::source::mariadb, false, false,
                   {"the table zog_wn that this write created could not be dropped: ", "; drop it or rerun with --replace"}},
                  s_csv);
}

TEST_F(ZorOutage, MariadbKilledMidCopyLeavesTheReplacedTableAsItWas) {
    stop_mid_load({testenv::source::mariadb, true, true, {"the table zog_cr stays as it was", "; drop it"}}, s_csv);
}

}  // namespace

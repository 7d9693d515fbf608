// The life of a write's table beside other sessions and libraries: a write
// whose CREATE loses to another session's touches the winner's table not;
// a copy between two libraries of one data source writes where its target
// library says and never onto its source; a copy inside one data source is
// one transaction; a bulk copy refused on its first row ends. The data
// source's own client reads what is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::libname;
using zor_test::libname_text;
using zor_test::run_zor;
using zor_test::start_zor;
using zor_test::wait_for;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string csv_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Another session creates the table and holds its transaction open for
// `hold_seconds` before the commit, touching `ready` once its CREATE is in;
// PostgreSQL through psql, SQLite through python3's sqlite3 module.
void create_held_open(const testenv::dsn_info& d, const std::string& table, int hold_seconds, const std::string& ready) {
    if (d.kind == testenv::source::sqlite) {
        const char* db = std::getenv("KESTRION_TEST_SQLITE_DB");
        const std::string program = "import sqlite3,sys,time\nc=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                    "c.execute('BEGIN IMMEDIATE')\nc.execute('CREATE TABLE " + table +
                                    " (id INTEGER, v VARCHAR(10))')\nc.execute(\"INSERT INTO " + table +
                                    " VALUES (7, 'winner')\")\nopen(sys.argv[2],'w').close()\ntime.sleep(" +
                                    std::to_string(hold_seconds) + ")\nc.execute('COMMIT')\n";
        const std::string command = "python3 -c " + zor_test::shell_quoted(program) + " " +
                                    zor_test::shell_quoted(db ? db : "") + " " + zor_test::shell_quoted(ready);
        const testenv::shell_result r = testenv::run_shell(command + " 2>&1", std::chrono::seconds(60));
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return;
    }
    EXPECT_TRUE(testenv::client_run(d, {"BEGIN; CREATE TABLE " + table + " (id INTEGER, v VARCHAR(10)); INSERT INTO " +
                                            table + " VALUES (7, 'winner');\n\\! touch " + ready + "\nSELECT pg_sleep(" +
                                            std::to_string(hold_seconds) + "); COMMIT;"}));
}

TEST(ZorTableLife, AWriteWhoseCreateLosesToAnotherSessionLeavesTheWinnersTableWhole) {
    // The winner's session and zor are each bounded; a join that still
    // waits ends the test.
    watchdog guard{std::chrono::seconds(150)};
    const std::string file = csv_file("life_loser", "id,v\n1,loser\n2,loser\n");
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::sqlite}, [&](const testenv::dsn_info& d) {
        guard.alive();
        const std::string table = "zlife_race";
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table}));
        const std::string ready = testing::TempDir() + "life_ready_" + std::to_string(getpid());
        std::remove(ready.c_str());
        std::thread winner([&] { create_held_open(d, table, 3, ready); });
        // The write starts while the winner's CREATE is not yet committed:
        // its probe finds no table, and its own CREATE fails once the winner commits.
        for (int i = 0; i < 600 && access(ready.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string out = testing::TempDir() + "life_loser_" + std::to_string(getpid()) + ".out";
        const pid_t pid = start_zor({"write", libname_text(d), table, file}, out);
        const int code = wait_for(pid, std::chrono::seconds(60));
        winner.join();
        const std::string said = zor_test::read_file(out);
        EXPECT_EQ(code, 1) << said;
        EXPECT_FALSE(has(said, "dropped again")) << said;
        if (d.kind != testenv::source::sqlite) {
            EXPECT_TRUE(has(said, "exists already")) << said;
        }
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, v FROM " + table), std::vector<std::string>{"7|winner"}) << said;
        (void)testenv::client_run(d, {"DROP TABLE IF EXISTS " + table});
    });
}

// zor copy "$PG" t "$PG SCHEMA=s" t: the target library's own schema takes
// the copy, the source stays as it was (its key with it); a target library
// that names the source's own place (the only table of that name) is
// refused, also with --replace.
TEST(ZorTableLife, ACopyBetweenTwoLibrariesOfOneSourceWritesWhereTheTargetSaysAndNeverOntoItsSource) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const std::string table = "zlife_keep", schema = "zlife_arch";
    ASSERT_TRUE(testenv::client_run(
        d, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema, "DROP TABLE IF EXISTS " + table,
            "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v VARCHAR(10))",
            "INSERT INTO " + table + " VALUES (1, 'one')"}));
    const std::string source_key =
        "SELECT count(*) FROM pg_indexes WHERE schemaname = 'public' AND tablename = '" + table + "'";
    const auto same = run_zor("copy " + libname(d) + " " + table + " '" + libname_text(d) + " SCHEMA=public' " +
                              table + " --replace");
    EXPECT_EQ(same.exit_code, 2) << same.output;
    EXPECT_TRUE(has(same.output, "the source and the target are the same table")) << same.output;
    EXPECT_EQ(testenv::client_rows(d, source_key), std::vector<std::string>{"1"}) << same.output;
    const std::string target_lib = "'" + libname_text(d) + " SCHEMA=" + schema + "'";
    for (const char* replace : {"", " --replace"}) {
        SCOPED_TRACE(*replace ? "--replace" : "new table");
        const auto r = run_zor("copy " + libname(d) + " " + table + " " + target_lib + " " + table + replace);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, v FROM " + schema + "." + table),
                  std::vector<std::string>{"1|one"}) << r.output;
        EXPECT_EQ(testenv::client_rows(d, source_key), std::vector<std::string>{"1"}) << "the source was re-created";
    }
    (void)testenv::client_run(d, {"DROP SCHEMA " + schema + " CASCADE", "DROP TABLE " + table});
}

// A copy inside one data source commits once, at its end: killed on the
// way it leaves no table where DDL is transactional, and SIGTERM's clean-up
// leaves none either.
TEST(ZorTableLife, ACopyInsideOneSourceIsOneTransaction) {
    testenv::for_each_source({testenv::source::pg_ansi}, [&](const testenv::dsn_info& d) {
        const std::string from = "zlife_src", to = "zlife_dst";
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + from, "DROP TABLE IF EXISTS " + to,
                                            "CREATE TABLE " + from + " (id INTEGER, v VARCHAR(40))"}));
        // Enough rows that the copy is still going when the signal comes.
        ASSERT_TRUE(testenv::client_run(
            d, {d.kind == testenv::source::sqlite
                    ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) INSERT INTO " +
                          from + " SELECT i, 'row ' || i FROM n;"
                    : "INSERT INTO " + from + " SELECT i, 'row ' || i FROM generate_series(1, 400000) i;"}));
        for (const int signal : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
            const std::string out = testing::TempDir() + "life_copy_" + std::to_string(getpid()) + ".out";
            const pid_t pid = start_zor({"copy", libname_text(d), from, libname_text(d), to, "INSERTBUFF=100"}, out);
            // Well before the last row: the arrays of SQLite go fast. A SIGTERM
            // before zor's handler is in place (the sanitizer build loads
            // slowly) would end it as the default does.
            if (signal == SIGTERM) {
                EXPECT_TRUE(zor_test::wait_for_signal_handler(pid, SIGTERM));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            kill(pid, signal);
            const int code = wait_for(pid, std::chrono::seconds(60));
            const std::string said = zor_test::read_file(out);
            if (signal == SIGTERM) {
                EXPECT_EQ(code, 143) << said;
            }
            EXPECT_TRUE(testenv::client_tables_like(d, to).empty()) << said;
            (void)testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        }
        (void)testenv::client_run(d, {"DROP TABLE IF EXISTS " + from});
    });
}

// The bulk-copy stand-in refuses a value with a NUL byte in the first row:
// the clean-up's DROP TABLE must not wait on the loader's own connection.
TEST(ZorTableLife, ABulkCopyRefusedOnItsFirstRowEndsAndLeavesNoTable) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const std::string table = "zlife_nul";
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table}));
    const std::string file = csv_file("life_nul", std::string("id,t\n1,q\0r\n2,ok\n", 16));
    const std::string out = testing::TempDir() + "life_nul_" + std::to_string(getpid()) + ".out";
    const pid_t pid = start_zor({"--emulate", "sqlserver", "write", "--bulk-copy", libname_text(d), table, file}, out);
    const int code = wait_for(pid, std::chrono::seconds(30));
    const std::string said = zor_test::read_file(out);
    EXPECT_EQ(code, 1) << "a hang is killed at the bound: " << said;
    EXPECT_TRUE(has(said, "line 2")) << said;
    EXPECT_TRUE(testenv::client_tables_like(d, table).empty()) << said;
    (void)testenv::client_run(d, {"DROP TABLE IF EXISTS " + table});
}

}  // namespace

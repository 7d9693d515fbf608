// zor write and zor copy whose data source stops in the middle of the rows:
// on PostgreSQL, whose DDL goes in the rows' transaction, no table is left;
// on MariaDB, whose DDL commits by itself, the table left is named and a
// rerun with --replace takes its place; a replaced table stays exactly as it
// was, and one whose server stops while the new table takes its place
// leaves the old table or the new one under its name, never none. What is
// left is asked of the data source's own client after the restart. Each
// test stops and restarts a server of the test set-up's own folder, so
// these tests run alone (RUN_SERIAL).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/engine_session.h"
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
                   {"the connection to the data source was lost during the copy: the table zog_cr stays as it was"}},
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

// The PostgreSQL server's port: its socket in the cluster folder says it.
std::string pg_port() {
    for (const auto& entry : fs::directory_iterator(env_dir() / "pgdata")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".s.PGSQL.", 0) == 0 && name.find(".lock") == std::string::npos) return name.substr(9);
    }
    return "";
}

// A statement as the server's superuser (an event trigger needs one).
int pg_admin(const std::string& sql) {
    const std::string file = testing::TempDir() + "zor_outage_admin_" + std::to_string(getpid()) + ".sql";
    std::ofstream(file) << sql;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const int rc = run("runuser -u postgres -- psql -h '" + (env_dir() / "pgdata").string() + "' -p " + pg_port() +
                       " -U postgres -d kestrion -v ON_ERROR_STOP=1 -f '" + file + "'");
    std::remove(file.c_str());
    return rc;
}

// The new table's rename waits 60 s in the server, inside the replace's
// swap: the moment between its two steps, held open for the stop.
constexpr char k_pause_rename[] =
    "CREATE OR REPLACE FUNCTION zog_pause() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF current_query() LIKE '%ALTER TABLE zog_sw_zor%' THEN PERFORM pg_sleep(60); END IF; END $$;\n"
    "CREATE EVENT TRIGGER zog_pause ON ddl_command_start WHEN TAG IN ('ALTER TABLE') EXECUTE FUNCTION zog_pause();\n";
constexpr char k_unpause[] = "DROP EVENT TRIGGER IF EXISTS zog_pause; DROP FUNCTION IF EXISTS zog_pause();\n";

// A statement of the replace's swap waits in the server: the data source's
// own list of running statements says so.
bool swap_waiting(const testenv::dsn_info& d) {
    const std::string sql =
        d.kind == testenv::source::mariadb
            ? "SELECT count(*) FROM information_schema.processlist WHERE info LIKE 'RENAME TABLE zog_sw%' AND state "
              "LIKE 'Waiting for table metadata lock%'"
            : "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%ALTER TABLE zog_sw_zor%' AND wait_event = "
              "'PgSleep'";
    const auto rows = testenv::client_rows(d, sql);
    return !rows.empty() && rows[0] != "0";
}

// The old table of two rows is replaced by a table of three; the server
// stops while the new table takes its place: after the restart the name
// holds the old table or the new one. PostgreSQL pauses in the rename (an
// event trigger), after the drop of the old table in the same transaction;
// MariaDB's rename of both waits on a lock this test holds on the new table
// (its DDL commits by itself, so the table is there before the swap).
void stop_mid_swap(testenv::source kind) {
    auto found = testenv::find(kind);
    if (!found) {
        if (testenv::in_ci()) FAIL() << "data source not configured in CI";
        GTEST_SKIP() << "data source not configured";
    }
    const testenv::dsn_info& d = *found;
    const bool pg = kind != testenv::source::mariadb;
    const std::string table = "zog_sw";
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id int, name varchar(8))",
                                        "INSERT INTO " + table + " VALUES (1, 'old'), (2, 'old')"}));
    for (const std::string& left : testenv::client_tables_like(d, table + "_zor")) testenv::client_run(d, {"DROP TABLE " + left});
    std::this_thread::sleep_for(1500ms);  // the old table reaches the server's log (see above)
    if (pg) {
        ASSERT_EQ(pg_admin(std::string(k_unpause) + k_pause_rename), 0);
    }
    const std::string csv = testing::TempDir() + "zor_outage_swap_" + std::to_string(getpid()) + ".csv";
    {
        std::ofstream out(csv);
        out << "id,name\n";
        for (int i = 0; i < (pg ? 3 : 20000); ++i) out << i << ",new\n";
    }
    const std::string output = testing::TempDir() + "zor_outage_swap_" + std::to_string(getpid()) + ".txt";
    const pid_t pid = start_zor({"write", libname_text(d), table, csv, "--replace"}, output);
    ASSERT_GT(pid, 0);
    std::optional<testenv::odbc_link> holder;
    const auto until = std::chrono::steady_clock::now() + 60s;
    if (!pg) {
        // The new table's name, once it is there, and a read of it in a
        // transaction that stays open: its lock holds the swap's rename.
        holder.emplace(d);
        ASSERT_TRUE(holder->ok);
        SQLSetConnectAttr(holder->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT s = holder->new_stmt();
        std::vector<std::string> work;
        while (work.empty() && std::chrono::steady_clock::now() < until) {
            SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                 "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                                 "AND table_name LIKE 'zog\\_sw\\_zor%'")),
                          SQL_NTS);
            work = testenv::rows_of(s);
        }
        ASSERT_EQ(work.size(), 1u);
        ASSERT_TRUE(holder->exec(s, "SELECT id FROM " + work[0] + " LIMIT 0"));
    }
    bool waiting = false;
    while (!(waiting = swap_waiting(d)) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    stop(kind);
    const int exit_code = wait_for(pid, 120s);
    holder.reset();
    start_servers();
    if (pg) {
        EXPECT_EQ(pg_admin(k_unpause), 0);
    }
    ASSERT_TRUE(waiting) << "the swap never waited:\n" << zor_test::read_file(output);
    const std::string said = zor_test::read_file(output);
    std::remove(output.c_str());
    std::remove(csv.c_str());
    EXPECT_EQ(exit_code, 1) << said;
    const auto rows = testenv::client_rows(d, "SELECT count(*), min(name) FROM " + table);
    EXPECT_TRUE(rows == std::vector<std::string>{"2|old"} || rows == std::vector<std::string>{std::to_string(pg ? 3 : 20000) + "|new"})
        << (rows.empty() ? "no table " + table : rows[0]) << "\n" << said;
    // What is left beside it is what the message names.
    for (const std::string& t : testenv::client_tables_like(d, table + "_zor")) {
        EXPECT_NE(said.find(t), std::string::npos) << t << "\n" << said;
        testenv::client_run(d, {"DROP TABLE " + t});
    }
    testenv::client_run(d, {"DROP TABLE IF EXISTS " + table});
}

TEST_F(ZorOutage, PostgresqlStoppedMidSwapLeavesATableUnderTheName) { stop_mid_swap(testenv::source::pg_ansi); }

TEST_F(ZorOutage, MariadbKilledMidSwapLeavesATableUnderTheName) { stop_mid_swap(testenv::source::mariadb); }

}  // namespace

// zor write and zor copy when a step fails after the table was created: the
// failing row is named (also inside an insert array), the table goes again
// unless --keep-partial keeps exactly the rows before the failure; a signal
// stops the load with the same clean-up; a Synapse load waiting for its
// sign-in leaves no table behind, so the load after the sign-in runs. What
// the data source holds afterwards is asked of its own client (psql, the
// sqlite3 module of python3, mariadb).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/maria_client.h"
#include "tests/support/test_dsn.h"

namespace {

namespace fs = std::filesystem;
using zor_test::libname;
using zor_test::libname_text;
using zor_test::run_zor_split;
using zor_test::start_zor;
using zor_test::wait_for;

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output_of(const std::string& command) { return testenv::run_shell(command).output; }

// The rows of a query as the data source's own client prints them, fields
// joined by '|'.
std::vector<std::string> client_rows(const testenv::dsn_info& d, const std::string& sql) {
    if (d.kind == testenv::source::mariadb) {
        // A line end inside a value ends a line, as in the other clients' output.
        std::vector<std::string> rows;
        for (const testenv::client_row& row : testenv::maria_query(sql)) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].value_or("");
            std::istringstream parts(line);
            for (std::string part; std::getline(parts, part);) rows.push_back(part);
        }
        return rows;
    }
    std::string command;
    if (d.kind == testenv::source::sqlite) {
        const char* db = std::getenv("KESTRION_TEST_SQLITE_DB");
        command = "python3 -c " +
                  shell_quoted("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nfor r in c.execute(sys.argv[2]): "
                               "print('|'.join('' if v is None else str(v) for v in r))\nc.commit()") +
                  " " + shell_quoted(db ? db : "") + " " + shell_quoted(sql);
    } else {
        // The cluster's port lies beside its password file.
        const char* pwd_file = std::getenv("KESTRION_TEST_PG_PWD_FILE");
        const fs::path dir = fs::path(pwd_file ? pwd_file : "").parent_path();
        std::ifstream port_file(dir / "pg_port");
        std::string port;
        port_file >> port;
        command = "PGPASSWORD=" + shell_quoted(d.pwd) + " psql -X -q -h 127.0.0.1 -p " + port + " -U " + d.uid +
                  " -d kestrion -At -c " + shell_quoted(sql);
    }
    std::istringstream lines(output_of(command + " 2>/dev/null"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

bool client_has_table(const testenv::dsn_info& d, const std::string& table) {
    const std::string sql =
        d.kind == testenv::source::sqlite ? "SELECT count(*) FROM sqlite_master WHERE name = '" + table + "'"
        : d.kind == testenv::source::mariadb
            ? "SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = '" +
                  table + "'"
            : "SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'";
    const auto rows = client_rows(d, sql);
    return !rows.empty() && rows[0] == "1";
}

void client_run(const testenv::dsn_info& d, const std::string& sql) { (void)client_rows(d, sql); }

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The table the load created is gone: rolled back with its rows where the
// data source's DDL is transactional, else dropped again.
bool says_gone(const std::string& text, const std::string& table, const char* command = "write") {
    const std::string head = "the table " + table + " that this " + command + " created ";
    return has(text, head + "was dropped again") || has(text, head + "is gone again");
}

// The third row holds a byte that is no UTF-8, which PostgreSQL and MariaDB refuse;
// the second spans two lines, so the bad row begins on line 5.
const char k_bad_third_row[] = "id,name\n1,a\n2,\"b\nb\"\n3,\xff\n4,d\n5,e\n";

TEST(ZorLoadFailure, TheFailingLineIsNamedInEveryArraySizeAndTheTableGoesOrKeepsTheRowsBefore) {
    const std::string file = write_file("bad_third", k_bad_third_row);
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string table = d.kind == testenv::source::pg_ansi    ? "zlf_write_pa"
                                  : d.kind == testenv::source::mariadb ? "zlf_write_ma"
                                                                       : "zlf_write_pu";
        // zor's own arrays (all five rows in one), arrays of two (the bad row
        // first in its array), one row per execute, and the driver's arrays
        // of two under zor's own (the bad row first in the driver's array).
        for (const char* options : {"", "INSERTBUFF=2", "INSERTBUFF=1", "INSERT_ROWS_MAX=2"}) {
            SCOPED_TRACE(options);
            client_run(d, "DROP TABLE IF EXISTS " + table);
            const auto failed = run_zor_split("write " + libname(d) + " " + table + " '" + file + "' '" + options + "'");
            EXPECT_EQ(failed.exit_code, 1);
            EXPECT_TRUE(has(failed.err, "zor: write of the row on line 5: ")) << failed.err;
            EXPECT_TRUE(says_gone(failed.err, table)) << failed.err;
            EXPECT_EQ(failed.out, "");
            EXPECT_FALSE(client_has_table(d, table));

            const auto kept = run_zor_split("write " + libname(d) + " " + table + " '" + file + "' '" + options +
                                            "' --keep-partial");
            EXPECT_EQ(kept.exit_code, 1);
            EXPECT_TRUE(has(kept.err, "zor: write of the row on line 5: ")) << kept.err;
            EXPECT_TRUE(has(kept.err, "the table " + table + " stays with the 2 rows before the failure")) << kept.err;
            EXPECT_EQ(client_rows(d, "SELECT id, name FROM " + table + " ORDER BY id"),
                      (std::vector<std::string>{"1|a", "2|b", "b"}));
        }
        client_run(d, "DROP TABLE IF EXISTS " + table);
    });
    std::remove(file.c_str());
}

TEST(ZorLoadFailure, ACopyNamesTheFailingRowAndDropsTheTable) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    const std::string source = "zlf_copy_src", target = "zlf_copy_dst";
    client_run(lite, "DROP TABLE IF EXISTS " + source);
    // The SQLite text of row 4 of 6 is the byte 0xFF.
    client_run(lite, "CREATE TABLE " + source + " (id INTEGER, name VARCHAR(8))");
    client_run(lite, "INSERT INTO " + source +
                         " VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, CAST(x'ff' AS TEXT)), (5, 'e'), (6, 'f')");
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::mariadb}, [&](const testenv::dsn_info& to) {
        client_run(to, "DROP TABLE IF EXISTS " + target);
        for (const char* options : {"", "INSERTBUFF=3", "INSERTBUFF=4"}) {
            SCOPED_TRACE(options);
            const auto failed = run_zor_split("copy " + libname(lite) + " " + source + " " + libname(to) + " " +
                                              target + " '" + options + "'");
            EXPECT_EQ(failed.exit_code, 1);
            EXPECT_TRUE(has(failed.err, "zor: copy: writing row 4: ")) << failed.err;
            EXPECT_TRUE(says_gone(failed.err, target, "copy")) << failed.err;
            EXPECT_FALSE(client_has_table(to, target));
            const auto kept = run_zor_split("copy " + libname(lite) + " " + source + " " + libname(to) + " " +
                                            target + " '" + options + "' --keep-partial");
            EXPECT_EQ(kept.exit_code, 1);
            EXPECT_TRUE(has(kept.err, "stays with the 3 rows before the failure")) << kept.err;
            EXPECT_EQ(client_rows(to, "SELECT id, name FROM " + target + " ORDER BY id"),
                      (std::vector<std::string>{"1|a", "2|b", "3|c"}));
            client_run(to, "DROP TABLE IF EXISTS " + target);
        }
    });
    client_run(lite, "DROP TABLE IF EXISTS " + source);
}

// True once the load's rows go to the table (or to the new table of a
// replace, whose name begins with the table's): psql's list of the
// sessions' statements says so, the table itself being invisible until the
// commit where the CREATE goes with the rows.
// The server looks every 10 ms for up to 5 s: psqlODBC's savepoints stand
// as the session's statement between its inserts, and a look from a new
// psql each time, on a busy machine, can miss every insert of a fast load.
bool inserting(const testenv::dsn_info& pg, const std::string& table) {
    const auto rows = client_rows(
        pg, "CREATE OR REPLACE FUNCTION pg_temp.zlf_inserting(t text) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN "
            "FOR i IN 1..500 LOOP PERFORM pg_stat_clear_snapshot(); IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
            "query LIKE 'INSERT INTO ' || t || '%') THEN RETURN true; END IF; PERFORM pg_sleep(0.01); END LOOP; "
            "RETURN false; END $$; SELECT pg_temp.zlf_inserting('" + table + "')");
    return !rows.empty() && rows.back() == "t";
}

TEST(ZorLoadFailure, ASignalStopsTheLoadAndTheTableGoes) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    std::string csv = "id,name,note\n";
    for (int i = 0; i < 400000; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + ",a note of some length\n";
    const std::string file = write_file("long", csv);
    const std::string source = "zlf_signal_src";
    client_run(lite, "DROP TABLE IF EXISTS " + source);
    client_run(lite, "CREATE TABLE " + source + " (id INTEGER, name VARCHAR(16))");
    client_run(lite, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) INSERT INTO " +
                         source + " SELECT i, 'row ' || i FROM n");
    const std::string pg_lib = libname_text(pg);
    const std::string lite_lib = libname_text(lite);
    struct signal_case {
        int signal;
        int exit_code;
        const char* name;
        std::vector<std::string> args;
        std::string table;
        bool replace;  // over an old table that must stay as it was
    } cases[] = {
        {SIGTERM, 143, "SIGTERM", {"write", pg_lib, "zlf_signal_w", file}, "zlf_signal_w", false},
        {SIGINT, 130, "SIGINT", {"copy", lite_lib, source, pg_lib, "zlf_signal_c"}, "zlf_signal_c", false},
        {SIGTERM, 143, "SIGTERM", {"write", pg_lib, "zlf_signal_r", file, "--replace"}, "zlf_signal_r", true},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.replace ? " --replace" : ""));
        client_run(pg, "DROP TABLE IF EXISTS " + c.table);
        if (c.replace) {
            client_run(pg, "CREATE TABLE " + c.table + " (id int, name text)");
            client_run(pg, "INSERT INTO " + c.table + " VALUES (1, 'old'), (2, 'old')");
        }
        const std::string output = testing::TempDir() + "zlf_signal_" + std::to_string(getpid()) + ".txt";
        const pid_t pid = start_zor(c.args, output);
        ASSERT_GT(pid, 0);
        // The signal comes once the load sends its rows.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool running = false;
        while (!(running = inserting(pg, c.table)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, c.signal);
        EXPECT_EQ(wait_for(pid, std::chrono::seconds(120)), c.exit_code);
        ASSERT_TRUE(running);
        const std::string text = zor_test::read_file(output);
        // One line says both: what stopped the load and what became of the table.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        const std::string lead = std::string("zor: ") + c.args[0] + ": interrupted by " + c.name + ": ";
        EXPECT_EQ(text.rfind(lead + "the table " + c.table + (c.replace ? " stays as it was" : " that this ")), 0u)
            << text;
        EXPECT_FALSE(has(text, "rows written to")) << text;
        EXPECT_EQ(client_rows(pg, "SELECT tablename FROM pg_tables WHERE tablename LIKE '" + c.table + "_zor%'"),
                  std::vector<std::string>{});
        if (c.replace) {
            EXPECT_TRUE(has(text, "the table " + c.table + " stays as it was")) << text;
            EXPECT_EQ(client_rows(pg, "SELECT id, name FROM " + c.table + " ORDER BY id"),
                      (std::vector<std::string>{"1|old", "2|old"}));
        } else {
            EXPECT_TRUE(says_gone(text, c.table, c.args[0].c_str())) << text;
            EXPECT_FALSE(client_has_table(pg, c.table));
        }
        client_run(pg, "DROP TABLE IF EXISTS " + c.table);
        std::remove(output.c_str());
    }
    client_run(lite, "DROP TABLE IF EXISTS " + source);
    std::remove(file.c_str());

    // A signal before the load began (zor still waits for its file, a pipe
    // that has no writer yet) ends the command at once with one line.
    const std::string fifo = testing::TempDir() + "zlf_fifo_" + std::to_string(getpid()) + ".csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string output = testing::TempDir() + "zlf_early_" + std::to_string(getpid()) + ".txt";
    client_run(pg, "DROP TABLE IF EXISTS zlf_signal_e");
    const pid_t pid = start_zor({"write", pg_lib, "zlf_signal_e", fifo}, output);
    ASSERT_GT(pid, 0);
    // The pipe takes a writer once zor holds it open for reading.
    int writer = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGINT);
    EXPECT_EQ(wait_for(pid, std::chrono::seconds(60)), 130);
    ASSERT_GE(writer, 0);
    close(writer);
    EXPECT_EQ(zor_test::read_file(output), "zor: write: interrupted by SIGINT before the table zlf_signal_e was "
                                           "touched: nothing was created or written\n");
    EXPECT_FALSE(client_has_table(pg, "zlf_signal_e"));
    std::remove(output.c_str());
    std::remove(fifo.c_str());
}

// SQLite on a full disk, a small file system of the test's own (tmpfs in a
// private mount namespace, set up by unshare as the mapped root of a user
// namespace: nothing outside the test sees it): the messages say what is
// left, as sqlite3 finds it, a replaced table stays as it was, and no
// transaction stays open on the connection ("incomplete transaction").
TEST(ZorLoadFailure, AFullDiskLeavesWhatTheMessageSays) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare cannot make a mount namespace";
    const fs::path dir = fs::path(testing::TempDir()) / ("zlf_full_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "mnt");
    std::string csv = "id,name,note\n";
    for (int i = 0; i < 100000; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + ",a note of some length\n";
    const std::string file = (dir / "rows.csv").string();
    std::ofstream(file) << csv;
    const std::string mnt = (dir / "mnt").string(), db = mnt + "/full.db";
    const std::string lib = "'NOPROMPT=\"DRIVER=SQLite3;Database=" + db + "\"'";
    const std::string zor = "'" + testenv::module_dir() + "/zor'";
    const std::string count =
        "python3 -c 'import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nfor t in sys.argv[2:]:\n"
        " r=c.execute(\"SELECT count(*) FROM sqlite_master WHERE name = ?\", (t,)).fetchone()[0]\n"
        " print(t, c.execute(\"SELECT count(*) FROM \" + t).fetchone()[0] if r else \"absent\")\n"
        "print(\"left\", c.execute(\"SELECT count(*) FROM sqlite_master WHERE name LIKE ?\", (\"old_zor%\",)).fetchone()[0])' " +
        db + " kept old";
    // One mount for the whole script: it goes with the namespace.
    const std::string script = (dir / "full.sh").string();
    std::ofstream(script) << "set -u\nmount -t tmpfs -o size=2m tmpfs " << mnt << " || exit 3\n"
                          << "python3 -c 'import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                             "c.execute(\"CREATE TABLE old (id INTEGER, name TEXT)\")\n"
                             "c.executemany(\"INSERT INTO old VALUES (?, ?)\", [(i, \"old\") for i in range(100)])\n"
                             "c.commit()' " << db << "\n"
                          << "echo '== gone'; " << zor << " write " << lib << " gone '" << file << "' 2>&1; echo \"exit $?\"\n"
                          << "echo '== kept'; " << zor << " write " << lib << " kept '" << file
                          << "' --keep-partial 2>&1; echo \"exit $?\"\n"
                          << "echo '== old'; " << zor << " write " << lib << " old '" << file
                          << "' --replace 2>&1; echo \"exit $?\"\n"
                          << "echo '== client'; " << count << "\n";
    const std::string out = output_of("unshare -rm bash '" + script + "' 2>&1");
    const auto part = [&](const std::string& name) {
        const size_t at = out.find("== " + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = out.find("\n== ", at + 1);
        return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    ASSERT_NE(part("client"), "") << out;
    for (const char* name : {"gone", "kept", "old"}) {
        EXPECT_TRUE(has(part(name), "database or disk is full")) << part(name);
        EXPECT_TRUE(has(part(name), "exit 1")) << part(name);
        EXPECT_FALSE(has(part(name), "incomplete transaction")) << part(name);
        EXPECT_FALSE(has(part(name), "disconnect")) << part(name);
    }
    EXPECT_TRUE(says_gone(part("gone"), "gone")) << part("gone");
    // --keep-partial: the rows the message names, or none when it says so.
    std::smatch kept;
    const std::string kept_text = part("kept");
    if (std::regex_search(kept_text, kept, std::regex("the table kept stays with (the )?([0-9]+) row")))
        EXPECT_TRUE(has(part("client"), "kept " + kept[2].str() + "\n")) << kept_text << part("client");
    else
        EXPECT_TRUE(has(kept_text, "nothing is kept: the table kept is not there") &&
                    has(part("client"), "kept absent\n"))
            << kept_text << part("client");
    EXPECT_TRUE(has(part("old"), "the table old stays as it was")) << part("old");
    EXPECT_TRUE(has(part("client"), "old 100\nleft 0\n")) << part("client");
    fs::remove_all(dir);
}

TEST(ZorLoadFailure, ASynapseLoadWaitingForItsSignInLeavesNoTableAndRunsAfterIt) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const fs::path dir = fs::path(testing::TempDir()) / ("zlf_synapse_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "work");
    const std::string file = write_file("synapse", "id,name\n1,a\n2,b\n");
    const std::string table = "zlf_synapse";
    client_run(pg, "DROP TABLE IF EXISTS " + table);
    const std::string environment = "HOME=" + shell_quoted((dir / "home").string()) +
                                    " ZOR_ADLS_ROOT=" + shell_quoted((dir / "adls").string()) +
                                    " AZUREAUTHCACHELOC=" + shell_quoted((dir / "home").string()) +
                                    " ZOR_SYNAPSE_DSN=" + pg.dsn + " ZOR_SYNAPSE_UID=" + pg.uid +
                                    " ZOR_SYNAPSE_PWD=" + shell_quoted(pg.pwd);
    const std::string lib = "'DB=" + pg.dsn + " UID=" + pg.uid + " PWD=\"" + pg.pwd +
                            "\" BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 "
                            "BL_DEFAULT_DIR=\"" + (dir / "work").string() + "\"'";
    const auto write = [&] {
        return zor_test::run_zor("--emulate synapse write " + lib + " " + table + " '" + file + "'", "2>&1",
                                 environment);
    };
    const auto pending = write();
    EXPECT_EQ(pending.exit_code, 1);
    EXPECT_TRUE(has(pending.output, "zor: write: the load could not start: ")) << pending.output;
    EXPECT_TRUE(has(pending.output, "sign-in to storage is pending")) << pending.output;
    EXPECT_FALSE(has(pending.output, "row on line")) << "a pending sign-in is no row's failure:\n" << pending.output;
    EXPECT_TRUE(has(pending.output, "dropped again")) << pending.output;
    EXPECT_FALSE(client_has_table(pg, table));
    std::smatch code;
    ASSERT_TRUE(std::regex_search(pending.output, code, std::regex("zor signin ([A-Z0-9-]+)"))) << pending.output;
    EXPECT_EQ(zor_test::run_zor("signin " + code[1].str(), "2>&1", environment).exit_code, 0);

    const auto loaded = write();
    EXPECT_EQ(loaded.exit_code, 0) << loaded.output;
    EXPECT_EQ(client_rows(pg, "SELECT id, name FROM " + table + " ORDER BY id"), (std::vector<std::string>{"1|a", "2|b"}));

    // A row the COPY INTO rejects is named by its line and value, once.
    const std::string bad = write_file("synapse_bad", "id,name\n1,a\n2,bb\n3,c\n");
    const auto rejected = zor_test::run_zor("--emulate synapse write " + lib + " " + table + "_bad '" + bad +
                                                "' 'COLUMN_TYPES=(name=\"varchar(1)\")'",
                                            "2>&1", environment);
    EXPECT_EQ(rejected.exit_code, 1) << rejected.output;
    EXPECT_TRUE(has(rejected.output, "zor: write of the row on line 3: ")) << rejected.output;
    EXPECT_TRUE(has(rejected.output, "column name: \"bb\"")) << rejected.output;
    EXPECT_FALSE(has(rejected.output, "Closing the table failed")) << "one error per failure:\n" << rejected.output;
    EXPECT_FALSE(client_has_table(pg, table + "_bad"));
    std::remove(bad.c_str());
    client_run(pg, "DROP TABLE IF EXISTS " + table);
    fs::remove_all(dir);
    std::remove(file.c_str());
}

// The external-table load, through the pipe and through a data file: a
// row the load refuses is named by its line in the CSV file (the load
// counts its rows from its own first one), whether the data source refuses
// it or the load's reader (text holding a NUL byte) does, and
// --keep-partial keeps the rows before it.
TEST(ZorLoadFailure, TheExternalTableLoadNamesTheRefusedRowsLine) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const auto rows = [](int count, int bad, const std::string& value) {
        std::string csv = "id,name\n";
        for (int i = 1; i <= count; ++i) csv += std::to_string(i) + "," + (i == bad ? value : "n") + "\n";
        return csv;
    };
    const struct {
        std::string file;
        const char* options;
        const char* line;
        const char* reason;  // what the message says of the row, or null
        bool keep;           // with --keep-partial: the rows before it stay
        const char* kept;
    } cases[] = {
        {write_file("nz_bad", rows(200, 150, "long")), " COLUMN_TYPES=(name=\"varchar(1)\")", "151",
         "row 150 of the load, column name: \"long\"", false, ""},
        {write_file("nz_nul", rows(40, 15, std::string("a\0b", 3))), "", "16", nullptr, true, "14"},
    };
    const std::string table = "zlf_nz_bad";
    for (const auto& c : cases) {
        for (const char* mode : {"BL_USE_PIPE=YES", "BL_USE_PIPE=NO"}) {
            SCOPED_TRACE(std::string(c.line) + " " + mode);
            client_run(pg, "DROP TABLE IF EXISTS " + table);
            const auto r = zor_test::run_zor("--emulate netezza write " + libname(pg) + " " + table + " '" + c.file +
                                             "' 'BULKLOAD=YES " + mode + c.options + "'" +
                                             (c.keep ? " --keep-partial" : ""));
            EXPECT_EQ(r.exit_code, 1) << r.output;
            EXPECT_TRUE(has(r.output, std::string("zor: write of the row on line ") + c.line + ": ")) << r.output;
            if (c.reason) {
                EXPECT_TRUE(has(r.output, c.reason)) << r.output;
            }
            if (!c.keep) {
                EXPECT_FALSE(client_has_table(pg, table));
                continue;
            }
            EXPECT_TRUE(has(r.output, std::string("stays with the ") + c.kept + " rows before the failure")) << r.output;
            EXPECT_EQ(client_rows(pg, "SELECT count(*), max(id) FROM " + table),
                      (std::vector<std::string>{std::string(c.kept) + "|" + c.kept}));
        }
        std::remove(c.file.c_str());
    }
    client_run(pg, "DROP TABLE IF EXISTS " + table);
}

// The server ends the session of a MariaDB write of INSERT_SQL=NO (KILL
// CONNECTION from another session) while its rows go in: the write ends
// with exit 1 and the lost connection named, never a crash (MariaDB
// Connector/ODBC's cursor insert reads a null pointer there), and the table
// it created is as the message says: MariaDB's CREATE committed by itself,
// and without its server zor cannot drop it, so the message names it.
TEST(ZorLoadFailure, AMariadbWriteWithoutInsertSqlThatLosesItsConnectionFails) {
    KST_REQUIRE_DSN(ma, testenv::source::mariadb);
    // Rows enough that the write still runs when its session is found: the
    // column-wise arrays go fast, and each is on the server only briefly.
    std::string csv = "id,t,n\n";
    for (int i = 0; i < 1000000; ++i) csv += std::to_string(i) + ",text " + std::to_string(i) + "," + std::to_string(i * 7) + "\n";
    const std::string file = write_file("zlf_gone", csv);
    const std::string table = "zlf_gone_ma";
    client_run(ma, "DROP TABLE IF EXISTS " + table);
    const std::string output = testing::TempDir() + "zlf_gone_" + std::to_string(getpid()) + ".txt";
    const pid_t pid = start_zor({"write", libname_text(ma), table, file, "INSERT_SQL=NO"}, output);
    ASSERT_GT(pid, 0);
    // The write's session is found by a statement on its table, and ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until && waitpid(pid, nullptr, WNOHANG) == 0) {
        const auto found = client_rows(ma, "SELECT id FROM information_schema.processlist WHERE info LIKE 'INSERT%" +
                                               table + "%' AND id <> connection_id()");
        if (!found.empty() && !found.front().empty()) {
            client_run(ma, "KILL CONNECTION " + found.front());
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int exit_code = wait_for(pid, std::chrono::seconds(120));
    const std::string text = zor_test::read_file(output);
    ASSERT_TRUE(ended) << "the write ended before its session was found: " << text;
    EXPECT_EQ(exit_code, 1) << text;
    EXPECT_TRUE(has(text, "Lost connection") || has(text, "gone away")) << text;
    if (client_has_table(ma, table))
        EXPECT_TRUE(has(text, "the table " + table + " that this write created could not be dropped")) << text;
    else
        EXPECT_TRUE(says_gone(text, table)) << text;
    client_run(ma, "DROP TABLE IF EXISTS " + table);
    std::remove(output.c_str());
    std::remove(file.c_str());
}

}  // namespace

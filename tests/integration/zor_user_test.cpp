// zor as a user meets it: a refused command line names the wrong value,
// numbers print as the host shows them, the aligned table lines up on a
// terminal, output failures and closed pipes, failures that say why, the
// password off the command line, the option list and the progress line.
// Values are written with the data source's own client and compared with
// what that client reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

using zor_test::read_file;
using zor_test::run_result;
using zor_test::run_zor;
using zor_test::run_zor_split;

// The zor binary is taken from the test module's directory. The pipe test runs it by this path
// through bash instead of through run_zor.
std::string zor_path() { return testenv::module_dir() + "/zor"; }

// getline splits on '\n' and drops it, so a final newline adds no empty last line and empty text
// gives no lines. The tests rely on this when they count output lines exactly.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Declared ahead because shell writes its script with these before their definitions below. The
// default mode 0600 leaves files readable by the owner only.
std::string temp_path(const std::string& name);
void write_text(const std::string& path, const std::string& text, mode_t mode = 0600);

// Runs a bash script; its standard output and exit code.
run_result shell(const std::string& command) {
    // The command goes into a script file, so its own quotes and redirections need no further
    // escaping for popen. The name is fixed per process, so two shell calls must not overlap.
    const std::string script = temp_path("command.sh");
    write_text(script, command + "\n");
    run_result r;
    // bash, not sh, runs the script: the pipe test reads ${PIPESTATUS[0]}, which only bash sets.
    // Only standard output is read, so a command must redirect standard error itself if its text
    // is wanted.
    FILE* p = popen(("bash '" + script + "'").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose gives a wait status, not an exit code. A process ended by a signal has no exit status
    // and is reported as -1.
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::remove(script.c_str());
    return r;
}

std::string temp_path(const std::string& name) {
    // The process id in the name keeps test processes running at the same time from sharing files.
    // The same name within one process always gives the same path.
    return testing::TempDir() + "zor_user_" + std::to_string(getpid()) + "_" + name;
}

// The SQLite database file of the DSN (written with the sqlite3 module).
std::string sqlite_file() {
    const char* db = std::getenv("KESTRION_TEST_SQLITE_DB");
    return db ? db : "";
}

// Runs SQL through python3's sqlite3 module on the test database.
void sqlite_exec(const std::string& script_file) {
    // The rows are written with python's sqlite3 module, a client separate from zor. executescript
    // runs every ';'-separated statement in the file. Standard error is merged so that a failing
    // script shows its message in the assertion. ASSERT_EQ here ends only this helper; the calling
    // test goes on.
    const run_result r = shell("python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                               "c.executescript(open(sys.argv[2]).read()); c.commit()' '" + sqlite_file() + "' '" +
                               script_file + "' 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.output;
}

void write_text(const std::string& path, const std::string& text, mode_t mode) {
    {
        // The inner scope closes the stream, so the text is flushed before chmod. chmod then sets
        // the mode even when the file already existed with other permissions.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(path.c_str(), mode);
}

// psql on the private server, the password from a pgpass file of the test's.
std::string psql(const testenv::dsn_info& d, const std::string& sql, int* exit_code = nullptr) {
    // The server's port is read from pg_port, a file in the same directory as the password file
    // named by the environment.
    const std::string pwd_file = std::getenv("KESTRION_TEST_PG_PWD_FILE") ? std::getenv("KESTRION_TEST_PG_PWD_FILE") : "";
    const std::string folder = pwd_file.substr(0, pwd_file.rfind('/'));
    std::string port = read_file(folder + "/pg_port");
    while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
    const std::string pass = temp_path("pgpass");
    // A pgpass line is host:port:database:user:password, and '*' matches any database. The file is
    // written 0600 because libpq ignores a password file that group or others can read.
    write_text(pass, "127.0.0.1:" + port + ":*:" + d.uid + ":" + d.pwd + "\n");
    const std::string sql_file = temp_path("psql.sql");
    write_text(sql_file, sql);
    // -X skips psqlrc, -q and -t leave only result rows, and -A joins columns with '|', for
    // example "1|a". ON_ERROR_STOP makes psql stop and exit non-zero at the first failing
    // statement. Errors are merged into the returned text.
    const run_result r = shell("PGPASSFILE=" + pass + " psql -X -q -At -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + port +
                               " -U " + d.uid + " -d kestrion -f " + sql_file + " 2>&1");
    if (exit_code) *exit_code = r.exit_code;
    std::remove(pass.c_str());
    std::remove(sql_file.c_str());
    return r.output;
}

std::string pg_lib(const testenv::dsn_info& d) {
    // The whole option text is one shell word in single quotes. PWD is double-quoted inside it for
    // zor's own option parsing.
    return "'DB=" + d.dsn + " UID=" + d.uid + " PWD=\"" + d.pwd + "\"'";
}

// ---- the command line -------------------------------------------------------

TEST(ZorUser, ARefusedCommandLineNamesTheWrongValueAndPointsAtHelp) {
    // Each case holds the arguments, the start of the error line, and the help command that the
    // second line must name.
    struct {
        const char* args;
        const char* first_line;
        const char* hint;
    } cases[] = {
        {"read 'DB=x' t --obs abc", "zor read: --obs takes a whole number of 0 or more, not 'abc'", "zor read --help"},
        {"read 'DB=x' t --threads 0", "zor read: --threads takes a whole number of 1 or more, not '0'", "zor read --help"},
        {"read 'DB=x' t --frobnicate", "zor read: unknown option '--frobnicate'", "zor read --help"},
        {"read --trace 'DB=x' t", "zor read: --trace goes before the command name: zor --trace read", "zor read --help"},
        {"read 'DB=x'", "zor read: too few arguments", "zor read --help"},
        {"sql --set BAD 'DB=x' 'SELECT 1'", "zor sql: --set takes NAME=VALUE", "zor sql --help"},
        {"sql 'DB=x' 'SELECT 1' --obs", "zor sql: --obs needs a value", "zor sql --help"},
        {"delete 'DB=x' t --where ' '", "zor delete: --where needs a host expression", "zor delete --help"},
        {"write 'DB=x' t", "zor write: too few arguments", "zor write --help"},
        {"copy 'DB=x' a 'DB=y' b --emulate netezza", "zor copy: --emulate goes before the command name", "zor copy --help"},
        {"tables 'DB=x' a b", "zor tables: too many arguments", "zor tables --help"},
        {"--emulate oracle read", "zor: --emulate takes sqlserver, netezza or synapse, not 'oracle'", "zor --help"},
        {"frobnicate", "zor: unknown command 'frobnicate'", "zor --help"},
    };
    for (const auto& c : cases) {
        const run_result r = run_zor(c.args);
        // A refused command line exits with 2, while failures at run time exit with 1, as the
        // later tests expect.
        EXPECT_EQ(r.exit_code, 2) << c.args;
        const auto lines = lines_of(r.output);
        // Exactly two lines: the message, then the pointer to help.
        ASSERT_EQ(lines.size(), 2u) << c.args << ":\n" << r.output;
        // rfind with position 0 tests for a prefix, so the first line may go on after the expected
        // text.
        EXPECT_EQ(lines[0].rfind(c.first_line, 0), 0u) << c.args << ":\n" << r.output;
        EXPECT_NE(lines[1].find(c.hint), std::string::npos) << c.args << ":\n" << r.output;
    }
}

// The cores are those the process may run on (its CPU affinity), and the
// note names the count as it was given, however large.
TEST(ZorUser, MoreThreadsThanCoresAreCappedWithANote) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    psql(pg, "DROP TABLE IF EXISTS zor_user_threads; CREATE TABLE zor_user_threads (id INT); "
             "INSERT INTO zor_user_threads SELECT g FROM generate_series(1, 50) g;");
    // The counts are a small one, one past 32 bits, and one past 64 bits (1e23 is larger than
    // 2^64, about 1.8e19). The note must repeat each as typed.
    for (const char* given : {"3", "99999999999", "100000000000000000000000"}) {
        SCOPED_TRACE(given);
        // taskset -c 0 limits the process to one CPU, so the cap is 1 on any machine.
        const auto r = run_zor("read " + pg_lib(pg) + " zor_user_threads --threads " + given + " --csv --stats",
                               "2>&1", "taskset -c 0");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("--threads ") + given +
                                " is more than the 1 core this process may run on; reading on 1 thread\n"),
                  std::string::npos)
            << r.output;
        // --stats reports the thread count and the 50 inserted rows.
        EXPECT_NE(r.output.find("threads 1, rows 50,"), std::string::npos) << r.output;
    }
}

// ---- numbers, the aligned table and output -----------------------------------

// Whole numbers of up to 15 digits in full, others as the shortest text that
// reads back the same: what psql prints for them, or the same double.
TEST(ZorUser, NumbersPrintAsTheHostShowsThem) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    // The values cover whole numbers at and beyond the 15-digit limit, fractions, and exponents of
    // both signs.
    const std::vector<std::string> values = {"100000", "20000000", "-2147483648", "999999999999999", "0.1",
                                             "1e-05", "1e+300", "-2.5", "0", "1.5e+15", "123.456"};
    std::string insert = "DROP TABLE IF EXISTS zor_user_numbers; CREATE TABLE zor_user_numbers (k INT, v FLOAT8);";
    for (size_t i = 0; i < values.size(); ++i)
        insert += "INSERT INTO zor_user_numbers VALUES (" + std::to_string(i) + ", '" + values[i] + "');";
    psql(pg, insert);
    // psql's text for each value is the reference the test checks zor's output against.
    const auto oracle = lines_of(psql(pg, "SELECT v FROM zor_user_numbers ORDER BY k;"));
    ASSERT_EQ(oracle.size(), values.size());
    const run_result csv = run_zor("sql " + pg_lib(pg) + " 'SELECT v FROM zor_user_numbers ORDER BY k' --csv");
    ASSERT_EQ(csv.exit_code, 0) << csv.output;
    auto got = lines_of(csv.output);
    // CSV has a header line, hence one more line than values and got[i + 1] below.
    ASSERT_EQ(got.size(), values.size() + 1) << csv.output;
    const run_result table = run_zor("sql " + pg_lib(pg) + " 'SELECT v FROM zor_user_numbers ORDER BY k'");
    const auto aligned = lines_of(table.output);
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& text = got[i + 1];
        const double v = std::strtod(oracle[i].c_str(), nullptr);
        // A whole value below 1e15 must print in full: -2147483648 as "-2147483648". 1.5e+15 is
        // whole but not below 1e15, so only its value must read back through strtod, whatever the
        // form.
        if (v == static_cast<double>(static_cast<long long>(v)) && std::abs(v) < 1e15)
            EXPECT_EQ(text, std::to_string(static_cast<long long>(v))) << oracle[i];
        else
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << oracle[i] << " printed " << text;
        // An exponent may not be zero-padded: "1e+300" passes but a form such as "1e+05" would
        // fail. Negative exponents are not checked.
        EXPECT_EQ(text.find("e+0"), std::string::npos) << text;
        // The aligned table shows the same text.
        EXPECT_NE(std::find(aligned.begin(), aligned.end(), text), aligned.end()) << text << "\n" << table.output;
    }
}

// Columns line up by display width; a missing number shows as (null), a
// value with line ends goes on below with a + after the column.
TEST(ZorUser, TheAlignedTableLinesUpByDisplayWidth) {
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    const std::string script = temp_path("aligned.sql");
    write_text(script,
               "DROP TABLE IF EXISTS zor_user_aligned;"
               "CREATE TABLE zor_user_aligned (k INTEGER, s VARCHAR(20), n DOUBLE);"
               "INSERT INTO zor_user_aligned VALUES (1, '\xE6\xBC\xA2\xE5\xAD\x97x', 1);"      // 漢字x: 5 places
               "INSERT INTO zor_user_aligned VALUES (2, 'e\xCC\x81" "a', NULL);"                // é as e + U+0301: 2
               "INSERT INTO zor_user_aligned VALUES (3, 'plain', 3);"
               "INSERT INTO zor_user_aligned VALUES (4, 'one' || char(10) || 'second', 4);");
    // The rows are written with python's sqlite3 module, so the UTF-8 bytes reach the database
    // unchanged.
    sqlite_exec(script);
    std::remove(script.c_str());
    const run_result r = run_zor("sql 'DB=" + sqlite.dsn + "' 'SELECT s, n FROM zor_user_aligned ORDER BY k'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto lines = lines_of(r.output);
    // The widest value in s is "one"/"second" at 6 places. That width plus a 2-place gap puts n at
    // column 8, so the header is "s" and seven spaces.
    const auto at = std::find(lines.begin(), lines.end(), "s       n");
    ASSERT_NE(at, lines.end()) << r.output;
    // The six lines are the four rows, the continuation line of row 4 and the row count.
    const std::vector<std::string> rows(at + 1, at + 7);
    // 漢字x is 5 places wide, so it gets 1 pad and 2 gap spaces. e with a combining accent and a is
    // 2 wide, so it gets 4 pad and 2 gap spaces. For "one" the gap becomes "+ " to mark that the
    // value goes on.
    EXPECT_EQ(rows, (std::vector<std::string>{"\xE6\xBC\xA2\xE5\xAD\x97x   1", "e\xCC\x81" "a      (null)",
                                              "plain   3", "one   + 4", "second", "(4 rows)"}))
        << r.output;
}

TEST(ZorUser, VALUESAndParenthesisedQueriesAreReadAsQueries) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    // psql confirms what the two VALUES rows hold before zor is asked.
    const std::string oracle = psql(pg, "VALUES (1, 'a'), (100000, 'b');");
    EXPECT_EQ(oracle, "1|a\n100000|b\n");
    // The second statement opens with a space and a parenthesis and ends with ';'. Both must still
    // be taken as a query.
    for (const char* statement : {"VALUES (1, 'a'), (100000, 'b')", " (SELECT 1 AS x, 'a' AS y) UNION ALL "
                                                                    "(SELECT 100000, 'b');"}) {
        // Double quotes carry the statement through the shell, because it holds single quotes.
        const std::string quoted = std::string("\"") + statement + "\"";
        const run_result r = run_zor("sql " + pg_lib(pg) + " " + quoted + " --csv");
        ASSERT_EQ(r.exit_code, 0) << statement << ":\n" << r.output;
        auto lines = lines_of(r.output);
        // The header plus the two rows.
        ASSERT_EQ(lines.size(), 3u) << r.output;
        EXPECT_EQ(lines[1] + "\n" + lines[2] + "\n", "1,a\n100000,b\n") << statement;
    }
    // Lower-case "values" on SQLite checks that the keyword is matched regardless of case.
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    const run_result r = run_zor("sql 'DB=" + sqlite.dsn + "' \"values (7, 'z')\" --csv");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("\n7,z\n"), std::string::npos) << r.output;
}

// Every source and both forms, many rows: the pipe is closed long before
// the read ends, while the drivers' own calls keep setting errno.
TEST(ZorUser, AFullDiskFailsAndAClosedPipeEndsQuietly) {
    // The recursive CTE makes 20,000 rows where generate_series is not available. PostgreSQL uses
    // generate_series instead.
    constexpr const char* k_fill =
        "WITH RECURSIVE g(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM g WHERE k < 20000) ";
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string table = "zor_user_pipe";
        const std::string fill =
            d.kind == testenv::source::pg_ansi
                ? "CREATE TABLE " + table + " AS SELECT k, 'row ' || k || ' of the pipe test' AS s FROM "
                                            "generate_series(1, 20000) k"
            : d.kind == testenv::source::mariadb
                ? "CREATE TABLE " + table + " AS " + k_fill + "SELECT k, concat('row ', k, ' of the pipe test') AS s FROM g"
                : "CREATE TABLE " + table + " AS " + k_fill + "SELECT k, 'row ' || k || ' of the pipe test' AS s FROM g";
        // MariaDB stops a recursion at 1,000 rows unless told otherwise.
        const std::string deeper = d.kind == testenv::source::mariadb ? "SET max_recursive_iterations = 100000" : "SELECT 1";
        ASSERT_TRUE(testenv::client_run(d, {deeper, "DROP TABLE IF EXISTS " + table, fill}));
        // SQLite has no user, so it takes plain DB=. The others carry UID and PWD.
        const std::string read = "'" + zor_path() + "' read " +
                                 (d.uid.empty() ? "DB=" + d.dsn : pg_lib(d)) + " " + table;
        for (const char* form : {"", " --csv"}) {
            SCOPED_TRACE(form);
            // The order of the redirections matters. 2>&1 first sends standard error into the
            // captured pipe, then standard output goes to /dev/full, where every write fails with
            // ENOSPC.
            const run_result full = shell(read + form + " 2>&1 >/dev/full; echo \"exit $?\"");
            EXPECT_NE(full.output.find("zor: writing standard output failed: No space left on device"), std::string::npos)
                << full.output;
            EXPECT_NE(full.output.find("exit 1"), std::string::npos) << full.output;
            const std::string err = temp_path("pipe.err");
            // head exits after the first line and closes the pipe. PIPESTATUS[0] is zor's own
            // status, which must be 0: a process killed by SIGPIPE would show 141. Standard error
            // must stay empty.
            const run_result pipe = shell(read + form + " 2>" + err + " | head -n 1 >/dev/null; echo \"exit ${PIPESTATUS[0]}\"");
            EXPECT_EQ(pipe.output, "exit 0\n");
            EXPECT_EQ(read_file(err), "");
            std::remove(err.c_str());
        }
        // The table is dropped without checking the result.
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// ---- failures say why ---------------------------------------------------------

TEST(ZorUser, FailuresShowTheDataSourcesMessageAndSqlstate) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    const std::string script = temp_path("nokey.sql");
    // A table without a primary key, and a view over it that delete must refuse.
    write_text(script, "DROP TABLE IF EXISTS zor_user_nokey; CREATE TABLE zor_user_nokey (id INTEGER, s TEXT);"
                       "INSERT INTO zor_user_nokey VALUES (1, 'a');"
                       "DROP VIEW IF EXISTS zor_user_noid; CREATE VIEW zor_user_noid AS SELECT * FROM zor_user_nokey;");
    sqlite_exec(script);
    std::remove(script.c_str());
    struct {
        std::string args;
        std::vector<std::string> expected;
    } cases[] = {
        // A fetch that fails mid read.
        {"sql " + pg_lib(pg) + " 'SELECT 1 / (g - 3000) AS q FROM generate_series(1, 5000) g' --csv",
         {"zor: read: ERROR: Fetch error:", "division by zero", "SQLSTATE 22012"}},
        {"connect 'DB=zor_no_such_source'",
         {"Data source name not found", "SQLSTATE IM002", "unixODBC knows no data source 'zor_no_such_source'"}},
        {"read 'NOPROMPT=\"DSN=zor_other_source;UID=me\"' t", {"unixODBC knows no data source 'zor_other_source'"}},
        // A view has no row id and no key: refused at the open, before any row is read.
        {"delete 'DB=" + sqlite.dsn + "' zor_user_noid --where 'id = 1'",
         {"zor_user_noid is a view: its rows have no row id and no primary key"}},
    };
    for (const auto& c : cases) {
        const run_result r = run_zor(c.args);
        // Failures at run time exit with 1, unlike the 2 for a refused command line.
        EXPECT_EQ(r.exit_code, 1) << c.args << ":\n" << r.output;
        for (const std::string& e : c.expected) EXPECT_NE(r.output.find(e), std::string::npos) << e << ":\n" << r.output;
        // The text "Status 0x" must not appear in any of these failure messages.
        EXPECT_EQ(r.output.find("Status 0x"), std::string::npos) << r.output;
    }
    // The row is still there, as sqlite3 reads it.
    const run_result left = shell("python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("
                                  "\"SELECT count(*) FROM zor_user_nokey\").fetchone()[0])' '" + sqlite_file() + "'");
    EXPECT_EQ(left.output, "1\n");
}

// ---- the password off the command line ------------------------------------------

TEST(ZorUser, ThePasswordComesFromAnOwnerOnlyFileOrTheEnvironment) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    // This option text gives no password, so the password must come from the environment or a
    // file.
    const std::string lib = "'DB=" + pg.dsn + " UID=" + pg.uid + "'";
    const std::string file = temp_path("password");
    // Written with mode 0600, the owner-only mode that zor accepts.
    write_text(file, pg.pwd + "\n");
    const std::string with_file = "'DB=" + pg.dsn + " UID=" + pg.uid + " PWDFILE=" + file + "'";
    struct {
        std::string environment;
        std::string args;
        int exit_code;
        const char* contains;
    } cases[] = {
        {"ZOR_PASSWORD_FILE=" + file, "connect " + lib, 0, "DBMS:"},
        {"ZOR_PASSWORD_FILE=" + file, "--trace connect " + lib, 0, "DBMS:"},
        {"ZOR_PASSWORD='" + pg.pwd + "'", "connect " + lib, 0, "DBMS:"},
        // A password given in the options wins over the environment's.
        {"ZOR_PASSWORD=wrong", "connect " + pg_lib(pg), 0, "DBMS:"},
        {"ZOR_PASSWORD_FILE=" + file, "options " + lib, 0, "XXXXXXX"},
        // So does one in the connect string.
        {"ZOR_PASSWORD=wrong", "connect 'NOPROMPT=\"DSN=" + pg.dsn + ";UID=" + pg.uid + ";PWD=" + testenv::connect_value(pg.pwd) + "\"'", 0,
         "DBMS:"},
        {"ZOR_PASSWORD_FILE=/nonexistent/password", "connect " + lib, 1, "ZOR_PASSWORD_FILE: cannot read"},
        {"", "connect " + lib, 1, "no password supplied"},
        // The library's own password file wins over the environment's.
        {"ZOR_PASSWORD_FILE=/nonexistent/password ZOR_PASSWORD=wrong", "connect " + with_file, 0, "DBMS:"},
        {"", "options " + with_file, 0, "XXXXXXX"},
        {"", "connect 'DB=" + pg.dsn + " UID=" + pg.uid + " PWDFILE=/nonexistent/password'", 1, "PWDFILE: cannot read"},
        {"", "connect 'DB=" + pg.dsn + " UID=" + pg.uid + " PWDFILE=" + file + " PWD=\"x\"'", 1, "exclude each other"},
        {"", "connect 'NOPROMPT=\"DSN=" + pg.dsn + ";UID=" + pg.uid + ";PWD=x\" PWDFILE=" + file + "'", 1,
         "exclude each other"},
    };
    // Every outcome, including --trace and the options listing (which shows XXXXXXX), must keep
    // the password itself out of the output.
    for (const auto& c : cases) {
        const run_result r = run_zor(c.args, "2>&1", c.environment);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.environment << " " << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.args << ":\n" << r.output;
        EXPECT_EQ(r.output.find(pg.pwd), std::string::npos) << c.args << ":\n" << r.output;
    }
    // PWDFILE is zor's: the driver's options never hold it.
    EXPECT_EQ(run_zor("options " + with_file).output.find("PWDFILE"), std::string::npos);
    // Others may read the file: refused, the password unused.
    chmod(file.c_str(), 0640);
    for (const auto& [environment, args] : {std::pair<std::string, std::string>{"ZOR_PASSWORD_FILE=" + file, "connect " + lib},
                                             {"", "connect " + with_file}}) {
        const run_result shared = run_zor(args, "2>&1", environment);
        EXPECT_EQ(shared.exit_code, 1) << args;
        EXPECT_NE(shared.output.find("must be a file of your own that only you can read"), std::string::npos)
            << shared.output;
    }
    std::remove(file.c_str());
}

// A login refused for its password, or one without any, keeps the driver's
// message and names where zor takes a password from; a failure for another
// reason (no server at the port, an unknown data source) does not.
TEST(ZorUser, ARefusedOrMissingPasswordNamesThePasswordFiles) {
    // The hint names both places zor takes a password from: the PWDFILE= option first, then
    // $ZOR_PASSWORD_FILE.
    const std::string hint = "zor: connect: the login was refused: zor gives the driver the password of the file that "
                             "the LIBNAME option PWDFILE= names, else of the file that $ZOR_PASSWORD_FILE names";
    // env -u removes both password variables, so only the command line can supply a password.
    const std::string no_environment = "env -u ZOR_PASSWORD_FILE -u ZOR_PASSWORD";
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
            const bool maria = d.kind == testenv::source::mariadb;
            const struct {
                const char* label;
                std::string password;
                const char* driver_says;
            } cases[] = {
                {"none", "", maria ? "(using password: NO) (SQLSTATE 28000" : "no password supplied"},
                {"wrong", " PWD=wrong", maria ? "(using password: YES) (SQLSTATE 28000" : "password authentication failed"},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(d.name + ", password " + c.label);
                const run_result r =
                    run_zor("connect 'DB=" + d.dsn + " UID=" + d.uid + c.password + "'", "2>&1", no_environment);
                EXPECT_EQ(r.exit_code, 1) << r.output;
                EXPECT_NE(r.output.find(c.driver_says), std::string::npos) << r.output;
                EXPECT_NE(r.output.find(hint), std::string::npos) << r.output;
            }
        });
    // Failures that have nothing to do with the password must not get the hint.
    const std::string others[] = {
        // psqlODBC's 08001 for a port where no server listens.
        "connect 'NOPROMPT=\"DRIVER=PostgreSQL Unicode;Servername=127.0.0.1;Port=1;Database=x\" UID=a PWD=b'",
        "connect 'DB=zor_no_such_source'",
    };
    for (const std::string& args : others) {
        const run_result r = run_zor(args, "2>&1", no_environment);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_EQ(r.output.find("PWDFILE"), std::string::npos) << r.output;
    }
}

// ZOR_PASSWORD_FILE holds one password; each library's PWDFILE gives its
// own, so a copy from PostgreSQL to MariaDB needs none on the command line.
TEST(ZorUser, ACopyBetweenTwoSourcesTakesEachLibrarysPasswordFile) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    KST_REQUIRE_DSN(maria, testenv::source::mariadb);
    const std::string pg_file = temp_path("pg_password"), maria_file = temp_path("maria_password");
    write_text(pg_file, pg.pwd + "\n");
    write_text(maria_file, maria.pwd + "\n");
    const std::string table = "zor_user_two_passwords";
    ASSERT_TRUE(testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table,
                                         "CREATE TABLE " + table + " AS SELECT g AS id, 'v' || g AS v FROM "
                                                                   "generate_series(1, 3) g"}));
    ASSERT_TRUE(testenv::client_run(maria, {"DROP TABLE IF EXISTS " + table}));
    // The source takes its password from ZOR_PASSWORD_FILE and the target from its own PWDFILE.
    // Neither password is on the command line.
    const run_result copied =
        run_zor("copy 'DB=" + pg.dsn + " UID=" + pg.uid + "' " + table + " 'DB=" + maria.dsn + " UID=" + maria.uid +
                    " PWDFILE=" + maria_file + "' " + table,
                "2>&1", "ZOR_PASSWORD_FILE=" + pg_file);
    EXPECT_EQ(copied.exit_code, 0) << copied.output;
    // The copied rows are read back through MariaDB's own client, as "id|v" text.
    EXPECT_EQ(testenv::client_rows(maria, "SELECT id, v FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1|v1", "2|v2", "3|v3"}));
    testenv::client_run(pg, {"DROP TABLE " + table});
    testenv::client_run(maria, {"DROP TABLE IF EXISTS " + table});
    std::remove(pg_file.c_str());
    std::remove(maria_file.c_str());
}

// A password of 1,000 characters would leave the connect text: refused,
// never left out (the client library would take another password).
TEST(ZorUser, OptionsWhoseConnectTextWouldNotFitAreRefused) {
    // 1,000 characters plus the rest of the connect text goes past the 1,024 limit named in the
    // message.
    const std::string long_password(1000, 'p');
    struct {
        std::string args;
        std::string environment;
    } cases[] = {
        {"connect 'DB=zor_any UID=me PWD=\"" + long_password + "\"'", ""},
        {"connect 'DB=zor_any UID=me'", "ZOR_PASSWORD=" + long_password},
        {"options 'NOPROMPT=\"DSN=zor_any\" UID=someone PWD=\"" + long_password + "\"'", ""},
    };
    for (const auto& c : cases) {
        const run_result r = run_zor(c.args, "2>&1", c.environment);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("the connect text would be"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("more than the 1024 the driver sends"), std::string::npos) << r.output;
        // Even when refused, the password is never echoed.
        EXPECT_EQ(r.output.find(long_password), std::string::npos);
    }
    // Just within the limit the connect goes on to the data source.
    const run_result fits = run_zor("connect 'DB=zor_any UID=me PWD=\"" + std::string(900, 'p') + "\"'");
    EXPECT_EQ(fits.output.find("the connect text would be"), std::string::npos) << fits.output;
    EXPECT_NE(fits.output.find("zor_any"), std::string::npos) << fits.output;
}

// ---- options --list and progress ---------------------------------------------------

TEST(ZorUser, OptionsListShowsEveryOptionWithItsDefaultAndText) {
    const run_result r = run_zor("options --list");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // An option that zor has no line of text for shows as (no text).
    EXPECT_EQ(r.output.find("(no text)"), std::string::npos) << r.output;
    struct {
        const char* level;
        const char* name;
        const char* dflt;
    } expected[] = {
        {"LIBNAME", "UID", "-"},           {"LIBNAME", "PWD", "-"},         {"LIBNAME", "NOPROMPT", "-"},
        {"LIBNAME", "CONNECTION", "\"SHARED\""}, {"LIBNAME", "MAX_TEXT", "1024"}, {"LIBNAME", "INSERTBUFF", "1"},
        {"LIBNAME", "READBUFF", "0"},      {"data set", "READBUFF", "LIBNAME's"}, {"data set", "BLANK_VALUES", ""},
        {"data set", "MAX_TEXT", ""},      {"LIBNAME", "PWDFILE", "-"},
    };
    // The driver's default of INSERTBUFF stays 1; what zor write and copy send is said beside it.
    EXPECT_NE(r.output.find("zor write and zor copy send arrays of"), std::string::npos) << r.output;
    const auto lines = lines_of(r.output);
    for (const auto& e : expected) {
        // Each line starts with the level padded to 10 places, then the name and a space. For
        // example "LIBNAME" gets 3 spaces before "UID ", and "data set" gets 2.
        const std::string head = std::string(e.level) + std::string(10 - std::strlen(e.level), ' ') + e.name + " ";
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
        ASSERT_NE(line, lines.end()) << head << "\n" << r.output;
        // An empty default checks only that the line exists. Otherwise the default must stand
        // between two spaces on each side, and "-" stands for no default.
        if (*e.dflt) {
            EXPECT_NE(line->find("  " + std::string(e.dflt) + "  "), std::string::npos) << *line;
        }
    }
}

// On a terminal a command that runs past two seconds shows its rows and rate
// on standard error and clears the line at the end; elsewhere nothing.
TEST(ZorUser, ALongReadShowsItsProgressOnATerminalOnly) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    // 1,000 rows at 2.5 ms each take about 2.5 seconds, past the two-second point at which
    // progress appears.
    const std::string query = "SELECT g, pg_sleep(0.0025) FROM generate_series(1, 1000) g";
    const std::string script = temp_path("pty.py");
    // zor's standard error goes to a pseudo-terminal and its standard output is discarded. The
    // master side is read until end of file, or until the OSError that Linux raises once the slave
    // side is gone. repr escapes control characters so they can be matched as text.
    write_text(script,
               "import os, pty, subprocess, sys\n"
               "master, slave = pty.openpty()\n"
               "p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=slave)\n"
               "os.close(slave)\n"
               "out = b''\n"
               "while True:\n"
               "    try:\n"
               "        d = os.read(master, 4096)\n"
               "    except OSError:\n"
               "        break\n"
               "    if not d:\n"
               "        break\n"
               "    out += d\n"
               "sys.stdout.write(repr(out) + ' exit %d' % p.wait())\n");
    // The DB option is double-quoted for the shell, with PWD's quotes escaped inside it.
    const run_result tty = shell("python3 " + script + " \"" + zor_path() + "\" sql \"DB=" + pg.dsn + " UID=" + pg.uid +
                                 " PWD=\\\"" + pg.pwd + "\\\"\" \"" + query + "\"");
    std::remove(script.c_str());
    EXPECT_NE(tty.output.find(" rows read, "), std::string::npos) << tty.output;
    EXPECT_NE(tty.output.find("rows per second"), std::string::npos) << tty.output;
    // At the end the line is cleared with a carriage return and ESC[K, right before the exit
    // status.
    EXPECT_NE(tty.output.find("\\r\\x1b[K' exit 0"), std::string::npos) << tty.output;
    // With standard error going to a file rather than a terminal, no progress line may appear.
    const auto file = run_zor_split("sql " + pg_lib(pg) + " '" + query + "'");
    EXPECT_EQ(file.exit_code, 0);
    EXPECT_EQ(file.err, "");
}

}  // namespace

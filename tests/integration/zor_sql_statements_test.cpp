// zor sql with a text of several statements, as users write one: every
// statement's row count is printed, a query's rows and what the statements
// after it did, a later statement's failure fails the command; a statement
// that changes no row says so; no status reaches the user as a number. The
// client reads what stayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

using zor_test::shell_quoted;

// MariaDB Connector/ODBC runs several statements only with its
// multi-statement flag (67108864) among the connection's OPTION bits.
std::string libname_of(const testenv::dsn_info& d) {
    if (d.kind != source::mariadb) return shell_quoted(zor_test::libname_text(d) + " AUTOCOMMIT=YES");
    return shell_quoted("NOPROMPT=\"DSN=" + d.dsn + ";UID=" + d.uid + ";PWD=" + testenv::connect_value(d.pwd) +
                  ";OPTION=67108866\" AUTOCOMMIT=YES");
}

std::vector<std::string> count_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find("row(s) affected") != std::string::npos) lines.push_back(line);
    return lines;
}

std::string count_line(int n) {
    return "SQLSRV: " + std::to_string(n) + " row(s) affected by INSERT/UPDATE/DELETE or other statement.";
}

TEST(ZorSqlStatements, EachStatementOfATextIsReported) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb, source::sqlite},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, {"DROP TABLE IF EXISTS kst_zms", "CREATE TABLE kst_zms (x integer)",
                      "INSERT INTO kst_zms VALUES (1)", "INSERT INTO kst_zms VALUES (2)",
                      "INSERT INTO kst_zms VALUES (3)"});
        const std::string lib = libname_of(d);
        auto r = run_zor_split("sql " + lib + " " +
                               shell_quoted("delete from kst_zms where x = 1; delete from kst_zms where x in (2, 3)"));
        if (d.kind == source::sqlite) {
            // The SQLite driver takes one statement a text, and says so.
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_NE(r.err.find("only one SQL statement allowed"), std::string::npos) << r.err;
            EXPECT_EQ(testenv::client_rows(d, "SELECT count(*) FROM kst_zms"), std::vector<std::string>{"3"});
            s.run_sql(d, {"DROP TABLE kst_zms"});
            return;
        }
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_lines(r.out), (std::vector<std::string>{count_line(1), count_line(2)})) << r.out;
        EXPECT_EQ(testenv::client_rows(d, "SELECT count(*) FROM kst_zms"), std::vector<std::string>{"0"});

        // A query's rows, then what the statement after it did.
        r = run_zor_split("sql " + lib + " " + shell_quoted("select count(*) as n from kst_zms; insert into kst_zms values (7)") +
                          " --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "n\n0\n" + count_line(1) + "\n") << r.out;
        EXPECT_EQ(testenv::client_rows(d, "SELECT x FROM kst_zms"), std::vector<std::string>{"7"});

        // A first statement that changes nothing, then one that does.
        r = run_zor_split("sql " + lib + " " +
                          shell_quoted("update kst_zms set x = 0 where x = 99; delete from kst_zms where x = 7"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_lines(r.out), (std::vector<std::string>{count_line(0), count_line(1)})) << r.out;
        EXPECT_EQ(r.err, "") << "no note of no rows when a later statement changed one";

        // A later statement that fails fails the command with its message.
        r = run_zor_split("sql " + lib + " " + shell_quoted("insert into kst_zms values (8); select x from kst_nosuch_t"));
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.err.find("kst_nosuch_t"), std::string::npos) << r.err;
        s.run_sql(d, {"DROP TABLE kst_zms"});
    });
}

// A query with no result set (SELECT ... INTO) runs once and has no rows;
// one the data source refuses prints the data source's own text.
TEST(ZorSqlStatements, AQueryWithNoResultSetRunsOnceAndItsFailureIsTheSourcesText) {
    testenv::for_each_source({source::mariadb, source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string lib = shell_quoted(zor_test::libname_text(d));
        if (d.kind == source::mariadb) {
            ASSERT_TRUE(testenv::client_run(d, {"DROP SEQUENCE IF EXISTS kst_zms_seq", "CREATE SEQUENCE kst_zms_seq"}));
            const auto ran = run_zor_split("sql " + lib + " " + shell_quoted("select nextval(kst_zms_seq) into @x"));
            EXPECT_EQ(ran.exit_code, 0) << ran.err;
            // The statement took the first value, once.
            EXPECT_EQ(testenv::client_rows(d, "SELECT nextval(kst_zms_seq)"), std::vector<std::string>{"2"});
            ASSERT_TRUE(testenv::client_run(d, {"DROP SEQUENCE kst_zms_seq"}));
        }
        const bool maria = d.kind == source::mariadb;
        const auto refused = run_zor_split(
            "sql " + lib + " " + shell_quoted(maria ? "select 1 into @x, @y" : "select 1 as a into kst_zms_into"));
        EXPECT_EQ(refused.exit_code, 1) << refused.out;
        EXPECT_NE(refused.err.find(maria ? "different number of columns" : "SELECT ... INTO is not allowed here"),
                  std::string::npos)
            << refused.err;
    });
}

// A statement that matches no row says that no row changed: a note, exit 0,
// never the status as a number.
TEST(ZorSqlStatements, NoRowMatchedSaysZeroRowsAffected) {
    testenv::for_each_source({source::pg_ansi, source::mariadb, source::sqlite}, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, {"DROP TABLE IF EXISTS kst_zms0", "CREATE TABLE kst_zms0 (x integer)"});
        const auto r = run_zor_split("sql " + libname_of(d) + " " + shell_quoted("delete from kst_zms0 where x = 99"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_lines(r.out), std::vector<std::string>{count_line(0)}) << r.out;
        EXPECT_EQ(r.err.find("Status 0x"), std::string::npos) << r.err;
        // PostgreSQL and SQLite answer no data; MariaDB a count of none.
        if (d.kind != source::mariadb) {
            EXPECT_EQ(r.err, "zor: sql: NOTE: 0 rows affected.\n");
        }
        s.run_sql(d, {"DROP TABLE kst_zms0"});
    });
}

// Every status the driver can answer has its catalog text: none reaches the
// user as "Status 0x...". The driver's statuses are the literals of its range
// in its sources.
TEST(ZorSqlStatements, EveryDriverStatusHasItsText) {
    standin::host_start();
    const std::regex literal("0x(8012|1012|1412|9092|1092)[0-9A-Fa-f]{4}");
    std::set<std::string> found;
    for (const char* folder : {"engine/core", "engine/text", "engine/query", "engine/write", "engine/bulk", "host"}) {
        const std::string root = std::string(KESTRION_SOURCE_DIR) + "/" + folder;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
                found.insert(it->str());
        }
    }
    // The bases a block fetch adds its count of messages to.
    found.erase("0x90927800");
    found.erase("0x10927800");
    EXPECT_GT(found.size(), 50u);
    for (const std::string& code : found) {
        const int32_t status = static_cast<int32_t>(std::stoul(code, nullptr, 16));
        EXPECT_EQ(standin::status_message(status).rfind("ERROR: Status 0x", 0), std::string::npos) << "no text: " << code;
    }
    standin::host_stop();
}

}  // namespace

// zor update and zor delete change exactly the rows they name: on MariaDB,
// whose tables compare text under a collation, the row read and not one
// equal to it; a value the data source refused fails its row; a row another
// changed since it was read fails the command; and a failed command says
// what the table holds. The data source's own client reads the table.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/maria_client.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::libname;

std::string write_csv(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Rows that differ only in case, accents or a trailing blank, in a table
// without a key under the default collation (utf8mb4_general_ci, which
// finds them equal), and 'ß' beside 'ss' under utf8mb4_unicode_ci: each
// update and delete changes the row it names, of identical rows each one
// once. A DOUBLE, a BIT(1) and a name holding a backtick take part.
TEST(ZorChangeExact, MariadbChangesTheRowReadNotOneEqualUnderTheCollation) {
    KST_REQUIRE_DSN(d, source::mariadb);
    const std::string words = write_csv("zor_exact_words.csv",
                                        "word,len\nApple,5\napple,5\nBill,4\nbill,4\nzed,3\nÉtude,5\nétude,5\n");
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_exact_words"}));
    auto r = zor_test::run_zor_split("write " + libname(d) + " zor_exact_words " + words);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = zor_test::run_zor_split("update " + libname(d) + " zor_exact_words --key word " +
                                write_csv("zor_exact_words_u.csv", "word,len\napple,99\nBill,77\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 rows updated\n");
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_exact_words --where \"word = 'bill' or word = 'étude'\"");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 rows deleted\n");
    EXPECT_EQ(testenv::client_rows(d, "SELECT word, len FROM zor_exact_words ORDER BY BINARY word"),
              (std::vector<std::string>{"Apple|5", "Bill|77", "apple|99", "zed|3", "Étude|5"}));

    ASSERT_TRUE(testenv::client_run(
        d, {"DROP TABLE IF EXISTS zor_exact_near",
            "CREATE TABLE zor_exact_near (w varchar(8) COLLATE utf8mb4_unicode_ci, n integer, d double, b bit(1), "
            "`x``y` integer)",
            "INSERT INTO zor_exact_near VALUES ('ss', 1, 0.1, 1, 7), ('ß', 2, 0.1, 1, 7), ('a', 3, 1e300, 0, NULL), "
            "('a ', 4, 1e300, 0, NULL), ('dup', 5, 2.5, 1, 8), ('dup', 5, 2.5, 1, 8), (NULL, 6, NULL, NULL, 9)"}));
    // The connector's set-position change, which frees twice when the
    // server goes away, is never called.
    r = zor_test::run_zor_split("--trace update " + libname(d) + " zor_exact_near --key n " +
                                write_csv("zor_exact_near_u.csv", "n,w,x`y\n2,ẞ,70\n3,b,\n5,dupe,80\n6,none,90\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("5 rows updated\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SQLSetPos"), std::string::npos);
    EXPECT_EQ(r.err.find("SQLSetPos"), std::string::npos);
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_exact_near --where \"w = 'a '\"");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 row deleted\n");
    EXPECT_EQ(testenv::client_rows(
                  d, "SELECT CONCAT('[', w, ']'), n, d, b + 0, `x``y` FROM zor_exact_near ORDER BY n, BINARY w"),
              (std::vector<std::string>{"[ss]|1|0.1|1|7", "[ẞ]|2|0.1|1|70", "[b]|3|1e300|0|<null>",
                                        "[dupe]|5|2.5|1|80", "[dupe]|5|2.5|1|80", "[none]|6|<null>|<null>|90"}));

    // With a key, the numbers and dates the driver hands over apart from
    // what the server holds (a zero date, -0.0, a FLOAT's largest) are no
    // test of the row: every row goes.
    ASSERT_TRUE(testenv::client_run(
        d, {"SET sql_mode = ''", "DROP TABLE IF EXISTS zor_exact_odd",
            "CREATE TABLE zor_exact_odd (id int PRIMARY KEY, dt date, r float, x double, vc varchar(8))",
            "INSERT INTO zor_exact_odd VALUES (1, '2021-00-00', 0.1, 0.1, 'a'), (2, '0000-00-00', 3.4e38, -0.0, 'b')"}));
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_exact_odd --where 'id > 0'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 rows deleted\n");
    EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM zor_exact_odd"), (std::vector<std::string>{"0"}));
    testenv::client_run(d, {"DROP TABLE zor_exact_words", "DROP TABLE zor_exact_near", "DROP TABLE zor_exact_odd"});
}

// A value MariaDB refuses (an ENUM or SET member it does not have) fails the
// CSV row with the server's message, naming the line, the key and the
// column; nothing is counted and the table stays as it was.
TEST(ZorChangeExact, AValueTheDataSourceRefusedFailsItsRow) {
    KST_REQUIRE_DSN(d, source::mariadb);
    struct refused_case {
        const char* csv;
        const char* message;
    };
    const refused_case cases[] = {
        {"id,e\n2,b\n1,zz\n", "Data truncated for column 'e'"},
        {"id,s,n\n1,\"x,q\",5\n", "Data truncated for column 's'"},
        {"id,n\n1,99999999999\n", "Out of range value for column 'n'"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.csv);
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS zor_exact_men",
                "CREATE TABLE zor_exact_men (id int PRIMARY KEY, e enum('a','b') NOT NULL, s set('x','y'), n int)",
                "INSERT INTO zor_exact_men VALUES (1, 'a', 'x', 1), (2, 'a', 'y', 2)"}));
        const auto r = zor_test::run_zor_split("update " + libname(d) + " zor_exact_men --key id " +
                                               write_csv("zor_exact_men.csv", c.csv));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("zor: CSV line "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" (id 1): update: ERROR: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, e, s, n FROM zor_exact_men ORDER BY id"),
                  (std::vector<std::string>{"1|a|x|1", "2|a|y|2"}));
    }
    testenv::client_run(d, {"DROP TABLE zor_exact_men"});
}

// Another session changes row 3 and commits while the update waits at row
// 1 (its trigger waits for a lock the test holds): the update of row 3
// then finds the row no longer as it was read and fails the command, which
// says what the table holds; the other's change stays. MariaDB with and
// without a key, PostgreSQL alike.
TEST(ZorChangeExact, ARowChangedByAnotherSinceTheReadFailsTheCommand) {
    watchdog guard{std::chrono::seconds(240)};
    KST_REQUIRE_DSN(mariadb, source::mariadb);
    KST_REQUIRE_DSN(postgresql, source::pg_ansi);
    struct race_case {
        source kind;
        const char* key;  // the table's key: a plain index is none, and lets the other change row 3 alone
    };
    const race_case cases[] = {
        {source::mariadb, ", PRIMARY KEY (id)"},
        {source::mariadb, ", KEY (id)"},
        {source::pg_ansi, ", PRIMARY KEY (id)"},
    };
    const std::string table = "zor_exact_race";
    const std::string csv = write_csv("zor_exact_race.csv", "id,s\n1,mine\n2,mine\n3,mine\n4,mine\n");
    for (const race_case& c : cases) {
        const bool maria = c.kind == source::mariadb;
        const testenv::dsn_info& d = maria ? mariadb : postgresql;
        SCOPED_TRACE(d.name + c.key);
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table,
                                            "CREATE TABLE " + table + " (id integer, s varchar(8)" + c.key + ")",
                                            "INSERT INTO " + table + " VALUES (1, 'old'), (2, 'old'), (3, 'old'), (4, 'old')"}));
        if (maria) {
            ASSERT_TRUE(testenv::maria_exec("DELIMITER //\nCREATE TRIGGER zor_exact_race_t BEFORE UPDATE ON " + table +
                                            " FOR EACH ROW IF OLD.id = 1 THEN SET @got = GET_LOCK('zor_exact_race', 120); "
                                            "DO RELEASE_LOCK('zor_exact_race'); END IF //\nDELIMITER ;\n"));
        } else {
            ASSERT_TRUE(testenv::client_run(
                d, {"CREATE OR REPLACE FUNCTION zor_exact_race_wait() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "IF OLD.id = 1 THEN PERFORM pg_advisory_lock(54060); PERFORM pg_advisory_unlock(54060); END IF; "
                    "RETURN NEW; END $$",
                    "CREATE TRIGGER zor_exact_race_t BEFORE UPDATE ON " + table +
                        " FOR EACH ROW EXECUTE FUNCTION zor_exact_race_wait()"}));
        }
        testenv::odbc_link holder(d);
        ASSERT_TRUE(holder.ok);
        const auto hold = [&](bool take) {
            const std::string sql = maria ? (take ? "SELECT GET_LOCK('zor_exact_race', 0)"
                                                  : "SELECT RELEASE_LOCK('zor_exact_race')")
                                          : (take ? "SELECT pg_advisory_lock(54060)" : "SELECT pg_advisory_unlock(54060)");
            SQLHSTMT h = holder.new_stmt();
            return SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
                   testenv::rows_of(h).size() == 1;
        };
        ASSERT_TRUE(hold(true));
        const std::string waiting =
            maria ? "SELECT COUNT(*) FROM information_schema.processlist WHERE state = 'User lock' AND info LIKE '%" +
                        table + "%'"
                  : "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND wait_event = 'advisory' "
                    "AND query LIKE 'UPDATE%" + table + "%'";
        const std::string output = testing::TempDir() + "zor_exact_race_" + std::to_string(getpid()) + ".txt";
        const pid_t pid = zor_test::start_zor({"update", zor_test::libname_text(d), table, "--key", "id", csv}, output);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool waits = false;
        while (!(waits = testenv::client_rows(d, waiting) == std::vector<std::string>{"1"}) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The other's change, committed while the update waits.
        EXPECT_TRUE(testenv::client_run(d, {"UPDATE " + table + " SET s = 'theirs' WHERE id = 3"}));
        EXPECT_TRUE(hold(false));
        EXPECT_EQ(zor_test::wait_for(pid, std::chrono::seconds(120)), 1);
        ASSERT_TRUE(waits) << zor_test::read_file(output);
        const std::string said = zor_test::read_file(output);
        EXPECT_NE(said.find("zor: the row with id 3 was not updated: the data source changed no row\n"), std::string::npos)
            << said;
        EXPECT_NE(said.find("zor: update failed: the 2 rows updated before it were rolled back; the table stays as it "
                            "was\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find(" rows updated\n"), std::string::npos) << said;
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, s FROM " + table + " ORDER BY id"),
                  (std::vector<std::string>{"1|old", "2|old", "3|theirs", "4|old"}));
        std::remove(output.c_str());
        testenv::client_run(d, {"DROP TABLE " + table});
    }
}

}  // namespace

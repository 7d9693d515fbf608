// zor sql CALL as users meet it: an overloaded PostgreSQL procedure bound
// by its count of arguments (refused, naming the forms, when two fit), a
// procedure the catalog does not list named after the data source's
// failure, a MariaDB procedure that fails after a result set failing the
// command, and MariaDB's NULL outputs and OUT dates. The client reads what
// each call stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

std::string lib_of(const testenv::dsn_info& d) { return "'" + zor_test::libname_text(d) + " AUTOCOMMIT=YES'"; }

TEST(ZorSqlCall, OverloadsAreBoundByTheirCountOfArguments) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS kst_zover", "CREATE TABLE kst_zover (form text, a text)",
                  "DROP PROCEDURE IF EXISTS kst_zov(numeric)", "DROP PROCEDURE IF EXISTS kst_zov(text, integer)",
                  "DROP PROCEDURE IF EXISTS kst_zov(integer, text)",
                  "CREATE PROCEDURE kst_zov(a numeric) LANGUAGE sql AS $$ INSERT INTO kst_zover VALUES ('numeric', a::text) $$",
                  "CREATE PROCEDURE kst_zov(a text, b integer) LANGUAGE sql AS "
                  "$$ INSERT INTO kst_zover VALUES ('text, integer', a || '/' || b) $$"});
    const std::string lib = lib_of(d);
    // 007 goes as text to the form of two arguments, as psql's call('007', 1).
    auto r = run_zor_split("sql --set A=007 --set B=1 " + lib + " 'CALL kst_zov(:A, :B)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = run_zor_split("sql --set A=007 " + lib + " 'CALL kst_zov(:A)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testenv::client_rows(d, "SELECT form, a FROM kst_zover ORDER BY form"),
              (std::vector<std::string>{"numeric|7", "text, integer|007/1"}));
    // Two forms of two arguments: which one is meant, the call cannot tell.
    s.run_sql(d, {"CREATE PROCEDURE kst_zov(a integer, b text) LANGUAGE sql AS $$ SELECT 1 $$"});
    r = run_zor_split("sql --set A=1 --set B=2 " + lib + " 'CALL kst_zov(:A, :B)'");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find("ERROR: The procedure call is ambiguous: the data source lists 2 procedures named kst_zov "
                         "that take 2 arguments: public.kst_zov(text, int4), public.kst_zov(int4, text)."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testenv::client_rows(d, "SELECT count(*) FROM kst_zover"), std::vector<std::string>{"2"});
    s.run_sql(d, {"DROP PROCEDURE kst_zov(numeric)", "DROP PROCEDURE kst_zov(text, integer)",
                  "DROP PROCEDURE kst_zov(integer, text)", "DROP TABLE kst_zover"});
}

// The data source judges a call of a procedure it does not list; zor adds
// the line that names the procedure it looked for.
TEST(ZorSqlCall, AProcedureTheCatalogDoesNotListIsNamed) {
    testenv::for_each_source({source::pg_ansi, source::mariadb, source::sqlite}, [&](const testenv::dsn_info& d) {
        const auto r = run_zor_split("sql --set A=x " + lib_of(d) + " 'CALL kst_znot_there(:A)'");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.err.find("zor: sql: ERROR: Execute error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("WARNING: The data source lists no procedure kst_znot_there with parameters: the call's "
                             "parameters are not bound."),
                  std::string::npos)
            << r.err;
    });
}

// MariaDB: an output the procedure sets to NULL prints as NULL (a blank, a
// missing number), never the input; outputs set after a result set come
// back; OUT dates work as in the client; a failure after a result set
// fails the command.
TEST(ZorSqlCall, MariadbOutputsComeAfterTheResultsAndFailuresFail) {
    KST_REQUIRE_DSN(d, source::mariadb);
    readroad::library_session s;
    s.run_sql(d, {"DROP PROCEDURE IF EXISTS kst_zmnull", "DROP PROCEDURE IF EXISTS kst_zmsel",
                  "DROP PROCEDURE IF EXISTS kst_zmfail", "DROP PROCEDURE IF EXISTS kst_zmdates",
                  "CREATE PROCEDURE kst_zmnull(INOUT t varchar(10), INOUT k int, OUT n int, INOUT e decimal(30,2)) "
                  "BEGIN SET t = NULL; SET k = NULL; SET n = NULL; SET e = -47082276544446347861; END",
                  "CREATE PROCEDURE kst_zmsel(INOUT b int) BEGIN SELECT 1 AS one; SET b = 2; END",
                  "CREATE PROCEDURE kst_zmfail(INOUT b int) BEGIN DECLARE v varchar(2); SELECT 1 AS one; "
                  "SET b = 3; SET v = 'abcdef'; END",
                  "CREATE PROCEDURE kst_zmdates(OUT d date, OUT t time(6), OUT dt datetime(6)) "
                  "BEGIN SET d = '2021-03-04'; SET t = '10:11:12.345678'; SET dt = '2021-03-04 10:11:12.5'; END"});
    const std::string lib = lib_of(d);
    auto r = run_zor_split("sql --set T=abc --set K=5 --set E= " + lib + " 'CALL kst_zmnull(:T, :K, :N, :E)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The number as the double nearest it.
    EXPECT_NE(r.out.find("T= \nK=.\nN=.\nE=-470822765444463"), std::string::npos) << r.out;
    r = run_zor_split("sql --set B=5 " + lib + " 'CALL kst_zmsel(:B)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("B=2\n"), std::string::npos) << r.out;
    r = run_zor_split("sql " + lib + " 'CALL kst_zmdates(:D, :T, :DT)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("D=2021-03-04\nT=10:11:12.345678\nDT=2021-03-04 10:11:12.500000\n"), std::string::npos)
        << r.out;
    r = run_zor_split("sql --set B=5 " + lib + " 'CALL kst_zmfail(:B)'");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find("Data too long for column 'v'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("B="), std::string::npos) << "a failed call writes nothing back: " << r.out;
    s.run_sql(d, {"DROP PROCEDURE kst_zmnull", "DROP PROCEDURE kst_zmsel", "DROP PROCEDURE kst_zmfail",
                  "DROP PROCEDURE kst_zmdates"});
}

// PostgreSQL keeps no length for a parameter: a text goes whole and comes
// back whole, past psqlODBC's sizes of text (8,190) and varchar (255); one
// longer than the room for an output is cut at a whole character, warned of.
TEST(ZorSqlCall, TextsGoAndComeBackWhole) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS kst_ztext", "CREATE TABLE kst_ztext (n integer)",
                  "CREATE OR REPLACE PROCEDURE kst_zlong(t text, INOUT v varchar(5), INOUT w text, INOUT x text) "
                  "LANGUAGE plpgsql AS $$ BEGIN INSERT INTO kst_ztext VALUES (length(t)); v := repeat('v', 303); "
                  "w := repeat('w', 20003); x := repeat('\u00e9', 40000); END $$"});
    const std::string long_text(10000, 't');
    const auto r = run_zor_split("sql --set T=" + long_text + " --set V=a --set W=b --set X=c " + lib_of(d) +
                                 " 'CALL kst_zlong(:T, :V, :W, :X)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testenv::client_rows(d, "SELECT n FROM kst_ztext"), std::vector<std::string>{"10000"});
    EXPECT_NE(r.out.find("V=" + std::string(303, 'v') + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("W=" + std::string(20003, 'w') + "\n"), std::string::npos);
    // 80,000 bytes of two-byte characters: the 32,767 whole ones that fit.
    std::string cut;
    for (int i = 0; i < 32767; ++i) cut += "\u00e9";
    EXPECT_NE(r.out.find("X=" + cut + "\n"), std::string::npos);
    EXPECT_NE(r.err.find("WARNING: Output X: cut to its first 65534 bytes; the driver had 80000."), std::string::npos)
        << r.err;
    s.run_sql(d, {"DROP PROCEDURE kst_zlong", "DROP TABLE kst_ztext"});
}

// What zor prints of the statement and of an output quotes text from
// outside: its control characters are escaped as the aligned table shows
// them, never sent to the terminal.
TEST(ZorSqlCall, PrintedStatementsAndOutputsCannotDriveTheTerminal) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"CREATE OR REPLACE PROCEDURE kst_zesc(INOUT t text) LANGUAGE plpgsql AS "
                  "$$ BEGIN t := E'\\x1b]0;pwned\\x07\\x1b[2J' || t; END $$",
                  "DROP TABLE IF EXISTS kst_zesc_t", "CREATE TABLE kst_zesc_t (t text)"});
    auto r = run_zor_split("sql --set T=x " + lib_of(d) + " 'CALL kst_zesc(:T)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("T=\\x1b]0;pwned\\x07\\x1b[2Jx\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    // The statement log quotes the statement.
    r = run_zor_split("sql " + lib_of(d) + " \"delete from kst_zesc_t where t = '\x1b[2J'\"");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("where t = '\\x1b[2J'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    s.run_sql(d, {"DROP TABLE kst_zesc_t"});
    s.run_sql(d, {"DROP PROCEDURE kst_zesc"});
}

}  // namespace

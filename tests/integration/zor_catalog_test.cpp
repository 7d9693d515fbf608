// zor tables, zor read of "ODBC::" pseudo-tables and zor sql --set with a
// stored-procedure call, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor;
using zor_test::run_zor_split;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

// The lines in order: the drivers order a list by type or by name.
std::string sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// PostgreSQL keeps a comment for a table or view: one with non-ASCII text
// and a comma, one with an apostrophe, one table without.
void make_tables(const testenv::dsn_info& d) {
    readroad::library_session s;
    s.run_sql(d, {"DROP VIEW IF EXISTS kst_ztab_v", "DROP TABLE IF EXISTS kst_ztab_t",
                  "DROP TABLE IF EXISTS kst_ztabxu", "CREATE TABLE kst_ztab_t (id integer PRIMARY KEY, name varchar(10))",
                  "CREATE TABLE kst_ztabxu (id integer)", "CREATE VIEW kst_ztab_v AS SELECT id FROM kst_ztab_t"});
    if (d.kind != source::sqlite)
        s.run_sql(d, {"COMMENT ON TABLE kst_ztab_t IS 'Bestellungen – Übersicht, täglich'",
                      "COMMENT ON VIEW kst_ztab_v IS 'the user''s view'"});
}

// The remarks are the REMARKS the driver's SQLTables gives. psqlODBC
// (13.02, both drivers) answers an empty REMARKS for every table: it never
// reads the comment, so the comments made above stay out; the SQLite
// driver keeps none. Should a driver start giving them, this shows it.
TEST(ZorTables, ListsNameTypeAndRemarksNarrowedByThePattern) {
    for (const source kind : {source::sqlite, source::pg_ansi, source::pg_unicode}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        make_tables(d);
        // "_" matches any one character, case is ignored.
        auto r = run_zor_split("tables " + libname(d) + " 'KST_ZTAB_%' --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(sorted_lines(r.out), "kst_ztab_t,TABLE,\nkst_ztab_v,VIEW,\nkst_ztabxu,TABLE,\nname,type,remarks\n")
            << r.out;
        r = run_zor_split("tables " + libname(d) + " kst_ztab_v");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "name        type  remarks\nkst_ztab_v  VIEW\n(1 table)\n");
        // Without a pattern every table of the library is there.
        r = run_zor_split("tables " + libname(d) + " --csv");
        EXPECT_NE(r.out.find("\nkst_ztab_t,TABLE,\n"), std::string::npos) << r.out;
    }
}

// A shell word that is the text as it stands.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// The remarks are read for the schema each listed table is in, passed
// whole to the catalog call. An "ODBC::" argument ends at the next quote
// of the kind it began with: a schema with an apostrophe goes in double
// quotes (in single quotes it would ask for schema kst_z), one with both
// kinds as null (every schema; the match on the names keeps the others
// out). The trace shows the schema SQLTables was given.
TEST(ZorTables, RemarksAreReadForTheListedSchema) {
    const struct {
        const char* schema;          // as PostgreSQL writes it
        const char* option;          // as the LIBNAME options write it
        const char* passed;          // in the trace, or nullptr
        const char* never_passed;    // a cut-off name
    } cases[] = {
        {"\"kst_z's\"", "SCHEMA=\"kst_z's\"", "[       7] \"kst_z's\"", "[       5] \"kst_z\""},
        {"\"kst_z'\"\"s\"", "SCHEMA=\"kst_z'\"\"s\"", nullptr, "[       6] \"kst_z'\""},
    };
    for (const source kind : {source::pg_ansi, source::pg_unicode}) {
        KST_REQUIRE_DSN(d, kind);
        for (const auto& c : cases) {
            SCOPED_TRACE(d.name + ", schema " + c.schema);
            readroad::library_session s;
            const std::string schema = c.schema;
            s.run_sql(d, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema,
                          "CREATE TABLE " + schema + ".kst_zsame (id integer)",
                          "COMMENT ON TABLE " + schema + ".kst_zsame IS 'mine'"});
            const auto r =
                run_zor_split("--trace tables " + shell_quoted(readroad::libname_options(d, c.option)) + " --csv");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, "name,type,remarks\nkst_zsame,TABLE,\n");
            if (c.passed) {
                EXPECT_NE(r.err.find(c.passed), std::string::npos) << r.err;
            }
            EXPECT_EQ(r.err.find(c.never_passed), std::string::npos) << r.err;
            s.run_sql(d, {"DROP SCHEMA " + schema + " CASCADE"});
        }
    }
}

// The driver's search-pattern escape (\ on every driver here) before "_"
// or "%" matches that character alone; an empty pattern is refused, never
// taken for "no table"; SCHEMA= on a source without schemas is noted.
TEST(ZorTables, ThePatternTakesTheEscapeAndAnEmptyOneIsRefused) {
    for (const source kind : {source::sqlite, source::pg_ansi, source::mariadb}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        const char q = kind == source::mariadb ? '`' : '"';
        const auto quoted = [q](const std::string& name) { return q + name + q; };
        readroad::library_session s;
        const std::vector<std::string> names{"kst_zesc_1", "kst_zescx1", "kst_zpct%1", "kst_zpctx1"};
        for (const std::string& name : names)
            s.run_sql(d, {"DROP TABLE IF EXISTS " + quoted(name), "CREATE TABLE " + quoted(name) + " (id integer)"});
        const struct {
            const char* pattern;
            const char* listed;
        } cases[] = {
            {"kst_zesc\\_%", "kst_zesc_1\n"},
            {"kst_zesc_%", "kst_zesc_1\nkst_zescx1\n"},
            {"kst_zpct\\%%", "kst_zpct%1\n"},
            {"KST_ZPCT\\%1", "kst_zpct%1\n"},
        };
        for (const auto& c : cases) {
            const auto r = run_zor_split("tables " + libname(d) + " " + shell_quoted(c.pattern) + " --csv");
            EXPECT_EQ(r.exit_code, 0) << c.pattern << ": " << r.err;
            std::string listed;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("kst_z", 0) == 0) listed += line.substr(0, line.find(',')) + "\n";
            EXPECT_EQ(sorted_lines(listed), c.listed) << c.pattern;
        }
        const auto empty = run_zor_split("tables " + libname(d) + " ''");
        EXPECT_EQ(empty.exit_code, 2);
        EXPECT_NE(empty.err.find("PATTERN is empty"), std::string::npos) << empty.err;
        // The note comes where SCHEMA= cannot narrow anything.
        const auto schema =
            run_zor_split("tables " + shell_quoted(readroad::libname_options(d, "SCHEMA=kst_other")) + " 'kst_zesc%'");
        EXPECT_EQ(schema.exit_code, 0) << schema.err;
        const bool noted = schema.err.find("reports no schemas") != std::string::npos;
        EXPECT_EQ(noted, kind != source::pg_ansi) << schema.err;
        EXPECT_EQ(schema.err.find("QUALIFIER=") != std::string::npos, kind == source::mariadb) << schema.err;
        for (const std::string& name : names) s.run_sql(d, {"DROP TABLE IF EXISTS " + quoted(name)});
    }
}

TEST(ZorTables, HelpAndWrongCommandLines) {
    EXPECT_EQ(run_zor("tables --help").exit_code, 0);
    for (const char* args : {"tables", "tables 'DB=x' a b", "tables 'DB=x' --what"})
        EXPECT_EQ(run_zor(args).exit_code, 2) << args;
    // A library that cannot connect fails with its message.
    const auto r = run_zor("tables 'DSN=kst_no_such_source'");
    EXPECT_EQ(r.exit_code, 1) << r.output;
}

// A pseudo-table is read like a table: its columns and rows printed.
TEST(ZorTables, ReadPrintsAPseudoTable) {
    for (const source kind : {source::sqlite, source::pg_ansi}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        // A table of its own: the listing test drops and makes its tables while this one runs.
        readroad::library_session s;
        s.run_sql(d, {"DROP TABLE IF EXISTS kst_zcol_t", "CREATE TABLE kst_zcol_t (id integer, name varchar(10))"});
        auto r = run_zor_split("read " + libname(d) + " \"ODBC::SQLColumns('','','kst_zcol_t','%')\" --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const size_t header_end = r.out.find('\n');
        ASSERT_NE(header_end, std::string::npos) << r.out;
        EXPECT_NE(r.out.substr(0, header_end).find("COLUMN_NAME"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(",id,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(",name,"), std::string::npos) << r.out;
        // An argument that cannot be passed is refused, never read as "all".
        r = run_zor_split("read " + libname(d) + " \"ODBC::SQLColumns('','','kst_zcol_t\" --csv");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_EQ(r.out, "");
        s.run_sql(d, {"DROP TABLE kst_zcol_t"});
    }
}

// A condition or a keys file on a pseudo-table keeps, of the rows the same
// read gives without them, exactly those it names: the host filters the
// catalog function's result.
TEST(ZorTables, APseudoTableTakesWhereAndKeysFilteredByTheHost) {
    for (const source kind : {source::sqlite, source::pg_ansi, source::mariadb}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        readroad::library_session s;
        s.run_sql(d, {"DROP TABLE IF EXISTS kst_zpw_t", "CREATE TABLE kst_zpw_t (id integer, name varchar(10), n integer)"});
        const std::string table = " \"ODBC::SQLColumns('','','kst_zpw_t','%')\" --csv";
        const auto all = run_zor_split("read " + libname(d) + table);
        ASSERT_EQ(all.exit_code, 0) << all.err;
        // By hand: the header and the lines of the columns id and n.
        std::istringstream lines(all.out);
        std::string header, line, by_hand;
        std::getline(lines, header);
        while (std::getline(lines, line))
            if (line.find(",id,") != std::string::npos || line.find(",n,") != std::string::npos) by_hand += line + "\n";
        ASSERT_FALSE(by_hand.empty()) << all.out;

        const auto where = run_zor_split("read " + libname(d) + table +
                                         " --where \"COLUMN_NAME = 'id' or COLUMN_NAME = 'n'\"");
        EXPECT_EQ(where.exit_code, 0) << where.err;
        EXPECT_EQ(where.out, header + "\n" + by_hand);

        const std::string keys = ::testing::TempDir() + "kst_zpw_keys.csv";
        std::ofstream(keys) << "COLUMN_NAME\nid\nn\nnone_such\n";
        const auto keyed = run_zor_split("read " + libname(d) + table + " --keys '" + keys + "'");
        EXPECT_EQ(keyed.exit_code, 0) << keyed.err;
        EXPECT_EQ(keyed.out, header + "\n" + by_hand);
        std::remove(keys.c_str());
        s.run_sql(d, {"DROP TABLE kst_zpw_t"});
    }
}

// A key is a text or a number as its column is, never as it looks: the
// text key 007 finds the column named 007 alone (not 7 nor 7.0, which a
// number would find), a number column's key 03 its value 3, and a key no
// number column holds is refused with a line naming it.
TEST(ZorTables, APseudoTableKeyIsTextOrNumberAsItsColumnIs) {
    for (const source kind : {source::pg_ansi, source::mariadb}) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        const char q = kind == source::mariadb ? '`' : '"';
        const auto name = [q](const char* n) { return std::string(1, q) + n + q; };
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS kst_zpk_t",
                                            "CREATE TABLE kst_zpk_t (" + name("7") + " integer, " + name("007") +
                                                " integer, " + name("7.0") + " integer)"}));
        const std::string table = " \"ODBC::SQLColumns('','','kst_zpk_t','%')\" --csv";
        const auto all = run_zor_split("read " + libname(d) + table);
        ASSERT_EQ(all.exit_code, 0) << all.err;
        std::istringstream lines(all.out);
        std::string header, line, of_007, of_7_0;
        std::getline(lines, header);
        while (std::getline(lines, line)) {
            if (line.find(",007,") != std::string::npos) of_007 += line + "\n";
            if (line.find(",7.0,") != std::string::npos) of_7_0 += line + "\n";
        }
        ASSERT_FALSE(of_007.empty()) << all.out;
        ASSERT_FALSE(of_7_0.empty()) << all.out;

        const std::string keys = ::testing::TempDir() + "kst_zpk_keys.csv";
        struct key_case {
            const char* file;
            int exit_code;
            std::string out, err;
        };
        const key_case cases[] = {
            {"COLUMN_NAME\n007\n", 0, header + "\n" + of_007, ""},
            {"COLUMN_NAME,ORDINAL_POSITION\n007,2\n7.0,03\n", 0, header + "\n" + of_007 + of_7_0, ""},
            {"COLUMN_NAME,ORDINAL_POSITION\n007,1\n", 0, header + "\n", ""},
            {"ORDINAL_POSITION\nsecond\n", 1, "", "line 2: key 'second' is no value of column ORDINAL_POSITION"},
        };
        for (const key_case& c : cases) {
            SCOPED_TRACE(c.file);
            std::ofstream(keys) << c.file;
            const auto keyed = run_zor_split("read " + libname(d) + table + " --keys '" + keys + "'");
            EXPECT_EQ(keyed.exit_code, c.exit_code) << keyed.err;
            EXPECT_EQ(keyed.out, c.out);
            EXPECT_NE(keyed.err.find(c.err), std::string::npos) << keyed.err;
        }
        std::remove(keys.c_str());
        testenv::client_run(d, {"DROP TABLE kst_zpk_t"});
    }
}

// IN, INOUT and OUT parameters of PostgreSQL routines through the binary:
// the macro variables set on the command line go in, the outputs are
// printed after the call.
TEST(ZorSqlCall, MacroVariablesGoInAndOutputsArePrinted) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"CREATE OR REPLACE PROCEDURE kst_zproc(a integer, INOUT total integer, INOUT label varchar(10)) "
                  "LANGUAGE plpgsql AS $$ BEGIN total := total + a; label := 'sum' || a; END $$",
                  "CREATE OR REPLACE FUNCTION kst_zfn(a integer, b varchar(12), OUT doubled integer, OUT tagged text) "
                  "AS $$ SELECT a * 2, '<' || coalesce(b, 'null') || '>' $$ LANGUAGE sql",
                  "CREATE OR REPLACE FUNCTION kst_zfn_num(a double precision) RETURNS text AS "
                  "$$ SELECT coalesce(a::text, 'null') $$ LANGUAGE sql"});
    const std::string lib = "'" + readroad::libname_options(d) + " AUTOCOMMIT=YES'";

    auto r = run_zor_split("sql --set a=5 --set TOTAL=10 --set label=x " + lib +
                           " 'CALL kst_zproc(:a, :total, :label)'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("TOTAL=15\nLABEL=sum5\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("A="), std::string::npos) << "an input is not written back: " << r.out;

    // An input that is not set goes as NULL (character).
    r = run_zor_split("sql --set a=3 " + lib + " '{CALL kst_zfn(:a, :nothing_set, :doubled, :tagged)}'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("DOUBLED=6\nTAGGED=<null>\n"), std::string::npos) << r.out;

    // Numeric inputs: blank or "." go as NULL; a number as itself.
    const struct {
        const char* value;
        const char* expected;
    } numbers[] = {{"2.5", "RC=2.5\n"}, {".", "RC=null\n"}, {"' '", "RC=null\n"}};
    for (const auto& n : numbers) {
        r = run_zor_split(std::string("sql --set v=") + n.value + " " + lib + " '{:rc = CALL kst_zfn_num(:v)}'");
        EXPECT_EQ(r.exit_code, 0) << n.value << ": " << r.err;
        EXPECT_NE(r.out.find(n.expected), std::string::npos) << n.value << ": " << r.out;
    }
    // Not a number, or not set: refused naming the variable (and the value
    // as given) before anything runs; nothing is written back.
    const struct {
        const char* set;
        const char* message;
    } refused[] = {{"--set v=12abc ", "the macro variable v is not a number: '12abc'"},
                   {"", "the macro variable v is not set"}};
    for (const auto& c : refused) {
        r = run_zor_split(std::string("sql ") + c.set + lib + " '{:rc = CALL kst_zfn_num(:v)}'");
        EXPECT_EQ(r.exit_code, 1) << c.set << ": " << r.out;
        EXPECT_EQ(r.out.find("RC="), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("IPD"), std::string::npos) << r.err;
    }
    for (const char* bad : {"sql --set 1a=2 'DB=x' 'CALL p(:a)'", "sql --set a 'DB=x' 'CALL p(:a)'",
                            "sql 'DB=x' 'CALL p(:a)' --set"})
        EXPECT_EQ(run_zor(bad).exit_code, 2) << bad;
    s.run_sql(d, {"DROP PROCEDURE kst_zproc", "DROP FUNCTION kst_zfn", "DROP FUNCTION kst_zfn_num"});
}

// The call forms of --help and what users type around them bind their
// parameters; the psql client reads what each call stored. A :name inside
// quotes or a comment is text. The escape form of a PROCEDURE runs (psqlODBC
// refuses it as a query of the routine: it goes again as the plain CALL).
TEST(ZorSqlCall, EveryFormUsersTypeBindsItsParameters) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS kst_zcalls", "CREATE TABLE kst_zcalls (form integer, note text)",
                  "CREATE OR REPLACE PROCEDURE kst_zlog(f integer, n text) LANGUAGE sql AS "
                  "$$ INSERT INTO kst_zcalls VALUES (f, n) $$",
                  "CREATE OR REPLACE PROCEDURE \"Kst_z\"\"Odd\"(f integer, n text) LANGUAGE sql AS "
                  "$$ INSERT INTO kst_zcalls VALUES (f, n) $$",
                  "CREATE OR REPLACE PROCEDURE \"kst z.proc\"(f integer, n text) LANGUAGE sql AS "
                  "$$ INSERT INTO kst_zcalls VALUES (f, n) $$"});
    const std::string lib = "'" + readroad::libname_options(d) + " AUTOCOMMIT=YES'";
    const char* const forms[] = {
        "{ CALL kst_zlog(:F, :N) }",
        "CALL kst_zlog(:F, :N);",
        "CALL kst_zlog(:F, :N) -- :N",
        "/* :F */ CALL kst_zlog(:F, /* :N, */ :N)",
        "{CALL kst_zlog(:F, :N)}",
        "call\n  public.kst_zlog(\n :F,\t:N\n)\n",
        "CALL \"Kst_z\"\"Odd\"(:F, :N)",
        "CALL public.\"kst z.proc\"( :F , :N )",
    };
    std::vector<std::string> want;
    for (size_t k = 0; k < std::size(forms); ++k) {
        const std::string f = std::to_string(k + 1);
        const auto r = run_zor_split("sql --set F=" + f + " --set \"N=it's :F\" " + lib + " " + shell_quoted(forms[k]));
        EXPECT_EQ(r.exit_code, 0) << forms[k] << ": " << r.err;
        want.push_back(f + "|it's :F");
    }
    // The text and quoted arguments keep their colons: 'a:b' is no parameter.
    auto r = run_zor_split("sql --set F=9 " + lib + " \"CALL kst_zlog(:F, 'x '':F'' y')\"");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    want.push_back("9|x ':F' y");
    EXPECT_EQ(testenv::client_rows(d, "SELECT form, note FROM kst_zcalls ORDER BY form"), want);
    s.run_sql(d, {"DROP PROCEDURE kst_zlog", "DROP PROCEDURE \"Kst_z\"\"Odd\"", "DROP PROCEDURE \"kst z.proc\"",
                  "DROP TABLE kst_zcalls"});
}

// Outputs print as zor read prints: a number in the shortest form that
// reads back the same; a binary input takes its bytes as given (X'...' is
// the hex form) and a binary output prints in that hex form.
TEST(ZorSqlCall, OutputsAndBinaryInputsKeepTheirValues) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS kst_zbytes", "CREATE TABLE kst_zbytes (k integer, b bytea)",
                  "CREATE OR REPLACE PROCEDURE kst_znum(INOUT n numeric) LANGUAGE plpgsql AS $$ BEGIN n := n * 2; END $$",
                  "CREATE OR REPLACE PROCEDURE kst_zbin(k integer, INOUT b bytea) LANGUAGE plpgsql AS "
                  "$$ BEGIN INSERT INTO kst_zbytes VALUES (k, b); b := b || '\\x00ff'::bytea; END $$"});
    const std::string lib = "'" + readroad::libname_options(d) + " AUTOCOMMIT=YES'";
    const struct {
        const char* in;
        const char* out;
    } numbers[] = {{"18014398509481984", "N=36028797018963968\n"}, {"0.05", "N=0.1\n"}, {"1e300", "N=2e+300\n"}};
    for (const auto& n : numbers) {
        const auto r = run_zor_split(std::string("sql --set N=") + n.in + " " + lib + " 'CALL kst_znum(:N)'");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(n.out), std::string::npos) << n.in << ": " << r.out;
    }
    const struct {
        const char* value;
        const char* stored;  // as psql prints the bytes, in hex
        const char* printed;
    } binaries[] = {{"41", "3431", "B=X'343100FF'\n"},
                    {"hello", "68656c6c6f", "B=X'68656C6C6F00FF'\n"},
                    {"X'4100'", "4100", "B=X'410000FF'\n"},
                    {"x'ff'", "ff", "B=X'FF00FF'\n"}};
    int k = 0;
    std::vector<std::string> want;
    for (const auto& b : binaries) {
        ++k;
        const auto r = run_zor_split("sql --set K=" + std::to_string(k) + " --set " + shell_quoted(std::string("B=") + b.value) +
                                     " " + lib + " 'CALL kst_zbin(:K, :B)'");
        EXPECT_EQ(r.exit_code, 0) << b.value << ": " << r.err;
        EXPECT_NE(r.out.find(b.printed), std::string::npos) << b.value << ": " << r.out;
        want.push_back(std::to_string(k) + "|" + b.stored);
    }
    EXPECT_EQ(testenv::client_rows(d, "SELECT k, encode(b, 'hex') FROM kst_zbytes ORDER BY k"), want);
    // A hex form that is not whole is refused naming it; nothing is stored.
    for (const char* bad : {"X'414'", "X'4G'"}) {
        const auto r = run_zor_split(std::string("sql --set K=99 --set ") + shell_quoted(std::string("B=") + bad) + " " +
                                     lib + " 'CALL kst_zbin(:K, :B)'");
        EXPECT_EQ(r.exit_code, 1) << bad;
        EXPECT_NE(r.err.find(std::string("the macro variable B is no hex form")), std::string::npos) << r.err;
    }
    EXPECT_EQ(testenv::client_rows(d, "SELECT count(*) FROM kst_zbytes WHERE k = 99"), std::vector<std::string>{"0"});
    s.run_sql(d, {"DROP PROCEDURE kst_znum", "DROP PROCEDURE kst_zbin", "DROP TABLE kst_zbytes"});
}

// A comment or blanks before a query's keyword keep it a query.
TEST(ZorSql, LeadingCommentsKeepAQueryAQuery) {
    KST_REQUIRE_DSN(d, source::sqlite);
    for (const char* text : {"/* c */ SELECT 2 AS x", "-- c\nSELECT 2 AS x", "  /* a */ /* b */\n\tSELECT 2 AS x"}) {
        const auto r = run_zor_split("sql " + libname(d) + " " + shell_quoted(text) + " --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "x\n2\n") << text;
    }
}

}  // namespace

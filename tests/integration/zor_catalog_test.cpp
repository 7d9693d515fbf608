// zor tables, zor read of "ODBC::" pseudo-tables and zor sql --set with a
// stored-procedure call, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"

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
    // Not a number, or not set: the marker stays unbound and the data
    // source refuses the call; nothing is written back.
    for (const char* set : {"--set v=12abc ", ""}) {
        r = run_zor_split(std::string("sql ") + set + lib + " '{:rc = CALL kst_zfn_num(:v)}'");
        EXPECT_EQ(r.exit_code, 1) << set << ": " << r.out;
        EXPECT_EQ(r.out.find("RC="), std::string::npos) << r.out;
    }
    for (const char* bad : {"sql --set 1a=2 'DB=x' 'CALL p(:a)'", "sql --set a 'DB=x' 'CALL p(:a)'",
                            "sql 'DB=x' 'CALL p(:a)' --set"})
        EXPECT_EQ(run_zor(bad).exit_code, 2) << bad;
    s.run_sql(d, {"DROP PROCEDURE kst_zproc", "DROP FUNCTION kst_zfn", "DROP FUNCTION kst_zfn_num"});
}

}  // namespace

// A SQLite column named with periods ("a.b", "f.g.h.i") keeps its whole
// name on every road: read, a query, describe, --where name literals,
// update, delete and copies to PostgreSQL and MariaDB, whose clients show
// the names the sqlite3 module shows. A new table that would have two
// columns of one name (case apart) is refused naming both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::dsn_info;
using testenv::source;

// The one table name shared by the fixture and the tests; SetUp drops it before creating it, so a
// table left by an earlier run does not make CREATE fail.
const std::string k_table = "zor_sqlite_dotted";

// Puts `between` before every element but the first, so {"1","2"} with "," gives "1,2", and an
// empty vector gives "".
std::string joined(const std::vector<std::string>& v, const char* between) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? between : "") + v[i];
    return out;
}

// With no newline, find gives npos and substr(0, npos) keeps the whole text; the tests use this to
// take the CSV header line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The ids the client sees, in order.
std::string ids_of(const dsn_info& d, const std::string& table) {
    // Each row the client returns is one string; with only id selected, each string is that row's
    // id.
    return joined(testenv::client_rows(d, "SELECT id FROM " + table + " ORDER BY id"), ",");
}

class ZorSqliteNames : public ::testing::Test {
protected:
    // The columns x.a and y.a end in the same segment, so only their whole names tell them apart.
    void SetUp() override {
        const auto d = testenv::find(source::sqlite);
        if (!d) GTEST_SKIP() << "no SQLite data source";
        sqlite_ = *d;
        ASSERT_TRUE(testenv::client_run(
            sqlite_, {"DROP TABLE IF EXISTS " + k_table,
                      "CREATE TABLE " + k_table +
                          " (id INTEGER, \"a.b\" INTEGER, \"c.d.e\" TEXT, \"f.g.h.i\" REAL, \"x.a\" INTEGER, \"y.a\" INTEGER)",
                      "INSERT INTO " + k_table + " VALUES (1, 10, 'p', 1.5, 3, 4), (2, 20, 'q', 2.5, 5, 6)"}));
        // The names as the client holds them: the oracle.
        names_ = testenv::client_rows(sqlite_, "SELECT name FROM pragma_table_info('" + k_table + "') ORDER BY cid");
        // The client must hold the names exactly as written, so names_ can serve as the expected
        // header in every test.
        ASSERT_EQ(joined(names_, ","), "id,a.b,c.d.e,f.g.h.i,x.a,y.a");
    }
    void TearDown() override {
        if (!names_.empty()) testenv::client_run(sqlite_, {"DROP TABLE IF EXISTS " + k_table});
    }

    zor_test::split_result zor(const std::string& args) { return zor_test::run_zor_split(args); }
    std::string lib() const { return zor_test::libname(sqlite_); }

    dsn_info sqlite_;
    std::vector<std::string> names_;
};

TEST_F(ZorSqliteNames, ReadQueryAndDescribeGiveWholeNames) {
    // The names in cid order, e.g. "id,a.b,c.d.e,f.g.h.i,x.a,y.a".
    const std::string header = joined(names_, ",");
    // The roads are a plain read, a threaded read, SELECT *, and an explicit list in which c.d.e
    // is aliased to its own name.
    for (const std::string& args :
         {"read " + lib() + " " + k_table + " --csv", "read " + lib() + " " + k_table + " --csv --threads 2",
          "sql " + lib() + " 'SELECT * FROM " + k_table + "' --csv",
          "sql " + lib() + " 'SELECT id, \"a.b\", \"c.d.e\" AS \"c.d.e\", \"f.g.h.i\", \"x.a\", \"y.a\" FROM " + k_table +
              "' --csv"}) {
        SCOPED_TRACE(args);
        const auto r = zor(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(first_line(r.out), header);
    }
    const auto r = zor("describe " + lib() + " " + k_table);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each whole name must start a line after the first one and be followed by a space.
    for (const std::string& name : names_)
        EXPECT_NE(r.out.find("\n" + name + " "), std::string::npos) << name << " in\n" << r.out;
}

TEST_F(ZorSqliteNames, WhereUpdateAndDeleteFindColumnsByWholeNames) {
    struct where_case {
        const char* where;
        const char* ids;
    };
    // A 'name'n literal names a column; 'f.g.h.i'n < 2 matches only 1.5, so only row 1.
    for (const where_case& w : {where_case{"'a.b'n = 20", "2"}, where_case{"'x.a'n = 3", "1"},
                                where_case{"'y.a'n = 6", "2"}, where_case{"'f.g.h.i'n < 2", "1"}}) {
        SCOPED_TRACE(w.where);
        const auto r = zor("read " + lib() + " " + k_table + " --csv --where \"" + w.where + "\"");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> lines;
        // For each line after the header, this takes the text up to the first comma, which is the
        // id; it stops when the newline is the last character, so the final newline adds no empty
        // id.
        for (size_t at = r.out.find('\n'); at != std::string::npos && at + 1 < r.out.size(); at = r.out.find('\n', at + 1))
            lines.push_back(r.out.substr(at + 1, r.out.find(',', at + 1) - at - 1));
        EXPECT_EQ(joined(lines, ","), w.ids);
    }
    // The pid keeps parallel runs from sharing one file.
    const std::string path = testing::TempDir() + "dotted_key_" + std::to_string(getpid()) + ".csv";
    // Keyed on a.b, the CSV row 10 matches id 1 and sets c.d.e to z and y.a to 40; x.a is not in
    // the file and stays 3, and row 2 has no match.
    std::ofstream(path) << "a.b,c.d.e,y.a\n10,z,40\n";
    const auto u = zor("update " + lib() + " " + k_table + " --key a.b " + path);
    // The file is removed before the assert, so a failing update leaves no file behind.
    std::remove(path.c_str());
    ASSERT_EQ(u.exit_code, 0) << u.err;
    // The client joins fields with '|', hence "1|10|z|3|40".
    EXPECT_EQ(joined(testenv::client_rows(sqlite_, "SELECT id, \"a.b\", \"c.d.e\", \"x.a\", \"y.a\" FROM " + k_table +
                                                       " ORDER BY id"),
                     ";"),
              "1|10|z|3|40;2|20|q|5|6");
    // x.a = 5 is row 2 only, so id 1 is left.
    const auto del = zor("delete " + lib() + " " + k_table + " --where \"'x.a'n = 5\"");
    ASSERT_EQ(del.exit_code, 0) << del.err;
    EXPECT_EQ(ids_of(sqlite_, k_table), "1");
}

TEST_F(ZorSqliteNames, CopiesKeepWholeNamesAndValues) {
    // The source rows as the client prints them; the copy must give the same strings.
    const std::vector<std::string> held = testenv::client_rows(sqlite_, "SELECT * FROM " + k_table + " ORDER BY id");
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const dsn_info& to) {
        const std::string copy = "zor_sqlite_dotted_at";
        // A copy left by an earlier run would otherwise be in the way of the new table.
        testenv::client_run(to, {"DROP TABLE IF EXISTS " + copy});
        const auto r = zor("copy " + lib() + " " + k_table + " " + zor_test::libname(to) + " " + copy);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Filtering by the current database (MariaDB) or schema (PostgreSQL) keeps same-named
        // tables elsewhere out of the list.
        const std::string schema = to.kind == source::mariadb ? "DATABASE()" : "current_schema()";
        EXPECT_EQ(testenv::client_rows(to, "SELECT column_name FROM information_schema.columns WHERE table_name = '" +
                                               copy + "' AND table_schema = " + schema + " ORDER BY ordinal_position"),
                  names_);
        std::vector<std::string> got = testenv::client_rows(to, "SELECT * FROM " + copy + " ORDER BY id");
        ASSERT_EQ(got.size(), held.size());
        // PostgreSQL and MariaDB print the whole REAL 1.5 as 1.5; the text
        // column its text.
        EXPECT_EQ(got, held);
        // This line is reached only when the asserts above pass; an ASSERT returns from the lambda
        // first.
        testenv::client_run(to, {"DROP TABLE " + copy});
    });
}

// PostgreSQL keeps "a" and "A" apart; the host, SQLite and MariaDB do not.
TEST(ZorNewTableNames, TwoColumnsOfOneNameAreRefusedNamingBoth) {
    const auto pg = testenv::find(source::pg_ansi);
    if (!pg) GTEST_SKIP() << "no PostgreSQL data source";
    const std::string table = "zor_cased_twice";
    ASSERT_TRUE(testenv::client_run(*pg, {"DROP TABLE IF EXISTS " + table,
                                          "CREATE TABLE " + table + " (id integer, \"a\" integer, \"A\" integer)",
                                          "INSERT INTO " + table + " VALUES (1, 2, 3)"}));
    // Both targets fold case, so copying the "a" and "A" columns must fail and name both of them.
    testenv::for_each_source({source::sqlite, source::mariadb}, [&](const dsn_info& to) {
        const std::string copy = "zor_cased_twice_at";
        testenv::client_run(to, {"DROP TABLE IF EXISTS " + copy});
        const auto r = zor_test::run_zor_split("copy " + zor_test::libname(*pg) + " " + table + " " +
                                               zor_test::libname(to) + " " + copy);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find("The columns a and A of the new table have one name"), std::string::npos) << r.err;
        // The refusal must leave no table behind in the target, not even an empty one.
        EXPECT_TRUE(testenv::client_tables_like(to, copy).empty());
    });
    testenv::client_run(*pg, {"DROP TABLE " + table});
}

}  // namespace

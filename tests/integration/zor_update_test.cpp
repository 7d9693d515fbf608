// zor update and zor delete against the real drivers: rows changed through
// the update road, counted, and nothing kept when a step fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

std::vector<std::string> ids_of(const testenv::dsn_info& d, const std::string& table) {
    testenv::odbc_link link(d);
    EXPECT_TRUE(link.ok);
    SQLHSTMT h = link.new_stmt();
    const std::string select = "SELECT id FROM " + table + " ORDER BY id";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select.c_str())), SQL_NTS)));
    return testenv::rows_of(h);
}

std::string write_csv(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(ZorUpdate, UpdatesKeyedRowsAndDeletesMatchingOnesPrintingTheCount) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS zor_upd",
                  "CREATE TABLE zor_upd (id integer PRIMARY KEY, name varchar(20), amount double precision)",
                  "INSERT INTO zor_upd VALUES (1, 'one', 1), (2, 'two', 2), (3, 'three', 3)"});
    const std::string csv = write_csv("zor_upd.csv", "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n9,none,9\n");
    auto r = run_zor("update " + libname(d) + " zor_upd --key id " + csv);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "2 rows updated\n");
    r = run_zor("delete " + libname(d) + " zor_upd --where \"name = 'one'\"");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "1 row deleted\n");
    r = run_zor("read " + libname(d) + " zor_upd --csv");
    EXPECT_EQ(r.output, "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n");

    // A value that cannot be set stops the command and keeps nothing.
    const std::string bad = write_csv("zor_upd_bad.csv", "id,amount\n2,7\n3,x\n");
    r = run_zor("update " + libname(d) + " zor_upd --key id " + bad);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("'x' is not a number"), std::string::npos) << r.output;
    r = run_zor("read " + libname(d) + " zor_upd --csv");
    EXPECT_EQ(r.output, "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n");

    // An expression that cannot be read fails the open: exit 1, as for zor read.
    EXPECT_EQ(run_zor("delete " + libname(d) + " zor_upd --where 'name ~ x'").exit_code, 1);
    s.run_sql(d, {"DROP TABLE zor_upd"});
}

// zor delete --where takes any host expression: what the driver writes
// goes into the update open's SELECT, the host tests each row for the
// rest, and only the rows the whole expression selects are deleted.
TEST(ZorDelete, DeletesExactlyTheRowsTheHostExpressionSelects) {
    struct where_case {
        const char* where;
        bool passed_down;  // a condition reaches the data source
        const char* kept;  // the ids left, in order
        const char* printed;
        // On SQLite, whose driver reads doubles with 15 digits and reports
        // no MOD, a comparison of them stays with the host.
        bool down_on_sqlite = passed_down;
    };
    const where_case cases[] = {
        {"amount > 3.5 or name = 'one'", true, "2,3", "4 rows deleted\n", false},
        {"id / 2 > 2", false, "1,2,3,4", "2 rows deleted\n"},                  // division stays with the host
        {"id / 2 >= 1 and name ^= 'three'", true, "1,3", "4 rows deleted\n"},  // one side goes down
        {"name is missing or amount = 2.5", false, "1,3,4,5", "2 rows deleted\n"},
        {"name = 'one'", true, "2,3,4,5,6", "1 row deleted\n"},  // not the row without a name
        // MariaDB's MOD goes without the CONVERT its connector does not take.
        {"mod(id, 3) = 1", true, "2,3,5,6", "2 rows deleted\n", false},
        {"id > 100", true, "1,2,3,4,5,6", "0 rows deleted\n"},
    };
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        // MariaDB Connector/ODBC fails every set-position change of a table
        // with a DOUBLE column (22007): the amount is DECIMAL there.
        const std::string amount = d.kind == source::mariadb ? "decimal(4,1)" : "double precision";
        for (const where_case& c : cases) {
            SCOPED_TRACE(c.where);
            s.run_sql(d, {"DROP TABLE IF EXISTS zor_del",
                          "CREATE TABLE zor_del (id integer PRIMARY KEY, name varchar(20), amount " + amount + ")",
                          "INSERT INTO zor_del VALUES (1, 'one', 1.5), (2, 'two', 2.5), (3, 'three', 3.5), "
                          "(4, 'four', 4.5), (5, 'five', 5.5), (6, NULL, 6.5)"});
            const auto r = zor_test::run_zor_split("--trace delete " + libname(d) + " zor_del --where \"" +
                                                   c.where + "\"");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, c.printed);
            // The last statement prepared is the update open's read.
            const size_t select = r.err.rfind("\"SELECT ");
            ASSERT_NE(select, std::string::npos) << r.err;
            const std::string statement = r.err.substr(select, r.err.find('\n', select) - select);
            EXPECT_EQ(statement.find(" WHERE ") != std::string::npos,
                      d.kind == source::sqlite ? c.down_on_sqlite : c.passed_down)
                << statement;
            std::string kept;
            for (const std::string& id : ids_of(d, "zor_del")) kept += (kept.empty() ? "" : ",") + id;
            EXPECT_EQ(kept, c.kept);
        }

        // A malformed expression fails before any row is read; a missing one
        // is a wrong command line.
        const auto bad = run_zor("delete " + libname(d) + " zor_del --where 'amount >'");
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_NE(bad.output.find("The WHERE expression cannot be read"), std::string::npos) << bad.output;
        EXPECT_EQ(run_zor("delete " + libname(d) + " zor_del --where").exit_code, 2);
        EXPECT_EQ(run_zor("delete " + libname(d) + " zor_del --where ' '").exit_code, 2);
        EXPECT_EQ(run_zor("delete " + libname(d) + " zor_del").exit_code, 2);
        EXPECT_EQ(run_zor("read " + libname(d) + " zor_del --csv").output, "id,name,amount\n1,one,1.5\n2,two,2.5\n"
                                                                            "3,three,3.5\n4,four,4.5\n5,five,5.5\n6,,6.5\n");
        s.run_sql(d, {"DROP TABLE zor_del"});
    });
}

// On a kind that reads for update with SELECT ... FOR UPDATE OF (SQL
// Server, emulated over PostgreSQL), the condition stands before that
// clause. PostgreSQL then refuses the column list, so nothing is deleted.
TEST(ZorDelete, TheConditionPrecedesForUpdate) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS zor_del_fu", "CREATE TABLE zor_del_fu (id integer PRIMARY KEY, name varchar(8))",
                  "INSERT INTO zor_del_fu VALUES (1, 'a'), (2, 'b')"});
    const auto r = zor_test::run_zor_split("--emulate sqlserver --trace delete " + libname(d) +
                                           " zor_del_fu --where 'id > 1'");
    EXPECT_NE(r.err.find("\"SELECT  id, name FROM zor_del_fu WHERE id > 1 FOR UPDATE OF  id, name\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(ids_of(d, "zor_del_fu"), (std::vector<std::string>{"1", "2"}));
    s.run_sql(d, {"DROP TABLE zor_del_fu"});
}

// The table of the value tests, in each source's own types: a key, the
// column the CSV sets, and values the host cannot hold or would write back
// otherwise (binary, a TIME with a fraction, NULLs of each kind).
std::vector<std::string> values_table(const testenv::dsn_info& d, const std::string& table) {
    const bool pg = d.kind == source::pg_ansi || d.kind == source::pg_unicode;
    const std::string binary = d.kind == source::sqlite ? "blob" : pg ? "bytea" : "varbinary(16)";
    const std::string bytes = pg ? "'\\xdeadbeef0102'" : "X'deadbeef0102'";
    // MariaDB's TIME keeps a fraction only when it is declared.
    const std::string time = d.kind == source::mariadb ? "time(1)" : "time";
    return {"DROP TABLE IF EXISTS " + table,
            "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(20), b " + binary + ", tm " + time +
                ", n varchar(20), nb " + binary + ", big bigint)",
            "INSERT INTO " + table + " VALUES (1, 'old', " + bytes + ", '12:34:56.5', NULL, NULL, 42)",
            "INSERT INTO " + table + " VALUES (2, 'two', " + bytes + ", '01:02:03', 'kept', NULL, -7)"};
}

std::string all_columns(const testenv::dsn_info& d) {
    switch (d.kind) {
        case source::sqlite: return "SELECT id, s, b, tm, n, nb, big";
        case source::mariadb: return "SELECT id, s, HEX(b), tm, n, HEX(nb), big";
        default: return "SELECT id, s, encode(b, 'hex'), tm, n, encode(nb, 'hex'), big";
    }
}

// An update changes the columns the CSV names and nothing else: every
// other value of the row is what the data source's client read before.
TEST(ZorUpdate, ChangesOnlyTheColumnsItSets) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_only";
        ASSERT_TRUE(testenv::client_run(d, values_table(d, table)));
        const std::string select = all_columns(d) + " FROM " + table + " ORDER BY id";
        std::vector<std::string> expected = testenv::client_rows(d, select);
        ASSERT_EQ(expected.size(), 2u);
        expected[0].replace(expected[0].find("|old|"), 5, "|new|");
        // SQLite's driver writes back what it read: the TIME, read as its
        // text, keeps its fraction.
        const std::string csv = write_csv("zor_upd_only.csv", "id,s\n1,new\n");
        const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " + csv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "1 row updated\n");
        EXPECT_EQ(testenv::client_rows(d, select), expected);
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// Where the driver writes an unchanged column's buffer back (SQLite), a
// value the read could not hold (a text cut to MAX_TEXT, an integer past
// 2^53 rounded to a double) refuses the update, naming the column, and
// nothing changes; a driver that leaves the column alone updates the row.
TEST(ZorUpdate, AnUnchangedValueTheReadCouldNotHoldIsNeverWrittenBack) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_cut";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(20), long_text text, big bigint)",
                "INSERT INTO " + table + " VALUES (1, 'old', '" + std::string(3000, 'x') + "', 1)",
                "INSERT INTO " + table + " VALUES (2, 'old', 'short', 9007199254740993)"}));
        const std::string select = "SELECT id, s, length(long_text), big FROM " + table + " ORDER BY id";
        struct cut_case {
            const char* csv;
            const char* refusal;  // SQLite's
            std::vector<std::string> after;
        };
        const cut_case cases[] = {
            {"id,s\n1,new\n", "the value of column long_text was cut when it was read",
             {"1|new|3000|1", "2|old|5|9007199254740993"}},
            // A BIGINT is read as a 64-bit integer, exactly: written back as
            // it was read, it changes nothing, so the update goes through on
            // every source (the test once expected SQLite to refuse it, from
            // a read that rounded it to a double).
            {"id,s\n2,new\n", nullptr, {"1|new|3000|1", "2|new|5|9007199254740993"}},
        };
        for (const cut_case& c : cases) {
            SCOPED_TRACE(c.csv);
            const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                                   write_csv("zor_upd_cut.csv", c.csv));
            if (d.kind == source::sqlite && c.refusal) {
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
                EXPECT_EQ(testenv::client_rows(d, select),
                          (std::vector<std::string>{"1|old|3000|1", "2|old|5|9007199254740993"}));
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                std::vector<std::string> after = c.after;
                // SQLite refused the first case: its row 1 is still old.
                if (d.kind == source::sqlite) after[0] = "1|old|3000|1";
                EXPECT_EQ(testenv::client_rows(d, select), after);
            }
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A changed BIGINT goes back to the driver in the form the read bound it
// (a 64-bit integer), past 2^53 too; a value that is no BIGINT is refused,
// naming the column, and nothing changes.
TEST(ZorUpdate, AChangedBigintIsWrittenAsTheIntegerGiven) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_big";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id integer PRIMARY KEY, big bigint, s varchar(5))",
                "INSERT INTO " + table + " VALUES (1, 1, 'a')", "INSERT INTO " + table + " VALUES (2, 2, 'b')",
                "INSERT INTO " + table + " VALUES (3, NULL, 'c')"}));
        const std::string select = "SELECT id, big, s FROM " + table + " ORDER BY id";
        auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                         write_csv("zor_upd_big.csv", "id,big,s\n1,5,a\n2,-9007199254740992,b\n3,7,z\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testenv::client_rows(d, select),
                  (std::vector<std::string>{"1|5|a", "2|-9007199254740992|b", "3|7|z"}));
        r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                    write_csv("zor_upd_big2.csv", "id,big\n1,5.5\n"));
        if (d.kind == source::sqlite) {
            // SQLite's driver takes the bound row back: a fraction cannot go there.
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("the new value of column big does not fit its type"), std::string::npos) << r.err;
            EXPECT_EQ(testenv::client_rows(d, select),
                      (std::vector<std::string>{"1|5|a", "2|-9007199254740992|b", "3|7|z"}));
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

}  // namespace

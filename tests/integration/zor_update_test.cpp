// zor update and zor delete against the real drivers: rows changed through
// the update road, counted, and nothing kept when a step fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/hostile_names.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/hostile_values.h"
#include "tests/support/maria_client.h"
#include "tests/support/source_client.h"

namespace {

using namespace std::string_literals;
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
    EXPECT_EQ(r.output, "2 rows updated\nzor: update: warning: 1 key of the CSV matches no row of the table: id 9 (line 4)\n");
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

    // A semicolon-separated file is read as zor write reads it: refused with
    // the option that loads it, then loaded with it (a quoted field holds a
    // semicolon), as psql reads the row.
    const std::string semicolons = write_csv("zor_upd_semi.csv", "id;name\n3;\"trois; ter\"\n");
    r = run_zor("update " + libname(d) + " zor_upd --key id " + semicolons);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("the file looks semicolon-separated; zor reads comma-separated values (a one-column file "
                            "whose name holds semicolons quotes it); --delimiter ';' loads it"),
              std::string::npos)
        << r.output;
    r = run_zor("update " + libname(d) + " zor_upd --key id --delimiter ';' " + semicolons);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(testenv::client_rows(d, "SELECT id, name FROM zor_upd ORDER BY id"),
              (std::vector<std::string>{"2|deux, bis", "3|trois; ter"}));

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
        // PostgreSQL's connector converts MOD's arguments to INTEGER (which
        // fails past 2^31 and on a boolean); MariaDB's collation finds 'THREE'
        // equal to 'three': those stay with the host there.
        bool down_on_postgresql = passed_down;
        bool down_on_mariadb = passed_down;
    };
    const where_case cases[] = {
        {"amount > 3.5 or name = 'one'", true, "2,3", "4 rows deleted\n", false},
        {"id / 2 > 2", false, "1,2,3,4", "2 rows deleted\n"},                  // division stays with the host
        // One side goes down; a SQLite text column may hold a number or a BLOB,
        // which SQLite finds equal to no text: there a text stays with the host.
        {"id / 2 >= 1 and name ^= 'three'", true, "1,3", "4 rows deleted\n", false, true, false},
        {"name is missing or amount = 2.5", false, "1,3,4,5", "2 rows deleted\n"},
        {"name = 'one'", true, "2,3,4,5,6", "1 row deleted\n", false},  // not the row without a name
        // MariaDB's MOD goes without the CONVERT its connector does not take.
        {"mod(id, 3) = 1", true, "2,3,5,6", "2 rows deleted\n", false, false},
        {"id > 100", true, "1,2,3,4,5,6", "0 rows deleted\n"},
    };
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        const std::string amount = "double precision";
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
            // (SQLite's read of the schema version around it is no read of the table.)
            size_t select = r.err.rfind("\"SELECT ");
            while (select != std::string::npos && select > 0 && r.err.compare(select, 23, "\"SELECT schema_version,") == 0)
                select = r.err.rfind("\"SELECT ", select - 1);
            ASSERT_NE(select, std::string::npos) << r.err;
            const std::string statement = r.err.substr(select, r.err.find('\n', select) - select);
            EXPECT_EQ(statement.find(" WHERE ") != std::string::npos, d.kind == source::sqlite     ? c.down_on_sqlite
                                                                      : d.kind == source::mariadb ? c.down_on_mariadb
                                                                                                  : c.down_on_postgresql)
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
// clause, and the rows it selects are deleted.
TEST(ZorDelete, TheConditionPrecedesForUpdate) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS zor_del_fu", "CREATE TABLE zor_del_fu (id integer PRIMARY KEY, name varchar(8))",
                  "INSERT INTO zor_del_fu VALUES (1, 'a'), (2, 'b')"});
    const auto r = zor_test::run_zor_split("--emulate sqlserver --trace delete " + libname(d) +
                                           " zor_del_fu --where 'id > 1'");
    // An update open keeps the described names, quoted, and reads only the
    // columns the delete tests; the emulation runs it with the rows'
    // addresses and without the column list.
    EXPECT_NE(r.err.find("\"SELECT  \"id\" , ctid FROM zor_del_fu WHERE \"id\" > 1 FOR UPDATE\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(hostile::client_rows(d, "SELECT id FROM zor_del_fu ORDER BY id"), (std::vector<std::string>{"1"}));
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

// A change reads only the columns it sets or tests and those that name its
// rows: a SQLite table of 2,000 columns, SQLite's most, is updated and
// deleted from (every column and the rowid would pass its limit of result
// columns); a column named rowid is no rowid of a change that does not set
// it; a WITHOUT ROWID table's key, spread among other columns and none of
// them set or tested, still names its rows.
TEST(ZorUpdate, AChangeReadsOnlyTheColumnsItNeeds) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const int columns = 2000;
    std::string create = "CREATE TABLE zor_upd_2000 (c1 integer";
    for (int c = 2; c <= columns; ++c) create += ", c" + std::to_string(c) + (c == 2 ? " text" : " integer");
    std::vector<std::string> statements{"DROP TABLE IF EXISTS zor_upd_2000", create + ")"};
    for (int row = 0; row < 3; ++row) {
        std::string values = "INSERT INTO zor_upd_2000 VALUES (" + std::to_string(row * 100000 + 101) + ", 't" +
                             std::to_string(row) + "'";
        for (int c = 3; c <= columns; ++c) values += ", " + std::to_string(row * 100000 + c * 101);
        statements.push_back(values + ")");
    }
    ASSERT_TRUE(testenv::client_run(d, statements));
    auto r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_2000 --key c1 " +
                                     write_csv("zor_upd_2000.csv", "c1,c2000,c2\n100101,7,new\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 row updated\n");
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_2000 --where 'c2000 = 402000'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 row deleted\n");
    EXPECT_EQ(testenv::client_rows(d, "SELECT c1, c2, c3, c1999, c2000 FROM zor_upd_2000 ORDER BY c1"),
              (std::vector<std::string>{"101|t0|303|201899|202000", "100101|new|100303|301899|7"}));

    // The real rowids are 1 and 2; the column named rowid holds them crosswise.
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_upd_rowid",
                                        "CREATE TABLE zor_upd_rowid (id integer, rowid integer, v text)",
                                        "INSERT INTO zor_upd_rowid VALUES (1, 2, 'a'), (2, 1, 'b'), (3, 9, 'c')"}));
    r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_rowid --key id " +
                                write_csv("zor_upd_rowid.csv", "id,v\n1,x\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_rowid --where 'id = 2'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testenv::client_rows(d, "SELECT id, rowid, v FROM zor_upd_rowid ORDER BY id"),
              (std::vector<std::string>{"1|2|x", "3|9|c"}));

    ASSERT_TRUE(testenv::client_run(
        d, {"DROP TABLE IF EXISTS zor_upd_nori",
            "CREATE TABLE zor_upd_nori (a integer, b text, v integer, k2 integer, c text, k1 text, w integer, "
            "PRIMARY KEY (k1, k2)) WITHOUT ROWID",
            "INSERT INTO zor_upd_nori VALUES (1, 'b1', 5, 1, 'c1', 'x', 10), (2, 'b2', 5, 2, 'c2', 'x', 20), "
            "(3, 'b3', 6, 1, 'c3', 'y', 30)"}));
    r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_nori --key a " +
                                write_csv("zor_upd_nori.csv", "a,w\n2,22\n3,33\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 rows updated\n");
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_nori --where 'w = 10'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 row deleted\n");
    EXPECT_EQ(testenv::client_rows(d, "SELECT a, b, v, k2, c, k1, w FROM zor_upd_nori ORDER BY a"),
              (std::vector<std::string>{"2|b2|5|2|c2|x|22", "3|b3|6|1|c3|y|33"}));
    testenv::client_run(d, {"DROP TABLE zor_upd_2000", "DROP TABLE zor_upd_rowid", "DROP TABLE zor_upd_nori"});
}

// One field of a CSV record, quoted as RFC 4180 has it.
std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char ch : value) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// A row's new texts, however many, each reach its column whole: tables of
// 65, 100 and 200 text columns with every column changed, the values short
// and long, with quotes, commas and characters of several bytes, and some
// empty (missing: NULL), compared by the client value by value.
TEST(ZorUpdate, EveryTextOfAWideRowReachesItsColumn) {
    constexpr unsigned seed = 20240765u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::string> letters{"a", "Z", "7", " ", ",", "\"", "-",
                                           testenv::hostile::utf8(U'\u00e9'), testenv::hostile::utf8(U'\u5bff'),
                                           testenv::hostile::utf8(U'\u00df')};
    // Up to 20 characters, never ending in a blank (the host pads texts).
    const auto text = [&] {
        const int length = static_cast<int>(random() % 21);
        std::string value;
        for (int k = 0; k < length; ++k) value += letters[random() % letters.size()];
        if (!value.empty() && value.back() == ' ') value.back() = 'e';
        return value;
    };
    const int widths[] = {65, 100, 200};
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        // MariaDB keeps a VARCHAR of more than 255 bytes off its row page:
        // 200 columns of 24 characters of 4 bytes would not fit one.
        const std::string type = d.kind == source::mariadb ? " varchar(80)" : " varchar(24)";
        std::vector<std::string> statements, drops;
        for (const int columns : widths) {
            const std::string table = "zor_upd_wide_" + std::to_string(columns);
            std::string create = "CREATE TABLE " + table + " (id integer PRIMARY KEY", old_values;
            for (int c = 1; c <= columns; ++c) {
                create += ", c" + std::to_string(c) + type;
                old_values += ", 'old" + std::to_string(c) + "'";
            }
            statements.insert(statements.end(), {"DROP TABLE IF EXISTS " + table, create + ")"});
            for (int id = 1; id <= 3; ++id)
                statements.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(id) + old_values + ")");
            drops.push_back("DROP TABLE " + table);
        }
        ASSERT_TRUE(testenv::client_run(d, statements));
        for (const int columns : widths) {
            SCOPED_TRACE(std::to_string(columns) + " text columns");
            const std::string table = "zor_upd_wide_" + std::to_string(columns);
            std::string csv = "id";
            for (int c = 1; c <= columns; ++c) csv += ",c" + std::to_string(c);
            csv += "\n";
            std::vector<testenv::hostile::row> want;
            for (int id = 1; id <= 3; ++id) {
                testenv::hostile::row row{std::to_string(id)};
                csv += std::to_string(id);
                for (int c = 1; c <= columns; ++c) {
                    const std::string value = text();
                    csv += "," + csv_field(value);
                    row.push_back(value.empty() ? testenv::hostile::value{} : testenv::hostile::value{value});
                }
                csv += "\n";
                want.push_back(row);
            }
            const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                                   write_csv("zor_upd_wide.csv", csv));
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, "3 rows updated\n");
            testenv::hostile::client_table got;
            std::string error;
            ASSERT_TRUE(testenv::hostile::client_read_table(d, table, &got, &error)) << error;
            ASSERT_EQ(got.rows.size(), want.size());
            // The first few differences, and how many.
            std::string differences;
            int count = 0;
            const auto shown = [](const testenv::hostile::value& v) { return v ? "'" + *v + "'" : std::string("NULL"); };
            for (size_t row = 0; row < want.size(); ++row)
                for (size_t c = 0; c < want[row].size() && c < got.rows[row].size(); ++c)
                    if (got.rows[row][c] != want[row][c] && ++count <= 8)
                        differences += "\n  row " + std::to_string(row + 1) + " " + got.names[c] + ": " +
                                       shown(got.rows[row][c]) + ", meant " + shown(want[row][c]);
            EXPECT_EQ(count, 0) << differences;
        }
        testenv::client_run(d, drops);
    });
}

// The update's CSV is read as zor write reads it (a byte-order mark, line
// ends inside quotes, CRLF); a key given twice is refused before anything
// changes, naming both lines; keys that meet no row are counted and named
// in a warning, exit 0; a value the data source refuses fails the command
// naming its CSV line and key around the source's own message.
TEST(ZorUpdate, TheCsvIsTakenOnlyWhereItFits) {
    struct csv_case {
        const char* label;
        std::string csv;  // NUL bytes kept
        int exit_code;
        const char* printed;
        const char* said;  // on standard error
        std::vector<testenv::hostile::value> s_after, n_after;  // the client's values of rows 1 and 2
    };
    const csv_case cases[] = {
        {"a byte-order mark, CRLF and a line end inside quotes", "\xEF\xBB\xBFid,s\r\n1,\"a,\r\nb\"\r\n2,\"c\"\"d\"\r\n", 0,
         "2 rows updated\n", "",
         {"a,\r\nb", "c\"d"}, {"1", "2"}},
        {"a key given twice, as 1 and 1.0", "id,s\n1,x\n2,y\n1.0,z\n", 1, "",
         "zor: the key id 1.0 is given twice in the CSV, on lines 2 and 4; nothing was changed", {"one", "two"}, {"1", "2"}},
        {"keys that meet no row", "id,s\n9,x\n1,y\n10,z\n", 0, "1 row updated\n",
         "zor: update: warning: 2 keys of the CSV match no row of the table: id 9 (line 2), id 10 (line 4)\n",
         {"y", "two"}, {"1", "2"}},
        {"a value the data source refuses", "id,n\n1,5\n2,5000\n", 1, "", "zor: CSV line 3 (id 2): update: ", {"one", "two"},
         {"1", "2"}},
        {"a number key that is no number", "id,s\n1,x\nzwei,y\n", 1, "", "zor: CSV line 3: key column id: 'zwei' is not a number",
         {"one", "two"}, {"1", "2"}},
        // Fields are numbers as zor write reads them: what write keeps as
        // text is refused by its line, key and column, never read by strtod.
        {"a hexadecimal number", "id,n\n1,5\n2,0x10\n", 1, "", "zor: CSV line 3 (id 2): column n: '0x10' is not a number",
         {"one", "two"}, {"1", "2"}},
        {"a number after a blank", "id,n\n1, 12\n", 1, "", "zor: CSV line 2 (id 1): column n: ' 12' is not a number",
         {"one", "two"}, {"1", "2"}},
        // A NUL byte ends no name and no key early.
        {"a NUL in a header name", "id,s\0zz\n1,x\n"s, 1, "", "line 1: the name of column 2 of the header, 's\\x00zz', holds a NUL byte",
         {"one", "two"}, {"1", "2"}},
        {"a NUL in a key", "id,s\n1\0,x\n"s, 1, "", "zor: CSV line 2: key column id: the key '1\\x00' holds a NUL byte",
         {"one", "two"}, {"1", "2"}},
        // Input is quoted escaped: no byte of it reaches the terminal.
        {"control characters in a key", "id,s\n1,x\n\"2\x1b]0;pwned\x07\x1b[2J\r\",y\n", 1, "",
         "zor: CSV line 3: key column id: '2\\x1b]0;pwned\\x07\\x1b[2J\\r' is not a number", {"one", "two"}, {"1", "2"}},
        {"control characters in a header name", "id,s\x1b[2J\n1,x\n", 1, "", "the table has no column s\\x1b[2J",
         {"one", "two"}, {"1", "2"}},
        {"a text too long for what the host holds of the column", "id,s\n1," + std::string(81, 'x') + "\n", 1, "",
         "zor: CSV line 2 (id 1): column s: the text is 81 bytes long, longer than the 80 bytes the host holds of the column",
         {"one", "two"}, {"1", "2"}},
        {"nothing to set", "id\n1\n", 1, "", "the CSV names no column to set besides the key column id; nothing was changed",
         {"one", "two"}, {"1", "2"}},
        // Files of another kind are named as such.
        {"semicolons", "id;s\n1;x\n", 1, "", "the file looks semicolon-separated", {"one", "two"}, {"1", "2"}},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFid,s\n1,x\n", 1, "", "the file is UTF-8 with two byte-order marks",
         {"one", "two"}, {"1", "2"}},
        {"UTF-16", "\xFF\xFEi\0d\0,\0s\0\n\0" "1\0,\0x\0\n\0"s, 1, "", "zor_upd_csv.csv: the file is UTF-16", {"one", "two"},
         {"1", "2"}},
    };
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        for (const csv_case& c : cases) {
            SCOPED_TRACE(c.label);
            const std::string table = "zor_upd_csv";
            ASSERT_TRUE(testenv::client_run(
                d, {"DROP TABLE IF EXISTS " + table,
                    "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(20), n integer CHECK (n < 1000))",
                    "INSERT INTO " + table + " VALUES (1, 'one', 1)", "INSERT INTO " + table + " VALUES (2, 'two', 2)"}));
            const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                                   write_csv("zor_upd_csv.csv", c.csv));
            EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_EQ(r.out, c.printed);
            testenv::hostile::client_table got;
            std::string error;
            ASSERT_TRUE(testenv::hostile::client_read_table(d, table, &got, &error)) << error;
            ASSERT_EQ(got.rows.size(), 2u);
            for (size_t row = 0; row < 2; ++row) {
                EXPECT_EQ(got.rows[row][1], c.s_after[row]) << "row " << row + 1;
                EXPECT_EQ(got.rows[row][2], c.n_after[row]) << "row " << row + 1;
            }
        }
        testenv::client_run(d, {"DROP TABLE zor_upd_csv"});
    });
}

// Update and delete reach every column whatever its case or characters
// (mixed case, a blank, a keyword), the CSV naming some of them or none of
// them; a table whose name keeps its case is reached with KEEP_TABLE_NAMES=YES,
// and the failed open of one without it says so.
TEST(ZorUpdate, NamesOfAnyCaseOrCharactersAreReached) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const bool maria = d.kind == source::mariadb;
        const auto q = [&](const std::string& name) { return maria ? "`" + name + "`" : "\"" + name + "\""; };
        const std::string table = q("MyTab");
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, " + q("MixedCase") + " varchar(10), " +
                    q("two words") + " varchar(10), " + q("select") + " varchar(10), e varchar(10))",
                "INSERT INTO " + table + " VALUES (1, 'm1', 't1', 's1', 'e1')",
                "INSERT INTO " + table + " VALUES (2, 'm2', 't2', 's2', 'e2')",
                "INSERT INTO " + table + " VALUES (3, 'm3', 't3', 's3', 'e3')"}));
        // PostgreSQL folds an unquoted name: the table is reached only with
        // its name kept, and a read without says how.
        const bool folds = d.kind == source::pg_ansi;
        const auto r = zor_test::run_zor_split("read " + libname(d) + " MyTab");
        EXPECT_EQ(r.exit_code, folds ? 1 : 0) << r.err;
        EXPECT_EQ(r.err.find("give KEEP_TABLE_NAMES=YES in the LIBNAME options") != std::string::npos, folds) << r.err;
        const std::string lib = "'" + readroad::libname_options(d, "KEEP_TABLE_NAMES=YES") + "'";
        struct step {
            const char* label;
            std::string args;
            const char* printed;
        };
        const step steps[] = {
            {"a CSV of the key and a plain column", "update " + lib + " MyTab --key id " + write_csv("zor_upd_names1.csv", "id,e\n1,x\n"),
             "1 row updated\n"},
            {"a CSV of the other names", "update " + lib + " MyTab --key ID " +
                 write_csv("zor_upd_names2.csv", "id,MixedCase,two words,select\n2,m,t,s\n"), "1 row updated\n"},
            {"a delete", "delete " + lib + " MyTab --where 'id = 3'", "1 row deleted\n"},
        };
        for (const step& st : steps) {
            SCOPED_TRACE(st.label);
            const auto done = zor_test::run_zor_split(st.args);
            EXPECT_EQ(done.exit_code, 0) << done.err;
            EXPECT_EQ(done.out, st.printed);
        }
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, " + q("MixedCase") + ", " + q("two words") + ", " + q("select") +
                                              ", e FROM " + table + " ORDER BY id"),
                  (std::vector<std::string>{"1|m1|t1|s1|x", "2|m|t|s|e2"}));
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A view is refused at the open, before any row is read, for update and
// delete alike: its rows have no id and its catalog gives no key. An update
// whose values equal the stored ones is refused too (it would send nothing).
// A view named in another case is found as the data source finds it
// (PostgreSQL folds the bare name, SQLite finds names of any case).
TEST(ZorUpdate, AViewIsRefusedAtTheOpen) {
    testenv::for_each_source({source::sqlite, source::pg_ansi}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(testenv::client_run(d, {"DROP VIEW IF EXISTS zor_upd_v", "DROP TABLE IF EXISTS zor_upd_vt",
                                            "CREATE TABLE zor_upd_vt (id integer PRIMARY KEY, s varchar(8))",
                                            "INSERT INTO zor_upd_vt VALUES (1, 'one')",
                                            "INSERT INTO zor_upd_vt VALUES (2, 'two')",
                                            "CREATE VIEW zor_upd_v AS SELECT id, s FROM zor_upd_vt"}));
        const std::string same = write_csv("zor_upd_v1.csv", "id,s\n1,one\n2,two\n");
        const std::string other = write_csv("zor_upd_v2.csv", "id,s\n1,uno\n");
        for (const std::string view : {"zor_upd_v", "ZOR_UPD_V", "Zor_Upd_V"}) {
            for (const std::string& args : {"update " + libname(d) + " " + view + " --key id " + same,
                                            "update " + libname(d) + " " + view + " --key id " + other,
                                            "delete " + libname(d) + " " + view + " --where 'id > 0'"}) {
                SCOPED_TRACE(args.substr(0, 6) + " " + view);
                const auto r = zor_test::run_zor_split(args);
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_NE(r.err.find("zor: open: "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(view + " is a view: its rows have no row id and no primary key"), std::string::npos)
                    << r.err;
            }
        }
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, s FROM zor_upd_vt ORDER BY id"),
                  (std::vector<std::string>{"1|one", "2|two"}));
        testenv::client_run(d, {"DROP VIEW zor_upd_v", "DROP TABLE zor_upd_vt"});
    });
}

// A value with more decimals than its exact column's scale is rounded by
// the data source, and the update says so per column, as a write does; a
// column whose data source keeps every digit (SQLite's NUMERIC holds a
// REAL) or whose scale is no limit (PostgreSQL's numeric) warns of nothing.
TEST(ZorUpdate, RoundingToAColumnsScaleIsWarnedOfPerColumn) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const bool sqlite = d.kind == source::sqlite;
        const std::string table = "zor_upd_round";
        const std::string free_number = d.kind == source::pg_ansi ? "numeric" : "double precision";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, a numeric(4,1), w decimal(6,0), f " + free_number + ")",
                "INSERT INTO " + table + " VALUES (1, 1, 1, 1)", "INSERT INTO " + table + " VALUES (2, 2, 2, 2)",
                "INSERT INTO " + table + " VALUES (3, 3, 3, 3)"}));
        const auto r = zor_test::run_zor_split(
            "update " + libname(d) + " " + table + " --key id " +
            write_csv("zor_upd_round.csv", "id,a,w,f\n1,5.25,7.5,0.1234567\n2,5.2,8,2.5\n3,1.04,9.49,3\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "3 rows updated\n");
        EXPECT_EQ(r.err, sqlite ? ""
                                : "zor: update: warning: 2 values of column a rounded to 1 decimal, as the column holds them\n"
                                  "zor: update: warning: 2 values of column w rounded to whole numbers, as the column holds "
                                  "them\n");
        const std::string select = "SELECT id, a, w, f FROM " + table + " ORDER BY id";
        EXPECT_EQ(testenv::client_rows(d, select),
                  sqlite ? (std::vector<std::string>{"1|5.25|7.5|0.1234567", "2|5.2|8|2.5", "3|1.04|9.49|3.0"})
                         : (std::vector<std::string>{"1|5.3|8|0.1234567", "2|5.2|8|2.5", "3|1.0|9|3"}));
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// MariaDB's connector without OPTION=2 counts the rows an UPDATE changed: a
// new value equal to the stored one after the column's rounding (1.231 into
// a DECIMAL(10,2) holding 1.23) counts none. Such a row is found by its key
// and counts as updated; the CSV's other rows are kept.
TEST(ZorUpdate, MariadbWithoutFoundRowsTellsAnUnchangedRowFromAMissingOne) {
    KST_REQUIRE_DSN(found_rows, source::mariadb);
    testenv::dsn_info d = found_rows;
    const char* changed_only = std::getenv("KESTRION_TEST_MARIA_CHANGED_DSN");
    ASSERT_TRUE(changed_only && *changed_only) << "the test environment has no MariaDB DSN without OPTION=2";
    d.dsn = changed_only;
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_upd_same",
                                        "CREATE TABLE zor_upd_same (id integer PRIMARY KEY, amount decimal(10,2), s varchar(8))",
                                        "INSERT INTO zor_upd_same VALUES (1, 1.23, 'a'), (2, 2, 'b'), (3, 3, 'c')"}));
    const auto r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_same --key id " +
                                           write_csv("zor_upd_same.csv", "id,amount,s\n1,1.231,a\n2,5,b\n3,3,z\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "3 rows updated\n");
    EXPECT_EQ(testenv::client_rows(d, "SELECT id, amount, s FROM zor_upd_same ORDER BY id"),
              (std::vector<std::string>{"1|1.23|a", "2|5.00|b", "3|3.00|z"}));
    testenv::client_run(d, {"DROP TABLE zor_upd_same"});
}

// A failed update or delete of a MariaDB table that cannot roll back
// (MyISAM) keeps the data source's message and its last line says exactly
// how many rows stay changed, naming the first keys; an InnoDB table keeps
// nothing, and its last line says so.
TEST(ZorUpdate, ATableThatCannotRollBackSaysWhatStaysChanged) {
    KST_REQUIRE_DSN(d, source::mariadb);
    std::string csv = "id,name\n";
    for (int id = 1; id <= 1000; ++id) csv += std::to_string(id) + "," + (id == 600 ? "much too long" : "new") + "\n";
    const std::string file = write_csv("zor_upd_myisam.csv", csv);
    struct engine_case {
        const char* engine;
        const char* updated;  // the rows the client finds changed after each command
        const char* deleted;
        const char* update_stays;  // the last line
        const char* delete_stays;
    };
    const engine_case cases[] = {
        {"MyISAM", "599", "299",
         "zor: update failed: 599 rows stay changed: the table does not roll back (id 1, 2, 3, 4, 5, ...)\n",
         "zor: delete failed: 299 rows stay changed: the table does not roll back (id 1, 2, 3, 4, 5, ...)\n"},
        {"InnoDB", "0", "0",
         "zor: update failed: the 599 rows updated before it were rolled back; the table stays as it was\n",
         "zor: delete failed: the 299 rows deleted before it were rolled back; the table stays as it was\n"},
    };
    for (const engine_case& c : cases) {
        SCOPED_TRACE(c.engine);
        // The delete stops at the row of id 300: the trigger refuses it.
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS zor_upd_myisam",
                std::string("CREATE TABLE zor_upd_myisam (id integer PRIMARY KEY, name varchar(8)) ENGINE=") + c.engine,
                "INSERT INTO zor_upd_myisam SELECT seq, 'old' FROM seq_1_to_1000"}));
        ASSERT_TRUE(testenv::maria_exec("DELIMITER //\nCREATE TRIGGER zor_upd_myisam_d BEFORE DELETE ON zor_upd_myisam "
                                        "FOR EACH ROW IF OLD.id = 300 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                        "'row 300 stays'; END IF //\nDELIMITER ;\n"));
        auto r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_myisam --key id " + file);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("zor: CSV line 601 (id 600): update: ERROR: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Data too long for column 'name'"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("WARNING: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.update_stays), std::string::npos) << r.err;
        EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM zor_upd_myisam WHERE name = 'new'"),
                  (std::vector<std::string>{c.updated}));
        r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_myisam --where 'id > 0'");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("row 300 stays"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("WARNING: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.delete_stays), std::string::npos) << r.err;
        EXPECT_EQ(testenv::client_rows(d, "SELECT 1000 - COUNT(*) FROM zor_upd_myisam"), (std::vector<std::string>{c.deleted}));
    }
    testenv::client_run(d, {"DROP TABLE zor_upd_myisam"});
}

// SIGINT or SIGTERM in the middle of an update or a delete stops it at the
// row it is at: the signal comes while the change of the 50th row waits in
// the data source (its trigger waits for a lock the test holds, and the test
// sees it wait), then the lock goes. The change is rolled back where the
// table can, and one line says what stays: for MyISAM the count and the
// first keys, as the client counts them.
TEST(ZorUpdate, ASignalStopsTheChangeAtARowAndOneLineSaysWhatStays) {
    watchdog guard{std::chrono::seconds(300)};
    constexpr int ROWS = 200;
    std::string csv = "id,s\n";
    for (int id = 1; id <= ROWS; ++id) csv += std::to_string(id) + ",new\n";
    const std::string file = write_csv("zor_upd_sig.csv", csv);
    struct signal_case {
        source kind;
        const char* engine;  // MariaDB's storage engine
        const char* verb;
        int signal;
        const char* stays;  // the line after "interrupted by SIGxxx: "
        int kept;           // rows the client finds changed or gone
    };
    const char* myisam_stays = "50 rows stay changed: the table does not roll back (id 1, 2, 3, 4, 5, ...)";
    const signal_case cases[] = {
        {source::mariadb, "MyISAM", "update", SIGINT, myisam_stays, 50},
        {source::mariadb, "MyISAM", "delete", SIGTERM, myisam_stays, 50},
        {source::mariadb, "InnoDB", "update", SIGTERM,
         "the 50 rows updated before it were rolled back; the table stays as it was", 0},
        {source::pg_ansi, "", "delete", SIGINT, "the 50 rows deleted before it were rolled back; the table stays as it was", 0},
    };
    KST_REQUIRE_DSN(mariadb, source::mariadb);
    KST_REQUIRE_DSN(postgresql, source::pg_ansi);
    for (const signal_case& c : cases) {
        const testenv::dsn_info& d = c.kind == source::mariadb ? mariadb : postgresql;
        const bool maria = c.kind == source::mariadb;
        const std::string update = std::string(c.verb) == "update" ? "UPDATE" : "DELETE";
        SCOPED_TRACE(d.name + " " + c.engine + " " + c.verb);
        const std::string table = "zor_upd_sig";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(8))" +
                    (maria ? std::string(" ENGINE=") + c.engine : std::string()),
                maria ? "INSERT INTO " + table + " SELECT seq, 'old' FROM seq_1_to_" + std::to_string(ROWS)
                      : "INSERT INTO " + table + " SELECT g, 'old' FROM generate_series(1, " + std::to_string(ROWS) + ") g"}));
        // The change of row 50 waits for the lock until the test lets it go.
        if (maria) {
            ASSERT_TRUE(testenv::maria_exec("DELIMITER //\nCREATE TRIGGER zor_upd_sig_t BEFORE " + update + " ON " + table +
                                            " FOR EACH ROW IF OLD.id = 50 THEN SET @got = GET_LOCK('zor_upd_sig', 120); "
                                            "DO RELEASE_LOCK('zor_upd_sig'); END IF //\nDELIMITER ;\n"));
        } else {
            ASSERT_TRUE(testenv::client_run(
                d, {"CREATE OR REPLACE FUNCTION zor_upd_sig_wait() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "IF OLD.id = 50 THEN PERFORM pg_advisory_lock(54054); PERFORM pg_advisory_unlock(54054); END IF; "
                    "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$",
                    "CREATE TRIGGER zor_upd_sig_t BEFORE " + update + " ON " + table +
                        " FOR EACH ROW EXECUTE FUNCTION zor_upd_sig_wait()"}));
        }
        testenv::odbc_link holder(d);
        ASSERT_TRUE(holder.ok);
        const auto hold = [&](bool take) {
            const std::string sql = maria ? (take ? "SELECT GET_LOCK('zor_upd_sig', 0)" : "SELECT RELEASE_LOCK('zor_upd_sig')")
                                          : (take ? "SELECT pg_advisory_lock(54054)" : "SELECT pg_advisory_unlock(54054)");
            SQLHSTMT h = holder.new_stmt();
            return SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
                   testenv::rows_of(h).size() == 1;
        };
        ASSERT_TRUE(hold(true));
        const std::string waiting =
            maria ? "SELECT COUNT(*) FROM information_schema.processlist WHERE state = 'User lock' AND info LIKE '%" +
                        table + "%'"
                  : "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND wait_event = 'advisory' "
                    "AND query LIKE '" + update + "%" + table + "%'";
        const std::vector<std::string> args =
            std::string(c.verb) == "update"
                ? std::vector<std::string>{"update", zor_test::libname_text(d), table, "--key", "id", file}
                : std::vector<std::string>{"delete", zor_test::libname_text(d), table, "--where", "id > 0"};
        const std::string output = testing::TempDir() + "zor_upd_sig_" + std::to_string(getpid()) + ".txt";
        const pid_t pid = zor_test::start_zor(args, output);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool waits = false;
        while (!(waits = testenv::client_rows(d, waiting) == std::vector<std::string>{"1"}) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, c.signal);
        EXPECT_TRUE(hold(false));
        EXPECT_EQ(zor_test::wait_for(pid, std::chrono::seconds(120)), 128 + c.signal);
        ASSERT_TRUE(waits) << zor_test::read_file(output);
        EXPECT_EQ(zor_test::read_file(output), std::string("zor: ") + c.verb + ": interrupted by " +
                                                   (c.signal == SIGINT ? "SIGINT" : "SIGTERM") + ": " + c.stays + "\n");
        const std::string count = std::string(c.verb) == "update" ? "SELECT COUNT(*) FROM " + table + " WHERE s = 'new'"
                                                                  : "SELECT " + std::to_string(ROWS) + " - COUNT(*) FROM " + table;
        EXPECT_EQ(testenv::client_rows(d, count), (std::vector<std::string>{std::to_string(c.kept)}));
        std::remove(output.c_str());
        testenv::client_run(d, {"DROP TABLE " + table});
    }
}

// Only a data source whose tables may not roll back is asked whether the
// table does (MariaDB's information_schema query): on another its failure
// could end the open's transaction.
TEST(ZorUpdate, OnlyMariadbIsAskedWhetherTheTableRollsBack) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_upd_asked",
                                            "CREATE TABLE zor_upd_asked (id integer PRIMARY KEY, s varchar(8))",
                                            "INSERT INTO zor_upd_asked VALUES (1, 'a')"}));
        const auto r = zor_test::run_zor_split("--trace update " + libname(d) + " zor_upd_asked --key id " +
                                               write_csv("zor_upd_asked.csv", "id,s\n1,b\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("information_schema.ENGINES") != std::string::npos, d.kind == source::mariadb);
        testenv::client_run(d, {"DROP TABLE zor_upd_asked"});
    });
}

// A value the read could not hold (a text cut to MAX_TEXT, an integer past
// 2^53 that a double rounds) is never written back: an update of another
// column of its row leaves it as it was, on every source.
TEST(ZorUpdate, AnUnchangedValueTheReadCouldNotHoldIsNeverWrittenBack) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_cut";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(20), long_text text, big bigint)",
                "INSERT INTO " + table + " VALUES (1, 'old', '" + std::string(3000, 'x') + "', 1)",
                "INSERT INTO " + table + " VALUES (2, 'old', 'short', 9007199254740993)"}));
        const std::string select = "SELECT id, s, length(long_text), big FROM " + table + " ORDER BY id";
        const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                               write_csv("zor_upd_cut.csv", "id,s\n1,new\n2,new\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testenv::client_rows(d, select),
                  (std::vector<std::string>{"1|new|3000|1", "2|new|5|9007199254740993"}));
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
        // An integer column takes a fraction rounded as the write rounds it,
        // never as the data source would; a value past its range is refused
        // by name.
        r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                    write_csv("zor_upd_big2.csv", "id,big\n1,5.5\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("1 value of column big rounded to whole numbers"), std::string::npos) << r.err;
        r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                    write_csv("zor_upd_big3.csv", "id,big\n1,1e19\n"));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("the new value of column big does not fit its type"), std::string::npos) << r.err;
        EXPECT_EQ(testenv::client_rows(d, select), (std::vector<std::string>{"1|6|a", "2|-9007199254740992|b", "3|7|z"}));
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// The 64-bit edges go through the update as through the write: -2^63
// exact; 2^63, the double nearest 2^63-1 (what zor read prints for it),
// into a BIGINT as 2^63-1 and into a numeric whole; a value past the
// column's range refused by name, the row left as it was. The client reads
// what each road stored.
TEST(ZorUpdate, SixtyFourBitEdgesAreStoredAsTheWriteStoresThem) {
    struct edge {
        const char* value;
        const char* bigint;     // what a BIGINT (SQLite's INTEGER) holds after it; nullptr: refused
        const char* unsigned_;  // a BIGINT UNSIGNED
        const char* numeric;    // a numeric of 20 digits
    };
    const edge edges[] = {
        {"-9223372036854775808", "-9223372036854775808", nullptr, "-9223372036854775808"},
        {"9223372036854775808", "9223372036854775807", "9223372036854775808", "9223372036854775808"},
        {"1e19", nullptr, "10000000000000000000", "10000000000000000000"},
        {"18446744073709551616", nullptr, nullptr, "18446744073709551616"},
    };
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const bool lite = d.kind == source::sqlite, maria = d.kind == source::mariadb;
        // SQLite's INTEGER; the numeric of the others is the column zor write creates of such a CSV.
        std::vector<std::pair<std::string, std::string>> columns = {{"i", lite ? "integer" : "bigint"}};
        if (!lite) columns.push_back({"n", maria ? "decimal(20,0)" : "numeric(20,0)"});
        if (maria) columns.push_back({"u", "bigint unsigned"});
        // With a key the engine's own statement changes the row; without one
        // the row's identity or the driver's set-position update (MyISAM).
        const std::pair<std::string, std::string> forms[] = {{" PRIMARY KEY", ""}, {"", maria ? " ENGINE=MyISAM" : ""}};
        for (const auto& [key, tail] : forms) {
            std::string create = "CREATE TABLE kst_edge (id int" + key;
            for (const auto& [name, type] : columns) create += ", " + name + " " + type;
            create += ")" + tail;
            for (const edge& e : edges) {
                for (const auto& [name, type] : columns) {
                    SCOPED_TRACE(std::string(e.value) + " into " + type + key + tail);
                    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS kst_edge", create,
                                                        "INSERT INTO kst_edge (id) VALUES (1)"}));
                    const char* want = name == "i" ? e.bigint : name == "u" ? e.unsigned_ : e.numeric;
                    const auto r = zor_test::run_zor_split("update " + libname(d) + " kst_edge --key id " +
                                                           write_csv("kst_edge.csv", "id," + name + "\n1," + e.value + "\n"));
                    EXPECT_EQ(r.exit_code, want ? 0 : 1) << r.err;
                    if (!want) {
                        EXPECT_NE(r.err.find("the new value of column " + name + " does not fit its type"),
                                  std::string::npos) << r.err;
                    }
                    EXPECT_EQ(testenv::client_rows(d, "SELECT " + name + " FROM kst_edge"),
                              std::vector<std::string>{want ? want : testenv::CLIENT_NULL});
                }
            }
        }
        // zor write of the same values creates SQLite's BIGINT and the others' numeric.
        for (const edge& e : edges) {
            SCOPED_TRACE(std::string("zor write of ") + e.value);
            const char* want = lite ? e.bigint : e.numeric;
            const auto r = zor_test::run_zor_split("write " + libname(d) + " kst_edge_w " +
                                                   write_csv("kst_edge_w.csv", std::string("n\n") + e.value + "\n") +
                                                   " --replace");
            EXPECT_EQ(r.exit_code, want ? 0 : 1) << r.err;
            if (want) {
                EXPECT_EQ(testenv::client_rows(d, "SELECT n FROM kst_edge_w"), std::vector<std::string>{want});
            } else {
                EXPECT_NE(r.err.find("The value of column n lies outside the range of its type"), std::string::npos)
                    << r.err;
            }
        }
        testenv::client_run(d, {"DROP TABLE IF EXISTS kst_edge", "DROP TABLE IF EXISTS kst_edge_w"});
    });
}

// Dates, times and datetimes are set from ISO 8601 text, as zor write reads
// it; a text of another shape is refused naming the column, and nothing
// changes.
TEST(ZorUpdate, SetsDatesTimesAndDatetimesFromIsoText) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_when";
        const std::string stamp = d.kind == source::mariadb ? "datetime(6)" : d.kind == source::sqlite ? "timestamp" : "timestamp(6)";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id integer PRIMARY KEY, d date, t " + (d.kind == source::mariadb ? "time(6)" : "time") +
                    ", ts " + stamp + ", s varchar(5))",
                "INSERT INTO " + table + " VALUES (1, '2000-01-01', '01:02:03', '2000-01-01 01:02:03', 'a')",
                "INSERT INTO " + table + " VALUES (2, '2000-01-02', '04:05:06', '2000-01-02 04:05:06', 'b')"}));
        const std::string select = "SELECT id, d, t, ts, s FROM " + table + " ORDER BY id";
        const std::vector<std::string> before = testenv::client_rows(d, select);
        auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                         write_csv("zor_upd_when.csv", "id,d,t,ts\n1,2024-02-29,13:14:15.25,2024-02-29T13:14:15.123456\n"
                                                                       "2,,,\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "2 rows updated\n");
        // The SQLite driver writes the milliseconds of a datetime (README).
        const std::string fraction = d.kind == source::sqlite ? ".123" : ".123456";
        // A time keeps its fraction, to the digits of its column.
        const std::string time = d.kind == source::pg_ansi ? "13:14:15.25" : "13:14:15.250000";
        EXPECT_EQ(testenv::client_rows(d, select),
                  (std::vector<std::string>{"1|2024-02-29|" + time + "|2024-02-29 13:14:15" + fraction + "|a",
                                            "2|<null>|<null>|<null>|b"}));
        for (const char* bad : {"id,d\n1,2024-13-01\n", "id,t\n1,25:00:00\n", "id,ts\n1,2024-02-29\n"}) {
            SCOPED_TRACE(bad);
            r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " + write_csv("zor_upd_bad_when.csv", bad));
            EXPECT_EQ(r.exit_code, 1);
            const std::string column = std::string(bad).substr(3, std::string(bad).find('\n') - 3);
            EXPECT_NE(r.err.find("column " + column + ": '"), std::string::npos) << r.err;
        }
        EXPECT_EQ(testenv::client_rows(d, select)[0].substr(0, 12), "1|2024-02-29");
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// The values of the columns the CSV does not name stay as the client wrote
// them, whatever the read made of them: a 17-digit double, datetimes with
// and without seconds and fractions, and on SQLite a text or a blob in an
// INTEGER column (which SQLite keeps as written).
TEST(ZorUpdate, UntouchedValuesStayAsTheClientWroteThem) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_untouched";
        const bool sqlite = d.kind == source::sqlite;
        const std::string stamp = d.kind == source::mariadb ? "datetime(6)" : "timestamp";
        std::vector<std::string> statements{
            "DROP TABLE IF EXISTS " + table,
            "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(5), r double precision, ts1 " + stamp +
                ", ts2 " + stamp + ", ts3 " + stamp + ", i integer)",
            "INSERT INTO " + table + " VALUES (1, 'a', 0.30000000000000004, '2021-03-04 10:11:12', '2021-03-04 10:11:00', "
                                     "'2021-03-04 10:11:12.5', 7)"};
#if !defined(__SANITIZE_ADDRESS__)
        // The SQLite driver reads a text or a blob in an INTEGER column with
        // strtol, past the value's end: AddressSanitizer stops there, in the
        // driver, so the sanitizer builds leave those rows out.
        if (sqlite) {
            statements.push_back("INSERT INTO " + table + " VALUES (2, 'b', 1e-300, '2021-03-04 10:11', NULL, "
                                                          "'2021-03-04T10:11:12.125', 'abc')");
            statements.push_back("INSERT INTO " + table + " VALUES (3, 'c', 2.5, NULL, NULL, NULL, '12abc')");
            statements.push_back("INSERT INTO " + table + " VALUES (4, 'd', 2.5, NULL, NULL, NULL, x'0102')");
        }
#endif
        ASSERT_TRUE(testenv::client_run(d, statements));
        const std::string select = sqlite ? "SELECT id, s, r, ts1, ts2, ts3, typeof(i), hex(i) FROM " + table + " ORDER BY id"
                                          : "SELECT id, s, r, ts1, ts2, ts3, i FROM " + table + " ORDER BY id";
        std::vector<std::string> expected = testenv::client_rows(d, select);
        ASSERT_FALSE(expected.empty());
        std::string csv = "id,s\n";
        for (size_t k = 0; k < expected.size(); ++k) {
            csv += std::to_string(k + 1) + ",z\n";
            const size_t bar = expected[k].find('|', expected[k].find('|') + 1);
            expected[k] = expected[k].substr(0, expected[k].find('|') + 1) + "z" + expected[k].substr(bar);
        }
        const auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                               write_csv("zor_upd_untouched.csv", csv));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testenv::client_rows(d, select), expected);
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A row the data source changed no row for (here a trigger skips it) fails
// the command naming the row, exit 1, and nothing of the command is kept.
TEST(ZorUpdate, ARowTheDataSourceDidNotChangeFailsTheCommand) {
    testenv::for_each_source({source::sqlite, source::pg_ansi}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_upd_skip";
        std::vector<std::string> statements{"DROP TABLE IF EXISTS " + table,
                                            "CREATE TABLE " + table + " (id integer PRIMARY KEY, s varchar(8))",
                                            "INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"};
        if (d.kind == source::sqlite) {
            statements.push_back("CREATE TRIGGER zor_upd_skip_u BEFORE UPDATE ON " + table +
                                 " WHEN OLD.id = 2 BEGIN SELECT RAISE(IGNORE); END");
            statements.push_back("CREATE TRIGGER zor_upd_skip_d BEFORE DELETE ON " + table +
                                 " WHEN OLD.id = 2 BEGIN SELECT RAISE(IGNORE); END");
        } else {
            statements.push_back("CREATE OR REPLACE FUNCTION zor_upd_skip_row() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN IF OLD.id = 2 THEN RETURN NULL; END IF; "
                                 "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$");
            statements.push_back("CREATE TRIGGER zor_upd_skip BEFORE UPDATE OR DELETE ON " + table +
                                 " FOR EACH ROW EXECUTE FUNCTION zor_upd_skip_row()");
        }
        ASSERT_TRUE(testenv::client_run(d, statements));
        const std::string select = "SELECT id, s FROM " + table + " ORDER BY id";
        const std::vector<std::string> all{"1|one", "2|two", "3|three"};
        auto r = zor_test::run_zor_split("update " + libname(d) + " " + table + " --key id " +
                                         write_csv("zor_upd_skip.csv", "id,s\n1,uno\n2,dos\n3,tres\n"));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("zor: the row with id 2 was not updated: the data source changed no row"), std::string::npos)
            << r.err;
        EXPECT_EQ(testenv::client_rows(d, select), all);
        r = zor_test::run_zor_split("delete " + libname(d) + " " + table + " --where 'id > 0'");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("zor: the row with id 2 was not deleted: the data source changed no row"), std::string::npos)
            << r.err;
        EXPECT_EQ(testenv::client_rows(d, select), all);
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// The connection lost in the middle of an update or a delete (the command's
// own server session ended from another one, as a server that stops ends
// it): the command ends with the data source's message and exit 1, never a
// crash, and nothing of it is kept. The change after the loss goes to no
// driver's set-position call (MariaDB's connector dereferences null there).
TEST(ZorUpdate, ALostConnectionEndsTheCommandWithTheDataSourcesMessage) {
    watchdog guard{std::chrono::seconds(400)};
    const std::string csv_path = [] {
        std::string text = "id,v\n";
        for (int i = 1; i <= 100000; ++i) text += std::to_string(i) + "," + std::to_string(-i) + "\n";
        return write_csv("zor_upd_gone.csv", text);
    }();
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const bool maria = d.kind == source::mariadb;
        const std::string table = "zor_upd_gone";
        for (const char* verb : {"update", "delete"}) {
            SCOPED_TRACE(verb);
            ASSERT_TRUE(testenv::client_run(
                d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id integer PRIMARY KEY, v integer)",
                    maria ? "INSERT INTO " + table + " SELECT seq, seq FROM seq_1_to_100000"
                          : "INSERT INTO " + table + " SELECT g, g FROM generate_series(1, 100000) g"}));
            const std::string args = std::string(verb) == "update" ? "update " + libname(d) + " " + table + " --key id " + csv_path
                                                                   : "delete " + libname(d) + " " + table + " --where 'id > 0'";
            zor_test::split_result result;
            std::atomic<bool> done{false};
            std::thread command([&] {
                result = zor_test::run_zor_split(args);
                done = true;
            });
            // The command's session is found by the statement it runs, and ended.
            const std::string like = std::string(verb) == "update" ? "UPDATE %zor_upd_gone%" : "DELETE %zor_upd_gone%";
            const std::string end_session =
                maria ? "SELECT id FROM information_schema.processlist WHERE info LIKE '" + like + "' AND id <> connection_id()"
                      : "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '" + like +
                            "' AND pid <> pg_backend_pid()";
            bool ended = false;
            while (!done && !ended) {
                const std::vector<std::string> found = testenv::client_rows(d, end_session);
                if (!found.empty() && maria) ended = testenv::client_run(d, {"KILL " + found.front()});
                else ended = !found.empty();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            command.join();
            EXPECT_TRUE(ended) << "the command ended before its session was found";
            EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
            // An update names the CSV line and key it was at before the message.
            EXPECT_NE(result.err.find(std::string(verb) + ": ERROR: "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("(SQLSTATE "), std::string::npos) << result.err;
            EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*), SUM(CASE WHEN v < 0 THEN 1 ELSE 0 END) FROM " + table),
                      (std::vector<std::string>{"100000|0"}));
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// MariaDB: a table with a primary key is changed by its key, so BIT and
// DOUBLE columns take part (the read still gives BIT as 0/1) and names
// holding a backtick are kept. A table without one is changed by every
// column's value as read: a DOUBLE, a BIT(1), a BIT(8) and a name with a
// backtick take part.
TEST(ZorUpdate, MariadbBitAndDoubleColumnsTakePart) {
    KST_REQUIRE_DSN(d, source::mariadb);
    ASSERT_TRUE(testenv::client_run(
        d, {"DROP TABLE IF EXISTS zor_upd_bits",
            "CREATE TABLE zor_upd_bits (id integer PRIMARY KEY, b bit(1), b8 bit(8), d double, `we``ird` integer, v integer)",
            "INSERT INTO zor_upd_bits VALUES (1, 1, 5, 0.1, 7, 10), (2, 0, 3, 2.5, 8, 20), (3, 1, 255, 1e300, 9, 30)"}));
    auto r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_bits --key id " +
                                     write_csv("zor_upd_bits.csv", "id,v,b,we`ird\n1,11,0,70\n2,21,1,80\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_bits --where 'id = 3'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testenv::client_rows(d, "SELECT id, b + 0, b8 + 0, d, `we``ird`, v FROM zor_upd_bits ORDER BY id"),
              (std::vector<std::string>{"1|0|5|0.1|70|11", "2|1|3|2.5|80|21"}));
    EXPECT_EQ(zor_test::run_zor("read " + libname(d) + " zor_upd_bits --csv", "2>/dev/null").output,
              "id,b,b8,d,we`ird,v\n1,0,05,0.1,70,11\n2,1,03,2.5,80,21\n");

    // Each row found by its values: the ones the test gives the column, as
    // the client reads them back, must still name the row after the update.
    const struct {
        const char* column;
        const char* values;  // of rows 1, 2 and 3
        const char* read;    // the column as the client reads it
        std::vector<std::string> kept;  // rows 1 and 3 as the client reads them at the end
    } keyless[] = {
        {"d double", "(1, 0.1, 10), (2, 1e300, 20), (3, -2.5e-300, 30)", "d", {"1|0.1|11", "3|-2.5e-300|30"}},
        {"b bit(1)", "(1, 1, 10), (2, 0, 20), (3, 0, 30)", "b + 0", {"1|1|11", "3|0|30"}},
        {"`x``y` integer", "(1, 7, 10), (2, -8, 20), (3, 2147483647, 30)", "`x``y`", {"1|7|11", "3|2147483647|30"}},
        {"b8 bit(8)", "(1, 165, 10), (2, 3, 20), (3, 128, 30)", "b8 + 0", {"1|165|11", "3|128|30"}},
        // Approximate numbers of fixed decimals or none, each equal to itself exactly.
        {"f float(7,2)", "(1, 12345.67, 10), (2, 12345.67, 20), (3, -0.07, 30)", "f", {"1|12345.67|11", "3|-0.07|30"}},
        {"g double(9,3)", "(1, 123456.789, 10), (2, 123456.789, 20), (3, -0.001, 30)", "g",
         {"1|123456.789|11", "3|-0.001|30"}},
        {"h float", "(1, 0.1, 10), (2, 0.1, 20), (3, 3.4e38, 30)", "h", {"1|0.1|11", "3|3.4e38|30"}},
    };
    for (const auto& k : keyless) {
        SCOPED_TRACE(k.column);
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_upd_keyless",
                                            std::string("CREATE TABLE zor_upd_keyless (id integer, ") + k.column + ", v integer)",
                                            std::string("INSERT INTO zor_upd_keyless VALUES ") + k.values}));
        r = zor_test::run_zor_split("update " + libname(d) + " zor_upd_keyless --key id " +
                                    write_csv("zor_upd_keyless.csv", "id,v\n1,11\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "1 row updated\n") << r.err;
        r = zor_test::run_zor_split("delete " + libname(d) + " zor_upd_keyless --where 'id = 2'");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "1 row deleted\n") << r.err;
        EXPECT_EQ(testenv::client_rows(d, std::string("SELECT id, ") + k.read + ", v FROM zor_upd_keyless ORDER BY id"),
                  k.kept);
    }
    testenv::client_run(d, {"DROP TABLE zor_upd_bits", "DROP TABLE zor_upd_keyless"});
}

}  // namespace

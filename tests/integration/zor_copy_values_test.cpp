// zor copy and zor write keep the values they were given, checked with the
// target's own client: integers below 2^53 to the last digit, TIME with its
// fraction and 24:00:00, datetimes far from 1960 to the microsecond in a type
// without a zone, SQLite's 64-bit INTEGER, psqlODBC's unconstrained numeric
// whole; and what `zor read --csv` prints writes back as the same numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

std::string lib(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

// The rows of a query through the target's client, values as text.
std::vector<std::string> rows_of(const testenv::dsn_info& d, const std::string& query) {
    return testenv::client_rows(d, query);
}

// Each column of the copy as its client shows it: text of the value.
std::string as_text(const testenv::dsn_info& d, const std::string& column) {
    if (d.kind == source::mariadb) return "CAST(`" + column + "` AS CHAR)";
    if (d.kind == source::sqlite) return column;
    return column + "::text";
}

TEST(ZorCopyValues, APostgresqlTableCopiedToEverySourceKeepsItsValues) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    const std::string from = "zcv_from";
    ASSERT_TRUE(testenv::client_run(
        pg, {"DROP TABLE IF EXISTS " + from,
             "CREATE TABLE " + from + " (id integer, b bigint, n numeric, t time(6), ts timestamp(6))",
             "INSERT INTO " + from + " VALUES "
             "(1, 4503599627370497, 1.23456789, '12:00:00.5', '2099-12-31 23:59:59.999999'), "
             "(2, 9007199254740991, 1e-300, '24:00:00', '1700-01-01 00:00:00.999999'), "
             "(3, -9007199254740991, -0.25, '23:59:59.999999', '2099-12-31 23:59:59.999998')"}));
    testenv::for_each_source({source::pg_unicode, source::mariadb, source::sqlite}, [&](const testenv::dsn_info& d) {
        const std::string to = "zcv_to";
        testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        const auto out = run_zor_split("copy " + lib(pg) + " " + from + " " + lib(d) + " " + to);
        ASSERT_EQ(out.exit_code, 0) << out.err;
        // SQLite's columns for NUMERIC(11,0) and NUMERIC(20,0) are REAL ones:
        // their integer values are the oracle.
        std::string select = d.kind == source::sqlite ? "SELECT CAST(id AS INTEGER), CAST(b AS INTEGER)"
                                                      : "SELECT id, " + as_text(d, "b");
        for (const char* c : {"n", "t", "ts"}) select += ", " + as_text(d, c);
        const std::vector<std::string> got = rows_of(d, select + " FROM " + to + " ORDER BY id");
        std::vector<std::string> want;
        if (d.kind == source::mariadb) {
            // The unconstrained numeric arrives as a DOUBLE; TIME(6) and DATETIME(6).
            want = {"1|4503599627370497|1.23456789|12:00:00.500000|2099-12-31 23:59:59.999999",
                    "2|9007199254740991|1e-300|24:00:00.000000|1700-01-01 00:00:00.999999",
                    "3|-9007199254740991|-0.25|23:59:59.999999|2099-12-31 23:59:59.999998"};
        } else if (d.kind == source::sqlite) {
            // SQLite's timestamp holds milliseconds: six digits are stored
            // cut (the create warns of it).
            want = {"1|4503599627370497|1.23456789|12:00:00.500000|2099-12-31 23:59:59.999",
                    "2|9007199254740991|1e-300|24:00:00.000000|1700-01-01 00:00:00.999",
                    "3|-9007199254740991|-0.25|23:59:59.999999|2099-12-31 23:59:59.999"};
        } else {
            want = {"1|4503599627370497|1.23456789|12:00:00.5|2099-12-31 23:59:59.999999",
                    "2|9007199254740991|1e-300|24:00:00|1700-01-01 00:00:00.999999",
                    "3|-9007199254740991|-0.25|23:59:59.999999|2099-12-31 23:59:59.999998"};
        }
        EXPECT_EQ(got, want);
        if (d.kind == source::pg_unicode) {
            EXPECT_EQ(rows_of(d, "SELECT data_type FROM information_schema.columns WHERE table_name = '" + to +
                                     "' AND column_name IN ('n', 'ts') ORDER BY column_name"),
                      (std::vector<std::string>{"double precision", "timestamp without time zone"}));
        }
        testenv::client_run(d, {"DROP TABLE " + to});
    });
    testenv::client_run(pg, {"DROP TABLE " + from});
}

// The SQLite driver describes INTEGER and SMALLINT by the sizes of their
// names; SQLite holds 64-bit integers in both.
TEST(ZorCopyValues, SqliteIntegersOf64BitsCopyWhole) {
    KST_REQUIRE_DSN(lite, source::sqlite);
    const std::string from = "zcv_lite";
    ASSERT_TRUE(testenv::client_run(lite, {"DROP TABLE IF EXISTS " + from,
                                           "CREATE TABLE " + from + " (id INTEGER, ms INTEGER, s SMALLINT)",
                                           "INSERT INTO " + from + " VALUES (1, 1700000000000, 9007199254740991), "
                                                                   "(2, -4503599627370497, -3)"}));
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string to = "zcv_lite_to";
        testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        const auto out = run_zor_split("copy " + lib(lite) + " " + from + " " + lib(d) + " " + to);
        ASSERT_EQ(out.exit_code, 0) << out.err;
        EXPECT_EQ(rows_of(d, "SELECT id, " + as_text(d, "ms") + ", " + as_text(d, "s") + " FROM " + to + " ORDER BY id"),
                  (std::vector<std::string>{"1|1700000000000|9007199254740991", "2|-4503599627370497|-3"}));
        testenv::client_run(d, {"DROP TABLE " + to});
    });
    testenv::client_run(lite, {"DROP TABLE " + from});
}

// A whole double past 2^53 arrives as the integer it is on every target: a
// SQLite INTEGER of 64 bits read as its nearest double (-2^63, 2^60, 2^63)
// is copied into the targets' NUMERIC(20,0) with all its digits, never as
// the double's shortest text (-9223372036854776000).
TEST(ZorCopyValues, WholeDoublesPast2To53ArriveAsTheirExactIntegers) {
    KST_REQUIRE_DSN(lite, source::sqlite);
    const std::string from = "zcv_whole";
    ASSERT_TRUE(testenv::client_run(lite, {"DROP TABLE IF EXISTS " + from, "CREATE TABLE " + from + " (id INTEGER, w INTEGER)",
                                           "INSERT INTO " + from + " VALUES (1, -9223372036854775808), "
                                           "(2, 1152921504606846976), (3, 9223372036854775807), (4, -9007199254740993)"}));
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string to = "zcv_whole_to";
        testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        const auto out = run_zor_split("copy " + lib(lite) + " " + from + " " + lib(d) + " " + to);
        ASSERT_EQ(out.exit_code, 0) << out.err;
        EXPECT_EQ(rows_of(d, "SELECT id, " + as_text(d, "w") + " FROM " + to + " ORDER BY id"),
                  (std::vector<std::string>{"1|-9223372036854775808", "2|1152921504606846976", "3|9223372036854775808",
                                            "4|-9007199254740992"}));
        testenv::client_run(d, {"DROP TABLE " + to});
    });
    testenv::client_run(lite, {"DROP TABLE " + from});
}

// What `zor read --csv` prints of a double column is a number again for
// `zor write`: the column is created numeric and holds the same doubles.
TEST(ZorCopyValues, ReadCsvWrittenBackKeepsADoubleColumnNumeric) {
    // (Not SQLite: its driver reads a double with 15 significant digits.)
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string from = "zcv_csv_from", to = "zcv_csv_to";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + from, "DROP TABLE IF EXISTS " + to,
                "CREATE TABLE " + from + " (id integer, d " + (d.kind == source::mariadb ? "double" : "float8") + ")",
                "INSERT INTO " + from + " VALUES (1, 0.30000000000000004), (2, 1e308), (3, -2.5e-300), (4, 0.1)"}));
        const auto read = run_zor_split("read " + lib(d) + " " + from + " --csv");
        ASSERT_EQ(read.exit_code, 0) << read.err;
        const std::string file = testing::TempDir() + "zcv_" + std::to_string(getpid()) + ".csv";
        {
            FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(read.out.c_str(), f);
            std::fclose(f);
        }
        const auto write = run_zor_split("write " + lib(d) + " " + to + " '" + file + "'");
        std::remove(file.c_str());
        ASSERT_EQ(write.exit_code, 0) << write.err;
        const std::string compare = "SELECT a.id FROM " + from + " a JOIN " + to + " b ON a.id = b.id WHERE a.d = b.d";
        EXPECT_EQ(rows_of(d, compare + " ORDER BY a.id"), (std::vector<std::string>{"1", "2", "3", "4"})) << read.out;
        if (d.kind == source::pg_ansi) {
            EXPECT_EQ(rows_of(d, "SELECT data_type FROM information_schema.columns WHERE table_name = '" + to +
                                     "' AND column_name = 'd'"),
                      (std::vector<std::string>{"double precision"}));
        }
        testenv::client_run(d, {"DROP TABLE " + from, "DROP TABLE " + to});
    });
}

// A date past 9999 (zor read prints 20000-12-31 as such) arrives where the
// data source holds it; where the driver would turn it into a zero date
// (MariaDB) the row is refused naming the column.
TEST(ZorCopyValues, DatesPastYear9999ArriveOrAreRefusedByName) {
    const std::string file = testing::TempDir() + "zcv_y20k_" + std::to_string(getpid()) + ".csv";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("id,d,ts\n1,2021-01-01,2021-01-01T00:00:00\n2,20000-12-31,20000-12-31T10:00:00.5\n", f);
        std::fclose(f);
    }
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string to = "zcv_y20k";
        testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        const auto out = run_zor_split("write " + lib(d) + " " + to + " '" + file + "'");
        if (d.kind == source::mariadb) {
            EXPECT_EQ(out.exit_code, 1);
            EXPECT_NE(out.err.find("line 3: ERROR: The value of column d lies outside the range of its type."),
                      std::string::npos)
                << out.err;
            return;
        }
        ASSERT_EQ(out.exit_code, 0) << out.err;
        const std::string ts = d.kind == source::sqlite ? "ts" : "to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS')";
        const std::string date = d.kind == source::sqlite ? "d" : "to_char(d, 'YYYY-MM-DD')";
        const std::vector<std::string> got =
            rows_of(d, "SELECT " + date + ", " + ts + " FROM " + to + " WHERE CAST(id AS INTEGER) = 2");
        EXPECT_EQ(got, (std::vector<std::string>{"20000-12-31|20000-12-31 10:00:00.500"}));
        testenv::client_run(d, {"DROP TABLE " + to});
    });
    std::remove(file.c_str());
}

// A datetime of milliseconds far from 1960 (its double some 30 microseconds
// off) copied into SQLite's timestamp, which holds milliseconds, arrives as
// the milliseconds the source held.
TEST(ZorCopyValues, MillisecondsCopyIntoSqliteAsHeld) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    KST_REQUIRE_DSN(lite, source::sqlite);
    const std::string from = "zcv_ms", to = "zcv_ms_to";
    ASSERT_TRUE(testenv::client_run(pg, {"DROP TABLE IF EXISTS " + from, "CREATE TABLE " + from + " (id integer, ts timestamp(3))",
                                         "INSERT INTO " + from + " VALUES (1, '9999-12-31 23:59:59.999'), "
                                                                 "(2, '5000-06-30 12:00:00.001')"}));
    testenv::client_run(lite, {"DROP TABLE IF EXISTS " + to});
    const auto out = run_zor_split("copy " + lib(pg) + " " + from + " " + lib(lite) + " " + to);
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(rows_of(lite, "SELECT ts FROM " + to + " ORDER BY id"),
              (std::vector<std::string>{"9999-12-31 23:59:59.999", "5000-06-30 12:00:00.001"}));
    testenv::client_run(lite, {"DROP TABLE " + to});
    testenv::client_run(pg, {"DROP TABLE " + from});
}

}  // namespace

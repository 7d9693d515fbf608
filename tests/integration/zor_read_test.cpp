// zor read and zor describe as a user runs them on the SQLite data source:
// the aligned table and the CSV, --obs, the description of the columns, and
// the message and exit code of a missing table or a bad option.
#include <gtest/gtest.h>

#include <string>

#include "tests/integration/read_road_fixture.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

struct run_result {
    int exit_code = -1;
    std::string out;  // standard output only
};

// Arguments are given to the shell as they stand.
run_result run_zor(const std::string& args) {
    testenv::shell_result s = testenv::run_shell("'" + testenv::module_dir() + "/zor' " + args + " 2>&1");
    return {s.exit_code, std::move(s.output)};
}

class ReadRoadZor : public ::testing::Test {
protected:
    void SetUp() override {
        KST_REQUIRE_DSN(d, testenv::source::sqlite);
        dsn_ = d;
        // Each test has a table of its own: ctest runs them side by side.
        table_ = std::string("road_zor_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        {
            readroad::library_session session;
            session.run_sql(dsn_, {"DROP TABLE IF EXISTS " + table_,
                                   "CREATE TABLE " + table_ + " (make VARCHAR(8), price NUMERIC(10,2), sold DATE, "
                                   "at TIMESTAMP, note CHAR(6))",
                                   "INSERT INTO " + table_ + " VALUES ('Volvo', 52000.5, '2021-03-04', "
                                   "'2021-03-04 10:11:12.5', 'a,b')",
                                   "INSERT INTO " + table_ + " VALUES ('Saab', 0.1, NULL, NULL, NULL)",
                                   "INSERT INTO " + table_ + " VALUES ('Kia', -3, '1959-12-31', '1960-01-01 00:00:00', "
                                   "'x\"y')"});
        }
        lib_ = "'DB=" + dsn_.dsn + "'";
    }
    testenv::dsn_info dsn_{};
    std::string lib_;
    std::string table_;
};

TEST_F(ReadRoadZor, CsvWithAHeaderAndObs) {
    const run_result r = run_zor("read " + lib_ + " " + table_ + " --csv");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              "make,price,sold,at,note\n"
              "Volvo,52000.5,2021-03-04,2021-03-04T10:11:12.5,\"a,b\"\n"
              "Saab,0.1,,,\n"
              "Kia,-3,1959-12-31,1960-01-01T00:00:00,\"x\"\"y\"\n");
    const run_result two = run_zor("read " + lib_ + " " + table_ + " --csv --obs 1");
    EXPECT_EQ(two.out, "make,price,sold,at,note\nVolvo,52000.5,2021-03-04,2021-03-04T10:11:12.5,\"a,b\"\n");
}

// A datetime is rounded once to the microsecond: less than half a
// microsecond before midnight is the next day's midnight, not a second low.
TEST_F(ReadRoadZor, ADatetimeJustBeforeMidnightRoundsIntoTheNextDay) {
    {
        readroad::library_session session;
        session.run_sql(dsn_, {"DELETE FROM " + table_,
                               "INSERT INTO " + table_ + " (make, at) VALUES ('a', '2021-03-04 23:59:59.9999996')",
                               "INSERT INTO " + table_ + " (make, at) VALUES ('b', '2021-12-31 23:59:59.999999')"});
    }
    const run_result r = run_zor("read " + lib_ + " " + table_ + " --csv");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("a,,,2021-03-05T00:00:00,\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b,,,2021-12-31T23:59:59.999999,\n"), std::string::npos) << r.out;
}

TEST_F(ReadRoadZor, AlignedTableWithTheColumnsFirst) {
    const run_result r = run_zor("read " + lib_ + " " + table_ + " 'READBUFF=2' --obs 2");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              "column  host type  format\n"
              "make    char       $32.\n"
              "price   numeric\n"
              "sold    numeric    DATE9.\n"
              "at      numeric    DATETIME31.12\n"
              "note    char       $24.\n"
              "\n"
              "make   price    sold        at                     note\n"
              "Volvo  52000.5  2021-03-04  2021-03-04T10:11:12.5  a,b\n"
              "Saab   0.1      (null)      (null)\n"
              "(2 rows)\n");
}

TEST_F(ReadRoadZor, DescribeAndFailures) {
    const run_result d = run_zor("describe " + lib_ + " " + table_ + "");
    EXPECT_EQ(d.exit_code, 0) << d.out;
    EXPECT_NE(d.out.find("column  DBMS type     host type  format         width  length\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("sold    DATE          numeric    DATE9.         9      8\n"), std::string::npos) << d.out;
    // The SQLite driver counts the characters of CHAR(6): six of UTF-8 take 24 bytes.
    EXPECT_NE(d.out.find("note    VARCHAR(6)    char       $24.           24     24\n"), std::string::npos) << d.out;

    const run_result missing = run_zor("read " + lib_ + " road_no_such_zor");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.out.find("no such table: road_no_such_zor"), std::string::npos) << missing.out;
    const run_result option = run_zor("describe " + lib_ + " " + table_ + " 'NO_SUCH=1'");
    EXPECT_EQ(option.exit_code, 1);
    EXPECT_NE(option.out.find("The option NO_SUCH is not known."), std::string::npos) << option.out;
    const run_result column = run_zor("read 'DB=no_such_dsn_zor' road_zor");
    EXPECT_EQ(column.exit_code, 1);
    EXPECT_EQ(run_zor("read --help").exit_code, 0);
    EXPECT_EQ(run_zor("read " + lib_).exit_code, 2);
    EXPECT_EQ(run_zor("read " + lib_ + " " + table_ + " --obs x").exit_code, 2);
}

}  // namespace

namespace {

// --where: the rows equal those of reading everything and filtering by
// hand, whether the condition goes to the data source or stays with the
// host; with --trace the prepared statement carries what went down.
TEST_F(ReadRoadZor, WhereReadsOnlyTheMatchingRows) {
    struct where_case {
        const char* expression;
        const char* rows;  // CSV body after the header
    };
    const where_case cases[] = {
        {"price > 0", "Volvo,52000.5,2021-03-04,2021-03-04T10:11:12.5,\"a,b\"\nSaab,0.1,,,\n"},
        {"make = 'Kia' or price < 1", "Saab,0.1,,,\nKia,-3,1959-12-31,1960-01-01T00:00:00,\"x\"\"y\"\n"},
        {"sold is missing", "Saab,0.1,,,\n"},
        {"price / 2 > 26000", "Volvo,52000.5,2021-03-04,2021-03-04T10:11:12.5,\"a,b\"\n"},
        {"make in ('Saab', 'Opel') and not price > 1", "Saab,0.1,,,\n"},
    };
    for (const where_case& c : cases) {
        SCOPED_TRACE(c.expression);
        const run_result r = run_zor("read " + lib_ + " " + table_ + " --csv --where \"" + c.expression + "\"");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, std::string("make,price,sold,at,note\n") + c.rows);
    }
    // A SQLite column may hold a number or a BLOB, which SQLite finds equal
    // to no text: a text comparison stays with the host there.
    const run_result traced = run_zor("--trace read " + lib_ + " " + table_ + " --csv --where \"make = 'Saab'\"");
    EXPECT_EQ(traced.exit_code, 0) << traced.out;
    EXPECT_EQ(traced.out.find("WHERE"), std::string::npos) << traced.out;

    const run_result bad = run_zor("read " + lib_ + " " + table_ + " --where 'price >'");
    EXPECT_NE(bad.exit_code, 0) << bad.out;
    EXPECT_EQ(bad.out.find("Volvo"), std::string::npos) << bad.out;
}

}  // namespace

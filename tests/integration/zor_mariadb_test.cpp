// MariaDB through MariaDB Connector/ODBC, a data source of the general
// kind, as a user runs zor on it: what zor reads is what the mariadb client
// reads, value by value; what zor copies is what the client then finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/maria_client.h"

namespace {

using testenv::client_row;
using testenv::source;
using zor_test::run_zor_split;
using zor_test::split_result;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.push_back(field), field.clear();
        else field += c;
    }
    out.push_back(field);
    return out;
}

// The CSV rows of a zor read, the header line left out.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) rows.push_back(fields_of(line));
    return rows;
}

enum class kind { number, text };

// Each zor value against the client's: NULL reads as the empty (missing)
// value; a number as the double nearest to the client's digits.
void expect_same_values(const std::vector<std::vector<std::string>>& zor, const std::vector<client_row>& client,
                        const std::vector<kind>& kinds) {
    ASSERT_EQ(zor.size(), client.size());
    for (size_t r = 0; r < zor.size(); ++r) {
        ASSERT_EQ(zor[r].size(), kinds.size()) << "row " << r;
        ASSERT_EQ(client[r].size(), kinds.size()) << "row " << r;
        for (size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(k));
            const std::string& got = zor[r][k];
            if (!client[r][k]) {
                EXPECT_EQ(got, "");
            } else if (kinds[k] == kind::number) {
                ASSERT_FALSE(got.empty()) << "client: " << *client[r][k];
                EXPECT_EQ(std::strtod(got.c_str(), nullptr), std::strtod(client[r][k]->c_str(), nullptr))
                    << "zor " << got << ", client " << *client[r][k];
            } else {
                EXPECT_EQ(got, *client[r][k]);
            }
        }
    }
}

class MariadbZor : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = testenv::find(source::mariadb);
        if (!d) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI: MariaDB";
            GTEST_SKIP() << "data source not configured: MariaDB";
        }
        d_ = *d;
    }
    testenv::dsn_info d_;
};

// BIGINT values a double cannot hold, BIGINT UNSIGNED at its top, BIT(1),
// exact and approximate numbers: the connector refuses the double fetch of
// the first, writes one byte of the BIT; every row reads, row by row, in
// blocks and on four threads alike.
TEST_F(MariadbZor, NumbersReadAsTheClientReadsThemOnEveryRoad) {
    watchdog guard{std::chrono::seconds(120)};
    ASSERT_TRUE(testenv::maria_exec(
        "DROP TABLE IF EXISTS kst_mz_num;"
        "CREATE TABLE kst_mz_num (id INT, b BIGINT, u BIGINT UNSIGNED, f BIT(1), d DOUBLE, n DECIMAL(12,3));"
        "INSERT INTO kst_mz_num VALUES (1, 9007199254740993, 18446744073709551615, b'1', 1e-10, 123456789.125),"
        "(2, 9223372036854775807, 9007199254740993, b'0', 1e300, -0.001),"
        "(3, -9223372036854775808, 0, NULL, -2.5, NULL), (4, NULL, NULL, b'1', NULL, 0),"
        "(5, -9007199254740993, 12345, b'0', 0, 1);"));
    const std::vector<client_row> client = testenv::maria_query("SELECT id, b, u, f+0, d, n FROM kst_mz_num ORDER BY id");
    const std::vector<kind> kinds(6, kind::number);
    const std::string read = "read " + libname(d_) + " kst_mz_num";
    for (const std::string options : {"", " READBUFF=1", " READBUFF=3"}) {
        SCOPED_TRACE("read" + options);
        const split_result r = run_zor_split(read + options + " --csv");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_same_values(csv_rows(r.out), client, kinds);
    }
    const split_result plain = run_zor_split(read + " --csv");
    const split_result threaded = run_zor_split(read + " READBUFF=2 --csv --threads 4");
    ASSERT_EQ(threaded.exit_code, 0) << threaded.err;
    auto sorted = [](std::vector<std::vector<std::string>> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(sorted(csv_rows(threaded.out)), sorted(csv_rows(plain.out)));
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_num"));
}

// A copy into MariaDB creates its approximate numbers without precision
// and scale: the connector's type list offers DOUBLE(17,8), which would
// store 1e-10 as 0 and refuse 1e300.
TEST_F(MariadbZor, CopyKeepsApproximateNumbers) {
    ASSERT_TRUE(testenv::maria_exec(
        "DROP TABLE IF EXISTS kst_mz_csrc; DROP TABLE IF EXISTS kst_mz_cdst;"
        "CREATE TABLE kst_mz_csrc (id INT, d DOUBLE, r FLOAT);"
        "INSERT INTO kst_mz_csrc VALUES (1, 1e-10, 0.5), (2, 1e300, -1.25), (3, 123456789.123456789, NULL);"));
    const split_result c = run_zor_split("copy " + libname(d_) + " kst_mz_csrc " + libname(d_) + " kst_mz_cdst");
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    const auto types = testenv::maria_query(
        "SELECT column_name, column_type FROM information_schema.columns WHERE table_schema = DATABASE() AND "
        "table_name = 'kst_mz_cdst' AND column_name IN ('d', 'r') ORDER BY column_name");
    ASSERT_EQ(types.size(), 2u);
    for (const client_row& t : types) EXPECT_EQ(t[1]->find('('), std::string::npos) << *t[0] << " " << *t[1];
    EXPECT_EQ(testenv::maria_query("SELECT id, d, r FROM kst_mz_cdst ORDER BY id"),
              testenv::maria_query("SELECT id, d, r FROM kst_mz_csrc ORDER BY id"));
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_csrc; DROP TABLE kst_mz_cdst"));
}

// The table list is that of the database the connection works in;
// information_schema, performance_schema and the other databases the user
// can see stay out. Other tests make and drop tables of this database
// meanwhile, so only the names of other databases are checked for.
TEST_F(MariadbZor, TablesListsTheCurrentDatabaseOnly) {
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE IF EXISTS kst_mz_list; CREATE TABLE kst_mz_list (id INT);"));
    const split_result r = run_zor_split("tables " + libname(d_) + " --csv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> listed;
    for (const auto& row : csv_rows(r.out)) listed.push_back(row.at(0));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "kst_mz_list"), listed.end());
    const auto elsewhere = testenv::maria_query(
        "SELECT DISTINCT table_name FROM information_schema.tables WHERE table_schema <> DATABASE() AND table_name NOT IN "
        "(SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE())");
    ASSERT_GT(elsewhere.size(), 50u);  // information_schema alone
    for (const client_row& row : elsewhere)
        EXPECT_EQ(std::find(listed.begin(), listed.end(), *row.at(0)), listed.end()) << *row.at(0);
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_list"));
}

// The password (it holds ';', '}' and a blank) shows nowhere in a traced
// read, neither in the connect string nor in the messages.
TEST_F(MariadbZor, TracedReadNeverShowsThePassword) {
    ASSERT_FALSE(d_.pwd.empty());
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE IF EXISTS kst_mz_tr; CREATE TABLE kst_mz_tr (id INT);"
                                    "INSERT INTO kst_mz_tr VALUES (1);"));
    const split_result r = run_zor_split("--trace read " + libname(d_) + " kst_mz_tr --csv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE((r.out + r.err).find("SQLDriverConnect"), std::string::npos);
    for (const std::string& piece : {d_.pwd, d_.pwd.substr(0, d_.pwd.find(';'))})
        EXPECT_EQ((r.out + r.err).find(piece), std::string::npos) << piece;
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_tr"));
}

// TIME values: those of a day read as the client shows them, fractions
// kept, on every road; one outside 00:00:00 to 24:00:00 stops the read
// with a message naming it and its column, and zor exits 1. The connector
// refuses 838:59:59 as a time structure and hands -00:00:01 over as
// 00:00:01, so the time is read as its text.
TEST_F(MariadbZor, TimesOfADayReadExactlyAndOthersStopTheReadByName) {
    watchdog guard{std::chrono::seconds(180)};
    ASSERT_TRUE(testenv::maria_exec(
        "DROP TABLE IF EXISTS kst_mz_time;"
        "CREATE TABLE kst_mz_time (id INT, t0 TIME, t6 TIME(6));"
        "INSERT INTO kst_mz_time VALUES (1, '10:11:12', '10:11:12.123456'), (2, '00:00:00', '23:59:59.999999'),"
        "(3, NULL, NULL), (4, '23:59:59', '00:00:00.000001');"));
    const std::vector<client_row> client = testenv::maria_query("SELECT id, t0, t6 FROM kst_mz_time ORDER BY id");
    const std::vector<kind> kinds{kind::number, kind::text, kind::text};
    const std::string read = "read " + libname(d_) + " kst_mz_time";
    for (const std::string options : {"", " READBUFF=1", " READBUFF=3"}) {
        SCOPED_TRACE("read" + options);
        const split_result r = run_zor_split(read + options + " --csv");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_same_values(csv_rows(r.out), client, kinds);
    }
    const split_result threaded = run_zor_split(read + " READBUFF=2 --csv --threads 4");
    ASSERT_EQ(threaded.exit_code, 0) << threaded.err;
    auto sorted = [](std::vector<std::vector<std::string>> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(sorted(csv_rows(threaded.out)), sorted(csv_rows(run_zor_split(read + " --csv").out)));

    struct outside { const char* column; const char* value; };
    for (const outside o : {outside{"t0", "838:59:59"}, outside{"t0", "-00:00:01"}, outside{"t6", "-838:59:59.000000"},
                            outside{"t6", "24:00:00.000001"}, outside{"t0", "25:00:00"}}) {
        ASSERT_TRUE(testenv::maria_exec("DELETE FROM kst_mz_time WHERE id = 5; INSERT INTO kst_mz_time (id, " +
                                        std::string(o.column) + ") VALUES (5, '" + o.value + "');"));
        for (const std::string options : {"", " READBUFF=3", " READBUFF=2 --threads 4"}) {
            SCOPED_TRACE(std::string(o.value) + " read" + options);
            const split_result r = run_zor_split(read + options + " --csv");
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_NE(r.err.find("The TIME value " + std::string(o.value) + " of column " + o.column +
                                 " is not a time of day"),
                      std::string::npos)
                << r.err;
        }
    }
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_time"));
}

// Timestamps with 0, 3 and 6 fraction digits, written from a CSV file and
// copied, keep their fractions: the connector lists DATETIME without its
// fraction-digits parameter, so without it 10:11:12.123456 would be stored
// as 10:11:12. 9999-12-31 23:59:59.999999 stays on its day; the host's
// double holds it to some 30 microseconds only.
TEST_F(MariadbZor, WriteAndCopyKeepTimestampFractions) {
    const std::string csv = ::testing::TempDir() + "kst_mz_ts.csv";
    {
        std::ofstream out(csv);
        out << "id,ts0,ts3,ts6\n"
               "1,2024-01-02T10:11:12,2024-01-02T10:11:12.123,2024-01-02T10:11:12.123456\n"
               "2,9999-12-31T23:59:59,1999-12-31T23:59:59.999,1999-12-31T23:59:59.999999\n"
               "3,,,9999-12-31T23:59:59.999999\n";
    }
    const std::vector<client_row> expected{
        {"1", "2024-01-02 10:11:12", "2024-01-02 10:11:12.123", "2024-01-02 10:11:12.123456"},
        {"2", "9999-12-31 23:59:59", "1999-12-31 23:59:59.999", "1999-12-31 23:59:59.999999"},
        {"3", std::nullopt, std::nullopt, "9999-12-31 23:59:59.9999"}};
    const std::string select = "SELECT id, ts0, ts3, ts6 FROM ";
    auto expect_rows = [&](const std::string& table) {
        const std::vector<client_row> got = testenv::maria_query(select + table + " ORDER BY id");
        ASSERT_EQ(got.size(), expected.size());
        for (size_t r = 0; r < got.size(); ++r) {
            for (size_t k = 0; k < 4; ++k) {
                SCOPED_TRACE(table + " row " + std::to_string(r) + " column " + std::to_string(k));
                ASSERT_EQ(got[r][k].has_value(), expected[r][k].has_value());
                // The last one to the digits the host holds.
                if (got[r][k]) {
                    EXPECT_EQ(got[r][k]->substr(0, expected[r][k]->size()), *expected[r][k]);
                }
            }
        }
    };
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE IF EXISTS kst_mz_tsw; DROP TABLE IF EXISTS kst_mz_tsc;"));
    const split_result w = run_zor_split("write " + libname(d_) + " kst_mz_tsw " + csv);
    ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
    expect_rows("kst_mz_tsw");
    const split_result c = run_zor_split("copy " + libname(d_) + " kst_mz_tsw " + libname(d_) + " kst_mz_tsc");
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    expect_rows("kst_mz_tsc");
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mz_tsw; DROP TABLE kst_mz_tsc"));
}

}  // namespace

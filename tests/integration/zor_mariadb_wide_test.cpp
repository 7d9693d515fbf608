// MariaDB Connector/ODBC describes VARCHAR, ENUM and SET columns as wide
// types (SQL_WVARCHAR, SQL_WCHAR): a block read of two or more of them and
// an update of a table that holds them, as a user runs zor, against what
// the mariadb client reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/maria_client.h"

namespace {

using testenv::client_row;
using zor_test::run_zor_split;
using zor_test::split_result;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

// The client's rows as zor prints them in CSV: NULL empty, a value with a
// comma quoted.
std::string as_csv(const std::string& header, const std::vector<client_row>& rows) {
    std::string out = header + "\n";
    for (const client_row& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) out += ",";
            if (!row[k]) continue;
            out += row[k]->find(',') != std::string::npos ? "\"" + *row[k] + "\"" : *row[k];
        }
        out += "\n";
    }
    return out;
}

class MariadbWideZor : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = testenv::find(testenv::source::mariadb);
        if (!d) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI: MariaDB";
            GTEST_SKIP() << "data source not configured: MariaDB";
        }
        d_ = *d;
    }
    testenv::dsn_info d_;
};

TEST_F(MariadbWideZor, BlockReadOfSeveralVarcharColumns) {
    ASSERT_TRUE(testenv::maria_exec(
        "DROP TABLE IF EXISTS kst_mw_read;"
        "CREATE TABLE kst_mw_read (id INT, a VARCHAR(10), b VARCHAR(300), c VARCHAR(3));"
        "INSERT INTO kst_mw_read VALUES (1, 'eins', 'K\xC3\xB6ln \xE2\x82\xAC', 'x'), (2, NULL, '', 'yz'),"
        "(3, 'drei, vier', REPEAT('b', 300), NULL), (4, '', 'q', 'abc');"));
    const std::string expected =
        as_csv("id,a,b,c", testenv::maria_query("SELECT id, a, b, c FROM kst_mw_read ORDER BY id"));
    for (const char* options : {"", " READBUFF=1", " READBUFF=3", " READBUFF=100"}) {
        SCOPED_TRACE(options);
        const split_result r = run_zor_split("read " + libname(d_) + " kst_mw_read" + options + " --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mw_read"));
}

// The amount is DECIMAL: MariaDB's connector fails every set-position update
// of a table holding a FLOAT, REAL or DOUBLE without fixed decimals
// ("Truncated incorrect DOUBLE value", 22007), whatever the binding.
TEST_F(MariadbWideZor, UpdateOfATableWithEnumAndSetColumns) {
    ASSERT_TRUE(testenv::maria_exec(
        "DROP TABLE IF EXISTS kst_mw_upd;"
        "CREATE TABLE kst_mw_upd (id INT PRIMARY KEY, size ENUM('small','medium','large'),"
        " tags SET('red','green','blue'), note VARCHAR(20), amount DECIMAL(10,2));"
        "INSERT INTO kst_mw_upd VALUES (1, 'small', 'red,blue', 'one', 1), (2, 'large', '', NULL, 2),"
        "(3, NULL, NULL, 'three', 3);"));
    const std::string csv = ::testing::TempDir() + "kst_mw_upd.csv";
    std::ofstream(csv) << "id,size,tags,note,amount\n1,medium,green,uno,1.5\n3,large,\"red,green\",tres,\n";
    const split_result r = run_zor_split("update " + libname(d_) + " kst_mw_upd --key id " + csv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 rows updated\n");
    EXPECT_EQ(testenv::maria_query("SELECT id, size, tags, note, amount FROM kst_mw_upd ORDER BY id"),
              (std::vector<client_row>{{"1", "medium", "green", "uno", "1.50"},
                                       {"2", "large", "", std::nullopt, "2.00"},
                                       {"3", "large", "red,green", "tres", std::nullopt}}));
    std::remove(csv.c_str());
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_mw_upd"));
}

}  // namespace

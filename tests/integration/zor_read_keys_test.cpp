// zor read --keys as a user runs it: the rows of each key of a CSV file,
// against what the data source's own client returns for the same keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/native_client.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using testenv::source;
using zor_test::run_zor;
using zor_test::run_zor_split;

std::string libname(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return "'" + text + "'";
}

std::string write_keys(const std::string& text) {
    const std::string path = testing::TempDir() + "zor_keys_" + std::to_string(::getpid()) + ".csv";
    std::ofstream(path) << text;
    return path;
}

TEST(ZorReadKeys, RowsOfEachKeyMatchTheClient) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const auto made = testenv::client_run(
            d,
            "DROP TABLE IF EXISTS kst_zor_keys;"
            "CREATE TABLE kst_zor_keys (id INTEGER PRIMARY KEY, k1 VARCHAR(20), k2 INTEGER);"
            "CREATE INDEX kst_zor_keys_k ON kst_zor_keys (k1, k2);"
            "INSERT INTO kst_zor_keys VALUES (1, 'ab', 1), (2, 'abcdefghij', 1), (3, 'abcdefghij', 2),"
            " (4, 'ab', 2), (5, 'ab', NULL);");
        ASSERT_TRUE(made.ok) << made.error;
        // Keys of shrinking and growing length, one without rows, one missing number.
        const std::string keys = write_keys("k1,K2\nabcdefghij,2\nab,1\nabcdefghij,1\nnone,1\nab,\nab,2\n");
        const auto r = run_zor_split("read --csv " + libname(d) + " kst_zor_keys --keys '" + keys + "'");
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        std::string expected = "id,k1,k2\n";
        for (const char* where : {"k1 = 'abcdefghij' AND k2 = 2", "k1 = 'ab' AND k2 = 1",
                                  "k1 = 'abcdefghij' AND k2 = 1", "k1 = 'none' AND k2 = 1", "k1 = 'ab' AND k2 = NULL",
                                  "k1 = 'ab' AND k2 = 2"}) {
            const auto a = testenv::client_run(d, std::string("SELECT id, k1, k2 FROM kst_zor_keys WHERE ") + where +
                                                      " ORDER BY id;");
            ASSERT_TRUE(a.ok) << a.error;
            for (const testenv::client_row& row : a.rows)
                expected += row.at(0).value_or("") + "," + row.at(1).value_or("") + "," + row.at(2).value_or("") + "\n";
        }
        EXPECT_EQ(r.out, expected);
        std::remove(keys.c_str());
    });
}

// An INTEGER key goes to the data source as an integer, so PostgreSQL
// compares it with the column itself and uses the key's index.
TEST(ZorReadKeys, AnIntegerKeyIsBoundAsAnInteger) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(d,
                                    "DROP TABLE IF EXISTS kst_zor_intkeys;"
                                    "CREATE TABLE kst_zor_intkeys (id INTEGER PRIMARY KEY, v VARCHAR(4));"
                                    "INSERT INTO kst_zor_intkeys VALUES (1, 'a'), (2, 'b');")
                    .ok);
    const std::string keys = write_keys("id\n2\n");
    const auto r = run_zor_split("--trace read --csv " + libname(d) + " kst_zor_intkeys --keys '" + keys + "'");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "id,v\n2,b\n");
    const size_t bind = r.err.find("ENTER SQLBindParameter");
    ASSERT_NE(bind, std::string::npos) << r.err;
    const std::string lines = r.err.substr(bind, r.err.find("EXIT SQLBindParameter", bind) - bind);
    EXPECT_NE(lines.find("<SQL_C_SBIGINT>"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<SQL_INTEGER>"), std::string::npos) << lines;
    std::remove(keys.c_str());
}

TEST(ZorReadKeys, BadKeysAndCommandLinesAreRefused) {
    KST_REQUIRE_DSN(d, source::sqlite);
    ASSERT_TRUE(testenv::client_run(d,
                                    "DROP TABLE IF EXISTS kst_zor_badkeys;"
                                    "CREATE TABLE kst_zor_badkeys (id INTEGER PRIMARY KEY, k1 VARCHAR(4));")
                    .ok);
    struct {
        std::string keys;
        std::string more;
        int exit_code;
        const char* says;
    } cases[] = {
        {"nope\n1\n", "", 1, "No column of the table is the key column nope."},
        {"id\nabc\n", "", 1, "line 2"},
        {"k1,nope\nab,1\n", "", 1, "the key column nope"},
        {"id\n1\n", " --threads 2", 2, "--keys goes with neither"},
        {"id\n1\n", " --where 'id = 1'", 2, "--keys goes with neither"},
    };
    for (const auto& c : cases) {
        const std::string keys = write_keys(c.keys);
        const auto r = run_zor("read " + libname(d) + " kst_zor_badkeys --keys '" + keys + "'" + c.more);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.keys << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.keys << r.output;
        std::remove(keys.c_str());
    }
    EXPECT_EQ(run_zor("read " + libname(d) + " kst_zor_badkeys --keys '/nonexistent/keys.csv'").exit_code, 1);
}

// A number key is read as the host reads a number's text (its shortest
// form, an exponent, an integer of any length) into its double, and finds
// every row the host reads as that double: on BIGINT and NUMERIC past 2^53,
// DOUBLE and NUMERIC with decimals. A key no row holds, one no double
// holds, or a text longer than its column finds nothing and is counted,
// the other keys found all the same. The oracle is the client's SELECT of
// the rows whose value is the key's double.
TEST(ZorReadKeys, NumberKeysFindEveryRowTheHostReadsAsTheirDouble) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "kst_zor_numkeys";
        ASSERT_TRUE(testenv::client_run(
                        d, "DROP TABLE IF EXISTS " + table + ";"
                           "CREATE TABLE " + table + " (id INTEGER, b BIGINT, n NUMERIC(20,0), f DOUBLE PRECISION,"
                           " d NUMERIC(18,2), s VARCHAR(4));"
                           "INSERT INTO " + table + " VALUES (1, 9007199254740992, 9007199254740992, 1.7211444409170702e18,"
                           " 9007199254740992, 'ab'), (2, 9007199254740993, 9007199254740993, 1e23, 9007199254740993,"
                           " 'ab '), (3, 5, 5, 0.1, 1.25, 'cd');")
                        .ok);
        struct key_case {
            const char* column;
            std::vector<std::string> keys;
            int beyond;  // the last keys that no double holds or no row of the column can
        };
        const key_case cases[] = {
            {"b", {"9007199254740993", "9.007199254740992e15", "5", "5.0", "+5", "1.5", "1e400"}, 1},
            {"n", {"9007199254740993", "9007199254740992", "00005", "1e1", "-1e400"}, 1},
            {"f", {"1.7211444409170702e+18", "1721144440917070080", "99999999999999991611392", "1e+23", ".1",
                   "0.30000000000000004"}, 0},
            {"d", {"9007199254740993", "1.25", "1.250", "12.5e-1", "1.26"}, 0},
            // Part 3.110's length without trailing blanks: 'ab ' is no row of the key ab.
            {"s", {"ab", "cd", "abcde"}, 1},
        };
        const std::string as_double = d.kind == source::mariadb ? " AS DOUBLE)" : " AS DOUBLE PRECISION)";
        for (const key_case& c : cases) {
            SCOPED_TRACE(c.column);
            std::string file = std::string(c.column) + "\n";
            // The client's SELECT of each key, in one query: key number|id.
            std::string oracle;
            for (size_t k = 0; k < c.keys.size(); ++k) {
                file += c.keys[k] + "\n";
                if (k + c.beyond >= c.keys.size()) continue;
                const std::string key =
                    std::string(c.column) == "s" ? "'" + c.keys[k] + "'" : "CAST('" + c.keys[k] + "'" + as_double;
                const std::string value = std::string(c.column) == "s" ? "s" : std::string("CAST(") + c.column + as_double;
                oracle += std::string(oracle.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(k) + ", id FROM " +
                          table + " WHERE " + value + " = " + key;
            }
            std::vector<long long> want;
            std::set<std::string> found;
            for (const std::string& row : testenv::client_rows(d, oracle)) {
                found.insert(row.substr(0, row.find('|')));
                want.push_back(std::stoll(row.substr(row.find('|') + 1)));
            }
            const size_t none = c.keys.size() - found.size();
            const std::string keys = write_keys(file);
            const auto r = run_zor_split("read --csv " + libname(d) + " " + table + " --keys '" + keys + "'");
            std::remove(keys.c_str());
            ASSERT_EQ(r.exit_code, 0) << r.err;
            std::vector<long long> got;
            std::istringstream lines(r.out);
            std::string line;
            std::getline(lines, line);
            while (std::getline(lines, line)) got.push_back(std::stoll(line.substr(0, line.find(','))));
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            const std::string warning = std::to_string(none) + " of the " + std::to_string(c.keys.size()) + " keys";
            EXPECT_EQ(r.err.find(warning) != std::string::npos, none > 0) << r.err;
        }
        testenv::client_run(d, "DROP TABLE " + table + ";");
    });
}

}  // namespace

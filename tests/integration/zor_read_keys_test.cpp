// zor read --keys as a user runs it: the rows of each key of a CSV file,
// against what the data source's own client returns for the same keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/native_client.h"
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
        {"nope\n1\n", "", 1, "key column"},
        {"id\nabc\n", "", 1, "line 2"},
        // VARCHAR(4) holds four characters: 16 bytes of UTF-8.
        {"k1\nseventeen-bytes-x\n", "", 1, "longer than column k1"},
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

}  // namespace

// Binary values of different lengths inserted into SQLite, one row per
// execute and in parameter arrays: zor copy of a PostgreSQL bytea column,
// read back with the sqlite3 module and compared byte by byte. The SQLite
// driver keeps the first execute's length of a binary parameter, so a row
// after a longer or shorter one is where a wrong length shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/native_client.h"
#include "tests/support/test_dsn.h"

namespace {

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

std::string counting_bytes(int n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < n; ++i) {
        hex += digits[(i % 256) / 16];
        hex += digits[i % 16];
    }
    return hex;
}

// id → the value in upper-case hexadecimal; nullopt is NULL.
struct binary_row {
    int id;
    std::optional<std::string> hex;
};

const std::vector<binary_row>& rows() {
    static const std::vector<binary_row> all = {
        {1, "DEADBEEF0102"},         // 6 bytes first: the length a faulty driver keeps
        {2, counting_bytes(1024)},   // longer than the first, every byte value 0x00..0xFF
        {3, "DEADBEEF"},             // shorter than the first
        {4, "00FF0000FFFF00"},       // 0x00 and 0xFF inside and at both ends
        {5, ""},                     // empty
        {6, std::nullopt},           // NULL
        {7, "CAFE"},                 // after the empty one and the NULL
    };
    return all;
}

TEST(BinaryInsert, CopyIntoSqliteKeepsEveryLengthWithAndWithoutArrays) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_unicode);
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    std::string sql = "DROP TABLE IF EXISTS kst_bin_src; CREATE TABLE kst_bin_src (id integer, b bytea);";
    for (const binary_row& r : rows())
        sql += " INSERT INTO kst_bin_src VALUES (" + std::to_string(r.id) + ", " +
               (r.hex ? "'\\x" + *r.hex + "'" : std::string("NULL")) + ");";
    const testenv::client_answer made = testenv::client_run(pg, sql);
    ASSERT_TRUE(made.ok) << made.error;

    for (const char* options : {"", "'INSERTBUFF=1'", "'INSERTBUFF=4'"}) {
        SCOPED_TRACE(std::string("data-set options: ") + options);
        const auto copy = zor_test::run_zor_split("copy " + libname(pg) + " kst_bin_src " + libname(lite) +
                                                  " kst_bin_dst " + options + " --replace");
        ASSERT_EQ(copy.exit_code, 0) << copy.err;
        const testenv::client_answer got =
            testenv::client_run(lite, "SELECT CAST(id AS INTEGER), b, typeof(b) FROM kst_bin_dst ORDER BY id;");
        ASSERT_TRUE(got.ok) << got.error;
        ASSERT_EQ(got.rows.size(), rows().size());
        for (size_t i = 0; i < rows().size(); ++i) {
            const binary_row& want = rows()[i];
            const testenv::client_row& row = got.rows[i];
            SCOPED_TRACE("id " + std::to_string(want.id));
            ASSERT_EQ(row.size(), 3u);
            EXPECT_EQ(row[0], std::to_string(want.id));
            if (want.hex && want.hex->empty()) {
                // The host holds an empty value as missing.
                EXPECT_TRUE(!row[1] || row[1]->empty()) << *row[1];
            } else if (!want.hex) {
                EXPECT_EQ(row[1], std::nullopt);
            } else {
                EXPECT_EQ(row[1], want.hex);
                EXPECT_EQ(row[2], "blob");
            }
        }
    }
    (void)testenv::client_run(pg, "DROP TABLE IF EXISTS kst_bin_src;");
    (void)testenv::client_run(lite, "DROP TABLE IF EXISTS kst_bin_dst;");
}

}  // namespace

// Binary values of different lengths inserted into SQLite, one row per
// execute and in parameter arrays: zor copy of a PostgreSQL bytea column,
// read back with the sqlite3 module and compared byte by byte. The SQLite
// driver keeps the first execute's length of a binary parameter, so a row
// after a longer or shorter one is where a wrong length shows. A binary
// value the host holds by pointer is written with its own length, on every
// data source.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/support/native_client.h"
#include "tests/support/source_client.h"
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

// A binary value held by pointer has a length of its own: its 0x20 bytes at
// the end are data and are written whole (a blank-padded value's trailing
// blanks are its padding), one row per execute and in arrays.
TEST(BinaryInsert, AValueHeldByPointerKeepsItsTrailing0x20Bytes) {
    const std::vector<std::string> values = {"00FF20", "2020", "41", "20", "412041"};
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string hex = d.kind == testenv::source::pg_ansi ? "upper(encode(b, 'hex'))" : "hex(b)";
        for (const char* buff : {"INSERTBUFF=1", "INSERTBUFF=3"}) {
            SCOPED_TRACE(buff);
            readroad::library_session session;
            const std::string table = "kst_bin_whole";
            session.run_sql(d, {"DROP TABLE " + table});
            ASSERT_EQ(session.connect(d, buff), 0);
            const host_column_spec columns[] = {{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
                                                {"b", 1, HOST_KIND_VARYING, 8, 0, nullptr, 0, 8, COLATTR_BINARY}};
            output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, columns, 2, 1};
            stmt_ctx* out = nullptr;
            ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0)
                << standin::status_message(DBU_EXECUTE);
            std::vector<std::string> held;
            for (const std::string& v : values) {
                std::string bytes;
                for (size_t i = 0; i < v.size(); i += 2) bytes += static_cast<char>(std::stoi(v.substr(i, 2), nullptr, 16));
                held.push_back(bytes);
            }
            for (size_t i = 0; i < held.size(); ++i) {
                char* row = static_cast<char*>(out->host_row);
                const double id = static_cast<double>(i + 1);
                std::memcpy(row + out->table->columns[0].value_offset, &id, sizeof id);
                const table_column& t = out->table->columns[1];
                const char* text = held[i].data();
                const auto length = static_cast<int32_t>(held[i].size());
                std::memcpy(row + t.value_offset, &text, sizeof text);
                std::memcpy(row + t.value_offset + 8, &length, sizeof length);
                ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0) << standin::status_message(DBU_EXECUTE);
            }
            ASSERT_EQ(session.ops()->output_close(session.vector(), out), 0);
            std::vector<std::string> want;
            for (size_t i = 0; i < values.size(); ++i) want.push_back(std::to_string(i + 1) + "|" + values[i]);
            EXPECT_EQ(testenv::client_rows(d, "SELECT CAST(id AS INTEGER), " + hex + " FROM " + table + " ORDER BY id"),
                      want);
            session.run_sql(d, {"DROP TABLE " + table});
        }
    });
}

}  // namespace

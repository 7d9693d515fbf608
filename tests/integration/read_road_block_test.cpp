// The same table read through the whole road one row per fetch and in
// blocks of 1, 3 and all 7 rows (and of 1000 for text the driver describes
// as wide types), with the values copied into the host row
// and read in place where the driver points: every delivered value must be
// the same byte for byte. Every type, NULLs in every column, non-ASCII text,
// fixed and varying character values, and a column subset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/query/column_record.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/maria_client.h"
#include "tests/support/wide_connect.h"

namespace {

using testenv::source;

constexpr int ROWS = 7;
constexpr auto ALL = {source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb};

std::vector<std::string> block_table_sql(source kind, const std::string& name) {
    const bool maria = kind == source::mariadb;
    const bool pg = kind != source::sqlite && !maria;
    const bool uuid_column = kind != source::sqlite;
    // MariaDB's TIMESTAMP holds 1970 to 2038 only: DATETIME holds the rows' years.
    std::vector<std::string> sql = {
        "DROP TABLE IF EXISTS " + name,
        "CREATE TABLE " + name + " (k INT, i INT, b BIGINT, n NUMERIC(10,2), d " +
            (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", c CHAR(5), v VARCHAR(10), t TEXT, dt DATE, tm TIME, ts " +
            (pg ? "TIMESTAMP(3), bin BYTEA, u UUID)" : maria ? "DATETIME(3), bin BLOB, u UUID)" : "TIMESTAMP, bin BLOB)"),
    };
    const std::string bin = pg ? "'\\x00ff10'" : "x'00ff10'";
    const std::string uuid = uuid_column ? ", 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')" : ")";
    const std::string null_uuid = uuid_column ? ", NULL)" : ")";
    const std::string into = "INSERT INTO " + name + " VALUES ";
    sql.push_back(into + "(1, -7, 9007199254740993, 12345.67, 0.1, 'ab', 'h\xC3\xA9llo', 'na\xC3\xAFve \xE2\x9C\x93', "
                         "'2024-02-29', '13:45:30', '2024-02-29 13:45:30.125', " + bin + uuid);
    sql.push_back(into + "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL" + null_uuid);
    sql.push_back(into + "(3, 0, -1, -0.5, 1e300, 'xyz', '\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E', '', '1960-01-01', "
                         "'00:00:00', '1959-12-31 23:59:59', " + (pg ? "'\\x'" : "x''") + null_uuid);
    // The other rows: NULLs in some columns, values in the rest.
    for (int k = 4; k <= ROWS; ++k) {
        const std::string n = std::to_string(k);
        sql.push_back(into + "(" + n + ", " + n + "1, NULL, " + n + ".25, NULL, '\xC3\xB1" + n + "', NULL, 'row " + n +
                      "', NULL, '0" + n + ":00:00', '2000-01-0" + n + " 10:00:00', NULL" + null_uuid);
    }
    return sql;
}

// Each test reads a table of its own: the test programs run side by side.
std::string table_name() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "road_block_" + std::to_string(std::hash<std::string>{}(test) % 1000000);
}

// The delivered values of the last row read, where the cursor says they
// lie: fixed values with their terminating zero, varying values as their
// length and characters (their pointers differ from mode to mode).
std::string values_of(const table_cursor* cursor) {
    const auto* row = static_cast<const char*>(cursor->current_row);
    std::string image;
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = cursor->ctx->table->columns[cursor->columns[k]];
        const char* value = row + c.value_offset;
        if (c.host_kind == HOST_KIND_VARYING) {
            const char* text = nullptr;
            int32_t length = 0;
            std::memcpy(&text, value, sizeof text);
            std::memcpy(&length, value + 8, sizeof length);
            image.append(reinterpret_cast<const char*>(&length), sizeof length);
            if (length > 0 && text) image.append(text, static_cast<size_t>(length));
        } else {
            image.append(value, static_cast<size_t>(c.value_length) + (c.host_kind == HOST_KIND_CHAR ? 1 : 0));
        }
    }
    return image;
}

struct read_result {
    std::vector<std::string> rows;
    int32_t end = 0;  // the status that ended the read
};

read_result read_all(readroad::library_session& session, const std::string& table, int readbuff, uint32_t flags,
                     const std::vector<std::string>& columns = {}) {
    read_result out;
    table_cursor* cursor = nullptr;
    const int32_t rc = session.open(table, "READBUFF=" + std::to_string(readbuff), columns, flags, &cursor);
    EXPECT_EQ(rc, 0) << standin::status_message(rc);
    if (rc != 0) return out;
    for (int guard = 0; guard <= ROWS; ++guard) {
        // psqlODBC warns of the BYTEA value it cut: the row is there.
        out.end = session.ops()->next_row(session.vector(), cursor);
        if (out.end < 0 || out.end == X_WEOF) break;
        if (flags & READREQ_ROW_ADDRESS) {
            if (readbuff > 0) {
                EXPECT_NE(cursor->current_row, cursor->row) << "the row is read in place";
            }
        } else {
            EXPECT_EQ(cursor->current_row, cursor->row);
        }
        out.rows.push_back(values_of(cursor));
    }
    EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
    return out;
}

std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return "rows " + std::to_string(a.size()) + " != " + std::to_string(b.size());
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return "row " + std::to_string(r) + " length";
        for (size_t i = 0; i < a[r].size(); ++i)
            if (a[r][i] != b[r][i]) return "row " + std::to_string(r) + " byte " + std::to_string(i);
    }
    return "";
}

TEST(ReadRoadBlock, EveryBlockSizeAndBothDeliveriesGiveTheSameValues) {
    testenv::for_each_source(ALL, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        const std::string table = table_name();
        session.run_sql(d, block_table_sql(d.kind, table));
        ASSERT_EQ(session.connect(d), 0);
        for (const uint32_t varying : {0u, READREQ_VARYING}) {
            SCOPED_TRACE(varying ? "varying" : "fixed");
            const read_result reference = read_all(session, table, 0, varying);
            ASSERT_EQ(reference.end, X_WEOF);
            ASSERT_EQ(reference.rows.size(), static_cast<size_t>(ROWS));
            // The reference itself holds the values: the first column is
            // the row number, the second row is NULL in every other column.
            for (int r = 0; r < ROWS; ++r) {
                double k = 0;
                std::memcpy(&k, reference.rows[r].data(), sizeof k);
                EXPECT_EQ(k, r + 1);
            }
            EXPECT_NE(reference.rows[0], reference.rows[1]);
            const uint64_t missing = HOST_MISSING_BITS;
            EXPECT_EQ(reference.rows[1].substr(8, 8), std::string(reinterpret_cast<const char*>(&missing), 8));
            EXPECT_NE(reference.rows[0].find("na\xC3\xAFve \xE2\x9C\x93"), std::string::npos);
            EXPECT_NE(reference.rows[2].find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), std::string::npos);

            for (const uint32_t mode : {0u, READREQ_ROW_ADDRESS}) {
                for (const int readbuff : {0, 1, 3, ROWS}) {
                    SCOPED_TRACE(std::string(mode ? "in place" : "copied") + ", READBUFF=" + std::to_string(readbuff));
                    const read_result r = read_all(session, table, readbuff, varying | mode);
                    EXPECT_EQ(r.end, X_WEOF);
                    EXPECT_EQ(first_difference(r.rows, reference.rows), "");
                }
            }
        }
    });
}

TEST(ReadRoadBlock, AColumnSubsetIsCopiedWithinTheHostRow) {
    testenv::for_each_source(ALL, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        const std::string table = table_name();
        session.run_sql(d, block_table_sql(d.kind, table));
        ASSERT_EQ(session.connect(d), 0);
        // The last column first, and a gap of unrequested columns between:
        // the copy spans the requested values only, inside the host row.
        for (const std::vector<std::string>& columns :
             {std::vector<std::string>{"ts", "v", "i"}, std::vector<std::string>{"t"}, std::vector<std::string>{"k", "bin"}}) {
            SCOPED_TRACE(columns.front());
            const read_result reference = read_all(session, table, 0, 0, columns);
            ASSERT_EQ(reference.rows.size(), static_cast<size_t>(ROWS));
            for (const int readbuff : {3, ROWS}) {
                SCOPED_TRACE("READBUFF=" + std::to_string(readbuff));
                const read_result r = read_all(session, table, readbuff, 0, columns);
                EXPECT_EQ(r.end, X_WEOF);
                EXPECT_EQ(first_difference(r.rows, reference.rows), "");
            }
        }
    });
}

// Text that the driver describes as wide types (SQL_WCHAR, SQL_WVARCHAR)
// is fetched as UTF-16 and needs twice its characters' room in the host row
// before it is transcoded in place: a VARCHAR(10) as the last column is
// where a host row laid out from its host lengths alone was overrun.
// psqlODBC Unicode describes it so when connected wide; MariaDB always.
TEST(ReadRoadBlock, WideTextFromADriverThatDescribesItWideFitsTheHostRow) {
    testenv::for_each_source({source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const bool bind_wide = d.kind == source::pg_unicode;
        readroad::library_session session;
        const std::string table = table_name();
        const std::string into = "INSERT INTO " + table + " VALUES ";
        session.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (k INT, c CHAR(5), v VARCHAR(10))",
                            into + "(1, 'ab', 'h\xC3\xA9llo')", into + "(2, NULL, NULL)",
                            into + "(3, '\xC3\xB1\xC3\xB1', '\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E')",
                            into + "(4, 'abcde', 'abcdefghij')", into + "(5, '', '')", into + "(6, 'x', 'y')",
                            into + "(7, 'z', '0123456789')"});
        // What the data source holds, as its own client reads it: the host
        // value is the text padded with blanks to the column's bytes.
        using text = std::optional<std::string>;
        const std::vector<std::pair<text, text>> stored = {
            {"ab", "h\xC3\xA9llo"}, {std::nullopt, std::nullopt}, {"\xC3\xB1\xC3\xB1", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
            {"abcde", "abcdefghij"}, {"", ""}, {"x", "y"}, {"z", "0123456789"}};
        if (d.kind == source::mariadb) {
            std::vector<testenv::client_row> held;
            for (const auto& [c, v] : stored) held.push_back({c, v});
            EXPECT_EQ(testenv::maria_query("SELECT c, v FROM " + table + " ORDER BY k"), held);
        }
        if (bind_wide) {
            ASSERT_TRUE(testenv::bind_wide_connect(d.dsn + "_wide"));
        }
        ASSERT_EQ(session.connect(d), 0);
        for (const uint32_t varying : {0u, READREQ_VARYING}) {
            SCOPED_TRACE(varying ? "varying" : "fixed");
            table_cursor* cursor = nullptr;
            ASSERT_EQ(session.open(table, "", {}, varying, &cursor), 0);
            const table_column* columns = cursor->ctx->table->columns;
            const auto* v_record = static_cast<const column_record*>(columns[2].column_record);
            // MariaDB's wide text is fetched narrow: its column reads as VARCHAR.
            ASSERT_EQ(v_record->sql_type, d.kind == source::mariadb ? 12 : -9)
                << "the driver describes VARCHAR as SQL_WVARCHAR";

            // The delivered image of each row: k, then each text blank-padded
            // to its host value with the terminating zero (NULL as blanks), or a
            // varying value's length (-1 for NULL) and characters.
            std::vector<std::string> expected;
            for (size_t r = 0; r < stored.size(); ++r) {
                const double k = static_cast<double>(r + 1);
                std::string image(reinterpret_cast<const char*>(&k), sizeof k);
                for (int i = 1; i <= 2; ++i) {
                    const text& value = i == 1 ? stored[r].first : stored[r].second;
                    if (columns[i].host_kind == HOST_KIND_VARYING) {
                        const auto length = value ? static_cast<int32_t>(value->size()) : -1;
                        image.append(reinterpret_cast<const char*>(&length), sizeof length);
                        image += value.value_or("");
                    } else {
                        std::string padded = value.value_or("");
                        padded.resize(static_cast<size_t>(columns[i].value_length), ' ');
                        image += padded;
                        image.push_back('\0');
                    }
                }
                expected.push_back(image);
            }
            ASSERT_EQ(session.ops()->close_table(session.vector(), cursor), 0);

            const read_result reference = read_all(session, table, 0, varying);
            EXPECT_EQ(first_difference(reference.rows, expected), "");
            for (const uint32_t mode : {0u, READREQ_ROW_ADDRESS}) {
                for (const int readbuff : {1, 3, 1000}) {
                    SCOPED_TRACE(std::string(mode ? "in place" : "copied") + ", READBUFF=" + std::to_string(readbuff));
                    const read_result r = read_all(session, table, readbuff, varying | mode);
                    EXPECT_EQ(r.end, X_WEOF);
                    EXPECT_EQ(first_difference(r.rows, expected), "");
                }
            }
        }
        session.disconnect();
        if (bind_wide) testenv::unbind_wide_connect();
    });
}

// MariaDB's own types read one row per fetch and in blocks, copied and in
// place, against what its client reads: BIGINT values a double cannot hold
// as the nearest double, BIGINT UNSIGNED at its top, BIT(1) as 0 or 1 (a 1
// after a NULL too), ENUM and SET as text beside two VARCHAR columns.
TEST(ReadRoadBlock, MariaDbTypesInEveryBlockSizeAsItsClientReadsThem) {
    KST_REQUIRE_DSN(d, source::mariadb);
    readroad::library_session session;
    const std::string table = table_name();
    const std::string into = "INSERT INTO " + table + " VALUES ";
    session.run_sql(d, {"DROP TABLE IF EXISTS " + table,
                        "CREATE TABLE " + table + " (k INT, b BIGINT, u BIGINT UNSIGNED, f BIT(1), e ENUM('small', "
                        "'large'), s SET('a', 'b'), v1 VARCHAR(4), v2 VARCHAR(6))",
                        into + "(1, 9223372036854775807, 18446744073709551615, b'1', 'small', 'a,b', 'x', 'yy')",
                        into + "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                        into + "(3, -9223372036854775808, 0, b'1', 'large', '', '', 'z\xC3\xA9')",
                        into + "(4, 9007199254740993, 9007199254740993, b'0', 'small', 'b', 'pq', 'r')"});
    const std::vector<testenv::client_row> held =
        testenv::maria_query("SELECT k, b, u, f + 0, e, s, v1, v2 FROM " + table + " ORDER BY k");
    ASSERT_EQ(held.size(), 4u);
    ASSERT_EQ(session.connect(d), 0);
    for (const uint32_t mode : {0u, READREQ_ROW_ADDRESS}) {
        for (const int readbuff : {0, 1, 3, 4}) {
            SCOPED_TRACE(std::string(mode ? "in place" : "copied") + ", READBUFF=" + std::to_string(readbuff));
            table_cursor* cursor = nullptr;
            ASSERT_EQ(session.open(table, "READBUFF=" + std::to_string(readbuff), {}, mode, &cursor), 0);
            const table_column* columns = cursor->ctx->table->columns;
            ASSERT_EQ(cursor->column_count, 8);
            for (const testenv::client_row& want : held) {
                ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
                const char* row = static_cast<const char*>(cursor->current_row);
                for (int32_t k = 0; k < 8; ++k) {
                    const table_column& c = columns[cursor->columns[k]];
                    SCOPED_TRACE(std::string(c.name, static_cast<size_t>(c.name_length)) + " = " +
                                 want[k].value_or("NULL"));
                    if (c.host_kind == HOST_KIND_NUMERIC) {
                        uint64_t bits = 0;
                        std::memcpy(&bits, row + c.value_offset, sizeof bits);
                        if (!want[k]) {
                            EXPECT_EQ(bits, HOST_MISSING_BITS);
                            continue;
                        }
                        double value = 0;
                        std::memcpy(&value, &bits, sizeof value);
                        EXPECT_EQ(value, std::strtod(want[k]->c_str(), nullptr));
                    } else {
                        // A character value: the text blank-padded (NULL as blanks).
                        ASSERT_EQ(c.host_kind, HOST_KIND_CHAR);
                        std::string padded = want[k].value_or("");
                        padded.resize(static_cast<size_t>(c.value_length), ' ');
                        EXPECT_EQ(std::string(row + c.value_offset, static_cast<size_t>(c.value_length)), padded);
                    }
                }
            }
            EXPECT_EQ(session.ops()->next_row(session.vector(), cursor), X_WEOF);
            EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
        }
    }
}

}  // namespace

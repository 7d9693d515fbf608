// Reading a table of every common type over the real drivers, one row per
// fetch and in blocks: NULLs as the missing value or blanks, dates and
// times as host values, text padded and terminated, non-ASCII text kept,
// a column subset, the cursor closed and opened again, and the host rows
// the same byte for byte whatever the block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/read_buffers.h"
#include "host/status_codes.h"
#include "tests/engine/fetch_fixture.h"
#include "tests/support/maria_client.h"

namespace {

using fetch_test::cell;
using fetch_test::host_date;
using fetch_test::host_datetime;
using testenv::source;

// The GUID stored in row 1's u column. psqlODBC reads it back in upper case and MariaDB as
// written, while SQLite's table has no u column at all.
constexpr const char* GUID_TEXT = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";

// Each test reads its own table: the test programs run side by side on
// the same data sources.
std::string mixed_table() {
    // The running test's name is hashed and taken mod 1000000, so each test gets a table name with
    // at most six appended digits, e.g. a hash of 1234567890 gives fetch_mixed_567890.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "fetch_mixed_" + std::to_string(std::hash<std::string>{}(name) % 1000000);
}

std::string with_table(std::string sql) {
    const std::string word = "fetch_mixed";
    // Each "fetch_mixed" is replaced by the per-test name, which itself begins with "fetch_mixed".
    // Moving at to the last inserted character before find(at + 1) resumes the search after the
    // replacement, so the loop never matches its own insertion again and cannot run forever.
    for (size_t at = sql.find(word); at != std::string::npos; at = sql.find(word, at + 1)) {
        const std::string table = mixed_table();
        sql.replace(at, word.size(), table);
        at += table.size() - 1;
    }
    return sql;
}

std::vector<std::string> table_sql(source kind) {
    const bool maria = kind == source::mariadb;
    // pg covers both PostgreSQL sources, pg_ansi and pg_unicode: every kind that is neither SQLite
    // nor MariaDB.
    const bool pg = kind != source::sqlite && !maria;
    // Only SQLite's table leaves out the u column; select_sql leaves u out for SQLite too, so the
    // two agree.
    const bool uuid = kind != source::sqlite;
    std::vector<std::string> sql = {"DROP TABLE IF EXISTS fetch_mixed"};
    // MariaDB's TIMESTAMP holds 1970 to 2038 only: DATETIME holds the rows' years.
    sql.push_back(std::string("CREATE TABLE fetch_mixed (k INT, i INT, b BIGINT, n NUMERIC(10,2), d ") +
                  (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", c CHAR(5), v VARCHAR(10), t TEXT, dt DATE, tm TIME, ts " +
                  (maria ? "DATETIME(3)" : "TIMESTAMP(3)") + ", bin " + (pg ? "BYTEA" : "BLOB") +
                  (uuid ? ", u UUID)" : ")"));
    // The binary literal syntax differs: PostgreSQL takes a bytea escape string, the others an
    // X'..' hex literal. bin3 is the empty binary value that row 3 stores.
    const std::string bin1 = pg ? "'\\x0102ff'" : "X'0102FF'";
    const std::string bin3 = pg ? "'\\x'" : "X''";
    // Row 1 has a value in every column, including non-ASCII text and a leap-day timestamp with
    // milliseconds.
    sql.push_back("INSERT INTO fetch_mixed VALUES (1, 42, 1234567890123, 12.34, 2.5, 'ab', 'xy', 'Grüße, 世界', "
                  "'2024-02-29', '13:45:30', '2024-02-29 13:45:30.125', " +
                  bin1 + (uuid ? std::string(", '") + GUID_TEXT + "')" : ")"));
    // Row 2 is NULL everywhere but k, so every type's NULL delivery is seen; the last NULL goes to
    // u where that column exists.
    sql.push_back(std::string("INSERT INTO fetch_mixed VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                              "NULL, NULL") +
                  (uuid ? ", NULL)" : ")"));
    // Row 3 holds negatives, a very large double, empty text and binary, and the dates at and just
    // before 1960-01-01 that check_mixed_rows expects as 0 and -1.
    sql.push_back("INSERT INTO fetch_mixed VALUES (3, -7, -5, -0.5, 1e300, 'xyz', '日本語', '', '1960-01-01', "
                  "'00:00:00', '1959-12-31 23:59:59', " +
                  bin3 + (uuid ? ", '00000000-0000-0000-0000-000000000000')" : ")"));
    // Applied to every statement, the DROP included, so each one names the per-test table.
    for (std::string& statement : sql) statement = with_table(statement);
    return sql;
}

// The reads that compare whole rows may leave the binary column out.
std::string select_sql(source kind, bool binary = true) {
    // With binary off, the literal 'none' takes bin's place, so u stays at index 11 and the column
    // count is the same either way. ORDER BY k returns the rows in insert order 1, 2, 3.
    return std::string("SELECT i, b, n, d, c, v, t, dt, tm, ts") + (binary ? ", bin" : ", 'none'") +
           (kind != source::sqlite ? ", u" : "") + " FROM " + mixed_table() + " ORDER BY k";
}

// Cuts or blank-pads text to exactly length bytes: padded("ab", 5) is "ab   " and padded("abcdef",
// 3) is "abc".
std::string padded(const std::string& text, size_t length) {
    std::string s = text.substr(0, length);
    s.resize(length, ' ');
    return s;
}

// Presence is checked first, so an expected 0 cannot be met by a missing value.
void expect_number(const cell& c, double v, const char* what) {
    EXPECT_FALSE(c.missing) << what;
    EXPECT_DOUBLE_EQ(c.number, v) << what;
}

// The expected text is padded to the cell's own length. Fixed host fields therefore match with
// their trailing blanks, and an empty v expects an all-blank field, as NULL text columns are
// delivered.
void expect_text(const cell& c, const std::string& v, const char* what) {
    EXPECT_EQ(c.text, padded(v, c.text.size())) << what;
    EXPECT_TRUE(c.terminated) << what;
}

// Where two series of host rows first differ: "row r byte b", or empty.
std::string first_difference(const std::vector<std::vector<unsigned char>>& a,
                             const std::vector<std::vector<unsigned char>>& b) {
    // Row counts are compared first. Within a row only the bytes both images share are compared,
    // so the result names the first mismatching row and byte, e.g. "row 2 byte 17: 65 != 32".
    if (a.size() != b.size()) return "row count " + std::to_string(a.size()) + " != " + std::to_string(b.size());
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t i = 0; i < std::min(a[r].size(), b[r].size()); ++i)
            if (a[r][i] != b[r][i])
                return "row " + std::to_string(r) + " byte " + std::to_string(i) + ": " + std::to_string(a[r][i]) +
                       " != " + std::to_string(b[r][i]);
    return "";
}

// Runs against the real drivers. start stops short of set_up_buffers, so a test can change the
// read or the layout before binding.
class FetchRead : public fetch_test::real_fetch_host {
protected:
    // Connected, the table made, the full SELECT prepared and described.
    void start(const testenv::dsn_info& d, const fetch_test::read_options& o, bool binary = true) {
        // The table is dropped and refilled before the library opens, so every start reads the
        // same three fresh rows.
        run_sql(d, table_sql(d.kind));
        options = o;
        open_library();
        connect(d);
        prepare(select_sql(d.kind, binary));
        describe();
        // lay_out places the described columns in the host row according to o; binding the buffers
        // is left to the caller.
        lay_out(o);
    }

    // Cell indices follow select_sql's order: 0 i, 1 b, 2 n, 3 d, 4 c, 5 v, 6 t, 7 dt, 8 tm, 9 ts,
    // 10 bin, 11 u.
    void check_mixed_rows(source kind, const std::vector<std::vector<cell>>& rows) {
        ASSERT_EQ(rows.size(), 3u);
        const auto& r1 = rows[0];
        expect_number(r1[0], 42, "INT");
        expect_number(r1[1], 1234567890123.0, "BIGINT");
        expect_number(r1[2], 12.34, "NUMERIC");
        expect_number(r1[3], 2.5, "DOUBLE");
        expect_text(r1[4], "ab", "CHAR");
        expect_text(r1[5], "xy", "VARCHAR");
        expect_text(r1[6], "Grüße, 世界", "TEXT");
        expect_number(r1[7], host_date(2024, 2, 29), "DATE");
        // TIME arrives as seconds since midnight: 13 × 3600 + 45 × 60 + 30 = 49530.
        expect_number(r1[8], 13 * 3600 + 45 * 60 + 30, "TIME");
        expect_number(r1[9], host_datetime(2024, 2, 29, 13, 45, 30.125), "TIMESTAMP");
        // The binary value is delivered as its raw bytes in a text field, blank-padded after the
        // three bytes.
        expect_text(r1[10], std::string("\x01\x02\xff"), "BYTEA");
        if (kind == source::mariadb) {
            // MariaDB's UUID is text, as its client writes it.
            EXPECT_EQ(r1[11].text.substr(0, 36), GUID_TEXT);
        } else if (kind != source::sqlite) {
            // psqlODBC writes GUIDs in upper case.
            EXPECT_EQ(r1[11].text.substr(0, 36), "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11");
        }

        // In the all-NULL row, the numeric, date and time cells (0–3 and 7–9) read as missing. c,
        // v, t, bin and u read as terminated blanks.
        for (size_t k = 0; k < rows[1].size(); ++k) {
            const cell& c = rows[1][k];
            if (k <= 3 || (k >= 7 && k <= 9)) EXPECT_TRUE(c.missing) << "NULL column " << k;
            else expect_text(c, "", "NULL text");
        }

        const auto& r3 = rows[2];
        expect_number(r3[0], -7, "INT");
        expect_number(r3[2], -0.5, "NUMERIC");
        expect_number(r3[3], 1e300, "DOUBLE");
        expect_text(r3[4], "xyz", "CHAR");
        expect_text(r3[5], "日本語", "VARCHAR");
        expect_text(r3[6], "", "empty TEXT");
        // Row 3's dates show the host's origin: 1960-01-01 is day 0, midnight is 0 seconds, and
        // 1959-12-31 23:59:59, one second earlier, is -1.
        expect_number(r3[7], 0, "DATE");
        expect_number(r3[8], 0, "TIME");
        expect_number(r3[9], -1, "TIMESTAMP");
        expect_text(r3[10], "", "empty BYTEA");
    }
};

// Runs on SQLite, both PostgreSQL sources and MariaDB with default options (one row per fetch).
// Every value is checked, then the cursor is closed and the same prepared statement is read again.
TEST_F(FetchRead, MixedTableValueByValueOneRowPerFetchAndAgainAfterTheClose) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        start(d, {});
        // MariaDB only: the stored rows are first read through its own client, with HEX(bin)
        // giving the bytes as text. They are compared with the literal rows, the NULL row as all
        // nullopt.
        if (d.kind == source::mariadb) {
            // The values the expectations name are the ones the client reads.
            const std::vector<testenv::client_row> held = {
                {"42", "1234567890123", "12.34", "2.5", "ab", "xy", "Grüße, 世界", "2024-02-29", "13:45:30",
                 "2024-02-29 13:45:30.125", "0102FF", GUID_TEXT},
                {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                {"-7", "-5", "-0.50", "1e300", "xyz", "日本語", "", "1960-01-01", "00:00:00", "1959-12-31 23:59:59.000", "",
                 "00000000-0000-0000-0000-000000000000"}};
            EXPECT_EQ(testenv::maria_query(with_table("SELECT i, b, n, d, c, v, t, dt, tm, ts, HEX(bin), u "
                                                      "FROM fetch_mixed ORDER BY k")),
                      held);
        }
        // read_rows opens the cursor, fetches every row into cells and leaves the outcome in
        // last_status.
        ASSERT_EQ(set_up_buffers(), 0);
        const auto rows = read_rows();
        // psqlODBC describes BYTEA without a size: it gets a length of its
        // own, so its value arrives whole, unmarked and without a warning.
        EXPECT_EQ(last_status, 0) << testing::PrintToString(last_message);
        EXPECT_EQ(columns[10].invalid_value, 0);
        check_mixed_rows(d.kind, rows);
        // The cursor closes; a new open executes the same prepared statement.
        ASSERT_EQ(dugett(ctx), 0);
        // The re-open runs with no new set_up_buffers, so the prepared statement and the existing
        // binding must give identical cells.
        EXPECT_EQ(read_rows(), rows);
        EXPECT_EQ(dugett(ctx), 0);
        disconnect();
    });
}

// Seven rows are read afresh for each READBUFF (0 is one row per fetch; 1, 3 and 7 rows per
// block). Each read's raw host-row images are compared byte for byte with the first read's.
TEST_F(FetchRead, HostRowsAreTheSameWhateverTheBlockSize) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        run_sql(d, table_sql(d.kind));
        std::vector<std::string> more;
        // Rows 4 to 7 fill only k, i, v and ts, the rest NULL; for k = 4 that is i = 44, v = 'ñ4'
        // and ts = '2000-01-04 10:00:00'.
        for (int k = 4; k <= 7; ++k)
            more.push_back("INSERT INTO " + mixed_table() + " (k, i, v, ts) VALUES (" + std::to_string(k) + ", " +
                           std::to_string(k * 11) + ", 'ñ" + std::to_string(k) + "', '2000-01-0" + std::to_string(k) +
                           " 10:00:00')");
        run_sql(d, more);
        std::vector<std::vector<unsigned char>> reference;
        // With 7 rows, blocks of 3 end on a one-row block, and a block of 7 takes all rows at
        // once, so both short and exact blocks are compared.
        for (int readbuff : {0, 1, 3, 7}) {
            SCOPED_TRACE("READBUFF=" + std::to_string(readbuff));
            // Options are reset and the connection is made again for each size, so no layout
            // carries over from the previous pass.
            options = {};
            open_library();
            connect(d);
            prepare(select_sql(d.kind, false));
            describe();
            lay_out(fetch_test::reading(readbuff));
            ASSERT_EQ(set_up_buffers(), 0);
            const auto rows = read_rows();
            ASSERT_EQ(last_status, 0);
            ASSERT_EQ(rows.size(), 7u);
            // rows[3] is k = 4, whose i is 4 × 11.
            EXPECT_EQ(rows[3][0].number, 44);
            // READBUFF=0 runs first and supplies the reference images; every later size must match
            // them.
            if (reference.empty()) reference = row_images;
            else EXPECT_EQ(first_difference(row_images, reference), "") << "READBUFF=" << readbuff;
            EXPECT_EQ(dugett(ctx), 0);
            release_read_buffers(ctx);
            disconnect();
        }
    });
}

// Reads three columns in an order of the host's own choosing (ts, v, i), one row per fetch and in
// blocks of 2.
TEST_F(FetchRead, ColumnSubsetInRequestedOrderInBothLayouts) {
    testenv::for_each_source({source::sqlite, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        for (int readbuff : {0, 2}) {
            SCOPED_TRACE("READBUFF=" + std::to_string(readbuff));
            // {9, 5, 0} selects the described columns ts, v and i, in that order.
            start(d, fetch_test::reading(readbuff, false, {9, 5, 0}));
            // The describe covered every column; the read asks for three.
            prepare(with_table("SELECT ts, v, i FROM fetch_mixed ORDER BY k"));
            ASSERT_EQ(set_up_buffers(), 0);
            const auto rows = read_rows();
            ASSERT_EQ(last_status, 0);
            ASSERT_EQ(rows.size(), 3u);
            expect_number(rows[0][0], host_datetime(2024, 2, 29, 13, 45, 30.125), "TIMESTAMP");
            expect_text(rows[0][1], "xy", "VARCHAR");
            expect_number(rows[0][2], 42, "INT");
            // Row 2's i is NULL.
            EXPECT_TRUE(rows[1][2].missing);
            expect_text(rows[2][1], "日本語", "VARCHAR");
            EXPECT_EQ(dugett(ctx), 0);
            release_read_buffers(ctx);
            disconnect();
        }
    });
}

TEST_F(FetchRead, ANewBindingOnTheSameOpenDeliversByTheNewLayout) {
    // The second layout has the same columns at the same addresses; only
    // the kind of the VARCHAR and TEXT host values changes. A row delivered
    // by what the first binding worked out would write text into their
    // pointer and length slots.
    testenv::for_each_source({source::sqlite, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        start(d, fetch_test::reading(0));
        ASSERT_EQ(set_up_buffers(), 0);
        auto rows = read_rows();
        ASSERT_EQ(rows.size(), 3u);
        // The first layout blank-pads v to its fixed field and terminates it.
        EXPECT_EQ(rows[0][5].text.substr(0, 3), "xy ");
        EXPECT_TRUE(rows[0][5].terminated);
        ASSERT_EQ(dugett(ctx), 0);

        // After dugett, a second lay_out on the same open switches to varying text (the true
        // argument) and binds again; the next read must follow this new layout.
        lay_out(fetch_test::reading(0, true));
        ASSERT_EQ(set_up_buffers(), 0);
        rows = read_rows();
        ASSERT_EQ(rows.size(), 3u);
        // Varying values come without padding, with their length beside them: 2 for "xy" and -1
        // for the NULL row.
        EXPECT_EQ(rows[0][5].text, "xy");
        EXPECT_EQ(rows[0][5].varying_length, 2);
        EXPECT_EQ(rows[1][5].varying_length, -1);
        EXPECT_EQ(rows[2][5].text, "日本語");
        EXPECT_EQ(rows[0][6].text, "Grüße, 世界");
        expect_number(rows[0][9], host_datetime(2024, 2, 29, 13, 45, 30.125), "TIMESTAMP");
        EXPECT_EQ(dugett(ctx), 0);
        release_read_buffers(ctx);
        disconnect();
    });
}

// Unicode PostgreSQL only. CONN_PRESERVE_GUID_NO on the connection record puts the GUID in braces,
// checked both one row per fetch and in blocks of 3.
TEST_F(FetchRead, VaryingValuesAndGuidsInBraces) {
    testenv::for_each_source({source::pg_unicode}, [&](const testenv::dsn_info& d) {
        for (int readbuff : {0, 3}) {
            SCOPED_TRACE("READBUFF=" + std::to_string(readbuff));
            // The flag is set on the record before start and cleared at the end of each pass.
            record.flags |= CONN_PRESERVE_GUID_NO;
            // Varying text and no binary column: bin's place holds 'none', so u is still cell 11.
            start(d, fetch_test::reading(readbuff, true), false);
            ASSERT_EQ(set_up_buffers(), 0);
            const auto rows = read_rows();
            ASSERT_EQ(last_status, 0);
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(rows[0][5].text, "xy");
            EXPECT_EQ(rows[0][5].varying_length, 2);
            EXPECT_EQ(rows[1][5].varying_length, -1);
            EXPECT_EQ(rows[2][5].text, "日本語");
            EXPECT_EQ(rows[0][6].text, "Grüße, 世界");
            // Braces add 2 characters to the GUID's 36, and psqlODBC's upper case is kept.
            EXPECT_EQ(rows[0][11].text, "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}");
            EXPECT_EQ(dugett(ctx), 0);
            release_read_buffers(ctx);
            disconnect();
            record.flags &= ~CONN_PRESERVE_GUID_NO;
        }
    });
}

// First an open that finds no rows, then one whose execute fails because the table was dropped.
TEST_F(FetchRead, AnOpenWithoutRowsAndAFailedExecute) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        start(d, {});
        ASSERT_EQ(set_up_buffers(), 0);
        // k > 100 matches none of the three rows.
        prepare(with_table("SELECT i, b, n, d, c, v, t, dt, tm, ts, bin FROM fetch_mixed WHERE k > 100"));
        // An empty result is not an error: last_status stays 0 and the close still succeeds.
        EXPECT_TRUE(read_rows().empty());
        EXPECT_EQ(last_status, 0);
        EXPECT_EQ(dugett(ctx), 0);
        // The table is gone before the cursor opens.
        run_sql(d, {with_table("DROP TABLE fetch_mixed")});
        read_rows();
        EXPECT_EQ(last_status, DBU_OPENERR);
        EXPECT_FALSE(standin::message_params().empty());
        disconnect();
    });
}

}  // namespace

// A table of every common type read through the whole road on psqlODBC
// (ANSI and Unicode), SQLite and MariaDB, checked value by value in the host row:
// numbers as doubles, the missing-value pattern for NULL, character values
// blank-padded and terminated, dates, times and datetimes as host day and
// second counts, and the formats, widths and lengths of the type mapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/maria_client.h"

namespace {

using testenv::source;

// Host dates count days from 1960-01-01, taken here as the difference of two chrono sys_days. For
// example, 2024-02-29 gives 64 years of 365 days plus 17 leap days (1960 through 2020) plus 59
// days, so 23436.
double days_since_1960(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return static_cast<double>((sys_days(year{y} / m / d) - sys_days(year{1960} / January / 1)).count());
}
const double k_date = days_since_1960(2024, 2, 29);
// Host times are seconds since midnight: 13:45:30 gives 46800 + 2700 + 30 = 49530.
const double k_time = 13 * 3600 + 45 * 60 + 30;

// Builds a drop, a create, one row of values and one row of NULLs. pg is true only for the two
// psqlODBC sources. SQLite gets no UUID column, so its table has 11 columns against 12 elsewhere.
std::vector<std::string> mixed_table_sql(source kind) {
    const bool maria = kind == source::mariadb;
    const bool pg = kind != source::sqlite && !maria;
    const bool uuid = kind != source::sqlite;
    std::string create =
        "CREATE TABLE road_mixed (i INT, b BIGINT, n NUMERIC(10,2), d " + std::string(pg ? "DOUBLE PRECISION" : "DOUBLE") +
        ", c CHAR(5), v VARCHAR(10), t TEXT, dt DATE, tm TIME, ts " +
        (pg ? "TIMESTAMP(3)" : maria ? "DATETIME(3)" : "TIMESTAMP") +
        ", bin " + (pg ? "BYTEA" : "BLOB") + (uuid ? ", u UUID)" : ")");
    // b is 2^53 + 1, which a double cannot hold, so its expected value below is 2^53. The escaped
    // strings are UTF-8 bytes. PostgreSQL takes the bytes as a '\x' hex literal and the others as
    // x''.
    std::string row = "INSERT INTO road_mixed VALUES (-7, 9007199254740993, 12345.67, 0.1, 'ab', 'h\xC3\xA9llo', "
                      "'na\xC3\xAFve \xE2\x9C\x93 text', '2024-02-29', '13:45:30', '2024-02-29 13:45:30.125', " +
                      std::string(pg ? "'\\x00ff10'" : "x'00ff10'") +
                      (uuid ? ", 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')" : ")");
    // The NULL count must match the column count: eleven, plus one when the table has the UUID
    // column.
    std::string nulls = "INSERT INTO road_mixed VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL" +
                        std::string(uuid ? ", NULL)" : ")");
    return {"DROP TABLE IF EXISTS road_mixed", create, row, nulls};
}

// The missing-value check compares raw bits, not doubles, so the exact pattern is matched.
uint64_t bits_of(const void* row, const table_column& c) {
    uint64_t bits;
    std::memcpy(&bits, static_cast<const char*>(row) + c.value_offset, sizeof bits);
    return bits;
}
// memcpy reads the double without assuming the row offset is aligned.
double number_of(const void* row, const table_column& c) {
    double v;
    std::memcpy(&v, static_cast<const char*>(row) + c.value_offset, sizeof v);
    return v;
}
// Takes exactly value_length bytes, so the terminator that follows is left out.
std::string text_of(const void* row, const table_column& c) {
    return std::string(static_cast<const char*>(row) + c.value_offset, static_cast<size_t>(c.value_length));
}
// Blank-pads to the column's length; resize would also cut a longer text.
std::string padded(const std::string& text, int32_t length) {
    std::string out = text;
    out.resize(static_cast<size_t>(length), ' ');
    return out;
}
// The format name is read as 8 fixed bytes with trailing blanks trimmed. A width or decimal count
// of 0 is left out. For example, DATETIME with 22 and 3 gives "DATETIME22.3", and a blank name
// with 0 and 0 gives ".".
std::string format_of(const table_column& c) {
    std::string name(c.format_name ? c.format_name : "", c.format_name ? 8 : 0);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name + (c.format_width > 0 ? std::to_string(c.format_width) : "") + "." +
           (c.format_decimals > 0 ? std::to_string(c.format_decimals) : "");
}

// One column's expected description, plus the check of its value in the first row.
struct expected_column {
    std::string name;
    uint8_t host_kind;
    std::string format;  // name, width and decimals
    int32_t value_length;
    int32_t format_class;
    std::function<void(const void* row, const table_column& c)> first_row;
};

// pg is true for MariaDB too, so MariaDB expects "12.2" for n and "DATETIME22.3" for ts before it
// returns early.
std::vector<expected_column> expected_columns(source kind) {
    const bool pg = kind != source::sqlite;
    auto number = [](double want) {
        return [want](const void* row, const table_column& c) { EXPECT_EQ(number_of(row, c), want) << c.name; };
    };
    // A character value must equal the text padded to the column length, with a zero byte right
    // after it.
    auto text = [](const std::string& want) {
        return [want](const void* row, const table_column& c) {
            EXPECT_EQ(text_of(row, c), padded(want, c.value_length)) << c.name;
            EXPECT_EQ(static_cast<const char*>(row)[c.value_offset + c.value_length], '\0') << c.name << " terminator";
        };
    };
    std::vector<expected_column> cols = {
        {"i", HOST_KIND_NUMERIC, ".", 8, 0, number(-7)},
        {"b", HOST_KIND_NUMERIC, "20.", 8, 0, number(9007199254740992.0)},
        {"n", HOST_KIND_NUMERIC, pg ? "12.2" : ".", 8, 0, number(12345.67)},
        {"d", HOST_KIND_NUMERIC, ".", 8, 0, number(0.1)},
        // The drivers count the characters of CHAR(n) and VARCHAR(n): the
        // host holds n characters of UTF-8, four bytes each.
        {"c", HOST_KIND_CHAR, "$20.", 20, 0, text("ab")},
        {"v", HOST_KIND_CHAR, "$40.", 40, 0, text("h\xC3\xA9llo")},
        {"t", HOST_KIND_CHAR, "$1024.", 1024, 0, text("na\xC3\xAFve \xE2\x9C\x93 text")},
        {"dt", HOST_KIND_NUMERIC, "DATE9.", 8, FORMAT_CLASS_DATE, number(k_date)},
        {"tm", HOST_KIND_NUMERIC, "TIME8.", 8, FORMAT_CLASS_TIME, number(k_time)},
        {"ts", HOST_KIND_NUMERIC, pg ? "DATETIME22.3" : "DATETIME31.12", 8, FORMAT_CLASS_DATETIME,
         number(k_date * 86400 + k_time + 0.125)},
    };
    // SQLite's INTEGER holds 64 bits (its driver calls it SQL_INTEGER); a
    // TIME keeps its fraction digits (SQLite keeps the text it is given,
    // psqlODBC's plain time has six).
    cols[0].format = kind == source::sqlite ? "20." : "11.";
    // cols[8] is tm: only MariaDB keeps TIME8.
    if (kind != source::mariadb) cols[8].format = "TIME15.6";
    // MariaDB returns here with its own bin and u columns, so the psqlODBC and SQLite cases below
    // never apply to it.
    if (kind == source::mariadb) {
        // MariaDB describes text as wide types, counted in characters, and
        // its text is fetched narrow: four bytes of UTF-8 room for each
        // character. Its UUID is text, in the client's lower case.
        cols.push_back({"bin", HOST_KIND_CHAR, "$HEX2048.", 1024, 0, [](const void* row, const table_column& c) {
                            // The three bytes 00 FF 10 come back as raw bytes, blank-padded to
                            // 1024 bytes.
                            EXPECT_EQ(text_of(row, c), padded(std::string("\x00\xff\x10", 3), 1024));
                            EXPECT_NE(c.attributes & COLATTR_BINARY, 0u);
                        }});
        // 144 is four bytes of room for each of the 36 UUID characters.
        cols.push_back({"u", HOST_KIND_CHAR, "$144.", 144, 0, text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")});
        return cols;
    }
    // psqlODBC describes BYTEA without a size: it gets the maximum text length.
    if (pg) {
        cols.push_back({"bin", HOST_KIND_CHAR, "$HEX2048.", 1024, 0, [](const void* row, const table_column& c) {
                            EXPECT_EQ(text_of(row, c), padded(std::string("\x00\xff\x10", 3), 1024));
                            EXPECT_NE(c.attributes & COLATTR_BINARY, 0u);
                            // invalid_value 0 means the value was not cut short.
                            EXPECT_EQ(c.invalid_value, 0) << "the whole value is there";
                        }});
        // psqlODBC's UUID gets 37 bytes of room for its 36 characters.
        cols.push_back({"u", HOST_KIND_CHAR, "$37.", 37, 0, text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")});
    } else {
        // SQLite's BLOB gets 255 bytes. Only its first three bytes are checked, so the padding of
        // the rest is left open.
        cols.push_back({"bin", HOST_KIND_CHAR, "$HEX510.", 255, 0, [](const void* row, const table_column& c) {
                            EXPECT_EQ(text_of(row, c).substr(0, 3), std::string("\x00\xff\x10", 3));
                            EXPECT_NE(c.attributes & COLATTR_BINARY, 0u);
                        }});
    }
    return cols;
}

TEST(ReadRoadMixed, EveryTypeAndEveryNullValueByValueOnEachDriver) {
    // The same table and checks run once for each source the environment offers.
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        // The tables are made on the side connection before the library connects.
        session.run_sql(d, mixed_table_sql(d.kind));
        if (d.kind == source::mariadb) {
            // The values the expectations name are the ones the client reads.
            const std::vector<testenv::client_row> held = {
                {"-7", "9007199254740993", "12345.67", "0.1", "ab", "h\xC3\xA9llo", "na\xC3\xAFve \xE2\x9C\x93 text",
                 "2024-02-29", "13:45:30", "2024-02-29 13:45:30.125", "00FF10", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}};
            // The MariaDB client must read back the values the expectations name; bin is compared
            // through HEX() as "00FF10".
            EXPECT_EQ(testenv::maria_query("SELECT i, b, n, d, c, v, t, dt, tm, ts, HEX(bin), u FROM road_mixed "
                                           "WHERE i IS NOT NULL"),
                      held);
        }
        ASSERT_EQ(session.connect(d), 0) << standin::status_message(DBU_CONNECT);
        table_cursor* cursor = nullptr;
        // An empty data-set option text and an empty column list open every column.
        ASSERT_EQ(session.open("road_mixed", "", {}, 0, &cursor), 0)
            << standin::status_message(static_cast<int32_t>(0x8012781Cu));
        const std::vector<expected_column> want = expected_columns(d.kind);
        const table_desc* table = cursor->ctx->table;
        ASSERT_EQ(cursor->column_count, static_cast<int32_t>(want.size()));
        for (size_t k = 0; k < want.size(); ++k) {
            const table_column& c = table->columns[k];
            SCOPED_TRACE(want[k].name);
            EXPECT_EQ(std::string(c.name, static_cast<size_t>(c.name_length)), want[k].name);
            EXPECT_EQ(c.host_kind, want[k].host_kind);
            EXPECT_EQ(format_of(c), want[k].format);
            EXPECT_EQ(c.value_length, want[k].value_length);
            EXPECT_EQ(c.format_class, want[k].format_class);
            // A character value and its terminator, or an 8-byte number, must fit inside the host
            // row.
            EXPECT_LE(c.value_offset + c.value_length + (c.host_kind == HOST_KIND_CHAR ? 1 : 0), cursor->row_length);
        }

        // The row address is taken before the first fetch; the checks below read through it, which
        // is why the address must not change.
        const void* row = cursor->row;
        const int32_t first = session.ops()->next_row(session.vector(), cursor);
        EXPECT_EQ(first, 0);
        // A positive status fails the EXPECT but lets the checks go on; a negative one stops here.
        ASSERT_GE(first, 0);
        EXPECT_EQ(cursor->row, row) << "the host row keeps its address";
        for (size_t k = 0; k < want.size(); ++k) want[k].first_row(row, table->columns[k]);

        // The second row is the all-NULL row.
        ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
        for (size_t k = 0; k < want.size(); ++k) {
            const table_column& c = table->columns[k];
            SCOPED_TRACE(want[k].name + " (NULL)");
            if (c.host_kind == HOST_KIND_NUMERIC) {
                // A NULL number is the host's missing-value pattern.
                EXPECT_EQ(bits_of(row, c), HOST_MISSING_BITS);
            } else {
                // A NULL character value is all blanks, still terminated.
                EXPECT_EQ(text_of(row, c), std::string(static_cast<size_t>(c.value_length), ' '));
                EXPECT_EQ(static_cast<const char*>(row)[c.value_offset + c.value_length], '\0');
            }
        }
        // Two rows then end of file; rows_read counts only the rows delivered.
        EXPECT_EQ(session.ops()->next_row(session.vector(), cursor), X_WEOF);
        EXPECT_EQ(cursor->rows_read, 2);
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
    });
}

}  // namespace

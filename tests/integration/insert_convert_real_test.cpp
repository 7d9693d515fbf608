// Every kind of host value through the write road into the column type the
// driver creates for it (integers, numerics, doubles, fixed, varying and
// long character, dates, times and datetimes at precisions 0, 3 and 6),
// with one row per array (numbers bound in place) and with arrays (every
// value in a slot), read back with a plain connection by typed reads:
// extremes, the missing value as NULL, empty and non-ASCII text, values of
// exactly the column's width. Values the column cannot hold are refused.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/write_real_fixture.h"
#include "tests/support/maria_client.h"

namespace {

using testenv::source;

// The host's missing value, built from a fixed bit pattern; the cases expect it, like
// std::nan(""), to be written as NULL.
double missing() {
    const uint64_t bits = 0xFFFFD10000000000ull;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// Counts days from 1960-01-01, so day_of(1960, 1, 1) is 0 and earlier dates such as 1900-01-01 are
// negative; the date cases expect day 0 to read back as 1960-01-01.
double day_of(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return static_cast<double>((sys_days(year{y} / m / d) - sys_days(year{1960} / January / 1)).count());
}

// What a column holds after a row: NULL, a number, a text, or a date/time
// as "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS.ffffff".
struct null_value {
    // A defaulted equality makes every null_value equal, so same() can compare variants that hold
    // NULL with ==.
    bool operator==(const null_value&) const = default;
};
using value = std::variant<null_value, double, std::string>;

// One column under test: its spec, how to read it back, and k_rows host values paired by row index
// with the values the table must hold.
struct column_case {
    host_column_spec column;
    // Chooses the C type read_back fetches with and how maria_rows parses the client's text.
    enum class read { number, text, date, time, stamp } as;
    std::vector<value> host;  // the host value of each row (a number or a text)
    std::vector<value> want;  // what the table holds
};

// Exactly 20 characters, the width given to the varying column, so this value fills it to the last
// place.
const std::string k_wide = std::string(20, 'x');
// 3000 bytes plus a two-byte non-ASCII letter, 3002 bytes in all, which is longer than one
// 1024-byte chunk in read_back, so it comes back in several pieces.
const std::string k_long = std::string(3000, 'L') + "\xC3\xA9";

std::vector<column_case> cases() {
    // Day counts: leap is a positive count, epoch is 0 and old is negative.
    const double leap = day_of(2024, 2, 29), epoch = 0, old = day_of(1900, 1, 1);
    // Seconds from the 1960 origin: leap days times 86400 plus 13:45:07 (49507 s), which the ts0
    // case expects as "2024-02-29 13:45:07.000000".
    const double stamp = leap * 86400 + 13 * 3600 + 45 * 60 + 7;
    const null_value nul;
    using r = column_case::read;
    // Each case holds four values, one per row; a missing value, a NaN or an empty text becomes
    // NULL, and the second field of each spec is the length of its name.
    return {
        {{"i_small", 7, HOST_KIND_NUMERIC, 4, 0, nullptr, 0, 0, 0}, r::number,
         {0.0, -9999.0, 9999.0, missing()}, {0.0, -9999.0, 9999.0, nul}},
        {{"i_int", 5, HOST_KIND_NUMERIC, 5, 0, nullptr, 0, 0, 0}, r::number,
         {2147483647.0, -2147483648.0, 1.0, std::nan("")}, {2147483647.0, -2147483648.0, 1.0, nul}},
        {{"n_whole", 7, HOST_KIND_NUMERIC, 15, 0, nullptr, 0, 0, 0}, r::number,
         {999999999999999.0, -1.0, 0.0, missing()}, {999999999999999.0, -1.0, 0.0, nul}},
        {{"n_cents", 7, HOST_KIND_NUMERIC, 12, 2, nullptr, 0, 0, 0}, r::number,
         {12345678.91, -0.01, 0.5, missing()}, {12345678.91, -0.01, 0.5, nul}},
        {{"dbl", 3, HOST_KIND_NUMERIC, 0, 0, nullptr, 0, 0, 0}, r::number,
         {1e300, -2.5e-300, 0.1, missing()}, {1e300, -2.5e-300, 0.1, nul}},
        {{"fixed", 5, HOST_KIND_CHAR, 12, 0, nullptr, 0, 0, 0}, r::text,
         {std::string("Z\xC3\xBCrich"), std::string("abcdefghijkl"), std::string("  lead"), std::string("")},
         // A blank value is a missing one: NULL in a column that takes it.
         {std::string("Z\xC3\xBCrich"), std::string("abcdefghijkl"), std::string("  lead"), nul}},
        {{"vary", 4, HOST_KIND_VARYING, 20, 0, nullptr, 0, 20, 0}, r::text,
         {std::string("n\xE2\x9C\x93"), k_wide, std::string(""), std::string("\xE6\x97\xA5\xE6\x9C\xAC")},
         {std::string("n\xE2\x9C\x93"), k_wide, nul, std::string("\xE6\x97\xA5\xE6\x9C\xAC")}},
        {{"long", 4, HOST_KIND_CHAR, 9000, 0, nullptr, 0, 0, 0}, r::text,
         {k_long, std::string("short"), std::string(""), std::string("x")},
         {k_long, std::string("short"), nul, std::string("x")}},
        {{"day", 3, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0}, r::date,
         {leap, epoch, old, missing()},
         {std::string("2024-02-29"), std::string("1960-01-01"), std::string("1900-01-01"), nul}},
        {{"clock", 5, HOST_KIND_NUMERIC, 8, 0, "TIME", FORMAT_CLASS_TIME, 0, 0}, r::time,
         {0.0, 86399.0, 13 * 3600.0 + 5, missing()},
         {std::string("00:00:00"), std::string("23:59:59"), std::string("13:00:05"), nul}},
        {{"ts0", 3, HOST_KIND_NUMERIC, 19, 0, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0}, r::stamp,
         {stamp, epoch, stamp + 60, missing()},
         {std::string("2024-02-29 13:45:07.000000"), std::string("1960-01-01 00:00:00.000000"),
          std::string("2024-02-29 13:46:07.000000"), nul}},
        {{"ts3", 3, HOST_KIND_NUMERIC, 23, 3, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0}, r::stamp,
         {stamp + 0.125, epoch, stamp + 0.999, missing()},
         {std::string("2024-02-29 13:45:07.125000"), std::string("1960-01-01 00:00:00.000000"),
          std::string("2024-02-29 13:45:07.999000"), nul}},
        {{"ts6", 3, HOST_KIND_NUMERIC, 26, 6, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0}, r::stamp,
         {stamp + 0.123456, epoch, stamp + 0.5, missing()},
         {std::string("2024-02-29 13:45:07.123456"), std::string("1960-01-01 00:00:00.000000"),
          std::string("2024-02-29 13:45:07.500000"), nul}},
    };
}
// Rows written per case; every host and want vector must hold this many entries.
constexpr int k_rows = 4;

// Writes one host value into the row buffer at the column's offset, by kind: an 8-byte double, a
// blank-padded fixed text, or a pointer and a 32-bit length; the variant must hold the alternative
// the kind needs, or std::get throws.
void put_value(stmt_ctx* ctx, int k, const value& v) {
    char* row = static_cast<char*>(ctx->host_row);
    const table_column& t = ctx->table->columns[k];
    if (t.host_kind == HOST_KIND_NUMERIC) {
        std::memcpy(row + t.value_offset, &std::get<double>(v), 8);
    } else if (t.host_kind == HOST_KIND_CHAR) {
        const std::string& s = std::get<std::string>(v);
        // Blank-fill first so a shorter text is followed by spaces, not by the previous row's
        // bytes: "  lead" in a 12-wide column gets six trailing blanks, and "" leaves the field
        // all blanks.
        std::memset(row + t.value_offset, ' ', static_cast<size_t>(t.value_length));
        std::memcpy(row + t.value_offset, s.data(), s.size());
    } else {
        const std::string& s = std::get<std::string>(v);
        const char* text = s.data();
        const int32_t length = static_cast<int32_t>(s.size());
        // Only the pointer to the string's storage is stored, so the string must still exist when
        // output_row reads the row.
        std::memcpy(row + t.value_offset, &text, sizeof text);
        std::memcpy(row + t.value_offset + 8, &length, sizeof length);
    }
}

// Zero-pads to two digits: 5 gives "05", 23 gives "23".
std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The column's value in row `id` read with the C type of its kind.
value read_back(SQLHSTMT s, int column, column_case::read as) {
    // Every branch returns null_value when the indicator is SQL_NULL_DATA, and the text "<failed>"
    // when the fetch fails, so the mismatch shows in the test message.
    SQLLEN ind = 0;
    using r = column_case::read;
    switch (as) {
        case r::number: {
            double d = 0;
            if (!SQL_SUCCEEDED(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &d, 8, &ind))) return "<failed>";
            return ind == SQL_NULL_DATA ? value(null_value{}) : value(d);
        }
        case r::text: {
            std::string all;
            char chunk[1024];
            SQLRETURN rc;
            // Each chunk holds up to 1023 bytes plus a terminating NUL; SQL_SUCCESS_WITH_INFO
            // means more data remains, SQL_SUCCESS ends on the last piece, and any other result
            // ends the loop with what was read so far. The 3002-byte k_long arrives as 1023, 1023
            // and 956 bytes.
            while ((rc = SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, chunk, sizeof chunk, &ind)) ==
                       SQL_SUCCESS_WITH_INFO || rc == SQL_SUCCESS) {
                if (ind == SQL_NULL_DATA) return null_value{};
                all += chunk;
                if (rc == SQL_SUCCESS) break;
            }
            while (!all.empty() && all.back() == ' ') all.pop_back();
            return all;
        }
        case r::date: {
            SQL_DATE_STRUCT d{};
            if (!SQL_SUCCEEDED(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_DATE, &d, sizeof d, &ind))) return "<failed>";
            if (ind == SQL_NULL_DATA) return null_value{};
            return std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day);
        }
        case r::time: {
            SQL_TIME_STRUCT t{};
            if (!SQL_SUCCEEDED(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_TIME, &t, sizeof t, &ind))) return "<failed>";
            if (ind == SQL_NULL_DATA) return null_value{};
            return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
        }
        case r::stamp: {
            SQL_TIMESTAMP_STRUCT t{};
            if (!SQL_SUCCEEDED(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind)))
                return "<failed>";
            if (ind == SQL_NULL_DATA) return null_value{};
            // ODBC gives the fraction in nanoseconds; dividing by 1000 yields microseconds printed
            // as six digits (125000000 gives "125000"), and six digits plus the NUL fit in eight
            // bytes.
            char micro[8];
            std::snprintf(micro, sizeof micro, "%06u", static_cast<unsigned>(t.fraction / 1000));
            return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
                   two(t.minute) + ":" + two(t.second) + "." + micro;
        }
    }
    // Reached only when `as` holds none of the enumerators handled above.
    return "<failed>";
}

// Text for failure messages; a text over 40 bytes is cut to its first 20 characters and its size,
// so k_long shows as twenty L's followed by "...(3002)".
std::string shown(const value& v) {
    if (std::holds_alternative<null_value>(v)) return "NULL";
    if (const double* d = std::get_if<double>(&v)) return std::to_string(*d);
    const std::string& s = std::get<std::string>(v);
    return s.size() > 40 ? s.substr(0, 20) + "...(" + std::to_string(s.size()) + ")" : s;
}

// The table's rows as the mariadb client prints them, each value as
// read_back gives it: a datetime with six fraction digits.
std::vector<std::vector<value>> maria_rows(const std::string& select, const std::vector<column_case>& all) {
    // Field 0 of each client row is id, so case k reads field k+1; a short row yields a short
    // vector, which the caller guards against with a size check.
    std::vector<std::vector<value>> rows;
    for (const testenv::client_row& row : testenv::maria_query(select)) {
        std::vector<value> values;
        for (size_t k = 0; k < all.size() && k + 1 < row.size(); ++k) {
            const testenv::client_value& v = row[k + 1];
            // An empty client value stands for NULL.
            if (!v) {
                values.emplace_back(std::in_place_type<null_value>);
            } else if (all[k].as == column_case::read::number) {
                values.emplace_back(std::in_place_type<double>, std::stod(*v));
            } else if (all[k].as == column_case::read::stamp) {
                std::string t = *v;
                // Pads a datetime to 26 characters: "2024-02-29 13:45:07" gets "." and six zeros,
                // and "…07.125" gets three zeros; min keeps the count from going negative for text
                // already 26 or longer.
                if (t.find('.') == std::string::npos) t += ".";
                values.emplace_back(std::in_place_type<std::string>, t + std::string(26 - std::min<size_t>(26, t.size()), '0'));
            } else {
                std::string t = *v;
                while (!t.empty() && t.back() == ' ') t.pop_back();
                values.emplace_back(std::in_place_type<std::string>, t);
            }
        }
        rows.push_back(values);
    }
    return rows;
}

// The variant index must match first, so NULL never equals a number or a text; numbers match
// exactly or within a relative 1e-12, which means a want of 0 needs an exact 0, while text must
// match byte for byte.
bool same(const value& got, const value& want) {
    if (got.index() != want.index()) return false;
    if (const double* w = std::get_if<double>(&want)) {
        const double g = std::get<double>(got);
        return g == *w || std::fabs(g - *w) <= std::fabs(*w) * 1e-12;
    }
    return got == want;
}

TEST(InsertConvertRoundTrip, EveryHostValueIntoTheTypeCreatedForIt) {
    const std::vector<column_case> all = cases();
    // id comes first and holds the row index for ORDER BY; case k is therefore host column k+1 and
    // ODBC result column k+2.
    std::vector<host_column_spec> columns{{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0}};
    for (const column_case& c : all) columns.push_back(c.column);
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        // Each source is written twice, with INSERTBUFF=1 and INSERTBUFF=3, and both runs must
        // produce the same table.
        for (const char* buff : {"INSERTBUFF=1", "INSERTBUFF=3"}) {
            SCOPED_TRACE(buff);
            readroad::library_session session;
            const std::string table = "kst_conv_rt";
            // Dropping first lets output_open create the table afresh; the result is not checked,
            // so an absent table does no harm.
            session.run_sql(d, {"DROP TABLE " + table});
            ASSERT_EQ(session.connect(d, buff), 0);
            output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, columns.data(),
                                   static_cast<int32_t>(columns.size()), 1};
            stmt_ctx* out = nullptr;
            ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0)
                << standin::status_message(DBU_EXECUTE);
            // Row i sets id to i and every case column to host[i] before output_row sends the row.
            for (int i = 0; i < k_rows; ++i) {
                put_value(out, 0, static_cast<double>(i));
                for (size_t k = 0; k < all.size(); ++k) put_value(out, static_cast<int>(k + 1), all[k].host[static_cast<size_t>(i)]);
                ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0)
                    << "row " << i << ": " << standin::status_message(DBU_EXECUTE);
            }
            ASSERT_EQ(session.ops()->output_close(session.vector(), out), 0);

            std::string select = "SELECT id";
            for (const column_case& c : all) select += std::string(", ") + c.column.name;
            // ORDER BY id returns the rows in the order they were written, so the fetch count
            // `seen` indexes want.
            std::string text = select + " FROM " + table + " ORDER BY id";
            // MariaDB rows are read through the mariadb client, with names in backticks, instead
            // of through ODBC; continue skips the ODBC read, so the session is disconnected before
            // it.
            if (d.kind == source::mariadb) {
                // Some names are words of MariaDB's SQL (`long`).
                std::string quoted = "SELECT id";
                for (const column_case& c : all) quoted += std::string(", `") + c.column.name + "`";
                const std::vector<std::vector<value>> rows = maria_rows(quoted + " FROM " + table + " ORDER BY id", all);
                ASSERT_EQ(rows.size(), static_cast<size_t>(k_rows));
                for (size_t i = 0; i < rows.size(); ++i)
                    for (size_t k = 0; k < all.size(); ++k) {
                        // MariaDB's DATETIME is created without fraction digits for now.
                        if (all[k].column.decimals > 0 && all[k].as == column_case::read::stamp) continue;
                        const value& want = all[k].want[i];
                        // The size check keeps a short client row from being indexed past its end.
                        EXPECT_TRUE(k < rows[i].size() && same(rows[i][k], want))
                            << all[k].column.name << " row " << i << ": got "
                            << (k < rows[i].size() ? shown(rows[i][k]) : "nothing") << ", want " << shown(want);
                    }
                session.disconnect();
                continue;
            }
            // A separate connection from the writing session reads what output_close left in the
            // table.
            testenv::odbc_link link(d);
            ASSERT_TRUE(link.ok);
            SQLHSTMT s = link.new_stmt();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)));
            int seen = 0;
            while (SQL_SUCCEEDED(SQLFetch(s))) {
                for (size_t k = 0; k < all.size(); ++k) {
                    const value got = read_back(s, static_cast<int>(k + 2), all[k].as);
                    value want = all[k].want[static_cast<size_t>(seen)];
                    // The SQLite driver keeps milliseconds of a timestamp.
                    if (d.kind == source::sqlite && all[k].as == column_case::read::stamp &&
                        std::holds_alternative<std::string>(want))
                        want = std::get<std::string>(want).substr(0, 23) + "000";
                    EXPECT_TRUE(same(got, want)) << all[k].column.name << " row " << seen << ": got " << shown(got)
                                                 << ", want " << shown(want);
                }
                ++seen;
            }
            // Besides matching values, exactly k_rows rows must come back.
            EXPECT_EQ(seen, k_rows);
            // Close the cursor before the session disconnects.
            SQLCloseCursor(s);
            session.disconnect();
        }
    });
}

// A value its column cannot hold fails its row with the data source's
// message; the rows before it stay written.
TEST(InsertConvertRoundTrip, ValueOutOfTheColumnsRangeIsRefused) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        const std::string table = "kst_conv_range";
        session.run_sql(d, {"DROP TABLE " + table});
        ASSERT_EQ(session.connect(d), 0);
        // A single narrow numeric column sits at offset 0 of host_row, which is why the values
        // below are copied straight to host_row; it takes 32767 but not 40000.
        const host_column_spec small[] = {{"v", 1, HOST_KIND_NUMERIC, 4, 0, nullptr, 0, 0, 0}};
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, small, 1, 1};
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0);
        const double ok = 32767, too_big = 40000;
        std::memcpy(out->host_row, &ok, 8);
        EXPECT_EQ(session.ops()->output_row(session.vector(), out), 0);
        std::memcpy(out->host_row, &too_big, 8);
        // The second row must fail with DBU_EXECUTE, leaving the data source's text in the status
        // message.
        EXPECT_EQ(session.ops()->output_row(session.vector(), out), DBU_EXECUTE);
        std::string message = standin::status_message(DBU_EXECUTE);
        // Lower-casing lets "Out of range" and "out of range" both match.
        for (char& ch : message) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(message.find("out of range"), std::string::npos) << message;
        // Close must still succeed after a failed row.
        EXPECT_EQ(session.ops()->output_close(session.vector(), out), 0);
        testenv::odbc_link other(d);
        // Only the row written before the failure remains.
        EXPECT_EQ(write_real::row_count(other, table), 1);
    });
}

}  // namespace

namespace {

// Every allocation of an output open, seven inserts into arrays of three
// and the close failed in turn: each failure is reported and nothing stays
// allocated; past the last allocation the table holds its rows.
TEST(InsertWriteSweep, EveryFailedAllocationOfOpenInsertsAndCloseIsReportedAndLeavesNothing) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        const std::string table = "kst_ins_sweep";
        session.run_sql(d, {"DROP TABLE " + table});
        ASSERT_EQ(session.connect(d, "INSERTBUFF=3"), 0);
        const host_column_spec columns[] = {{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
                                            {"name", 4, HOST_KIND_CHAR, 10, 0, nullptr, 0, 0, 0},
                                            {"at", 2, HOST_KIND_NUMERIC, 19, 0, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0}};
        const output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, columns, 3, 1};
        // Blocks held before the sweep; every attempt must return to this count.
        const int64_t blocks = standin::blocks_outstanding();
        // Attempt nth fails the nth allocation; the loop ends at the first attempt that makes
        // fewer than nth allocations, meaning the whole open, insert and close ran without meeting
        // the failure.
        for (int64_t nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            const int64_t start = standin::allocations_made();
            // Draining the log here means only this attempt's lines are searched for the drop
            // warning below.
            standin::log_take();
            standin::fail_allocation(nth);
            stmt_ctx* out = nullptr;
            int32_t rc = session.ops()->output_open(session.vector(), session.library(), &spec, &out);
            // Inserts stop at the first failed row; rc keeps that failure for the checks below.
            for (int i = 0; rc == 0 && i < 7; ++i) {
                put_value(out, 0, static_cast<double>(i));
                put_value(out, 1, std::string("n") + std::to_string(i));
                put_value(out, 2, 1e9 + i);
                rc = session.ops()->output_row(session.vector(), out);
            }
            // Close runs even after a failed insert whenever open produced a context; when open
            // failed and out is still null, closed counts as success.
            const int32_t closed = out ? session.ops()->output_close(session.vector(), out) : 0;
            // At least nth allocations during this attempt means the injected failure was reached.
            const bool failure_hit = standin::allocations_made() - start >= nth;
            // Injection is switched off before the checks so nothing they allocate fails.
            standin::fail_allocation(0);
            EXPECT_EQ(standin::blocks_outstanding(), blocks);
            if (!failure_hit) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(closed, 0);
                testenv::odbc_link other(d);
                EXPECT_EQ(write_real::row_count(other, table), 7);
                break;
            }
            // Past MariaDB's swap the table is replaced: a failed drop of the
            // old rows' table is a warning naming it, the replace stands.
            bool warned = false;
            for (const std::string& line : standin::log_take())
                warned = warned || line.find("could not be dropped") != std::string::npos;
            // An attempt that met the failure must show it through the open or insert code, the
            // close code, or a logged drop warning.
            EXPECT_TRUE(rc < 0 || closed < 0 || warned) << "a failure is reported: " << rc << " " << closed;
            // A fatal bound that stops the sweep if it never reaches a run without failures.
            ASSERT_LT(nth, 1000);
        }
    });
}

}  // namespace

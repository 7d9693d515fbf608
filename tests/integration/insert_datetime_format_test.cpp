// A datetime value is written with no more fraction digits than its host
// format shows: a DATETIME19. value whose double carries a sub-second part
// arrives as whole seconds, a DATETIME23.3 value as milliseconds, even
// though the column created for both holds microseconds.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/write_real_fixture.h"

namespace {

using testenv::source;

// One column under test: its name, the width and decimals of its DATETIME format, and its expected
// value for the row with id 0 and the row with id 1.
struct format_case {
    const char* column;
    int16_t width, decimals;
    const char* want[2];  // the stored value of each row, to the microsecond
};

// Both rows carry fractions that a shorter format hides; 0.0004 s is lost
// below milliseconds as well.
const format_case k_cases[] = {
    {"at0", 19, 0, {"2024-02-29 13:45:07.000000", "1960-01-01 00:00:01.000000"}},
    {"at2", 22, 2, {"2024-02-29 13:45:07.120000", "1960-01-01 00:00:01.000000"}},
    {"at3", 23, 3, {"2024-02-29 13:45:07.123000", "1960-01-01 00:00:01.000000"}},
    {"at6", 26, 6, {"2024-02-29 13:45:07.123456", "1960-01-01 00:00:01.000400"}},
};

// Seconds from the host epoch 1960-01-01 to 2024-02-29 13:45:07.
double stamp_2024() {
    using namespace std::chrono;
    // The sys_days difference counts whole days: 64 years with 16 leap days give 23376, plus 59
    // days to Feb 29, so 23435.
    const double day = static_cast<double>((sys_days(year{2024} / February / 29) - sys_days(year{1960} / January / 1)).count());
    // 13 * 3600 + 45 * 60 + 7 adds 49507 seconds to 23435 * 86400.
    return day * 86400 + 13 * 3600 + 45 * 60 + 7;
}

// Pads to two digits, so 7 gives "07" and 13 stays "13".
std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Formats a fetched timestamp like the want texts; ODBC keeps the fraction in nanoseconds, so
// 123456000 becomes "123456".
std::string stamp_text(const SQL_TIMESTAMP_STRUCT& t) {
    // Six digits plus the terminator fit, since a fraction below one second divided by 1000 stays
    // under 1000000.
    char micro[8];
    std::snprintf(micro, sizeof micro, "%06u", static_cast<unsigned>(t.fraction / 1000));
    return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" + two(t.minute) +
           ":" + two(t.second) + "." + micro;
}

TEST(InsertDatetimeFormat, FractionDigitsAreTheFewerOfTheColumnsAndTheFormats) {
    // id comes first, so datetime case k is table column k + 1 and result column k + 2.
    std::vector<host_column_spec> columns{{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0}};
    for (const format_case& c : k_cases)
        columns.push_back({c.column, 3, HOST_KIND_NUMERIC, c.width, c.decimals, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0});
    // Every datetime column of a row receives the same double, so only its format decides how many
    // fraction digits survive.
    const double host[2] = {stamp_2024() + 0.123456, 1.0004};
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        const std::string table = "kst_dt_format";
        // Its result is ignored; it only clears a table left by an earlier run before output_open
        // creates it again.
        session.run_sql(d, {"DROP TABLE " + table});
        ASSERT_EQ(session.connect(d), 0);
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, columns.data(),
                               static_cast<int32_t>(columns.size()), 1};
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0)
            << standin::status_message(DBU_EXECUTE);
        for (int i = 0; i < 2; ++i) {
            // Each value is an 8-byte double at its column's value_offset in the host row.
            char* row = static_cast<char*>(out->host_row);
            // The id is a double like every numeric host value; ORDER BY id returns the rows as
            // written.
            const double id = i;
            std::memcpy(row + out->table->columns[0].value_offset, &id, 8);
            for (size_t k = 0; k < std::size(k_cases); ++k)
                std::memcpy(row + out->table->columns[k + 1].value_offset, &host[i], 8);
            ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0) << standin::status_message(DBU_EXECUTE);
        }
        ASSERT_EQ(session.ops()->output_close(session.vector(), out), 0);

        testenv::odbc_link link(d);
        ASSERT_TRUE(link.ok);
        SQLHSTMT s = link.new_stmt();
        std::string text = "SELECT id";
        for (const format_case& c : k_cases) text += std::string(", ") + c.column;
        text += " FROM " + table + " ORDER BY id";
        // The values are read back over a separate ODBC connection, not through the session.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)));
        int seen = 0;
        for (; SQL_SUCCEEDED(SQLFetch(s)); ++seen) {
            ASSERT_LT(seen, 2);
            for (size_t k = 0; k < std::size(k_cases); ++k) {
                SQL_TIMESTAMP_STRUCT t{};
                SQLLEN ind = 0;
                ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(s, static_cast<SQLUSMALLINT>(k + 2), SQL_C_TYPE_TIMESTAMP, &t,
                                                     sizeof t, &ind)));
                std::string want = k_cases[k].want[seen];
                // The SQLite driver keeps milliseconds of a timestamp.
                if (d.kind == source::sqlite) want = want.substr(0, 23) + "000";
                EXPECT_EQ(stamp_text(t), want) << k_cases[k].column << " row " << seen;
            }
        }
        // Fewer rows ends the fetch loop early and is caught here; more fail the ASSERT_LT inside
        // the loop.
        EXPECT_EQ(seen, 2);
        SQLCloseCursor(s);
        session.disconnect();
    });
}

}  // namespace

// Dates and datetimes at the edges of the host's calendar through zor, each
// compared with what the data source's own client holds: dates the host
// cannot hold read as missing values with one host-log warning per column, the last
// microsecond of 9999-12-31 stays on that day when read and when written,
// and the bulk copy writes what the insert writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ZorCalendar, DatesOutsideTheCalendarReadAsMissingWithOneWarningPerColumn) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_cal_read";
        // MariaDB's TIMESTAMP holds 1970 to 2038 only: its DATETIME(6) holds the others.
        const std::string stamp = d.kind == source::mariadb ? "datetime(6)" : "timestamp";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id integer, d date, ts " + stamp + ")",
                "INSERT INTO " + table + " VALUES (1, '0001-01-01', '9999-12-31 23:59:59.999999')",
                "INSERT INTO " + table + " VALUES (2, '1500-06-15', '1500-06-15 10:00:00')",
                "INSERT INTO " + table + " VALUES (3, '9999-12-31', '2000-02-29 12:00:00')"}));
        // What the client holds: the dates the host holds, to the second.
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, d FROM " + table + " WHERE id = 3"),
                  (std::vector<std::string>{"3|9999-12-31"}));
        const auto r = run_zor_split("read " + libname(d) + " " + table + " --csv");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out,
                  "id,d,ts\n"
                  "1,,9999-12-31T23:59:59.999969\n"
                  "2,,\n"
                  "3,9999-12-31,2000-02-29T12:00:00\n");
        // zor shows them on standard error, once for each column.
        EXPECT_EQ(count_of(r.err, "WARNING: Column d: 2 values outside the dates the host can hold"), 1u) << r.err;
        EXPECT_EQ(count_of(r.err, "WARNING: Column ts: 1 value outside the dates the host can hold"), 1u) << r.err;
        // The warnings go to the host log, once for each column when the open closes.
        for (const std::string dataset : {"", "READBUFF=5"}) {
            SCOPED_TRACE(dataset);
            readroad::library_session s;
            ASSERT_EQ(s.connect(d), 0);
            (void)standin::log_take();
            table_cursor* cursor = nullptr;
            ASSERT_EQ(s.open(table, dataset, {}, 0, &cursor), 0);
            int rows = 0;
            while (s.ops()->next_row(s.vector(), cursor) == 0) ++rows;
            EXPECT_EQ(rows, 3);
            EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
            std::string log;
            for (const std::string& line : standin::log_take()) log += line + "\n";
            EXPECT_EQ(count_of(log, "WARNING: Column d: 2 values outside the dates the host can hold"), 1u) << log;
            EXPECT_EQ(count_of(log, "WARNING: Column ts: 1 value outside the dates the host can hold"), 1u) << log;
            s.disconnect();
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// The insert and the bulk copy (SQL Server's, emulated over PostgreSQL)
// write the same values: a column with a date the host cannot hold stays
// character, so no date is lost, and the last microsecond of 9999-12-31 is
// that day's last fraction.
TEST(ZorCalendar, TheBulkCopyWritesWhatTheInsertWrites) {
    const std::string file = testing::TempDir() + "zor_cal_" + std::to_string(getpid()) + ".csv";
    std::ofstream(file) << "id,d,ts\n"
                           "1,1500-06-15,9999-12-31T23:59:59.999999\n"
                           "2,0001-01-01,2000-01-01T00:00:00\n"
                           "3,1582-10-15,1582-10-15T00:00:00\n";
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        std::vector<std::vector<std::string>> written;
        for (const std::string how : {"", "--emulate sqlserver write --bulk-copy"}) {
            SCOPED_TRACE(how.empty() ? "insert" : "bulk copy");
            const std::string table = "zor_cal_write";
            testenv::client_run(d, {"DROP TABLE IF EXISTS " + table});
            const auto w = run_zor_split((how.empty() ? std::string("write") : how) + " " + libname(d) + " " + table +
                                         " '" + file + "'");
            ASSERT_EQ(w.exit_code, 0) << w.err;
            written.push_back(testenv::client_rows(
                d, "SELECT id, COALESCE(d::text, '<null>'), to_char(ts, 'YYYY-MM-DD HH24:MI:SS') FROM " + table +
                       " ORDER BY id"));
            testenv::client_run(d, {"DROP TABLE " + table});
        }
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], (std::vector<std::string>{"1|1500-06-15|9999-12-31 23:59:59",
                                                        "2|0001-01-01|2000-01-01 00:00:00",
                                                        "3|1582-10-15|1582-10-15 00:00:00"}));
        EXPECT_EQ(written[1], written[0]);
    });
    std::remove(file.c_str());
}

}  // namespace

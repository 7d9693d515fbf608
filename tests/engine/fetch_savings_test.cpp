// What the read's plan and its day memos spare, counted rather than timed:
// a read asks the host for the date of a day once per date column and day
// (rows read in order meet the same day again and again), and works out its
// columns' deliveries once per binding, not again for each row or block.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/query/cursor_ops.h"
#include "engine/query/fetch_marks.h"
#include "engine/query/read_buffers.h"
#include "platform/host/standin.h"
#include "tests/engine/fetch_fixture.h"

// Each working-out of a column's fetch mark, a piece of what a delivery
// plan holds: the test program is linked with this in place of the
// engine's own (ld --wrap, tests/CMakeLists.txt), which it calls.
namespace {
std::atomic<int64_t> g_marks_worked_out{0};
}  // namespace
fetch_mark engine_fetch_mark_of(const settings_call& c, const read_column& col) __asm__(
    "__real__Z13fetch_mark_ofRK13settings_callRK11read_column");
fetch_mark counted_fetch_mark_of(const settings_call& c, const read_column& col) __asm__(
    "__wrap__Z13fetch_mark_ofRK13settings_callRK11read_column");
fetch_mark counted_fetch_mark_of(const settings_call& c, const read_column& col) {
    g_marks_worked_out.fetch_add(1, std::memory_order_relaxed);
    return engine_fetch_mark_of(c, col);
}

namespace {

using fetch_test::host_date;
using fetch_test::host_datetime;
using testenv::source;

constexpr int ROWS = 60;
constexpr int ROWS_PER_DAY = 20;  // three days
constexpr int COLUMNS = 4;
constexpr int DATE_COLUMNS = 2;

std::string day_text(int row) { return "2024-03-0" + std::to_string(1 + row / ROWS_PER_DAY); }

class FetchSavings : public fetch_test::real_fetch_host {
protected:
    std::string table() const {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return "fetch_savings_" + std::to_string(std::hash<std::string>{}(name) % 1000000);
    }

    void make_table(const testenv::dsn_info& d) {
        std::vector<std::string> sql = {"DROP TABLE IF EXISTS " + table(),
                                        "CREATE TABLE " + table() + " (k INT, dt DATE, ts TIMESTAMP, v VARCHAR(10))"};
        std::string insert = "INSERT INTO " + table() + " VALUES ";
        for (int k = 0; k < ROWS; ++k) {
            const std::string minute = (k % 60 < 10 ? "0" : "") + std::to_string(k % 60);
            insert += (k ? ", (" : "(") + std::to_string(k) + ", '" + day_text(k) + "', '" + day_text(k) + " 10:" +
                      minute + ":00', 'v" + std::to_string(k) + "')";
        }
        sql.push_back(insert);
        run_sql(d, sql);
    }
};

TEST_F(FetchSavings, TheHostIsAskedForADayOnceAndTheDeliveryIsWorkedOutOncePerBinding) {
    // PostgreSQL's driver hands dates over as text, SQLite's as structures:
    // both go through the memo. One row per fetch and blocks of 7.
    testenv::for_each_source({source::sqlite, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        for (const int32_t readbuff : {0, 7}) {
            SCOPED_TRACE("READBUFF=" + std::to_string(readbuff));
            make_table(d);
            options = fetch_test::reading(readbuff);
            open_library();
            connect(d);
            prepare("SELECT k, dt, ts, v FROM " + table() + " ORDER BY k");
            describe();
            lay_out(options);

            const int64_t marks_before = g_marks_worked_out.load();
            ASSERT_EQ(set_up_buffers(), 0);
            EXPECT_EQ(g_marks_worked_out.load() - marks_before, COLUMNS) << "the plan of the binding";

            const int64_t marks_bound = g_marks_worked_out.load();
            const int64_t dates_before = standin::dates_asked();
            const auto rows = read_rows();
            EXPECT_EQ(g_marks_worked_out.load() - marks_bound, 0) << "deliveries worked out again while reading";
            EXPECT_EQ(standin::dates_asked() - dates_before, DATE_COLUMNS * (ROWS / ROWS_PER_DAY))
                << "one date of the host per column and day";

            ASSERT_EQ(last_status, 0);
            ASSERT_EQ(rows.size(), static_cast<size_t>(ROWS));
            for (const int k : {0, ROWS_PER_DAY - 1, ROWS_PER_DAY, ROWS - 1}) {
                const int day = 1 + k / ROWS_PER_DAY;
                EXPECT_EQ(rows[k][1].number, host_date(2024, 3, day)) << "row " << k;
                EXPECT_EQ(rows[k][2].number, host_datetime(2024, 3, day, 10, k % 60, 0)) << "row " << k;
            }
            ASSERT_EQ(dugett(ctx), 0);
            release_read_buffers(ctx);
            disconnect();
        }
    });
}

}  // namespace

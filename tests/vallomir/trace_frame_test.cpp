// The traced call frame on the stand-in host: line forms, names, the
// statement timer and the connection lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sql.h>

#include "host/module_form.h"
#include "odbclayer/trace_frame.h"
#include "platform/host/standin.h"

// Entry point of the layer under test; SetUp calls it with the vector returned by
// standin::host_start, so the host must be started first.
extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// Each test gets a freshly started host with the layer entered and the ODBC call trace switched
// on, so tests that want silence or timing-only output turn that switch off themselves.
class TraceFrame : public testing::Test {
protected:
    void SetUp() override {
        hv = standin::host_start();
        mcn_main(hv, nullptr);
        standin::trace_switch(TRACE_ODBC_CALLS, true);
    }
    // Stops the host started in SetUp, so each test's start is paired with a stop.
    void TearDown() override { standin::host_stop(); }
    host_vector* hv = nullptr;
};

// Each row pairs a name table with a code. Codes a table lacks fall through to that table's own
// unknown text, including codes just outside a named run, such as -11 below -10 and 114 above 113
// in the SQL type table.
TEST_F(TraceFrame, NameTablesNameKnownCodesAndFallThroughOthers) {
    struct row {
        const char* (*table)(int32_t);
        int32_t code;
        const char* name;
    } rows[] = {
        {sql_rc_name, 0, "SQL_SUCCESS"},
        {sql_rc_name, 100, "SQL_NO_DATA_FOUND"},
        {sql_rc_name, -2, "SQL_INVALID_HANDLE"},
        {sql_rc_name, 3, "UNKNOWN SQL RETURN CODE!"},
        {sql_type_name, 9, "SQL_DATE"},
        {sql_type_name, 11, "SQL_TIMESTAMP"},
        {sql_type_name, 93, "SQL_TYPE_TIMESTAMP"},
        {sql_type_name, -10, "SQL_WLONGVARCHAR"},
        {sql_type_name, 113, "SQL_INTERVAL_MINUTE_TO_SECOND"},
        {sql_type_name, 0, "UNKNOWN SQL TYPE!"},
        {sql_type_name, -11, "UNKNOWN SQL TYPE!"},
        {sql_type_name, 13, "UNKNOWN SQL TYPE!"},
        {sql_type_name, 114, "UNKNOWN SQL TYPE!"},
        {sql_c_type_name, -28, "SQL_C_UTINYINT"},
        {sql_c_type_name, 99, "SQL_C_DEFAULT"},
        {sql_c_type_name, -5, "UNKNOWN C TYPE!"},
        {sql_c_type_name, 3, "UNKNOWN C TYPE!"},
        {sql_c_type_name, 12, "UNKNOWN C TYPE!"},
    };
    // The code is streamed into a failure because several rows expect the same unknown text.
    for (const auto& r : rows) EXPECT_STREQ(r.table(r.code), r.name) << r.code;
}

// One call of each argument form between an enter and an exit. The expected lines fix the field
// layout: numbers are right-aligned to column 31, addresses are 13 blanks then 0x and 16 hex
// digits, and text lengths sit in an 8-wide bracket.
TEST_F(TraceFrame, ArgumentLinesHaveTheirExactForms) {
    // A fixed address lets its 16-digit text be written literally in the expected lines.
    auto* p = reinterpret_cast<const void*>(uintptr_t{0x1234abcd});
    char text[] = "abc";
    trc_enter("SQLPrepare");
    trc_arg_pointer(p);
    trc_arg_number(-42);
    trc_arg_coded(1, "SQL_HANDLE_ENV");
    trc_arg_handle_type(3);
    // The NTS form prints -3 with the SQL_NTS name after two blanks, with no angle brackets.
    trc_arg_nts();
    trc_arg_out_number(p, 7);
    // With a null output pointer, the line shows a zero address and (NULL) instead of a value.
    trc_arg_out_number(nullptr, 7);
    trc_arg_out_handle(p, p);
    trc_arg_out_coded(p, 4, "SQL_INTEGER");
    // The connect-length form puts the value in a 16-wide bracket, for example 14 blanks then 25.
    trc_arg_out_connect_length(p, 25);
    trc_arg_text(text, 3);
    // A null text prints length 0 and NULL, whatever length was passed.
    trc_arg_text(nullptr, 3);
    // With SQL_NTS, the bracket shows the name instead of a count, and the text runs to its
    // terminator.
    trc_arg_text(text, SQL_NTS);
    trc_arg_masked(p);
    // The password form shows a zero address and length 0 before the mask, with no pointer
    // argument.
    trc_arg_password_masked();
    // The exit line names its return code, here -1 as SQL_ERROR.
    trc_exit("SQLPrepare", -1);
    std::vector<std::string> expected = {
        "SQLSRV: ENTER SQLPrepare",
        "             0x000000001234abcd",
        "                            -42",
        "                              1 <SQL_HANDLE_ENV>",
        "                              3 <SQL_HANDLE_STMT>",
        "                             -3  SQL_NTS",
        "             0x000000001234abcd (7)",
        "             0x0000000000000000 (NULL)",
        "             0x000000001234abcd (0x000000001234abcd)",
        "             0x000000001234abcd (4) <SQL_INTEGER>",
        "             0x000000001234abcd  [              25]",
        "             0x" + [&] {
            // The local array's address changes between runs, so its text is built with the same
            // 16-digit lowercase format the trace uses.
            char b[32];
            std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(text)));
            return std::string(b);
        }() + " [       3] \"abc\"",
        "             0x0000000000000000 [       0] NULL",
        "             0x" + [&] {
            // Same address as above; the SQL_NTS line differs only in its bracket.
            char b[32];
            std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(text)));
            return std::string(b);
        }() + " [SQL_NTS] \"abc\"",
        "             0x000000001234abcd XXXXXXX",
        "             0x0000000000000000 [       0] XXXXXXX",
        "SQLSRV: EXIT SQLPrepare with return code -1 (SQL_ERROR)",
    };
    // trace_take hands over the lines written since the last take, so this list covers exactly the
    // calls above.
    EXPECT_EQ(standin::trace_take(), expected);
}

TEST_F(TraceFrame, AnExplicitLengthNeverReadsPastTheText) {
    char unterminated[4] = {'w', 'x', 'y', 'z'};  // no terminator: only the length bounds it
    trc_arg_text(unterminated, 2);
    auto lines = standin::trace_take();
    // A lone argument call writes one line; no enter or exit is added around it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[       2] \"wx\""), std::string::npos) << lines[0];
}

TEST_F(TraceFrame, WithTheSwitchOffNothingIsPrinted) {
    // With the call trace off, enter, argument and exit lines are all suppressed.
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    trc_enter("SQLFetch");
    trc_arg_number(1);
    trc_exit("SQLFetch", 0);
    EXPECT_TRUE(standin::trace_take().empty());
}

TEST_F(TraceFrame, TimersAccumulateTheHostClockAndTheFineTotalIsPrintedThenCleared) {
    standin::clock_manual(1'000'000'000, 250'000'000);  // each reading 0.25 s after the last
    // The call trace is off so that only the timing lines reach the output.
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    standin::trace_switch(TRACE_FINE_TIMING, true);
    standin::trace_switch(TRACE_TIMING_LINES, true);
    stmt_ctx ctx{};
    // timer_on allows the clock to be read; the next test shows that leaving it 0 reads nothing.
    ctx.timer_on = 1;
    for (int call = 0; call < 2; ++call) {
        stmt_timer_start(&ctx, true);
        stmt_timer_fine_start(&ctx);
        stmt_timer_stop(&ctx, &ctx.fetch_timer, true);
        ASSERT_TRUE(stmt_timer_fine_stop(&ctx, &ctx.fine_fetch_timer));
        // The format takes the SQLSRV prefix as %s, the row count as %d and the fine total as
        // %10.6f, so 0.5 prints as two blanks then 0.500000.
        stmt_timer_time_line(&ctx.fine_fetch_timer, "%s: Fetch time in seconds for %d row is %10.6f", true, 1);
    }
    // The fine start reads the clock into the same start field, so the
    // regular interval runs from the second reading to the third (0.25 s)
    // and the fine one from the second to the fourth (0.5 s); the fine
    // total is cleared after its line.
    EXPECT_DOUBLE_EQ(ctx.fetch_timer.total, 0.5);
    // last holds only the latest interval (0.25 s), while total sums both calls (0.5 s).
    EXPECT_DOUBLE_EQ(ctx.fetch_timer.last, 0.25);
    EXPECT_DOUBLE_EQ(ctx.fine_fetch_timer.last, 0.5);
    EXPECT_DOUBLE_EQ(ctx.fine_fetch_timer.total, 0.0);
    std::vector<std::string> expected(2, "SQLSRV: Fetch time in seconds for 1 row is   0.500000");
    EXPECT_EQ(standin::trace_take(), expected);
}

TEST_F(TraceFrame, TimerOffReadsNoClockButTheTimeLineStillComes) {
    standin::clock_manual(0, 1'000'000'000);
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    standin::trace_switch(TRACE_FINE_TIMING, true);
    standin::trace_switch(TRACE_TIMING_LINES, true);
    stmt_ctx ctx{};
    // A preset total shows that the time line prints whatever the fine timer holds, even when no
    // clock was read.
    ctx.fine_fetch_timer.total = 2.5;
    stmt_timer_start(&ctx, true);
    stmt_timer_fine_start(&ctx);
    stmt_timer_stop(&ctx, &ctx.fetch_timer, true);
    ASSERT_TRUE(stmt_timer_fine_stop(&ctx, &ctx.fine_fetch_timer));
    stmt_timer_time_line(&ctx.fine_fetch_timer, "%s: Fetch time in seconds for %d row is %10.6f", true, 0);
    // With timer_on left 0, neither clock field is written and neither total gains time.
    EXPECT_EQ(ctx.timer_start, 0u);
    EXPECT_EQ(ctx.timer_end, 0u);
    EXPECT_EQ(ctx.fetch_timer.total, 0.0);
    // The fine total is still cleared after its line, just as when the timer runs.
    EXPECT_EQ(ctx.fine_fetch_timer.total, 0.0);
    EXPECT_EQ(standin::trace_take(),
              std::vector<std::string>{"SQLSRV: Fetch time in seconds for 0 row is   2.500000"});
}

// fetch_timer_off keeps the regular fetch timer at 0, while the fine timer still counts.
TEST_F(TraceFrame, FetchTimerOffLeavesTheRegularPairButNotTheFineOne) {
    standin::clock_manual(0, 1'000'000'000);
    standin::trace_switch(TRACE_FINE_TIMING, true);
    stmt_ctx ctx{};
    ctx.timer_on = 1;
    ctx.fetch_timer_off = 1;
    stmt_timer_start(&ctx, true);
    stmt_timer_fine_start(&ctx);
    stmt_timer_stop(&ctx, &ctx.fetch_timer, true);
    ASSERT_TRUE(stmt_timer_fine_stop(&ctx, &ctx.fine_fetch_timer));
    EXPECT_EQ(ctx.fetch_timer.total, 0.0);
    // With the clock stepping 1 s per reading, the fine total of 1.0 is one step.
    EXPECT_DOUBLE_EQ(ctx.fine_fetch_timer.total, 1.0);
}

TEST_F(TraceFrame, SnapshotLineNeedsBothItsSwitchAndTheStatementLog) {
    // Each reading is 2.7 s after the last, and the snapshot line prints that interval as 2
    // seconds, with the fraction dropped.
    standin::clock_manual(0, 2'700'000'000);
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    stmt_ctx ctx{};
    ctx.timer_on = 1;
    ctx.timer_snapshots = 1;
    stmt_timer_start(&ctx, false);
    stmt_timer_stop(&ctx, &ctx.execute_timer, false);
    // timer_snapshots alone is not enough: with the statement log switch off, the first start and
    // stop pair prints nothing.
    EXPECT_TRUE(standin::trace_take().empty());
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    stmt_timer_start(&ctx, false);
    stmt_timer_stop(&ctx, &ctx.execute_timer, false);
    EXPECT_EQ(standin::trace_take(), std::vector<std::string>{"DBMS_TIMER snapshot: 2 seconds."});
}

// conn_call_lock takes the lock of the record behind conn.pdbconstr only when the engine flags
// reached through conn.vector carry ENG_FLAG_HOLD_CONN_LOCK, and it frees the lock when its scope
// ends.
TEST_F(TraceFrame, ConnectionLockIsTakenOnlyWhenTheEngineAsksForIt) {
    dbms_vector vector{};
    dbconstr record{};
    // lock_init runs before any guard, so the lock word starts at HOST_LOCK_FREE.
    host_call<svc::lock_init>(hv, &record.lock);
    conn_block conn{};
    conn.pdbconstr = &record;
    conn.vector = &vector;
    {
        conn_call_lock held(&conn);
        EXPECT_EQ(record.lock.word, HOST_LOCK_FREE);
    }
    // The flag is set in the same vector the connection block points to, so the next guard sees
    // it.
    vector.or_word32(BYTE_ENG_FLAGS, ENG_FLAG_HOLD_CONN_LOCK);
    {
        conn_call_lock held(&conn);
        EXPECT_NE(record.lock.word, HOST_LOCK_FREE);
    }
    EXPECT_EQ(record.lock.word, HOST_LOCK_FREE);
}

}  // namespace

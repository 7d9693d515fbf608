// Cursor name, function support, cancel, row count and more results through
// the real drivers, with their trace lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "odbclayer/trc_stmt_services.h"
#include "tests/platform/host_test_support.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

using st::source;
using CursorCalls = st::TracedDrivers;

TEST_P(CursorCalls, TheCursorNameComesIntoTheCallersBufferAsTheDriverGivesIt) {
    VT_CONNECT(c, GetParam());
    SQLHSTMT s = c.new_stmt();
    std::string expected = "kst_cursor";
    // The expected name is the set name, except for SQLite, where it is whatever name the driver
    // reports for its own cursor.
    if (GetParam() == source::sqlite) {
        // The SQLite driver names its cursors itself and takes no name.
        EXPECT_EQ(SQLSetCursorName(s, vt::sqlc("kst_cursor"), SQL_NTS), SQL_ERROR);
        char own[64] = {};
        SQLSMALLINT own_length = 0;
        ASSERT_EQ(SQLGetCursorName(s, reinterpret_cast<SQLCHAR*>(own), sizeof own, &own_length), SQL_SUCCESS);
        // Takes exactly own_length bytes of the reported name.
        expected.assign(own, own_length);
    } else {
        ASSERT_EQ(SQLSetCursorName(s, vt::sqlc("kst_cursor"), SQL_NTS), SQL_SUCCESS);
    }
    // Under 32, so the name fits the 32-byte buffer with its terminator, and the padding computed
    // below is never negative.
    ASSERT_LT(expected.size(), 32u);
    // Tracing starts here, so the lines taken next hold only the traced call.
    trace(true);
    char name[32];
    // -1 is no valid length, so an unset length fails the check.
    SQLSMALLINT length = -1;
    vt::narrow_diag d;
    EXPECT_EQ(trc_sqlgetcursorname(&ctx, s, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length, &d.rec),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(expected.size()));
    // masked shows addresses as 0x<H>, as in the expected lines below.
    const auto all = st::masked(lines());
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0], "SQLSRV: ENTER SQLGetCursorName");
    EXPECT_EQ(all[5], "SQLSRV: EXIT SQLGetCursorName with return code 0 (SQL_SUCCESS)");
    // The buffer is shown in a field as wide as its length.
    char shown[96];
    // %32s right-aligns the name in 32 characters: a 10-character name gets 22 spaces before it
    // inside the quotes.
    std::snprintf(shown, sizeof shown, "             0x<H> [      32] \"%32s\"", expected.c_str());
    EXPECT_EQ(all[7], shown);
    EXPECT_EQ(all[8], "                             32");
    EXPECT_EQ(all[9], "             0x<H> (" + std::to_string(expected.size()) + ")");

    // A buffer too small: psqlODBC warns and reports the full length, the
    // SQLite driver cuts without a word; either way nothing is read past it.
    char small[4];
    // Four bytes hold three characters and the terminator.
    EXPECT_EQ(trc_sqlgetcursorname(&ctx, s, reinterpret_cast<SQLCHAR*>(small), sizeof small, &length, &d.rec),
              GetParam() == source::sqlite ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(small), expected.substr(0, 3));
    // The field is as wide as the 4-byte buffer, so the three kept characters get one space of
    // padding.
    EXPECT_EQ(st::masked(lines()).at(7), "             0x<H> [       4] \" " + expected.substr(0, 3) + "\"");
    if (GetParam() != source::sqlite) {
        // 01004 is the ODBC state for string data truncated on the right.
        EXPECT_EQ(vt::sqlstate_of(d.rec), "01004");
    }
}

TEST_P(CursorCalls, GetFunctionsNamesTheFunctionAndTheAnswer) {
    VT_CONNECT(c, GetParam());
    trace(true);
    // 7 is neither SQL_TRUE nor SQL_FALSE, so the check below proves the call wrote the answer.
    SQLUSMALLINT supported = 7;
    vt::narrow_diag d;
    EXPECT_EQ(trc_sqlgetfunctions(c.dbc(), SQL_API_SQLEXTENDEDFETCH, &supported, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(supported, SQL_TRUE);
    // Eight lines: ENTER with the connection, the function id with its name and the answer's
    // address; EXIT repeats them with the answer in parentheses and its name.
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLGetFunctions",
                                       "             0x<H>",
                                       "                             59 <SQL_API_SQLEXTENDEDFETCH>",
                                       "             0x<H>",
                                       "SQLSRV: EXIT SQLGetFunctions with return code 0 (SQL_SUCCESS)",
                                       "             0x<H>",
                                       "                             59 <SQL_API_SQLEXTENDEDFETCH>",
                                       "             0x<H> (1) <SQL_TRUE>",
                                   }));
    // 1004 is no function the names know; the drivers answer it as they will.
    EXPECT_EQ(trc_sqlgetfunctions(c.dbc(), 1004, &supported, &d.rec), SQL_SUCCESS);
    const auto all = st::masked(lines());
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[2], "                           1004 <UNKNOWN FUNCTION ID!>");
    // The answer line follows whichever value the driver wrote.
    EXPECT_EQ(all[7], supported == SQL_TRUE ? "             0x<H> (1) <SQL_TRUE>" : "             0x<H> (0) <SQL_FALSE>");
    // Two successful calls leave the diagnostic record as it was.
    EXPECT_TRUE(d.untouched());
}

// A long statement on one thread, cancelled from another: the traced cancel
// succeeds and the statement ends in the driver's cancel error.
TEST_P(CursorCalls, CancelFromASecondThreadEndsARunningStatement) {
    VT_CONNECT(c, GetParam());
    // 90 seconds, above both the 40-second cancel window below and the 60-second sleep.
    watchdog guard{std::chrono::seconds(90)};
    SQLHSTMT s = c.new_stmt();
    // Both statements run far longer than the cancel loop waits: SQLite counts a recursive series
    // to two billion, and PostgreSQL sleeps for 60 seconds.
    const std::string slow = GetParam() == source::sqlite
                                 ? "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 2000000000) "
                                   "SELECT count(*) FROM r"
                                 : "SELECT pg_sleep(60)";
    std::atomic<bool> done{false};
    // Written only by the runner thread and read only after join, which makes the write visible.
    SQLRETURN exec_rc = SQL_SUCCESS;
    // The SQLite driver steps its statement at the first fetch.
    std::thread runner([&] {
        std::string text = slow;
        exec_rc = SQLExecDirect(s, vt::sqlc(text), SQL_NTS);
        // Only a successful execute goes on to the fetch; a cancelled execute leaves its own error
        // in exec_rc.
        if (SQL_SUCCEEDED(exec_rc)) exec_rc = SQLFetch(s);
        done = true;
    });
    vt::narrow_diag d;
    const auto start = std::chrono::steady_clock::now();
    int32_t cancel_rc = SQL_SUCCESS;
    trace(true);
    // A cancel that comes before the statement starts has nothing to end:
    // cancel again until it has ended.
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // done is checked again after the sleep, so a statement that has ended in the meantime
        // gets no further cancel.
        if (!done) cancel_rc = trc_sqlcancel(s, &d.rec);
        // A failing cancel ends the loop and fails the expectation after the join.
        if (cancel_rc != SQL_SUCCESS) break;
    }
    runner.join();
    EXPECT_EQ(cancel_rc, SQL_SUCCESS);
    EXPECT_EQ(exec_rc, SQL_ERROR);
    // HY000 is the SQLite driver's general error, and 57014 is PostgreSQL's state for a query
    // cancelled by request.
    EXPECT_EQ(vt::diagnostics_of(SQL_HANDLE_STMT, s).at(0).sqlstate, GetParam() == source::sqlite ? "HY000" : "57014");
    const auto all = st::masked(lines());
    ASSERT_GE(all.size(), 4u);
    // Only the first four lines are checked, because the loop may cancel several times and each
    // cancel adds four lines.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"SQLSRV: ENTER SQLCancel", "             0x<H>",
                                        "SQLSRV: EXIT SQLCancel with return code 0 (SQL_SUCCESS)",
                                        "             0x<H>"}));
}

TEST_P(CursorCalls, RowCountIsTheRowsTheStatementChanged) {
    VT_CONNECT(c, GetParam());
    const std::string t = c.new_table("rowcount");
    c.exec("CREATE TABLE " + t + " (id INTEGER)");
    // Ids 0 through 11; the update below matches ids 2 through 11, which is 10 rows.
    for (int i = 0; i < 12; ++i) c.exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ")");
    SQLHSTMT s = c.new_stmt();
    st::exec_direct(s, "UPDATE " + t + " SET id = id + 100 WHERE id >= 2");
    trace(true);
    // -7 is no row count, so a value left unchanged fails the check.
    SQLLEN count = -7;
    vt::narrow_diag d;
    EXPECT_EQ(trc_sqlrowcount(s, &count, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLRowCount",
                                       "             0x<H>",
                                       "             0x<H>",
                                       "SQLSRV: EXIT SQLRowCount with return code 0 (SQL_SUCCESS)",
                                       "             0x<H>",
                                       "             0x<H> (10)",
                                   }));
    // Without a count address the trace shows the null form. Only the
    // SQLite driver survives the call: psqlODBC writes through the address.
    if (GetParam() != source::sqlite) return;
    // The untraced result is whatever the driver gives; the traced call must return the same.
    const SQLRETURN direct = SQLRowCount(s, nullptr);
    EXPECT_EQ(trc_sqlrowcount(s, nullptr, &d.rec), direct);
    EXPECT_EQ(st::masked(lines()).back(), "             0x0000000000000000 (NULL)");
}

// psqlODBC answers a batch of two SELECTs as two result sets; the SQLite
// driver refuses a batch at execute, so there only the end of results and
// the error path are seen.
TEST_P(CursorCalls, MoreResultsMovesToTheNextResultAndCollectsOnlyFailures) {
    VT_CONNECT(c, GetParam());
    SQLHSTMT s = c.new_stmt();
    vt::narrow_diag d;
    // Fetches one row and reads column 1 as a 32-bit integer; -1 remains if SQLGetData writes
    // nothing.
    auto single_value = [&] {
        SQLINTEGER v = -1;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
        SQLGetData(s, 1, SQL_C_SLONG, &v, 0, nullptr);
        return v;
    };
    if (GetParam() == source::sqlite) {
        std::string batch = "SELECT 1; SELECT 2";
        EXPECT_EQ(SQLExecDirect(s, vt::sqlc(batch), SQL_NTS), SQL_ERROR);
        // Closes what the refused batch left open, so the statement can run again.
        SQLFreeStmt(s, SQL_CLOSE);
        st::exec_direct(s, "SELECT 1");
        EXPECT_EQ(single_value(), 1);
    } else {
        st::exec_direct(s, "SELECT 1; SELECT 2");
        EXPECT_EQ(single_value(), 1);
        trace(true);
        EXPECT_EQ(trc_sqlmoreresults(s, &d.rec), SQL_SUCCESS);
        EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                           "SQLSRV: ENTER SQLMoreResults",
                                           "             0x<H>",
                                           "SQLSRV: EXIT SQLMoreResults with return code 0 (SQL_SUCCESS)",
                                           "             0x<H>",
                                       }));
        EXPECT_EQ(single_value(), 2);
    }
    // After the last result set there is no next one; on SQLite this follows the single SELECT 1.
    EXPECT_EQ(trc_sqlmoreresults(s, &d.rec), SQL_NO_DATA);
    // SQL_NO_DATA is no failure, so nothing is collected into the record.
    EXPECT_TRUE(d.untouched());

    // A statement waiting for parameter data cannot move on: the driver
    // manager's error is collected.
    SQLFreeStmt(s, SQL_CLOSE);
    std::string select = "SELECT ?";
    ASSERT_EQ(SQLPrepare(s, vt::sqlc(select), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER value = 0;
    // SQL_DATA_AT_EXEC as the indicator makes SQLExecute stop with SQL_NEED_DATA instead of
    // sending the value.
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(trc_sqlbindparameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &at_exec, &d.rec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(s), SQL_NEED_DATA);
    // HY010, function sequence error: the statement is still waiting for parameter data.
    EXPECT_EQ(trc_sqlmoreresults(s, &d.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY010");
    EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Function sequence error");
    // Ends the need-data state, leaving the statement usable.
    SQLCancel(s);
}

// Each cursor test runs once per driver, with source_label naming each instance.
INSTANTIATE_TEST_SUITE_P(Drivers, CursorCalls, ::testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode),
                         st::source_label);

// Named runs are 1 to 24, 40 to 72, 1001 to 1003, 1005 to 1012, 1014 and 1016 to 1021; the rows
// test each run's ends and the gaps between them, plus 0 and -1.
TEST(FunctionNames, EveryRunOfIdentifiersIsNamedAndTheGapsFallThrough) {
    const struct {
        int32_t id;
        const char* name;
    } rows[] = {
        {0, "UNKNOWN FUNCTION ID!"},
        {1, "SQL_API_SQLALLOCCONNECT"},
        {24, "SQL_API_SQLBULKOPERATIONS"},
        {25, "UNKNOWN FUNCTION ID!"},
        {39, "UNKNOWN FUNCTION ID!"},
        {40, "SQL_API_SQLCOLUMNS"},
        {59, "SQL_API_SQLEXTENDEDFETCH"},
        {72, "SQL_API_SQLBINDPARAMETER"},
        {73, "UNKNOWN FUNCTION ID!"},
        {1000, "UNKNOWN FUNCTION ID!"},
        {1001, "SQL_API_SQLALLOCHANDLE"},
        {1003, "SQL_API_SQLCLOSECURSOR"},
        {1004, "UNKNOWN FUNCTION ID!"},
        {1005, "SQL_API_SQLENDTRAN"},
        {1012, "SQL_API_SQLGETENVATTR"},
        {1013, "UNKNOWN FUNCTION ID!"},
        {1014, "SQL_API_SQLGETSTMTATTR"},
        {1015, "UNKNOWN FUNCTION ID!"},
        {1016, "SQL_API_SQLSETCONNECTATTR"},
        {1021, "SQL_API_SQLFETCHSCROLL"},
        {1022, "UNKNOWN FUNCTION ID!"},
        {-1, "UNKNOWN FUNCTION ID!"},
    };
    // STREQ compares the text, not the pointers; streaming the id labels a failing row.
    for (const auto& r : rows) EXPECT_STREQ(sql_function_id_name(r.id), r.name) << r.id;
}

// Each function names the codes it knows and gives its own fallback text otherwise: the fetch
// names skip 7, the position operations end at 7, and the parameter directions skip 3.
TEST(CodedArgumentNames, EachTableFallsThroughToItsLastText) {
    const struct {
        const char* (*table)(int32_t);
        int32_t code;
        const char* name;
    } rows[] = {
        {fetch_orientation_name, 1, "SQL_FETCH_NEXT"},
        {fetch_orientation_name, 6, "SQL_FETCH_RELATIVE"},
        {fetch_orientation_name, 7, "UNKNOWN FETCH TYPE!"},
        {fetch_orientation_name, 8, "SQL_FETCH_BOOKMARK"},
        {fetch_orientation_name, 0, "UNKNOWN FETCH TYPE!"},
        {fetch_orientation_name, 9, "UNKNOWN FETCH TYPE!"},
        {position_operation_name, 0, "SQL_POSITION"},
        {position_operation_name, 7, "SQL_FETCH_BY_BOOKMARK"},
        {position_operation_name, 8, "UNKNOWN OPERATION TYPE!"},
        {position_operation_name, -1, "UNKNOWN OPERATION TYPE!"},
        {position_lock_name, 2, "SQL_LOCK_UNLOCK"},
        {position_lock_name, 3, "UNKNOWN!!"},
        {param_direction_name, 1, "SQL_PARAM_INPUT"},
        {param_direction_name, 2, "SQL_PARAM_INPUT_OUTPUT"},
        {param_direction_name, 3, "UNKNOWN!!"},
        {param_direction_name, 4, "SQL_PARAM_OUTPUT"},
    };
    // Each row calls the name function it points to with its code.
    for (const auto& r : rows) EXPECT_STREQ(r.table(r.code), r.name) << r.code;
}

}  // namespace

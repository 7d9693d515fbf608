// End of transaction, fetch, fetch-scroll with a row array, set-position and
// the data sources, through the real drivers: what each service does, its
// hooks, its timers and time lines, and its trace and statement-log lines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

using st::source;

// Ten rows: id 1 to 10, name "n<id>".
std::string ten_rows(vt::connection& c, const std::string& stem) {
    // The table name comes from the connection's new_table, so each test gets its own table.
    const std::string t = c.new_table(stem);
    c.exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    for (int i = 1; i <= 10; ++i)
        c.exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    return t;
}

// Both switches are needed: fine timing drives the fine timers, and the other switch turns on the
// time lines checked below.
void timing_lines_on() {
    standin::trace_switch(TRACE_FINE_TIMING, true);
    standin::trace_switch(TRACE_TIMING_LINES, true);
}

using TransactFetch = st::TracedDrivers;

TEST_P(TransactFetch, RollbackDropsTheInsertCommitKeepsItAndTheLogNamesEach) {
    VT_CONNECT(c, GetParam());
    const std::string t = c.new_table("endtran");
    c.exec("CREATE TABLE " + t + " (id INTEGER)");
    // With autocommit off, each insert stays pending until the traced end of transaction commits
    // or rolls it back.
    ASSERT_EQ(SQLSetConnectAttr(c.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    // The statement log alone: its line comes, and no call trace.
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    vt::narrow_diag d;

    c.exec("INSERT INTO " + t + " VALUES (1)");
    EXPECT_EQ(trc_sqlendtran(&conn, c.env(), c.dbc(), SQL_ROLLBACK, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(lines(), std::vector<std::string>{"SQLSRV: ROLLBACK performed on connection 7."});
    // The service makes one bracketed pair of hook calls, the same as for the commit below.
    EXPECT_EQ(hooks(), bracketed_once());
    EXPECT_TRUE(c.column_values("SELECT id FROM " + t).empty());

    c.exec("INSERT INTO " + t + " VALUES (2)");
    EXPECT_EQ(trc_sqlendtran(&conn, c.env(), c.dbc(), SQL_COMMIT, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(lines(), std::vector<std::string>{"SQLSRV: COMMIT performed on connection 7."});
    EXPECT_EQ(hooks(), bracketed_once());
    EXPECT_TRUE(d.untouched());
    // This plain rollback runs after the commit, with nothing pending, so it can't remove the
    // committed row. Only 2 should remain.
    SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_ROLLBACK);
    EXPECT_EQ(c.column_values("SELECT id FROM " + t), std::vector<std::string>{"2"});
}

// Each row a fetch; the clock advances 0.25 s a reading, so each fetch's
// regular interval is 0.25 s and its fine one 0.5 s.
TEST_P(TransactFetch, FetchIsTimedRowByRowAndItsTimeLineCountsTheRow) {
    VT_CONNECT(c, GetParam());
    const std::string t = ten_rows(c, "fetch");
    SQLHSTMT s = c.new_stmt();
    st::exec_direct(s, "SELECT id FROM " + t + " WHERE id <= 3 ORDER BY id");
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    vt::narrow_diag d;
    ASSERT_EQ(trc_sqlbindcol(s, 1, SQL_C_SLONG, &id, 0, &indicator, &d.rec), SQL_SUCCESS);
    // The clock advances 0.25 s at each reading. Four fetches, three rows and then no data, give a
    // regular total of 4 × 0.25 = 1.0.
    standin::clock_manual(1'000'000'000, 250'000'000);
    timing_lines_on();
    ctx.timer_on = 1;
    std::vector<int> ids;
    int32_t rc;
    while ((rc = trc_sqlfetch(&ctx, s, &d.rec)) == SQL_SUCCESS) ids.push_back(id);
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(ctx.fetch_timer.total, 1.0);
    EXPECT_DOUBLE_EQ(ctx.fetch_timer.last, 0.25);
    EXPECT_DOUBLE_EQ(ctx.fine_fetch_timer.last, 0.5);
    // The fine interval is recorded as the last value, but its total is never accumulated.
    EXPECT_EQ(ctx.fine_fetch_timer.total, 0.0);
    std::vector<std::string> expected(3, "SQLSRV: Fetch time in seconds for 1 row is   0.500000");
    expected.push_back("SQLSRV: Fetch time in seconds for 0 row is   0.500000");
    EXPECT_EQ(lines(), expected);
    EXPECT_TRUE(hooks().empty());
    EXPECT_TRUE(d.untouched());

    // Without a statement context: a plain fetch, no timer, no time line.
    SQLFreeStmt(s, SQL_CLOSE);
    st::exec_direct(s, "SELECT id FROM " + t + " WHERE id = 4");
    // The cursor was closed before this so the statement could run a new query. With a null
    // context, the fetch still fills the bound id.
    EXPECT_EQ(trc_sqlfetch(nullptr, s, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(lines().empty());
}

TEST_P(TransactFetch, FetchScrollFetchesBlocksIntoARowArray) {
    VT_CONNECT(c, GetParam());
    const std::string t = ten_rows(c, "scroll");
    SQLHSTMT s = c.new_stmt();
    // Four rows per block over ten rows gives blocks of 4, 4 and 2, then no data on the fourth
    // call.
    constexpr int ROWS = 4;
    SQLULEN fetched = 0;
    SQLUSMALLINT status[ROWS];
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(ROWS), 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, status, 0)));
    SQLINTEGER ids[ROWS];
    // Each name holds up to 20 characters plus the terminator. The buffer length given for binding
    // is one element, 21 bytes.
    char names[ROWS][21];
    SQLLEN id_ind[ROWS], name_ind[ROWS];
    vt::narrow_diag d;
    ASSERT_EQ(trc_sqlbindcol(s, 1, SQL_C_SLONG, ids, 0, id_ind, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(trc_sqlbindcol(s, 2, SQL_C_CHAR, names, sizeof names[0], name_ind, &d.rec), SQL_SUCCESS);
    st::exec_direct(s, "SELECT id, name FROM " + t + " ORDER BY id");

    // The clock advances 0.1 s at each reading. Each call's time line shows 0.2 s, and the regular
    // total over four calls is 0.4, so each call adds 0.1 to the regular timer.
    standin::clock_manual(0, 100'000'000);
    timing_lines_on();
    ctx.timer_on = 1;
    std::vector<int> all;
    std::vector<SQLULEN> blocks;
    int32_t rc;
    int calls = 0;
    while ((rc = trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &fetched, status, &d.rec)) == SQL_SUCCESS) {
        ++calls;
        blocks.push_back(fetched);
        for (SQLULEN r = 0; r < fetched; ++r) {
            all.push_back(ids[r]);
            EXPECT_EQ(std::string(names[r]), "n" + std::to_string(ids[r]));
        }
    }
    // The final call that returned no data was not counted in the loop. It still makes its
    // bracketed hook calls, so it is counted here.
    ++calls;
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(blocks, (std::vector<SQLULEN>{4, 4, 2}));
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "SQLSRV: Fetch time in seconds for 4 rows is   0.200000",
                           "SQLSRV: Fetch time in seconds for 4 rows is   0.200000",
                           "SQLSRV: Fetch time in seconds for 2 rows is   0.200000",
                           "SQLSRV: Fetch time in seconds for 0 rows is   0.200000",
                       }));
    EXPECT_DOUBLE_EQ(ctx.fetch_timer.total, 0.4);
    std::vector<st::hook_call> expected_hooks;
    for (int i = 0; i < calls; ++i)
        for (const auto& h : bracketed_once()) expected_hooks.push_back(h);
    EXPECT_EQ(hooks(), expected_hooks);

    // A count the call is not given still holds the last block's rows at the
    // end of the data: set to 0 under fine timing, left alone without it.
    SQLULEN kept = 100;
    EXPECT_EQ(trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &kept, status, &d.rec), SQL_NO_DATA);
    EXPECT_EQ(kept, 0u);
    EXPECT_EQ(lines(), std::vector<std::string>{"SQLSRV: Fetch time in seconds for 0 rows is   0.200000"});
    // With fine timing off, the time line is gone as well, even though the timing-lines switch is
    // still on.
    standin::trace_switch(TRACE_FINE_TIMING, false);
    kept = 100;
    EXPECT_EQ(trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &kept, status, &d.rec), SQL_NO_DATA);
    EXPECT_EQ(kept, 100u);
    EXPECT_TRUE(lines().empty());
}

TEST_P(TransactFetch, SetPositionUpdatesDeletesAndAddsRowsTimedAsRowWrites) {
    VT_CONNECT(c, GetParam());
    const std::string t = c.new_table("setpos");
    c.exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    // Rows 1, 2 and 3 start as a, b and c. After the update, delete and add below, the ids left
    // are 1, 3 and 9, named zz, c and new.
    for (const char* row : {"(1, 'a')", "(2, 'b')", "(3, 'c')"}) c.exec("INSERT INTO " + t + " VALUES " + row);
    SQLHSTMT s = c.new_stmt();
    // Every driver here changes rows through a static cursor; each answers
    // the concurrency it can give.
    SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0);
    SQLINTEGER id = 0;
    char name[21] = {};
    SQLLEN id_ind = 0, name_ind = 0;
    vt::narrow_diag d;
    ASSERT_EQ(trc_sqlbindcol(s, 1, SQL_C_SLONG, &id, 0, &id_ind, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(trc_sqlbindcol(s, 2, SQL_C_CHAR, name, sizeof name, &name_ind, &d.rec), SQL_SUCCESS);
    st::exec_direct(s, "SELECT id, name FROM " + t + " ORDER BY id");
    SQLULEN fetched = 0;

    // The clock advances 0.5 s at each reading. Each write's timer total grows by 0.5 for its one
    // operation, while its time line prints 1.0 s.
    standin::clock_manual(0, 500'000'000);
    timing_lines_on();
    ctx.timer_on = 1;
    trace(true);
    // This fetches row 1 into the bound buffers. The update at position 1 then writes the changed
    // name "zz" back to that row.
    ASSERT_EQ(trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &fetched, nullptr, &d.rec), SQL_SUCCESS);
    std::snprintf(name, sizeof name, "zz");
    name_ind = SQL_NTS;
    EXPECT_EQ(trc_sqlsetpos(&ctx, s, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE, &d.rec), SQL_SUCCESS);
    // Moving on to row 2 makes it the row the delete and the refresh act on.
    ASSERT_EQ(trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &fetched, nullptr, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(trc_sqlsetpos(&ctx, s, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(trc_sqlsetpos(&ctx, s, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE, &d.rec), SQL_SUCCESS);
    // The add inserts whatever the bound buffers hold at the time of the call, here id 9 and name
    // "new".
    id = 9;
    id_ind = 0;
    std::snprintf(name, sizeof name, "new");
    name_ind = SQL_NTS;
    EXPECT_EQ(trc_sqlsetpos(&ctx, s, 0, SQL_ADD, 0, &d.rec), SQL_SUCCESS);

    // The operations' ENTER lines and the row writes' time lines.
    std::vector<std::string> seen;
    // Only entry lines, one-row time lines and lines naming SQL_ constants are kept, so each
    // driver's other argument lines don't matter.
    for (const auto& l : lines()) {
        if (l.find("ENTER SQLSetPos") != std::string::npos || l.find("ENTER SQLBulkOperations") != std::string::npos ||
            l.find(" time in seconds for 1 row") != std::string::npos || l.find("<SQL_") != std::string::npos)
            seen.push_back(l);
    }
    const std::vector<std::string> position_lines = {
        "SQLSRV: ENTER SQLSetPos",
        "                              2 <SQL_UPDATE>",
        "                              0 <SQL_LOCK_NO_CHANGE>",
        "SQLSRV: UPDATE time in seconds for 1 row is   1.000000",
        "                              2 <SQL_UPDATE>",
        "                              0 <SQL_LOCK_NO_CHANGE>",
    };
    // Skip the fetch lines: keep what follows the first ENTER SQLSetPos.
    auto first = std::find(seen.begin(), seen.end(), "SQLSRV: ENTER SQLSetPos");
    ASSERT_NE(first, seen.end());
    // The update's trace is six lines: entry, operation and lock on entry, its time line, then
    // operation and lock again on exit.
    EXPECT_EQ(std::vector<std::string>(first, first + 6), position_lines);
    const auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    EXPECT_TRUE(has("SQLSRV: DELETE time in seconds for 1 row is   1.000000"));
    EXPECT_TRUE(has("                              1 <SQL_REFRESH>"));
    EXPECT_TRUE(has("SQLSRV: ENTER SQLBulkOperations"));
    EXPECT_TRUE(has("                              4 <SQL_ADD>"));
    EXPECT_TRUE(has("SQLSRV: INSERT time in seconds for 1 row is   1.000000"));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& l) { return l.find(" time in seconds for 1 row") != std::string::npos; }),
              3);  // the refresh is not timed
    EXPECT_DOUBLE_EQ(ctx.update_timer.total, 0.5);
    EXPECT_DOUBLE_EQ(ctx.delete_timer.total, 0.5);
    EXPECT_DOUBLE_EQ(ctx.insert_timer.total, 0.5);
    EXPECT_TRUE(d.untouched());

    SQLCloseCursor(s);
    EXPECT_EQ(c.column_values("SELECT name FROM " + t + " ORDER BY id"), (std::vector<std::string>{"zz", "c", "new"}));
}

// Each test in the suite runs on sqlite and on both PostgreSQL sources, labelled by
// st::source_label.
INSTANTIATE_TEST_SUITE_P(Drivers, TransactFetch, ::testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode),
                         st::source_label);

// The lines of the end of a transaction: the handle it ends and the
// completion by name; any completion but 0 is logged as a rollback.
using EndTranLines = st::TracedSession;

TEST_F(EndTranLines, TheHandleTypeAndCompletionAreNamedAndTheLogFollowsTheValue) {
    VT_CONNECT(c, source::sqlite);
    trace(true);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    vt::narrow_diag d;
    // With a null connection, the environment handle is the one traced, named as handle type 1.
    EXPECT_EQ(trc_sqlendtran(&conn, c.env(), nullptr, SQL_ROLLBACK, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLEndTran",
                                       "                              1 <SQL_HANDLE_ENV>",
                                       "             0x<H>",
                                       "                              1 <SQL_ROLLBACK>",
                                       "SQLSRV: EXIT SQLEndTran with return code 0 (SQL_SUCCESS)",
                                       "                              1 <SQL_HANDLE_ENV>",
                                       "             0x<H>",
                                       "                              1 <SQL_ROLLBACK>",
                                       "SQLSRV: ROLLBACK performed on connection 7.",
                                   }));
    // The driver manager refuses completion 2; the trace calls it a commit,
    // the log a rollback, and the refusal is in the record.
    EXPECT_EQ(trc_sqlendtran(&conn, c.env(), c.dbc(), 2, &d.rec), SQL_ERROR);
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLEndTran",
                                       "                              2 <SQL_HANDLE_DBC>",
                                       "             0x<H>",
                                       "                              2 <SQL_COMMIT>",
                                       "SQLSRV: EXIT SQLEndTran with return code -1 (SQL_ERROR)",
                                       "                              2 <SQL_HANDLE_DBC>",
                                       "             0x<H>",
                                       "                              2 <SQL_COMMIT>",
                                       "SQLSRV: ROLLBACK performed on connection 7.",
                                   }));
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY012");
    // Four hook calls are made over the two traced calls, and the refused one counts the same as
    // the successful one.
    EXPECT_EQ(hooks().size(), 4u);
}

// The data sources come one per call; the trace shows each returned text
// with its returned length.
using DataSources = st::TracedSession;

TEST_F(DataSources, EachSourceComesWithItsTracedNameAndDescription) {
    KST_REQUIRE_DSN(sqlite, source::sqlite);
    vt::environment env;
    trace(true);
    SQLCHAR name[64], description[128];
    SQLSMALLINT name_length = 0, description_length = 0;
    vt::narrow_diag d;
    // The first call shows the ENTER line with the direction and both buffers and their
    // capacities. The EXIT lines then add each returned text with its length and the length
    // pointer's value.
    ASSERT_EQ(trc_sqldatasources(env.env, SQL_FETCH_FIRST, name, sizeof name, &name_length, description,
                                 sizeof description, &description_length, &d.rec),
              SQL_SUCCESS);
    // The texts are cut at their returned lengths rather than read up to a terminator.
    const std::string first(reinterpret_cast<char*>(name), name_length);
    const std::string described(reinterpret_cast<char*>(description), description_length);
    EXPECT_EQ(first, sqlite.dsn);  // the test set-up lists it first
    char name_line[128], description_line[192];
    std::snprintf(name_line, sizeof name_line, "             0x<H> [%8d] \"%s\"", name_length, first.c_str());
    std::snprintf(description_line, sizeof description_line, "             0x<H> [%8d] \"%s\"", description_length,
                  described.c_str());
    // Capacities print right-aligned in 16 columns after a 15-space indent.
    auto number = [](long long v) {
        char b[64];
        std::snprintf(b, sizeof b, "               %16lld", v);
        return std::string(b);
    };
    auto out = [](long long v) { return "             0x<H> (" + std::to_string(v) + ")"; };
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLDataSources",
                                       "             0x<H>",
                                       "                              2 <SQL_FETCH_FIRST>",
                                       "             0x<H>",
                                       number(64),
                                       "             0x<H>",
                                       "             0x<H>",
                                       number(128),
                                       "             0x<H>",
                                       "SQLSRV: EXIT SQLDataSources with return code 0 (SQL_SUCCESS)",
                                       "             0x<H>",
                                       "                              2 <SQL_FETCH_FIRST>",
                                       name_line,
                                       number(64),
                                       out(name_length),
                                       description_line,
                                       number(128),
                                       out(description_length),
                                   }));
    trace(false);
    int32_t rc;
    int more = 0;
    // With the trace off, the rest of the sources are read one per call until the driver manager
    // reports no data.
    while ((rc = trc_sqldatasources(env.env, SQL_FETCH_NEXT, name, sizeof name, &name_length, description,
                                    sizeof description, &description_length, &d.rec)) == SQL_SUCCESS)
        ++more;
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_GE(more, 2);  // the two psqlODBC sources
    EXPECT_TRUE(d.untouched());
    EXPECT_TRUE(lines().empty());
}

}  // namespace

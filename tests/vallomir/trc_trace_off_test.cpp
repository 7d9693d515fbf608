// The trace changes nothing but the lines: each service, run once with the
// trace on and once with it off from the same state, makes the same hook
// calls, reads the clock as often, keeps the same timers, leaves the same
// diagnostics and returns the same code; with the trace off it prints
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

using st::source;
using StatementTraceOff = st::TracedSession;

// Each case is one service under test, identified by a name used in SCOPED_TRACE messages.
struct service_case {
    const char* name;
    // Sets up with plain ODBC calls, then makes the one traced call.
    std::function<int32_t(vt::connection&, const std::string& table, stmt_ctx*, conn_block*, diag_record*)> run;
};

// The statement comes back with the SQL already executed, so a result set or row count is waiting
// for the traced call. Every call makes a new statement, which keeps the two runs of a case apart.
SQLHSTMT selected(vt::connection& c, const std::string& sql) {
    SQLHSTMT s = c.new_stmt();
    st::exec_direct(s, sql);
    return s;
}

// The cases are built once and reused in order, for the on run and the off run alike.
const std::vector<service_case>& cases() {
    static const std::vector<service_case> all = {
        {"SQLNumResultCols",
         [](vt::connection& c, const std::string& t, stmt_ctx*, conn_block*, diag_record* d) {
             SQLSMALLINT n = 0;
             return trc_sqlnumresultcols(selected(c, "SELECT id, name FROM " + t), &n, d);
         }},
        {"SQLBindCol",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block*, diag_record* d) {
             // The driver keeps these addresses after binding, so they are static and outlive the
             // lambda. Each run binds them again.
             static SQLINTEGER v;
             static SQLLEN ind;
             return trc_sqlbindcol(c.new_stmt(), 1, SQL_C_SLONG, &v, 0, &ind, d);
         }},
        {"SQLBindParameter",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block*, diag_record* d) {
             static SQLINTEGER v;
             return trc_sqlbindparameter(c.new_stmt(), 1, 3, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v, 0, nullptr, d);
         }},
        {"SQLEndTran",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block* conn, diag_record* d) {
             return trc_sqlendtran(conn, c.env(), c.dbc(), SQL_COMMIT, d);
         }},
        {"SQLFetch",
         [](vt::connection& c, const std::string& t, stmt_ctx* ctx, conn_block*, diag_record* d) {
             return trc_sqlfetch(ctx, selected(c, "SELECT id FROM " + t), d);
         }},
        {"SQLFetchScroll",
         [](vt::connection& c, const std::string& t, stmt_ctx* ctx, conn_block*, diag_record* d) {
             SQLULEN rows = 100;
             // No id is above 99, so the fetch ends with no data. The count starts at 100 so that
             // any reset made under fine timing shows the same way in both runs.
             return trc_sqlfetchscroll(ctx, selected(c, "SELECT id FROM " + t + " WHERE id > 99"), SQL_FETCH_NEXT, 0,
                                       &rows, nullptr, d);
         }},
        {"SQLFetchScroll refused",
         [](vt::connection& c, const std::string& t, stmt_ctx* ctx, conn_block*, diag_record* d) {
             SQLULEN rows = 0;
             // An absolute fetch is asked for on a plain forward-only statement, so the driver
             // refuses it. This checks that both runs leave the same refusal.
             return trc_sqlfetchscroll(ctx, selected(c, "SELECT id FROM " + t), SQL_FETCH_ABSOLUTE, 1, &rows, nullptr,
                                       d);
         }},
        {"SQLDataSources",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block*, diag_record* d) {
             SQLCHAR name[64], description[64];
             SQLSMALLINT nl = 0, dl = 0;
             return trc_sqldatasources(c.env(), SQL_FETCH_FIRST, name, sizeof name, &nl, description,
                                       sizeof description, &dl, d);
         }},
        {"SQLSetPos update",
         [](vt::connection& c, const std::string& t, stmt_ctx* ctx, conn_block*, diag_record* d) {
             SQLHSTMT s = c.new_stmt();
             SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
             SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0);
             static SQLINTEGER id;
             static SQLLEN ind;
             SQLBindCol(s, 1, SQL_C_SLONG, &id, 0, &ind);
             st::exec_direct(s, "SELECT id FROM " + t);
             SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
             return trc_sqlsetpos(ctx, s, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE, d);
         }},
        {"SQLBulkOperations add",
         [](vt::connection& c, const std::string&, stmt_ctx* ctx, conn_block*, diag_record* d) {
             SQLHSTMT s = c.new_stmt();
             // Position 0 with SQL_ADD goes through the set-position service. The statement has no
             // result set, so the call fails in both runs.
             return trc_sqlsetpos(ctx, s, 0, SQL_ADD, 0, d);  // no result set: refused
         }},
        {"SQLGetCursorName",
         [](vt::connection& c, const std::string&, stmt_ctx* ctx, conn_block*, diag_record* d) {
             SQLCHAR name[8];
             SQLSMALLINT length = 0;
             return trc_sqlgetcursorname(ctx, c.new_stmt(), name, sizeof name, &length, d);
         }},
        {"SQLGetFunctions",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block*, diag_record* d) {
             SQLUSMALLINT supported = 0;
             return trc_sqlgetfunctions(c.dbc(), SQL_API_SQLFETCHSCROLL, &supported, d);
         }},
        {"SQLCancel",
         [](vt::connection& c, const std::string&, stmt_ctx*, conn_block*, diag_record* d) {
             return trc_sqlcancel(c.new_stmt(), d);
         }},
        {"SQLRowCount",
         [](vt::connection& c, const std::string& t, stmt_ctx*, conn_block*, diag_record* d) {
             SQLLEN n = 0;
             return trc_sqlrowcount(selected(c, "UPDATE " + t + " SET name = name"), &n, d);
         }},
        {"SQLMoreResults",
         [](vt::connection& c, const std::string& t, stmt_ctx*, conn_block*, diag_record* d) {
             return trc_sqlmoreresults(selected(c, "SELECT id FROM " + t), d);
         }},
    };
    return all;
}

struct outcome {
    int32_t rc;
    std::vector<st::hook_call> hooks;
    uint64_t clock_readings;
    std::vector<double> timers;
    std::string diag;
};

// The test runs on the sqlite source. One table with one row is shared by every case.
TEST_F(StatementTraceOff, EveryServiceMakesTheSameCallsAndReturnsTheSameCode) {
    VT_CONNECT(c, source::sqlite);
    const std::string t = c.new_table("traceoff");
    c.exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    c.exec("INSERT INTO " + t + " VALUES (1, 'a')");
    // Fine timing stays on for both runs, so the services' timing paths are exercised whether or
    // not lines are printed.
    standin::trace_switch(TRACE_FINE_TIMING, true);
    for (const auto& sc : cases()) {
        SCOPED_TRACE(sc.name);
        // Each run starts from the same state. The statement context is new with its timer on, the
        // clock is reset to the same manual setting, and the diagnostic record is new. That way,
        // clock readings and timer values can be compared across runs.
        auto run = [&](bool traced) {
            stmt_ctx fresh{};
            fresh.conn = &conn;
            fresh.timer_on = 1;
            standin::clock_manual(0, 1);
            trace(traced);
            vt::narrow_diag d;
            outcome o;
            o.rc = sc.run(c, t, &fresh, &conn, &d.rec);
            // The trace is switched off again before the outcome is gathered, so collecting hooks
            // and clock readings happens outside the traced call.
            trace(false);
            o.hooks = hooks();
            host_call<svc::clock_read>(hv, &o.clock_readings);
            const auto* pairs = &fresh.fetch_timer;
            // Eleven total/last pairs are read, starting at fetch_timer. Every timer the context
            // keeps is compared, not just the fetch one.
            for (int i = 0; i < 11; ++i) o.timers.insert(o.timers.end(), {pairs[i].total, pairs[i].last});
            // A record that no call touched is recorded as "untouched" rather than as its text, so
            // both runs can be compared as plain strings.
            o.diag = d.untouched() ? "untouched" : d.str();
            return o;
        };
        const outcome on = run(true);
        // Only the traced run may print. The off run must leave no lines at all, even for services
        // that fail.
        EXPECT_FALSE(lines().empty());
        const outcome off = run(false);
        EXPECT_TRUE(lines().empty());
        EXPECT_EQ(off.rc, on.rc);
        EXPECT_EQ(off.hooks, on.hooks);
        EXPECT_EQ(off.clock_readings, on.clock_readings);
        EXPECT_EQ(off.timers, on.timers);
        EXPECT_EQ(off.diag, on.diag);
    }
}

}  // namespace

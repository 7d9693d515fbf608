// The requester's side of the worker: a request runs on the worker while the
// calling thread waits in the host's wait; an attention raised meanwhile
// cancels the statement; the statement's name and the attention routine are
// there only for the time of the request; a requester never waits for a
// worker that has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/status_codes.h"
#include "odbclayer/worker_handoff.h"
#include "tests/vallomir/worker_fixture.h"

namespace {

using namespace std::chrono_literals;
using testenv::source;

class Handoff : public wt::WorkerHost {
protected:
    uint64_t named_statement() {
        uint64_t value = 77;
        host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &value, 0);
        return value;
    }
    bool attention_routine_installed() {
        if (host_call<svc::attention_remove>(hv, &cancel_on_attention) != 0) return false;
        return true;
    }
    // Raises the attention after the delay, from a thread of its own.
    std::thread attention_after(std::chrono::milliseconds delay) {
        return std::thread([delay] {
            std::this_thread::sleep_for(delay);
            standin::raise_attention();
        });
    }
};

std::string first_value(SQLHSTMT s) {
    char value[64] = {};
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLFetch(s))) return "<no row>";
    SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    SQLFreeStmt(s, SQL_CLOSE);
    return value;
}

TEST_F(Handoff, ARequestRunsOnTheWorkerAndLeavesNothingInstalled) {
    for (source kind : testenv::all_sources()) {
        SCOPED_TRACE(testenv::source_name(kind));
        VT_CONNECT(conn, kind);
        wt::test_worker w(hv);
        SQLHSTMT s = conn.new_stmt();
        vt::narrow_diag d;
        EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECT, s, "SELECT 42", &d.rec), SQL_SUCCESS);
        EXPECT_EQ(first_value(s), "42");
        const std::u16string wide = vt::widen("SELECT 43");
        EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECTW, s, wide.c_str(), &d.rec), SQL_SUCCESS);
        EXPECT_EQ(first_value(s), "43");
        bool answered = false;
        EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECT, s, "SELEC 1", &d.rec, &answered), SQL_ERROR);
        EXPECT_TRUE(answered);
        EXPECT_FALSE(d.str().empty());
        EXPECT_EQ(named_statement(), 0u);
        EXPECT_FALSE(attention_routine_installed());
    }
}

// A long statement per driver: cancelled by an attention raised while the
// caller waits (the routine finds the statement by its name in the caller's
// task), it answers the driver's cancel error well within 2 s, and the
// connection serves the next request.
struct long_statement {
    source kind;
    int32_t op;
    const char* sql;
    const char* sqlstate;
};

TEST_F(Handoff, AnAttentionCancelsTheStatementTheCallerWaitsFor) {
    const long_statement cases[] = {
        {source::pg_ansi, WRK_EXECDIRECT, "SELECT pg_sleep(30)", "57014"},
        {source::pg_unicode, WRK_EXECDIRECTW, "SELECT pg_sleep(30)", "57014"},
        // Stepped at execute even under StepAPI, and never done.
        {source::sqlite, WRK_EXECDIRECT,
         "CREATE TABLE kstv_never AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
         "SELECT count(*) AS n FROM c",
         "HY000"},
    };
    for (const long_statement& c : cases) {
        SCOPED_TRACE(testenv::source_name(c.kind));
        VT_CONNECT(conn, c.kind);
        wt::test_worker w(hv);
        SQLHSTMT s = conn.new_stmt();
        const std::u16string wide = vt::widen(c.sql);
        const void* text = c.op == WRK_EXECDIRECTW ? static_cast<const void*>(wide.c_str()) : c.sql;
        vt::wide_diag wide_diag;
        vt::narrow_diag narrow_diag;
        diag_record* diag = c.op == WRK_EXECDIRECTW ? &wide_diag.rec : &narrow_diag.rec;

        std::thread interrupter = attention_after(300ms);
        const auto start = std::chrono::steady_clock::now();
        const int32_t rc = stmt_worker_run(w.record(), c.op, s, text, diag);
        const auto took = std::chrono::steady_clock::now() - start;
        interrupter.join();
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(*diag), c.sqlstate);
        EXPECT_LT(took, 2s);
        EXPECT_EQ(named_statement(), 0u);
        EXPECT_FALSE(attention_routine_installed());

        SQLFreeStmt(s, SQL_CLOSE);
        EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECT, s, "SELECT 7", nullptr), SQL_SUCCESS);
        EXPECT_EQ(first_value(s), "7");
    }
}

TEST_F(Handoff, AWaitThatGivesUpCancelsTheStatementAndWaitsForItsAnswer) {
    VT_CONNECT(conn, source::pg_ansi);
    wt::test_worker w(hv);
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;
    standin::set_wait_limit(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECT, s, "SELECT pg_sleep(30)", &d.rec), SQL_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    standin::set_wait_limit(-1);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "57014");
    EXPECT_FALSE(w.posted(WEV_DONE)) << "the answer was taken";
}

// A worker whose first request outlasts the cancel and two waits that give
// up (a driver slow to stop), then serves as the plain routine does.
constexpr auto k_slow_request = std::chrono::milliseconds(900);
int32_t slow_first_request(void* record) {
    auto* w = static_cast<stmt_worker_record*>(record);
    host_event* const wake[1] = {w->events[WEV_WORK]};
    int32_t index = -1;
    if (w->thread->ops->wait(w->thread, 1, wake, &index, 0, -1) != 0) return -1;
    w->events[WEV_WORK]->ops->reset(w->events[WEV_WORK]);
    std::this_thread::sleep_for(k_slow_request);
    w->req_rc = SQL_SUCCESS_WITH_INFO;
    w->events[WEV_DONE]->ops->post(w->events[WEV_DONE], SQL_SUCCESS_WITH_INFO);
    return stmt_worker(w);
}

TEST_F(Handoff, ARequestThatOutlastsEveryWaitIsWaitedOut) {
    wt::test_worker w(hv, &slow_first_request);
    vt::narrow_diag d;
    bool answered = false;
    standin::set_wait_limit(200);
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = stmt_worker_run(w.record(), WRK_EXECDIRECT, nullptr, "SELECT 1", &d.rec, &answered);
    const auto took = std::chrono::steady_clock::now() - start;
    standin::set_wait_limit(-1);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << "the request's own answer";
    EXPECT_TRUE(answered);
    EXPECT_GE(took, k_slow_request);
    EXPECT_FALSE(w.posted(WEV_DONE)) << "the answer was taken";
    EXPECT_EQ(named_statement(), 0u);
}

TEST_F(Handoff, ARequesterDoesNotWaitForAWorkerThatHasEnded) {
    wt::test_worker w(hv);
    EXPECT_EQ(w.stop(), 0);
    vt::narrow_diag d;
    bool answered = true;
    EXPECT_EQ(stmt_worker_run(w.record(), WRK_EXECDIRECT, nullptr, "SELECT 1", &d.rec, &answered), SQL_ERROR);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(d.untouched());
    EXPECT_EQ(named_statement(), 0u);
}

}  // namespace

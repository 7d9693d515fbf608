// The connection lock that eng_flags bit 0x8 asks for: statement free and
// the statement-attribute calls make their ODBC call inside it, between
// their ENTER and EXIT lines, and two threads freeing statements of one
// connection never overlap in their ODBC calls. Without the bit no lock is
// taken. Every test here runs under a watchdog.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_lock.h"
#include "odbclayer/trc_attributes.h"
#include "odbclayer/trc_handles.h"
#include "tests/platform/host_test_support.h"
#include "tests/vallomir/traced_fixture.h"

using namespace std::chrono_literals;

// Watches the statement frees this program makes, with a count of the calls
// inside at once. While watching, each call waits a little for a second one
// to come in, so that two calls that may overlap do. A scripted statement
// (an address in `scripted`) never reaches the driver manager: the watch
// answers for it, so frees that overlap on purpose run no real driver in a
// way it does not support. A real statement gets the real call.
namespace free_watch {
std::atomic<bool> on{false};
std::atomic<int> inside{0};
std::atomic<int> most{0};
std::mutex mutex;
std::condition_variable cv;
char scripted[8];
bool is_scripted(SQLHANDLE handle) {
    const auto* at = static_cast<const char*>(handle);
    return at >= std::begin(scripted) && at < std::end(scripted);
}
}  // namespace free_watch

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    using free_fn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
    static const auto real = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "SQLFreeHandle"));
    const bool scripted = type == SQL_HANDLE_STMT && free_watch::is_scripted(handle);
    if (!scripted && (!free_watch::on || type != SQL_HANDLE_STMT)) return real(type, handle);
    const int now = ++free_watch::inside;
    int seen = free_watch::most;
    while (now > seen && !free_watch::most.compare_exchange_weak(seen, now)) {
    }
    {
        std::unique_lock lock(free_watch::mutex);
        free_watch::cv.notify_all();
        free_watch::cv.wait_for(lock, 100ms, [] { return free_watch::inside >= 2; });
    }
    const SQLRETURN rc = scripted ? SQL_SUCCESS : real(type, handle);
    --free_watch::inside;
    return rc;
}

namespace {

class ConnectionLock : public testing::Test {
protected:
    watchdog guard{60s};
    tt::traced_host host;
    vt::narrow_diag diag;

    void hold() { host_lock_acquire(host.hv(), &host.record()->lock); }
    void release() { host_lock_release(host.hv(), &host.record()->lock); }
};

// What a service's call changes on the statement, seen from outside.
struct locked_service {
    const char* function;
    std::function<int32_t(conn_block*, SQLHSTMT, vt::narrow_diag&)> call;
    std::function<bool(SQLHSTMT)> made;  // the ODBC call has been made
};

std::vector<locked_service> services() {
    static SQLULEN concurrency = 0;
    return {
        {"SQLFreeStmt",
         [](conn_block* c, SQLHSTMT s, vt::narrow_diag& d) { return trc_sqlfreestmt(c, s, SQL_CLOSE, 0, &d.rec); },
         // The open cursor is gone.
         [](SQLHSTMT s) { return SQLFetch(s) == SQL_ERROR; }},
        {"SQLSetStmtAttr",
         [](conn_block* c, SQLHSTMT s, vt::narrow_diag& d) {
             return trc_sqlsetstmtattr(c, s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(9), SQL_IS_INTEGER,
                                       &d.rec);
         },
         [](SQLHSTMT s) {
             SQLULEN rows = 0;
             SQLGetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr);
             return rows == 9;
         }},
        {"SQLGetStmtAttr",
         [](conn_block* c, SQLHSTMT s, vt::narrow_diag& d) {
             concurrency = 0x7777;
             return trc_sqlgetstmtattr(c, s, SQL_ATTR_CONCURRENCY, &concurrency, SQL_IS_INTEGER, &d.rec);
         },
         [](SQLHSTMT) { return concurrency != 0x7777; }},
    };
}

TEST_F(ConnectionLock, TheCallIsMadeInsideTheLockBetweenItsEnterAndExitLines) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    tt::plain_connection c(d);
    ASSERT_NE(c.dbc, nullptr);
    host.hold_conn_lock(true);
    for (const locked_service& s : services()) {
        SCOPED_TRACE(s.function);
        SQLHSTMT stmt = c.new_stmt();
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, vt::sqlc("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"), SQL_NTS)));
        standin::trace_take();

        hold();
        auto done = std::async(std::launch::async, [&] { return s.call(host.conn(), stmt, diag); });
        const bool finished_early = done.wait_for(200ms) == std::future_status::ready;
        const auto before = standin::trace_take();
        const bool made_early = s.made(stmt);
        release();
        ASSERT_EQ(done.wait_for(30s), std::future_status::ready);

        EXPECT_FALSE(finished_early);
        EXPECT_FALSE(made_early);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before.front(), std::string("SQLSRV: ENTER ") + s.function);
        for (const auto& line : before) EXPECT_EQ(line.find("EXIT"), std::string::npos) << line;
        EXPECT_EQ(done.get(), SQL_SUCCESS) << diag.str();
        EXPECT_TRUE(s.made(stmt));
        const auto after = standin::trace_take();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front().rfind(std::string("SQLSRV: EXIT ") + s.function, 0), 0u) << after.front();
        EXPECT_EQ(host.record()->lock.word, HOST_LOCK_FREE);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

TEST_F(ConnectionLock, WithoutTheEngineFlagNoLockIsTaken) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    tt::plain_connection c(d);
    ASSERT_NE(c.dbc, nullptr);
    for (const locked_service& s : services()) {
        SCOPED_TRACE(s.function);
        SQLHSTMT stmt = c.new_stmt();
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, vt::sqlc("SELECT 1 UNION ALL SELECT 2"), SQL_NTS)));
        hold();
        auto done = std::async(std::launch::async, [&] { return s.call(host.conn(), stmt, diag); });
        const bool finished = done.wait_for(30s) == std::future_status::ready;
        release();
        ASSERT_TRUE(finished);
        EXPECT_EQ(done.get(), SQL_SUCCESS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    standin::trace_take();
}

// Two threads free statements of one connection at once; the watch counts
// how many frees are inside the driver manager together. Without the lock
// the frees are scripted ones (a driver need not support two threads on one
// connection, which is what the lock is for); with it, each configured
// source's real driver frees its own statements too.
TEST_F(ConnectionLock, TwoThreadsFreeingStatementsNeverOverlapInTheirCalls) {
    constexpr int PER_THREAD = 4;
    // Frees the two lists from two threads started together; answers the
    // most frees the watch saw inside at once.
    auto free_together = [&](const std::vector<SQLHSTMT> (&stmts)[2]) {
        free_watch::inside = 0;
        free_watch::most = 0;
        free_watch::on = true;
        std::latch start(2);
        auto free_all = [&](const std::vector<SQLHSTMT>& list) {
            vt::narrow_diag own;
            int failed = 0;
            start.arrive_and_wait();
            for (SQLHSTMT s : list)
                if (trc_sqlfreestmt(host.conn(), s, SQL_DROP, 0, &own.rec) != SQL_SUCCESS) ++failed;
            return failed;
        };
        auto first = std::async(std::launch::async, free_all, std::cref(stmts[0]));
        auto second = std::async(std::launch::async, free_all, std::cref(stmts[1]));
        EXPECT_EQ(first.get(), 0);
        EXPECT_EQ(second.get(), 0);
        free_watch::on = false;
        EXPECT_EQ(host.record()->lock.word, HOST_LOCK_FREE);
        return free_watch::most.load();
    };
    standin::trace_switch(TRACE_ODBC_CALLS, false);

    std::vector<SQLHSTMT> scripted[2];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < PER_THREAD; ++i) scripted[t].push_back(&free_watch::scripted[t * PER_THREAD + i]);
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "scripted, with the lock" : "scripted, without the lock");
        host.hold_conn_lock(locked);
        // Without the lock an overlap is likely, not certain (a loaded
        // machine may run the threads one after the other): a few rounds
        // give the watch its chance to see one.
        int most = 0;
        for (int round = 0; round < (locked ? 1 : 5) && most < 2; ++round) most = free_together(scripted);
        // Without the lock the frees do overlap: the watch can see it.
        EXPECT_EQ(most, locked ? 1 : 2);
    }

    host.hold_conn_lock(true);
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        std::vector<SQLHSTMT> stmts[2];
        for (auto& list : stmts)
            for (int i = 0; i < PER_THREAD; ++i) list.push_back(c.new_stmt());
        EXPECT_EQ(free_together(stmts), 1);
    }
}

}  // namespace

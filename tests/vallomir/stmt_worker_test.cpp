// The statement worker routine over every driver here: each request op makes
// its call on the worker thread and answers with its code and diagnostics;
// a stop, a stop together with a request, and a failing wait each end the
// routine with every requester answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/vallomir/worker_fixture.h"

namespace {

using namespace std::chrono_literals;
using testenv::source;

class WorkerRoutine : public wt::WorkerHost, public ::testing::WithParamInterface<source> {};

std::string label(const ::testing::TestParamInfo<source>& p) {
    switch (p.param) {
        case source::sqlite: return "SQLite";
        case source::pg_ansi: return "PgAnsi";
        case source::pg_unicode: return "PgUnicode";
        case source::mariadb: return "MariaDB";
    }
    return "unknown";
}

TEST_P(WorkerRoutine, EveryOpMakesItsCall) {
    VT_CONNECT(conn, GetParam());
    const std::string t = conn.new_table("wops");
    conn.exec("CREATE TABLE " + t + " (id INTEGER, name VARCHAR(20))");
    wt::test_worker w(hv);
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;

    const std::string direct = "INSERT INTO " + t + " VALUES (1, 'a')";
    EXPECT_EQ(w.request(WRK_EXECDIRECT, s, direct.c_str(), &d.rec), SQL_SUCCESS);
    const std::string prepared = "INSERT INTO " + t + " VALUES (2, 'b')";
    EXPECT_EQ(w.request(WRK_PREPARE, s, prepared.c_str(), &d.rec), SQL_SUCCESS);
    EXPECT_EQ(w.request(WRK_EXECUTE, s, nullptr, &d.rec), SQL_SUCCESS);
    const std::u16string wide_direct = vt::utf16_of("INSERT INTO " + t + " VALUES (3, 'c\xc3\xa9')");
    EXPECT_EQ(w.request(WRK_EXECDIRECTW, s, wide_direct.c_str(), &d.rec), SQL_SUCCESS);
    const std::u16string wide_prepared = vt::widen("INSERT INTO " + t + " VALUES (4, 'd')");
    EXPECT_EQ(w.request(WRK_PREPAREW, s, wide_prepared.c_str(), &d.rec), SQL_SUCCESS);
    EXPECT_EQ(w.request(WRK_EXECUTE, s, nullptr, &d.rec), SQL_SUCCESS);
    EXPECT_TRUE(d.untouched());

    EXPECT_EQ(conn.column_values("SELECT name FROM " + t + " ORDER BY id"),
              (std::vector<std::string>{"a", "b", "c\xc3\xa9", "d"}));
}

TEST_P(WorkerRoutine, AFailedCallLeavesItsDiagnosticsInTheRequestersRecord) {
    VT_CONNECT(conn, GetParam());
    wt::test_worker w(hv);
    SQLHSTMT s = conn.new_stmt();

    vt::narrow_diag narrow;
    EXPECT_EQ(w.request(WRK_EXECDIRECT, s, "SELEC 1", &narrow.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(narrow.rec).size(), 5u);
    EXPECT_FALSE(narrow.str().empty());
    EXPECT_EQ(narrow.rec.entries_used, 1);  // the narrow capture keeps its table

    vt::wide_diag wide;
    const std::u16string bad = vt::widen("SELEC 1");
    EXPECT_EQ(w.request(WRK_EXECDIRECTW, s, bad.c_str(), &wide.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(wide.rec), vt::sqlstate_of(narrow.rec));
    EXPECT_FALSE(wide.str().empty());
    EXPECT_EQ(wide.rec.entries_used, 0);  // the wide capture keeps none

    // Both prepares capture narrow text (the driver manager refuses a null text).
    for (int32_t op : {WRK_PREPARE, WRK_PREPAREW}) {
        vt::narrow_diag prepare_diag;
        EXPECT_EQ(w.request(op, s, nullptr, &prepare_diag.rec), SQL_ERROR);
        EXPECT_EQ(prepare_diag.str(), "[unixODBC][Driver Manager]Invalid use of null pointer");
        EXPECT_EQ(vt::sqlstate_of(prepare_diag.rec), "HY009");
    }

    // No record: the code alone. An unknown op makes no call.
    EXPECT_EQ(w.request(WRK_EXECDIRECT, s, "SELEC 1", nullptr), SQL_ERROR);
    vt::narrow_diag untouched;
    EXPECT_EQ(w.request(7, s, "SELECT 1", &untouched.rec), SQL_ERROR);
    EXPECT_TRUE(untouched.untouched());

    // The statement is fine for the next request.
    EXPECT_EQ(w.request(WRK_EXECDIRECT, s, "SELECT 1", &narrow.rec), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WorkerRoutine, ::testing::ValuesIn(testenv::all_sources()), label);

using WorkerStop = wt::WorkerHost;

// psqlODBC answers a NOTICE with SQL_SUCCESS_WITH_INFO.
TEST_F(WorkerStop, SuccessWithInfoIsAnsweredWithItsDiagnostics) {
    for (source kind : {source::pg_ansi, source::pg_unicode}) {
        SCOPED_TRACE(testenv::source_name(kind));
        VT_CONNECT(conn, kind);
        wt::test_worker w(hv);
        vt::narrow_diag d;
        EXPECT_EQ(w.request(WRK_EXECDIRECT, conn.new_stmt(), "DO $$ BEGIN RAISE NOTICE 'kstv notice'; END $$", &d.rec),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(d.str(), "NOTICE: kstv notice");
    }
}

TEST_F(WorkerStop, AStopWhileWaitingEndsTheRoutineWithoutTouchingTheSlot) {
    wt::test_worker w(hv);
    stmt_worker_record* r = w.record();
    r->req_op = WRK_EXECDIRECT;
    r->req_text = "never run";
    r->req_rc = 99;
    std::this_thread::sleep_for(20ms);  // the routine is in its wait
    EXPECT_EQ(w.stop(), 0);
    EXPECT_EQ(r->req_rc, 99);
    EXPECT_FALSE(w.posted(WEV_DONE));
    EXPECT_TRUE(w.posted(WEV_STOP)) << "the stop stays posted";
}

TEST_F(WorkerStop, ARequestRunningWhenTheStopArrivesIsAnsweredFirst) {
    VT_CONNECT(conn, source::pg_ansi);
    wt::test_worker w(hv);
    SQLHSTMT s = conn.new_stmt();
    stmt_worker_record* r = w.record();
    r->req_hstmt = s;
    r->req_text = "SELECT pg_sleep(0.4)";
    r->req_diag = nullptr;
    r->req_op = WRK_EXECDIRECT;
    w.post(WEV_WORK);
    std::this_thread::sleep_for(100ms);
    w.post(WEV_STOP);
    EXPECT_EQ(w.wait_ended(), 0);
    uint64_t value = 99;
    EXPECT_TRUE(w.posted(WEV_DONE, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(r->req_rc, SQL_SUCCESS);
}

// A routine held back until the test opens the gate, so that the events
// it finds at its first wake-up are the test's choice.
std::atomic<bool> g_gate{false};
int32_t gated_routine(void* record) {
    while (!g_gate) std::this_thread::sleep_for(1ms);
    return wt::plain_routine(record);
}

TEST_F(WorkerStop, ARequestFoundTogetherWithTheStopIsAnsweredWithAnError) {
    g_gate = false;
    wt::test_worker w(hv, &gated_routine);
    stmt_worker_record* r = w.record();
    r->req_op = WRK_EXECDIRECT;
    r->req_text = "not run";
    w.post(WEV_WORK);
    w.post(WEV_STOP);
    g_gate = true;
    EXPECT_EQ(w.wait_ended(), 0);
    uint64_t value = 0;
    ASSERT_TRUE(w.posted(WEV_DONE, &value));
    EXPECT_EQ(static_cast<int64_t>(value), SQL_ERROR);
    EXPECT_EQ(r->req_rc, SQL_ERROR);
    EXPECT_FALSE(w.posted(WEV_WORK));
}

int32_t impatient_routine(void* record) {
    standin::set_wait_limit(30);  // this thread's waits fail after 30 ms
    return wt::plain_routine(record);
}

TEST_F(WorkerStop, AFailingWaitEndsTheRoutineWithMinusOne) {
    wt::test_worker w(hv, &impatient_routine);
    EXPECT_EQ(w.wait_ended(), -1);
    EXPECT_FALSE(w.posted(WEV_DONE));
}

}  // namespace

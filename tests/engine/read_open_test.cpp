// Opening and closing a table: the fetch method and rows per fetch, the
// sort method, the BULKLOAD refusal, what the close ends and frees, and
// every allocation of the open failing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/conn_settings.h"
#include "records/stmt_state.h"
#include "engine/query/table_open.h"
#include "host/host_services.h"
#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "tests/engine/settings_fixture.h"

namespace {

using settings_test::recorded;

// The return code rec_cancel gives. When it is non-zero, the diagnostic carries HY008, which the
// interrupted-close test looks for in the message.
int32_t g_cancel_rc = 0;
int32_t rec_cancel(void*, diag_record* diag) {
    // "cancel" is logged before anything else, so a test can check that the close called the
    // cancel first.
    recorded().push_back("cancel");
    if (g_cancel_rc != 0 && diag) {
        // Six bytes: the five-character state and its terminating NUL.
        std::memcpy(diag->sqlstate, "HY008", 6);
        diag->native_error = 3;
    }
    return g_cancel_rc;
}

class ReadRoadOpen : public settings_test::settings_host {
protected:
    void SetUp() override {
        settings_host::SetUp();
        // Every test in this fixture runs against the recording vector, with the cancel slot
        // answered by rec_cancel.
        odbc_vector* v = settings_test::recording_vector();
        v->slot[OV_SQLCANCEL] = reinterpret_cast<const void*>(&rec_cancel);
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, v);
    }
    // Opens with the options; the state is the driver's own.
    void prepare(const std::string& libname, const std::string& dataset, uint32_t dbms, uint32_t functions,
                 uint32_t open_flags) {
        // release_all drops the state of an earlier open, and the state is set to null, so duopen
        // always builds a new state.
        release_all();
        open(libname, dataset);
        // The DBMS type and function bits are set after open() so that each table row chooses
        // them.
        info->dbms_type = dbms;
        info->function_bits = functions;
        ctx->state = nullptr;
        ctx->open_flags = open_flags;
        // The name CARS, 4 bytes long, is what the expected trace lines report.
        ctx->table_name = "CARS";
        ctx->table_name_length = 4;
    }
    int32_t open_with(const std::string& libname, const std::string& dataset, uint32_t dbms, uint32_t functions,
                      uint32_t open_flags) {
        prepare(libname, dataset, dbms, functions, open_flags);
        return duopen(ctx);
    }
    stmt_state* opened() const { return static_cast<stmt_state*>(ctx->state); }
    void close() {
        // A close is made only while a state exists, so a failed open with no state is not closed.
        if (ctx && ctx->state) {
            EXPECT_EQ(duclose(ctx), 0);
        }
    }
};

constexpr uint32_t INPUT = OPEN_INPUT, OUTPUT = OPEN_OUTPUT, UPDATE = 0x8;
constexpr uint32_t EF = FUNC_EXTENDEDFETCH;

// Example rows. READBUFF=100 with extended fetch gives block fetch and 100 rows. Without the
// extended-fetch bit the rows stay 100 but block fetch is off. The dataset's READBUFF=50 overrides
// the library's 100. DB2 with no setting guesses the rows. An output open stays at 100 rows
// without block fetch. An update open drops to 1 row, with block fetch for SQL Server but not for
// Netezza.
TEST_F(ReadRoadOpen, FetchMethodAndRowsPerFetch) {
    struct row {
        std::string libname, dataset;
        uint32_t dbms, functions, open;
        uint32_t flags;  // block fetch and guess bits
        int32_t rows;
        const char* trace;
    } rows[] = {
        {"", "", DBMS_SQLSERVER, EF, INPUT, 0, 0, "SQLSRV: Using FETCH for file CARS on connection 0"},
        {"READBUFF=100", "", DBMS_SQLSERVER, EF, INPUT, STATE_BLOCK_FETCH, 100,
         "SQLSRV: Using EXTENDED FETCH for file CARS on connection 0"},
        {"READBUFF=100", "", DBMS_SQLSERVER, 0, INPUT, 0, 100, nullptr},
        {"READBUFF=100", "READBUFF=50", DBMS_POSTGRESQL, EF, INPUT, STATE_BLOCK_FETCH, 50, nullptr},
        {"", "", DBMS_DB2, EF, INPUT, STATE_BLOCK_FETCH | STATE_GUESS_ROWS, 0, nullptr},
        {"READBUFF=0", "", DBMS_DB2, EF, INPUT, 0, 0, nullptr},
        {"READBUFF=100", "", DBMS_SQLSERVER, EF, OUTPUT, 0, 100, nullptr},
        {"READBUFF=100", "", DBMS_SQLSERVER, EF, UPDATE, STATE_BLOCK_FETCH, 1, nullptr},
        {"READBUFF=100", "", DBMS_NETEZZA, EF, UPDATE, 0, 1, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.dataset + " dbms " + std::to_string(r.dbms) + " open " +
                     std::to_string(r.open));
        standin::trace_switch(TRACE_DRIVER, true);
        // Discards earlier trace lines so that lines holds only this open's output.
        standin::trace_take();
        ASSERT_EQ(open_with(r.libname, r.dataset, r.dbms, r.functions, r.open), 0);
        ASSERT_NE(opened(), nullptr);
        ASSERT_NE(opened()->read_stmt, nullptr);
        EXPECT_EQ(opened()->flags & (STATE_BLOCK_FETCH | STATE_GUESS_ROWS), r.flags);
        EXPECT_EQ(opened()->rows_per_fetch, r.rows);
        const std::vector<std::string> lines = standin::trace_take();
        if (r.trace) {
            ASSERT_GE(lines.size(), 2u);
            // The fetch-method line is expected second in the open's trace.
            EXPECT_EQ(lines[1], r.trace);
        }
        // Every open, whatever its row, must end its trace with a zero exit code.
        EXPECT_EQ(lines.back(), "SQLSRV: Exit duopen, rc = 0x00000000");
        close();
    }
}

// Without the variable, Oracle and DB2 sort on the host and SQL Server does not. With it, the rows
// fix each outcome. For example, on SQL Server "zor" turns host sorting on and "Z" does not, and
// on Oracle "dbmsxyz" turns it off.
TEST_F(ReadRoadOpen, SortMethodAndBulkloadRefusal) {
    struct sort_row {
        uint32_t dbms;
        const char* setting;  // null: not set
        bool host_sort;
    } sorts[] = {
        {DBMS_SQLSERVER, nullptr, false}, {DBMS_ORACLE, nullptr, true}, {DBMS_DB2, nullptr, true},
        {DBMS_SQLSERVER, "zor", true},    {DBMS_SQLSERVER, "Z", false}, {DBMS_ORACLE, "dbmsxyz", false},
        {DBMS_ORACLE, "other", true},
    };
    for (const sort_row& r : sorts) {
        SCOPED_TRACE(std::string(r.setting ? r.setting : "(unset)") + " dbms " + std::to_string(r.dbms));
        // The variable is set or removed on every row so that one row's value cannot leak into the
        // next.
        if (r.setting)
            standin::env_set("ZOR_ODBC_SORT_METHOD", r.setting);
        else
            standin::env_unset("ZOR_ODBC_SORT_METHOD");
        ASSERT_EQ(open_with("", "", r.dbms, 0, INPUT), 0);
        EXPECT_EQ((opened()->flags & STATE_SORT_BY_HOST) != 0, r.host_sort);
        close();
    }

    struct bulk_row {
        uint32_t dbms;
        int32_t status;
    } bulks[] = {
        {DBMS_SQLSERVER, DBU_BULKLOAD}, {DBMS_POSTGRESQL, DBU_BULKLOAD}, {DBMS_SQLSERVER | DBMS_AZURE, 0},
        {DBMS_NETEZZA, 0},              {DBMS_DB2, 0},
    };
    for (const bulk_row& r : bulks) {
        SCOPED_TRACE("dbms " + std::to_string(r.dbms));
        EXPECT_EQ(open_with("", "BULKLOAD=YES", r.dbms, 0, OUTPUT), r.status);
        // A refused open keeps its state for the close, which frees it.
        ASSERT_NE(opened(), nullptr);
        close();
    }
}

TEST_F(ReadRoadOpen, CloseFreesEverythingAndOnlyOutputEndsItsTransaction) {
    prepare("", "", DBMS_POSTGRESQL, 0, INPUT);
    // The count is taken after prepare, so blocks held by the fixture's own open are not counted.
    const int64_t before = standin::blocks_outstanding();
    ASSERT_EQ(duopen(ctx), 0);
    recorded().clear();
    ctx->status = CTXSTAT_DISCARD_OUTPUT;  // no matter for an input open
    EXPECT_EQ(duclose(ctx), 0);
    EXPECT_EQ(ctx->state, nullptr);
    // The discard status makes the close of an input open issue no ODBC call at all.
    EXPECT_EQ(recorded(), std::vector<std::string>{});
    EXPECT_EQ(standin::blocks_outstanding(), before) << "an input open leaves nothing behind";

    // An output open told to discard its rows rolls back (autocommit off).
    ASSERT_EQ(open_with("", "", DBMS_POSTGRESQL, 0, OUTPUT), 0);
    recorded().clear();
    ctx->status = CTXSTAT_DISCARD_OUTPUT;
    settings_test::set_get_answer(0);
    EXPECT_EQ(duclose(ctx), 0);
    // The close queries a connection attribute, answered 0 by set_get_answer, and then ends the
    // transaction with completion 1.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"get conn 102", "endtran 1"}));
}

// Fails allocation 1, then 2, and so on, until the open stops needing an allocation that fails.
// Each failing round must return X_ENOMEM, and after the close it must leave the block count where
// it started. The bound of 20 stops a loop that never succeeds.
TEST_F(ReadRoadOpen, EachFailedAllocationOfTheOpenIsReportedAndTheCloseFreesWhatWasMade) {
    open("", "");
    const int64_t before = standin::blocks_outstanding();
    for (int64_t nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        // Clears the state that the previous round's close released, so that duopen starts fresh.
        ctx->state = nullptr;
        ctx->open_flags = INPUT;
        standin::fail_allocation(nth);
        const int32_t rc = duopen(ctx);
        // Injection is turned off before the close, so the close's own allocations are never
        // failed.
        standin::fail_allocation(0);
        if (ctx->state) {
            EXPECT_EQ(duclose(ctx), 0);
        }
        EXPECT_EQ(standin::blocks_outstanding(), before);
        // A zero return means every allocation of the open succeeded, which ends the loop.
        if (rc == 0) break;
        EXPECT_EQ(rc, X_ENOMEM);
        ASSERT_LT(nth, 20);
    }
}

// The wait areas of a worker's answer and end, bound to toolkit events as
// the engine's worker has them; no thread runs: the test posts the answer.
class answer_events {
public:
    // For the ENDED and DONE events, it initialises a link and wait area, creates a toolkit event
    // on that link, and lists the area. The worker record then points into this object's arrays,
    // so the object must outlive every use of the worker.
    explicit answer_events(stmt_worker_record* w) {
        const host_vector* hv = module_host();
        host_toolkit* tk = hv->toolkit;
        for (int k : {WEV_ENDED, WEV_DONE}) {
            EXPECT_EQ(host_call<svc::event_init>(hv, &links_[k], &areas_[k]), 0);
            host_event_desc desc{};
            desc.link = &links_[k];
            events_[k] = tk->ops->create_event(tk, &desc);
            list_[k] = &areas_[k];
        }
        w->events = events_;
        w->wait_areas = areas_;
        w->wait_list = list_;
    }
    ~answer_events() {
        // Only created events are released; slots that were never filled stay null.
        for (host_event* ev : events_)
            if (ev) ev->ops->release(ev);
    }
    // Copying is deleted because the worker record holds pointers into this object's own arrays.
    answer_events(const answer_events&) = delete;
    answer_events& operator=(const answer_events&) = delete;
    // Posts the DONE event with 0, as a finished request's answer would be posted.
    void post_answer() { events_[WEV_DONE]->ops->post(events_[WEV_DONE], 0); }
    // A non-zero first word in the DONE area means a posted answer that no one has taken yet.
    bool answer_waiting() const { return areas_[WEV_DONE].words[0] != 0; }

private:
    host_event* events_[WORKER_EVENT_COUNT]{};
    host_wait_area areas_[WORKER_WAIT_AREA_COUNT]{};
    host_wait_area* list_[WORKER_WAIT_AREA_COUNT]{};
    host_event_link links_[WORKER_WAIT_AREA_COUNT]{};
};

// The statement the hand-off names while the worker runs it.
void name_running(const void* hstmt) {
    const host_vector* hv = module_host();
    // 9 is the length of the name. A null statement stores 0 under the name.
    host_call<svc::named_value_set>(hv, hv->task, 1, "DB2_HSTMT", 9,
                                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hstmt)));
}

// An interrupted open's close cancels its statement and maps the cancel's
// return code to a status; when the statement runs on the worker, the close
// takes that request's answer; the worker is neither stopped nor left marked.
TEST_F(ReadRoadOpen, AnInterruptedCloseCancelsTheStatementAndKeepsTheWorker) {
    // Zero-initialised, so interrupting starts at 0. The test checks that it is 0 again after each
    // close.
    stmt_worker_record worker{};
    answer_events answers(&worker);
    engine->worker = &worker;
    // Only its address is used, as the statement handle for both the cancel and the named value.
    static int statement;
    struct row {
        int32_t cancel_rc;
        int32_t status;
        bool on_worker;
    } rows[] = {{0, 0, false}, {1, 0, false}, {-1, DBU_CLOSERR, false}, {0, 0, true}, {-1, DBU_CLOSERR, true}};
    for (const row& r : rows) {
        SCOPED_TRACE("cancel answers " + std::to_string(r.cancel_rc) + (r.on_worker ? ", on the worker" : ""));
        ASSERT_EQ(open_with("", "", DBMS_POSTGRESQL, 0, INPUT), 0);
        opened()->read_stmt->hstmt = &statement;
        ctx->status = CTXSTAT_INTERRUPTED;
        g_cancel_rc = r.cancel_rc;
        recorded().clear();
        if (r.on_worker) {
            name_running(&statement);
            // Posted before the close, which is expected to consume it; answer_waiting checks this
            // afterwards.
            answers.post_answer();  // the cancelled request's answer
        }
        EXPECT_EQ(duclose(ctx), r.status);
        // Clears the name so that the next row starts with no statement on the worker.
        name_running(nullptr);
        EXPECT_EQ(ctx->state, nullptr);
        ASSERT_FALSE(recorded().empty());
        EXPECT_EQ(recorded().front(), "cancel");
        EXPECT_EQ(worker.interrupting, 0);
        if (r.on_worker) {
            EXPECT_FALSE(answers.answer_waiting()) << "the close did not take the request's answer";
        }
        if (r.status != 0) {
            const std::vector<std::string> params = standin::message_params();
            ASSERT_EQ(params.size(), 1u);
            EXPECT_NE(params[0].find("HY008"), std::string::npos) << params[0];
        }
        // Cleared so that the next open in the loop is not closed as interrupted.
        ctx->status = 0;
    }
    // Not interrupted: nothing is cancelled.
    ASSERT_EQ(open_with("", "", DBMS_POSTGRESQL, 0, INPUT), 0);
    opened()->read_stmt->hstmt = &statement;
    recorded().clear();
    EXPECT_EQ(duclose(ctx), 0);
    for (const std::string& call : recorded()) EXPECT_NE(call, "cancel");
    // worker is a local, so the engine must not keep its address past this test.
    engine->worker = nullptr;
}

}  // namespace

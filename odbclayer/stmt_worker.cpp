#include "odbclayer/stmt_worker.h"

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"

namespace {

bool posted(host_event* ev) { return ev->ops->test(ev, nullptr) != 0; }

void post_done(stmt_worker_record* w, int16_t rc) {
    w->req_rc = rc;
    host_event* done = w->events[WEV_DONE];
    done->ops->post(done, static_cast<uint64_t>(static_cast<int64_t>(rc)));
}

// The ODBC call of the request, straight to the driver manager, with the
// diagnostics of the statement handle captured as the raw wrappers do.
int16_t run_request(const stmt_worker_record* w) {
    auto* stmt = static_cast<SQLHSTMT>(w->req_hstmt);
    auto* narrow = static_cast<SQLCHAR*>(const_cast<void*>(w->req_text));
    auto* wide = static_cast<SQLWCHAR*>(const_cast<void*>(w->req_text));
    SQLRETURN rc;
    bool wide_capture = false;
    switch (w->req_op) {
    case WRK_EXECDIRECT: rc = SQLExecDirect(stmt, narrow, SQL_NTS); break;
    case WRK_PREPARE: rc = SQLPrepare(stmt, narrow, SQL_NTS); break;
    case WRK_EXECUTE: rc = SQLExecute(stmt); break;
    case WRK_EXECDIRECTW:
        rc = SQLExecDirectW(stmt, wide, SQL_NTS);
        wide_capture = true;
        break;
    case WRK_PREPAREW: rc = SQLPrepareW(stmt, wide, SQL_NTS); break;
    default: return SQL_ERROR;  // no such request: nothing is called
    }
    if (rc != SQL_SUCCESS) {
        if (wide_capture)
            collect_diag_w(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, w->req_diag);
        else
            collect_diag(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, w->req_diag);
    }
    return rc;
}

// A request that will not run: its requester is told so.
void refuse_pending(stmt_worker_record* w) {
    host_event* work = w->events[WEV_WORK];
    if (!posted(work)) return;
    work->ops->reset(work);
    post_done(w, SQL_ERROR);
}

}  // namespace

int32_t stmt_worker(stmt_worker_record* w) {
    host_event* const wake[2] = {w->events[WEV_WORK], w->events[WEV_STOP]};
    host_event* work = w->events[WEV_WORK];
    host_event* stop = w->events[WEV_STOP];
    for (;;) {
        int32_t index = -1;
        if (w->thread->ops->wait(w->thread, 2, wake, &index, 0, -1) != 0) {
            refuse_pending(w);
            return -1;
        }
        // The stop stays posted; a request posted with it is refused.
        if (posted(stop)) {
            refuse_pending(w);
            return 0;
        }
        work->ops->reset(work);
        post_done(w, run_request(w));
    }
}

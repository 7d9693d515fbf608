#include "odbclayer/stmt_worker.h"

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"

namespace {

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

}  // namespace

int32_t stmt_worker(stmt_worker_record* w) { return worker_loop::run(w, run_request); }

// The requester's side of the statement worker: hands one request to the
// engine's worker and waits for it on the calling thread, inside the host's
// wait, with the attention routine installed that cancels the statement
// when the user interrupts.
#pragma once
#include <sql.h>

#include <cstdint>

#include "records/driver_records.h"
#include "odbclayer/stmt_worker.h"

// Runs op (WRK_*) on the worker for hstmt. text is the statement, narrow
// for WRK_EXECDIRECT and WRK_PREPARE, UTF-16 for WRK_EXECDIRECTW and
// WRK_PREPAREW, and must end with a zero of its width (the worker passes
// SQL_NTS); null for WRK_EXECUTE. diag receives the call's diagnostics when
// it does not succeed (may be null).
//
// While the request runs, the named value "DB2_HSTMT" holds hstmt and
// cancel_on_attention is installed; both are gone again when this returns.
//
// Answers the ODBC return code of the call, sign-extended; SQL_ERROR when
// the worker ended without answering. A wait that ends without either
// cancels the statement and waits on, however often the wait gives up,
// until the worker answers or ends: the slot is never free while a request
// runs. Only a wait that fails otherwise (its list unusable) answers its
// status cut to 16 bits. *answered (when given) tells whether the answer is
// the call's own: only then does diag hold what the call left.
int32_t stmt_worker_run(stmt_worker_record* worker, int32_t op, SQLHSTMT hstmt, const void* text, diag_record* diag,
                        bool* answered = nullptr);

// The attention routine: cancels the statement named by "DB2_HSTMT"
// (untraced, no diagnostics kept). Always 0.
int32_t cancel_on_attention();

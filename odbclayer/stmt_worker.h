// The statement worker routine: runs on the engine's statement worker
// thread and makes one blocking ODBC call at a time for a thread that waits
// for it, so that the waiting thread sits in a host wait where an attention
// can cancel the statement.
#pragma once
#include <cstdint>

#include "records/driver_records.h"

// Request op codes, in req_op.
inline constexpr int32_t WRK_EXECDIRECT = 0;   // SQLExecDirect, narrow text
inline constexpr int32_t WRK_PREPARE = 1;      // SQLPrepare, narrow text
inline constexpr int32_t WRK_EXECUTE = 2;      // SQLExecute, no text
inline constexpr int32_t WRK_EXECDIRECTW = 3;  // SQLExecDirectW, UTF-16 text
inline constexpr int32_t WRK_PREPAREW = 4;     // SQLPrepareW, UTF-16 text

// Waits for WEV_WORK or WEV_STOP and runs each request: the call's return
// code goes to req_rc and, as the posted value, to WEV_DONE. Answers 0 when
// it stops because WEV_STOP is posted, -1 when its wait fails. A request
// found together with the stop, or waiting when the wait fails, is answered
// SQL_ERROR before the routine ends, so no requester waits for it forever.
int32_t stmt_worker(stmt_worker_record* record);

// Op codes of a statement worker request (req_op of the stmt_worker_record):
// which ODBC call the worker makes with the request's handle and text.
#pragma once
#include <cstdint>

enum worker_op : int32_t {
    WRK_EXECDIRECT = 0,   // SQLExecDirect, narrow text
    WRK_PREPARE = 1,      // SQLPrepare, narrow text
    WRK_EXECUTE = 2,      // SQLExecute, no text
    WRK_EXECDIRECTW = 3,  // SQLExecDirectW, UTF-16 text
    WRK_PREPAREW = 4,     // SQLPrepareW, UTF-16 text
};

// Slot 41 (fill_raw_odbc_ops) and slot 42 (get_stmt_worker) of the odbc_vector.
#pragma once
#include <cstdint>

#include "records/yot_info.h"
#include "odbclayer/odbc_vector.h"
#include "odbclayer/stmt_worker.h"

// Writes the 13 untraced calls into info's raw_odbc_ops and touches nothing
// else of the record. Always 0.
int32_t fill_raw_odbc_ops(yot_info* info);

// The worker routine, the start routine of the statement worker thread.
stmt_worker_fn get_stmt_worker();

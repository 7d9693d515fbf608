// The end of output (slot 543): rows still buffered, a DB2 create-as table
// waiting for its rows, and the commit of what an output or update open
// wrote.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// stmt_state flags read here.
inline constexpr uint32_t STATE_BULK_LOAD_RUNNING = 0x80;
inline constexpr uint32_t STATE_ROWS_BUFFERED = 0x100;
// dbconstr flags.
inline constexpr uint32_t CONN_WRITES_BULK_COPY = 0x4;
inline constexpr uint32_t CONN_COMMIT_CLOSED_CURSORS = 0x10;

int32_t duforc(stmt_ctx* ctx);

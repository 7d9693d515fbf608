// Open and close of a table: the stmt_state of the open with its read
// statement, the fetch method, the connection settings and the sort method;
// at close the end of whatever the open has pending and the release of
// every statement and buffer.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t duopen(stmt_ctx* ctx);
int32_t duclose(stmt_ctx* ctx);

// stmt_state flag bits that the open sets.
inline constexpr uint32_t STATE_GUESS_ROWS = 0x2000;   // READBUFF not given: guess the rows per fetch
inline constexpr uint32_t STATE_SORT_BY_HOST = 0x4000; // sort method "ZOR"
inline constexpr uint32_t STATE_REPREPARE = 0x40;      // prepare again before the cursor opens
inline constexpr uint32_t STATE_BULK_LOAD = 0x80;      // a bulk load is running
inline constexpr uint32_t STATE_INSERTS_BUFFERED = 0x100;

// Row insert (slot 540): each host row of an output open goes into the
// current row of a parameter array (or the insert cursor's row array),
// which is executed when it is full; flushinsbuf executes a partly filled
// array at the end of output.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

inline constexpr status_t DBU_INSERT_WARNING = status_of(0x10127831u);  // the execute answered with information
inline constexpr status_t DBU_NOINSBUF = status_of(0x1012783Cu);        // the row array was refused: one row each
inline constexpr status_t DBU_FLUSH_FAILED = status_of(0x80127831u);
inline constexpr status_t DBU_LOADER_COLUMNS = status_of(0x8012789Cu);
inline constexpr status_t DBU_PARAM_BIND_FAILED = status_of(0x80127816u);
inline constexpr status_t DBU_PREPARE_FAILED = status_of(0x80127806u);

int32_t duins(stmt_ctx* ctx, void* host_row);
// 0 when nothing was pending; else the execute's 0 or 1, or a failure status.
int32_t flushinsbuf(stmt_ctx* ctx);
// Frees the conversion plan of the open's insert statement; the close
// frees the statement itself.
void free_insert_plan(stmt_ctx* ctx);

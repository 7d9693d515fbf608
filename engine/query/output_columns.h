// The column records of a table the host creates (slot 545), built from the
// host's columns, and the extra row-buffer bytes a column needs (slot 605).
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

inline constexpr status_t DBU_NOCOLUMN = status_of(0x80127817u);  // a list names no column of the table
inline constexpr int32_t COLBUF_NONE = 2059;

// stmt_state bits of the output columns.
inline constexpr uint32_t OUT_FROM_HOST_COLUMNS = 0x1;  // out_flags: records built from the host's columns
inline constexpr uint32_t STATE_COLUMN_TYPES_GIVEN = 0x2;

int32_t duoutcols(stmt_ctx* ctx);
int32_t ducolbufsz(stmt_ctx* ctx, table_column* column, int32_t* size);

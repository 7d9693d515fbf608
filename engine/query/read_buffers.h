// The read buffers of an open: where each fetched value lands (straight in
// the host row, in the row buffer of the values that need converting, or
// in a row-wise bound row array for block fetches), the SQLBindCol calls
// for both layouts, and their release.
#pragma once
#include <cstdint>

#include "host/dravello.h"

struct stmt_rec;

inline constexpr int32_t DBU_BIND_FAILED = static_cast<int32_t>(0x80127810u);
inline constexpr int32_t DBU_ROW_ARRAY_ATTR = static_cast<int32_t>(0x8012781Fu);

// stmt_state flag bits read here.
inline constexpr uint32_t STATE_READ_IN_BLOCKS = 0x1;
inline constexpr uint32_t STATE_PREPARE_AT_OPEN = 0x40;
inline constexpr uint32_t STATE_GUESS_READBUFF = 0x2000;

// Flag bits of a read statement (stmt_rec flags).
inline constexpr uint32_t READ_INDEX_RESULT = 0x1;
inline constexpr uint32_t READ_EXECUTED_BY_PREPARE = 0x2;
inline constexpr uint32_t READ_TABLE_LIST = 0x4;
inline constexpr uint32_t READ_CURSOR_OPEN = 0x8;
inline constexpr uint32_t READ_INDEX_INFO = 0x10;
inline constexpr uint32_t READ_DATA_SOURCES = 0x20;
inline constexpr uint32_t READ_DATA_SOURCES_STARTED = 0x40;
inline constexpr uint32_t READ_DBMS_INFO = 0x80;
inline constexpr uint32_t READ_DBMS_INFO_DELIVERED = 0x100;
inline constexpr uint32_t READ_UNIQUE_FROM_NON_UNIQUE = 0x800;
inline constexpr uint32_t READ_NO_ROWS = 0x4000;
inline constexpr uint32_t READ_TABLE_STATISTICS = 0x10000;
inline constexpr uint32_t READ_STATISTICS_DELIVERED = 0x20000;
// Statements that are always read one row at a time.
inline constexpr uint32_t READ_ONE_ROW_KINDS = 0x148B5;

// The largest row array a block fetch allocates; the rows per fetch are
// cut so that the array stays within it.
inline constexpr int64_t ROW_ARRAY_LIMIT_BYTES = 64ll * 1024 * 1024;

// Sets up the read buffers and binds the requested columns. host_row may
// be null or point at null. 0, X_ENOMEM, DBU_ROW_ARRAY_ATTR, HOST_EBADARG
// (a requested column outside the description) or a status of du_bindcols.
int32_t dugbfie(stmt_ctx* ctx, void** host_row);  // slot 529
// 0, DBU_BIND_FAILED, or the status of DRAVELLO's error service.
int32_t du_bindcols(stmt_ctx* ctx);
// Releases what dugbfie allocated, except what the open keeps. 0 always.
int32_t dufreebuf(stmt_ctx* ctx);  // slot 533
// Everything the read buffers of the open still hold, kept buffers and the
// update copies included; the close of the open calls it.
void release_read_buffers(stmt_ctx* ctx);

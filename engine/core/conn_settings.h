// The ODBC attributes of an open's connection and statement, set from the
// LIBNAME and data-set options, and the small slots that go with them.
#pragma once
#include <cstdint>

#include "host/dravello.h"

inline constexpr int32_t DBU_READ_ISOLATION = static_cast<int32_t>(0x80127819u);
inline constexpr int32_t DBU_UPDATE_ISOLATION = static_cast<int32_t>(0x8012782Bu);
inline constexpr int32_t DBU_STABLE_READ = static_cast<int32_t>(0x8012784Bu);
inline constexpr int32_t DBU_CURSOR_TYPE = static_cast<int32_t>(0x80127833u);
inline constexpr int32_t DBU_KEYSET_SIZE = static_cast<int32_t>(0x80127834u);
inline constexpr int32_t DBU_NO_STMT_HANDLE = static_cast<int32_t>(0x8012782Eu);
inline constexpr int32_t DBU_NOLOCK_UNAVAILABLE = static_cast<int32_t>(0x8012781Bu);

// stmt_state flag bits read and written here.
inline constexpr uint32_t STATE_BLOCK_FETCH = 0x1;
inline constexpr uint32_t STATE_BULK_COPY = 0x4;
inline constexpr uint32_t STATE_PENDING_WORK = 0x10;   // roll back even with autocommit on
inline constexpr uint32_t STATE_UPDATE_STMT_SET = 0x800;
inline constexpr uint32_t STMTREC_NETEZZA_ROWID = 0x40000;

// The isolation value of an option text: RC 2, S 8, RR 4, V 16, and for
// reads UR and RU 1; anything else -1.
int32_t isolation_value(const char* text, int32_t length, bool for_read);

int32_t setconloc(stmt_ctx* ctx);
int32_t setstop(stmt_ctx* ctx);
int32_t setstop2(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql, void* unused);
// 1: updates and deletes go through the cursor; 0: positioned SQL.
int32_t use_setpos_update(stmt_ctx* ctx);
int32_t ducollist(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql);
int32_t dusqlhook(stmt_ctx* ctx, void* argument, int32_t count);
int32_t durollback(stmt_ctx* ctx);

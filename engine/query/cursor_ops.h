// The cursor of an open's read statement: open (execute), one row per
// call into the host row, close.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

// Beside DBU_NODATA, DBU_OPENERR and DBU_CLOSERR of the status codes.
inline constexpr int32_t DBU_NODATA_WARNING = 0x141278A3;
inline constexpr int32_t DBU_FETCH_FAILED = static_cast<int32_t>(0x80127809u);
inline constexpr int32_t DBU_ROW_WITH_INFO = 0x10927835;

// key may be null; a key record starts with its 16-bit key count.
int32_t dugeti(stmt_ctx* ctx, void* key);  // slot 530
int32_t duget(stmt_ctx* ctx);              // slot 531
int32_t dugett(stmt_ctx* ctx);             // slot 532

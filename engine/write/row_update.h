// Row update and delete on an update open (slots 541 and 542): the current
// row of the read cursor is changed through SQLSetPos, through UPDATE and
// DELETE positioned on the cursor by its name, or (Netezza) by its row id.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

struct stmt_rec;

inline constexpr status_t DBU_DELETE_CURSOR_NAME = status_of(0x80127813u);
inline constexpr status_t DBU_UPDATE_PREPARE = status_of(0x80127806u);  // allocation, preparation or reset
inline constexpr status_t DBU_UPDATE_BIND = status_of(0x80127816u);
inline constexpr status_t DBU_DELETE_WARNING = 0x1012780D;             // row-id delete answered with information
inline constexpr status_t DBU_UPDATE_WARNING = 0x10127830;             // update answered with information
inline constexpr status_t DBU_TRANSCODE = status_of(0x801278E5u);

int32_t duupd(stmt_ctx* ctx, void* new_row);
int32_t dudel(stmt_ctx* ctx, void* row);

// 1 when column `index` (0-based, among the described columns) of the new
// row differs from the row last read; 0 when it is the same. Marks every
// column of the read statement the first time it is asked after a read.
int32_t update_column_changed(stmt_ctx* ctx, const void* new_row, int32_t index);

// Frees the update statement's buffers, lists, text and record (not its
// statement handle) and clears the open's pointer to it.
void free_update_stmt(stmt_rec* stmt, stmt_ctx* ctx);

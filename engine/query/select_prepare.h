// The statement that reads an open table: its text (DRAVELLO's, with the
// DB2 read-only clause) and its preparation.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t dubldsel(stmt_ctx* ctx);
int32_t duprep(stmt_ctx* ctx);

// stmt_rec flag of the read statement: the preparation executed it already.
inline constexpr uint32_t READ_EXECUTED_DIRECTLY = 0x2;
// dbconstr flag bits of a prepared statement whose cursor is not open yet.
inline constexpr uint32_t CONN_PREPARED_NOT_OPEN = 0x1;
inline constexpr uint32_t CONN_SETTINGS_CHANGED = 0x2;

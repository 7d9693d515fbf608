// The requested columns of an open, one after the other, as they go into a
// column list: the second table description when the open has one, else
// the first.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/query/column_record.h"
#include "host/dravello.h"

inline constexpr int32_t DBU_NO_COLUMN = static_cast<int32_t>(0x80127807u);  // DBU_DESCRIBE

// The record of the i-th requested column, or null when the description
// does not hold it.
column_record* requested_column(const stmt_ctx* ctx, int32_t i);

// Writes the comma piece between columns, the blank piece and each name
// through the identifier writer
// (column mode). A name without storage first gets an empty buffer of the
// longest column name from the statement's pool. 0, X_ENOMEM,
// DBU_NO_COLUMN or the status of an append.
int32_t append_column_names(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql);
// The same for the described columns `numbers` (0-based, of the open's
// first description), in that order.
int32_t append_listed_columns(stmt_ctx* ctx, const std::vector<int32_t>& numbers, sql_buffer* sql);

/*
 * Appends the column names of an open to SQL text. requested_column maps a position to a column
 * record through the table description and, when it has one, its list of requested column numbers.
 * append_names writes, for each position, a comma piece before every name but the first, then a
 * blank piece, then the name through dbms_name_append. Names without storage get a zeroed pool
 * buffer first. The two exported functions differ only in how a position picks its column.
 */
#include "engine/core/column_names.h"

#include "records/driver_records.h"
#include "engine/query/dbms_name_append.h"
#include "host/status_codes.h"

namespace {

// Buffer size used when the DBMS reports no positive longest column-name length.
constexpr int32_t UNKNOWN_NAME_BYTES = 257;

// Allocates longest+1 zeroed bytes (for example 128 gives 129), or 257 bytes, from the statement's
// pool, and gives the column an empty name with that capacity.
int32_t give_name_storage(const stmt_ctx* ctx, column_record* column) {
    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const int32_t longest = record && record->dbms_info ? record->dbms_info->max_column_name_len : 0;
    const int32_t bytes = longest > 0 ? longest + 1 : UNKNOWN_NAME_BYTES;
    auto* text = static_cast<char*>(pool_alloc(ctx->pool, bytes, POOL_ZERO));
    if (!text) return X_ENOMEM;
    column->name = counted_text{0, bytes, text, ctx->pool};
    return 0;
}

}  // namespace

column_record* requested_column(const stmt_ctx* ctx, int32_t i) {
    // The second description, when set, is used instead of the first.
    const table_desc* table = ctx->requested_table ? ctx->requested_table : static_cast<const table_desc*>(ctx->table);
    if (!table || !table->columns || i < 0) return nullptr;
    // Column numbers are bounded by the larger of the described and visible counts.
    const int32_t count = table->described_count > table->visible_count ? table->described_count : table->visible_count;
    int32_t number = i;
    // With a requested list, i indexes that list; for example requested {4,1} and i = 1 give
    // column 1. Without one, i is the column number itself.
    if (table->requested_count > 0) {
        if (i >= table->requested_count || !table->requested) return nullptr;
        number = table->requested[i];
    }
    if (number < 0 || number >= count) return nullptr;
    return static_cast<column_record*>(table->columns[number].column_record);
}

namespace {

// The names of the columns `column_of` gives for 0..count-1.
template <typename ColumnOf>
int32_t append_names(stmt_ctx* ctx, int32_t count, sql_buffer* sql, ColumnOf column_of) {
    conn_block* conn = ctx->conn;
    const eng_keyword_pieces* kw = eng_keywords(conn->vector);
    const auto append = conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    int32_t rc = 0;
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
        column_record* column = column_of(i);
        // A missing column ends the list at once with DBU_NO_COLUMN; text already appended stays
        // in sql.
        if (!column) return DBU_NO_COLUMN;
        if (!column->name.text) rc = give_name_storage(ctx, column);
        // Pieces come from the engine's keyword table, so the comma and blank texts are those of
        // the DBMS vector.
        if (rc == 0 && i > 0) rc = append(kw->comma.text, kw->comma.length, sql);
        if (rc == 0) rc = append(kw->blank.text, kw->blank.length, sql);
        if (rc == 0)
            rc = dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, column->name.text, column->name.length,
                                  NAME_COLUMN, sql, ctx->open_flags);
    }
    return rc;
}

}  // namespace

int32_t append_column_names(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql) {
    return append_names(ctx, column_count, sql, [ctx](int32_t i) { return requested_column(ctx, i); });
}

int32_t append_listed_columns(stmt_ctx* ctx, const std::vector<int32_t>& numbers, sql_buffer* sql) {
    const table_desc* table = ctx->table;
    // Here the bound is visible_count alone, and the requested list is not consulted.
    return append_names(ctx, static_cast<int32_t>(numbers.size()), sql, [table, &numbers](int32_t i) -> column_record* {
        const int32_t n = numbers[static_cast<size_t>(i)];
        if (!table || !table->columns || n < 0 || n >= table->visible_count) return nullptr;
        return static_cast<column_record*>(table->columns[n].column_record);
    });
}

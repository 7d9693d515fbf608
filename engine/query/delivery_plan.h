// The delivery plan of a read, row by row or in blocks: what each requested
// column's delivery needs, worked out once after the columns are bound (its
// kind, its fetch mark, its limit, where its value lies in a row of the
// array), so a row's delivery is a walk over one flat array rather than a
// chase from the host column to its column record and describe entry and a
// choice by type for every value. It lives in the read statement's second
// buffer (aux_buffer), is released with the read buffers and dropped by
// every new binding.
#pragma once
#include <cstdint>

#include "engine/query/fetch_marks.h"
#include "engine/query/read_buffers.h"
#include "engine/query/read_columns.h"
#include "engine/text/datetime_memo.h"
#include "engine/text/text_datetime.h"

enum class delivery_kind : uint8_t {
    number,        // the double is in place; NULL is the missing value
    converted_number,  // a BIT or BIGINT: the double made from the fetched value
    number_text,   // a number fetched as text into the row buffer: read by the number reader
    datetime,      // a date, time or timestamp through the date service
    fitting_text,  // single-byte text or binary of a fixed-length host value (unless it may be a BLOB's literal)
    guid,          // a GUID of a block read: its characters, braced or not
    general,       // the full character steps
};

struct delivery_step {
    table_column* column;
    col_desc* bind;
    column_record* record;
    int64_t limit;       // value_limit of the column
    int32_t position;
    delivery_kind kind;
    bool blob_literals;    // a text the driver may have handed a BLOB over in as its literal
    int32_t fetched_at;    // block reads: where the value lies in a row of the array,
    int32_t indicator_at;  // and its indicator
    dt_day_memo day;     // dates and timestamps: the last day converted
    fetch_mark mark;     // where the fetch marks what the driver must write

    read_column as_column() const { return {column, record, bind, position}; }
};

// The block copy of a row's data into the host row: from the first
// requested value to the end of the data width; no bytes when that does
// not lie inside the host row.
struct block_copy {
    char* host_from = nullptr;
    int64_t row_from = 0;
    int64_t bytes = 0;
};

struct delivery_plan {
    // What the plan was made from: a read whose column list is no longer
    // this one makes a new plan.
    const table_desc* table;
    const int32_t* requested;
    int32_t requested_count;
    const table_column* columns;
    const col_desc* entries;
    int32_t count;
    // Block reads: what a row's delivery takes from the open, worked out
    // again for each block: the block copy, where the varying values lie,
    // the engine's transcoders and the connection's GUID braces.
    block_copy copy;
    int64_t varying_at;
    bool transcodes;
    bool wide_engine;
    bool guid_braces;
    bool guid_lower;

    // The count steps follow the plan in its block.
    delivery_step* steps() { return reinterpret_cast<delivery_step*>(this + 1); }
};
static_assert(sizeof(delivery_plan) % alignof(delivery_step) == 0);

// Reads with a row filter or rows of their own (the catalog results) take
// the general road and have no plan.
inline constexpr uint32_t READ_UNPLANNED_KINDS =
    READ_DATA_SOURCES | READ_DBMS_INFO | READ_UNIQUE_FROM_NON_UNIQUE | READ_INDEX_RESULT | READ_TABLE_LIST;

// Makes the plan of the open's bound columns, for the layout the open reads
// in (a row, or a row of the array), in place of any earlier one: 0, or
// X_ENOMEM.
int32_t delivery_plan_make(const settings_call& c, stmt_rec* rec);
// The open's plan when it was made for the column list the read has now;
// else null (the read then takes the general road). Inline: asked per row.
inline delivery_plan* delivery_plan_of(const stmt_ctx* ctx, const stmt_rec* rec) {
    auto* plan = static_cast<delivery_plan*>(rec->aux_buffer);
    if (!plan) return nullptr;
    const table_desc* table = ctx->requested_table ? ctx->requested_table : ctx->table;
    const col_desc* entries = rec->columns ? rec->columns->entries : nullptr;
    const bool same = plan->table == table && plan->entries == entries &&
                      (!table || (plan->requested == table->requested &&
                                  plan->requested_count == table->requested_count && plan->columns == table->columns));
    return same ? plan : nullptr;
}
// Drops the plan.
void delivery_plan_drop(stmt_ctx* ctx, stmt_rec* rec);

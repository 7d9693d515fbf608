/*
 * Builds a read's delivery plan in one pool block, the plan header followed by one step per read
 * column. delivery_plan_make frees any earlier plan, sizes the block from the column count and
 * records the table, requested list, columns and describe entries it was made from, which
 * delivery_plan_of compares on each row to spot a stale plan. It then fills each step with the
 * column's delivery kind, offsets and fetch mark. The block and its size are kept in aux_buffer,
 * where delivery_plan_drop frees them.
 */
#include "engine/query/delivery_plan.h"

#include <new>

#include "engine/core/settings_call.h"
#include "engine/query/number_fetch.h"
#include "host/host_objects.h"
#include "host/status_codes.h"

namespace {

// Computed in 64 bits so a large count cannot wrap before the INT32_MAX check; three columns take
// the header size plus three step sizes.
int64_t plan_bytes(int32_t count) {
    return static_cast<int64_t>(sizeof(delivery_plan)) + static_cast<int64_t>(sizeof(delivery_step)) * count;
}

// The requested table wins over ctx->table, the same choice delivery_plan_of makes; if the two
// differed, no plan would ever match.
const table_desc* table_read(const stmt_ctx* ctx) { return ctx->requested_table ? ctx->requested_table : ctx->table; }

// The direct deliveries the row and block reads make without the general
// steps; the choice is the one they made per value, taken once.
delivery_kind kind_of(const read_column& col, bool transcodes, bool block) {
    // Numbers split by how they are fetched; text that is transcoded goes to the general steps,
    // since it may be a BLOB's literal.
    switch (col.record->sql_type) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case SQLT_BIT: case -6: case SQLT_BIGINT:
        switch (number_fetch_of(col.record->desc)) {
        case number_fetch::as_double: return delivery_kind::number;
        case number_fetch::as_text: return delivery_kind::number_text;
        default: return delivery_kind::converted_number;
        }
    case SQLT_DATE: case SQLT_TIME: case SQLT_TIMESTAMP: case SQLT_SS_TIME2:
        return delivery_kind::datetime;
    case SQLT_CHAR: case SQLT_VARCHAR: case SQLT_LONGVARCHAR:
        // A text that may be a BLOB's literal is looked at per value (fitting_text).
        if (transcodes) return delivery_kind::general;
        // Text that is not transcoded is judged like binary: fetched as text or bound to a varying
        // host value means general, otherwise fitting_text.
        [[fallthrough]];
    case -2: case -3: case -4:  // binary; one fetched as text is read from its area
        if (col.record->binary_as_text) return delivery_kind::general;
        return col.column->host_kind == HOST_KIND_VARYING ? delivery_kind::general : delivery_kind::fitting_text;
    case SQLT_GUID:
        // The GUID delivery is only used in block reads.
        return block ? delivery_kind::guid : delivery_kind::general;
    default:
        return delivery_kind::general;
    }
}

}  // namespace

void delivery_plan_drop(stmt_ctx* ctx, stmt_rec* rec) {
    // Clearing the pointer and size makes a second drop do nothing, so the block is never freed
    // twice.
    if (!rec || !rec->aux_buffer) return;
    pool_free(ctx->pool, rec->aux_buffer, rec->aux_buffer_size);
    rec->aux_buffer = nullptr;
    rec->aux_buffer_size = 0;
}

int32_t delivery_plan_make(const settings_call& c, stmt_rec* rec) {
    stmt_ctx* ctx = c.ctx;
    delivery_plan_drop(ctx, rec);
    const read_columns cols(ctx);
    const int64_t bytes = plan_bytes(cols.count);
    // aux_buffer_size is 32 bits, so a larger block is refused as out of memory.
    if (bytes > INT32_MAX) return X_ENOMEM;
    void* block = pool_alloc(ctx->pool, bytes, POOL_ZERO);
    if (!block) return X_ENOMEM;
    auto* plan = new (block) delivery_plan{};
    const table_desc* table = table_read(ctx);
    plan->table = table;
    if (table) {
        plan->requested = table->requested;
        plan->requested_count = table->requested_count;
        plan->columns = table->columns;
    }
    plan->entries = rec->columns ? rec->columns->entries : nullptr;
    plan->count = cols.count;

    const engine_ctx* engine = engine_of(ctx);
    const bool transcodes = engine && engine->tc_data_to_session;
    const bool in_blocks = c.state && (c.state->flags & STATE_READ_IN_BLOCKS);
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        delivery_step* step = new (plan->steps() + k) delivery_step{};
        step->column = col.column;
        step->bind = col.bind;
        step->record = col.record;
        step->limit = value_limit(col);
        step->position = k;
        step->kind = kind_of(col, transcodes, in_blocks);
        step->blob_literals = col.record->blob_literals != 0;
        // A value fetched into a date-time area is read from that area's offset; any other value
        // is read from the column's own value offset.
        step->fetched_at = fetched_into_area(col.record) ? col.record->desc.datetime_area_offset
                                                          : col.column->value_offset;
        // Indicators take 8 bytes per column after the record's indicator offset, so column 2 sits
        // at that offset plus 16.
        step->indicator_at = rec->indicator_offset + 8 * k;
        step->mark = fetch_mark_of(c, col);
    }
    rec->aux_buffer = block;
    rec->aux_buffer_size = static_cast<int32_t>(bytes);
    return 0;
}

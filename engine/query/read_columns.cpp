#include "engine/query/read_columns.h"

// The requested description when DRAVELLO set one, else the open's own.
// Without a list of requested numbers every described column is read.
read_columns::read_columns(stmt_ctx* ctx) {
    table = ctx->requested_table ? ctx->requested_table : ctx->table;
    auto* state = static_cast<stmt_state*>(ctx->state);
    rec = state ? state->read_stmt : nullptr;
    if (!table || !table->columns) {
        valid = table == nullptr;
        return;
    }
    const int32_t described = table->described_count > 0 ? table->described_count : table->visible_count;
    count = table->requested_count > 0 ? table->requested_count : described;
    if (table->requested_count > 0) {
        if (!table->requested) valid = false;
        for (int32_t k = 0; valid && k < count; ++k)
            if (table->requested[k] < 0 || table->requested[k] >= described) valid = false;
    }
    if (!valid) count = 0;
    columns = table->columns;
    if (table->requested_count > 0) requested = table->requested;
    if (rec && rec->columns && rec->columns->entries) {
        entries = rec->columns->entries;
        entry_count = rec->columns->count;
    }
}

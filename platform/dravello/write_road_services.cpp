#include <cstdint>

#include "platform/dravello/write_road.h"

int32_t eng_cursors_closed(stmt_ctx* ctx, int32_t /*behaviour*/) {
    if (!ctx || !ctx->conn || !ctx->conn->vector) return 0;
    dbms_vector* v = ctx->conn->vector;
    const auto count = reinterpret_cast<intptr_t>(v->slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT));
    v->set_slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT, reinterpret_cast<void*>(count + 1));
    return 0;
}

// The host's table-creation options are not among the stand-in's data-set
// options, so no position has text to add.
int32_t eng_append_create_opts(stmt_ctx* /*ctx*/, sql_buffer* /*buf*/, int32_t /*position*/) { return 0; }

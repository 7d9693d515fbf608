// The update road (update_road.h).
#include "platform/dravello/update_road.h"

#include <string>

#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/where_writer.h"

namespace {

constexpr int SLOT_DUUPD = 541;
constexpr int SLOT_DUDEL = 542;
constexpr int SLOT_DUCOLLIST = 571;
constexpr int SLOT_SETSTOP2 = 572;
using ctx_op = int32_t (*)(stmt_ctx* ctx);
using row_op = int32_t (*)(stmt_ctx* ctx, void* row);
using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);
using ducollist_fn = int32_t (*)(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql);
using setstop2_fn = int32_t (*)(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql, void* unused);

int32_t put(sql_buffer* buf, const eng_keyword& k) { return eng_sqlbuf_append(k.text, k.length, buf); }

// A change that failed rolls the open's changes back at its close.
int32_t kept(stmt_ctx* ctx, int32_t rc) {
    if (rc < 0) ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    return rc;
}

// A row to change: read last, by a read that did not fail, on an open whose
// changes have not failed (after a failure the driver gets no further call:
// its connection may be gone).
bool current_row(const table_cursor* cursor) {
    return cursor && (cursor->state & CURSOR_OPEN) && !(cursor->state & (CURSOR_NO_ROW | CURSOR_CHANGE_FAILED)) &&
           cursor->rows_read > 0 && cursor->ctx && (cursor->ctx->open_flags & OPEN_UPDATE_ANY);
}

int32_t changed(table_cursor* cursor, int32_t rc) {
    if (rc < 0) cursor->state |= CURSOR_CHANGE_FAILED;
    return kept(cursor->ctx, rc);
}

}  // namespace

bool update_select_due(const stmt_ctx* ctx) {
    const table_desc* table = ctx->table;
    return (ctx->open_flags & OPEN_UPDATE_ANY) && table && table->visible_count > 0 && table->columns &&
           table->columns[0].name;
}

int32_t eng_build_update_stmt(dbms_vector* vector, sql_buffer* sql, stmt_ctx* ctx) {
    const eng_keyword_pieces* kw = eng_keywords(vector);
    const int32_t count = ctx->table->visible_count;
    int32_t rc = eng_sqlbuf_reset(sql);
    if (rc == 0) rc = put(sql, kw->select);
    if (rc == 0) rc = vector->op<ducollist_fn>(SLOT_DUCOLLIST)(ctx, count, sql);
    if (rc == 0) rc = put(sql, kw->from);
    if (rc == 0) rc = vector->op<duqualtbl_fn>(SLOT_DUQUALTBL)(ctx, sql);
    // The condition the driver wrote precedes what setstop2 adds (FOR UPDATE).
    if (rc == 0) rc = append_where_condition(vector, ctx, sql);
    if (rc == 0) rc = vector->op<setstop2_fn>(SLOT_SETSTOP2)(ctx, count, sql, nullptr);
    return rc;
}

int32_t prepare_update_select(dbms_vector* vector, stmt_ctx* ctx) {
    int32_t rc = vector->op<ctx_op>(SLOT_DUBLDSEL)(ctx);
    if (rc == 0) rc = vector->op<ctx_op>(SLOT_DUPREP)(ctx);
    // The statement the cursor runs is described again: the driver may have
    // added a hidden trailing column (the rows' id) to it. One the data
    // source will not describe keeps the first description; it fails at its
    // execute, with the read's condition in place.
    if (rc == 0 && vector->op<ctx_op>(SLOT_DUUDESC)(ctx) == 0) rc = map_described_columns(vector, ctx);
    return rc;
}

int32_t update_open(dbms_vector* vector, conn_block* library, const read_request* request, table_cursor** out) {
    // Every column is read: the changes name them all.
    if (!request || request->column_count != 0 || (request->flags & READREQ_DESCRIBE_ONLY)) return HOST_EBADARG;
    // Every name the open writes comes from the describe, so each is kept as
    // the data source gave it: a name in mixed case reaches its column. A
    // value the caller gives comes after and holds.
    std::string options = "KEEP_COLUMN_NAMES=YES";
    if (request->dataset_options && request->dataset_length > 0)
        options.append(" ").append(request->dataset_options, static_cast<size_t>(request->dataset_length));
    read_request kept = *request;
    kept.dataset_options = options.data();
    kept.dataset_length = static_cast<int32_t>(options.size());
    return open_table_as(vector, library, &kept, OPEN_UPDATE, out);
}

int32_t update_row(dbms_vector* vector, table_cursor* cursor, const void* new_row) {
    if (!vector || !current_row(cursor) || !new_row) return HOST_EBADARG;
    stmt_ctx* ctx = cursor->ctx;
    ctx->error.native_error = 0;  // 100 after the call: the driver changed no row
    return changed(cursor, vector->op<row_op>(SLOT_DUUPD)(ctx, const_cast<void*>(new_row)));
}

int32_t delete_row(dbms_vector* vector, table_cursor* cursor) {
    if (!vector || !current_row(cursor)) return HOST_EBADARG;
    stmt_ctx* ctx = cursor->ctx;
    ctx->error.native_error = 0;
    return changed(cursor, vector->op<row_op>(SLOT_DUDEL)(ctx, const_cast<void*>(cursor->current_row)));
}

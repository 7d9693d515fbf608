// The update road (update_road.h).
#include "platform/dravello/update_road.h"

#include <strings.h>

#include <string>
#include <string_view>
#include <vector>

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

// The columns a request for only those its changes need asks the driver to
// read, as the table's requested columns (in the table's order): the
// requested ones (each column whose name equals one but for case, so the
// caller still tells them apart), the first and those the WHERE expression
// reads.
int32_t ask_changed_columns(dbms_vector* vector, stmt_ctx* ctx, const read_request* request) {
    table_desc* table = ctx->table;
    const int32_t visible = table->visible_count;
    std::vector<bool> wanted(static_cast<size_t>(visible), false);
    wanted[0] = true;
    for (int32_t k = 0; k < request->column_count; ++k) {
        const std::string_view name(request->columns[k] ? request->columns[k] : "");
        for (int32_t i = 0; i < visible; ++i) {
            const table_column& c = table->columns[i];
            if (c.name && c.name_length == static_cast<int32_t>(name.size()) &&
                strncasecmp(c.name, name.data(), name.size()) == 0)
                wanted[static_cast<size_t>(i)] = true;
        }
    }
    if (request->where) {
        if (request->where_length < 0) return HOST_EBADARG;
        where_plan* plan = nullptr;
        const int32_t rc = where_compile(vector, ctx, request->where, request->where_length, WHERE_HOST_ONLY, &plan);
        if (rc != 0) return rc;
        for (const int32_t c : where_columns(plan))
            if (c >= 0 && c < visible) wanted[static_cast<size_t>(c)] = true;
        where_free(plan);
    }
    auto* list = static_cast<int32_t*>(pool_alloc(ctx->pool, int64_t{sizeof(int32_t)} * visible, POOL_ZERO));
    if (!list) return X_ENOMEM;
    int32_t count = 0;
    for (int32_t i = 0; i < visible; ++i)
        if (wanted[static_cast<size_t>(i)]) list[count++] = i;
    table->requested = list;
    table->requested_count = count;
    return 0;
}

}  // namespace

bool update_select_due(const stmt_ctx* ctx) {
    const table_desc* table = ctx->table;
    return (ctx->open_flags & OPEN_UPDATE_ANY) && table && table->visible_count > 0 && table->columns &&
           table->columns[0].name;
}

int32_t eng_build_update_stmt(dbms_vector* vector, sql_buffer* sql, stmt_ctx* ctx) {
    const eng_keyword_pieces* kw = eng_keywords(vector);
    const table_desc* table = ctx->table;
    const int32_t count = table->requested_count > 0 ? table->requested_count : table->visible_count;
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

int32_t prepare_update_select(dbms_vector* vector, stmt_ctx* ctx, const read_request* request) {
    const bool narrowed = (request->flags & READREQ_CHANGED_COLUMNS) && ctx->table->visible_count > 0;
    int32_t rc = narrowed ? ask_changed_columns(vector, ctx, request) : 0;
    if (rc == 0) rc = vector->op<ctx_op>(SLOT_DUBLDSEL)(ctx);
    if (rc == 0) rc = vector->op<ctx_op>(SLOT_DUPREP)(ctx);
    // What the statement reads is the open's description from now on.
    ctx->table->requested = nullptr;
    ctx->table->requested_count = 0;
    // The statement the cursor runs is described again: the driver may have
    // added a hidden trailing column (the rows' id) to it. One the data
    // source will not describe keeps the first description, which is the
    // statement's when it reads every column; it fails at its execute, with
    // the read's condition in place.
    if (rc != 0) return rc;
    const int32_t described = vector->op<ctx_op>(SLOT_DUUDESC)(ctx);
    if (described == 0) return map_described_columns(vector, ctx);
    return narrowed ? described : 0;
}

int32_t update_open(dbms_vector* vector, conn_block* library, const read_request* request, table_cursor** out) {
    // Every column is read, or those the changes need: the request's
    // columns only name them.
    if (!request || (request->column_count != 0 && !(request->flags & READREQ_CHANGED_COLUMNS)) ||
        (request->flags & READREQ_DESCRIBE_ONLY))
        return HOST_EBADARG;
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

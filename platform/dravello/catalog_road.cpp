// DRAVELLO's catalog and keyed-read roads: the table list, index list and
// key queries read as tables, and reads by key values through the driver's
// keyed WHERE clause.
#include <cstring>

#include "host/host_objects.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/engine_interface.h"
#include "platform/dravello/read_road.h"

// The records of a keyed open, from the open's pool.
struct keyed_state {
    // request points at index and where, and index points at keys. set_up_keys makes these links,
    // so the four records are allocated together and must stay together.
    keyed_request request;
    index_record index;
    key_list keys;
    sql_buffer where;
};

namespace {

using ctx_op = int32_t (*)(stmt_ctx* ctx);
using duqidx_fn = int32_t (*)(stmt_ctx* ctx, const counted_text* table);
using dugtkey_fn = int32_t (*)(stmt_ctx* ctx, int32_t kind, int32_t count, const char* const* names,
                               const int32_t* lengths);
using dufmidx_fn = int32_t (*)(stmt_ctx* ctx, key_part* part, const counted_text* index_name,
                               const counted_text* column_name, table_desc* table);
using dudxset_fn = int32_t (*)(stmt_ctx* ctx, keyed_request* request);
using dugeti_fn = int32_t (*)(stmt_ctx* ctx, void* key);

// Runs the driver operation stored in the slot with only the context. Each step that needs no
// other argument goes through here.
int32_t call(dbms_vector* v, int slot, stmt_ctx* ctx) { return v->op<ctx_op>(slot)(ctx); }

// The keyed WHERE clause after the describe: the key parts found by name,
// the clause written by the driver, and the SELECT prepared again with it.
int32_t set_up_keys(dbms_vector* v, stmt_ctx* ctx, const keyed_open_request* request, keyed_state** out) {
    // Both allocations are zeroed, so each part's next starts null and the last part's next stays
    // null.
    host_pool* pool = ctx->pool;
    auto* keyed = static_cast<keyed_state*>(pool_alloc(pool, sizeof(keyed_state), POOL_ZERO));
    auto* parts = static_cast<key_part*>(pool_alloc(pool, request->key_count * int64_t{sizeof(key_part)}, POOL_ZERO));
    if (!keyed || !parts) return X_ENOMEM;
    *out = keyed;
    counted_text index{};
    // A missing index name is passed as empty text with length 0.
    index.text = const_cast<char*>(request->index_name ? request->index_name : "");
    index.length = request->index_name ? request->index_length : 0;
    const auto find = v->op<dufmidx_fn>(SLOT_DUFMIDX);
    // Each key column is found by name in the index against the described table and then chained
    // after the previous part. For key_columns {"A","B"}, parts[0].next is &parts[1], so the list
    // keeps the request's order.
    for (int32_t i = 0; i < request->key_count; ++i) {
        counted_text column{};
        column.text = const_cast<char*>(request->key_columns[i] ? request->key_columns[i] : "");
        column.length = static_cast<int32_t>(std::strlen(column.text));
        const int32_t rc = find(ctx, &parts[i], &index, &column, ctx->table);
        if (rc != 0) {
            // The name of the column that could not be found becomes the message parameter before
            // the status is returned.
            host_call<svc::set_msg_params>(module_host(), 1, column.text, column.length);
            return rc;
        }
        if (i > 0) parts[i - 1].next = &parts[i];
    }
    keyed->keys.count = request->key_count;
    keyed->keys.first = parts;
    keyed->index.keys = &keyed->keys;
    keyed->request.index = &keyed->index;
    keyed->request.where = &keyed->where;
    // Each step runs only if the one before it succeeded: buffer set-up, the driver writing the
    // clause, registration, rebuilding the SELECT, then preparing it.
    int32_t rc = eng_sqlbuf_init(pool, &keyed->where, 256);
    if (rc == 0) rc = v->op<dudxset_fn>(SLOT_DUDXSET)(ctx, &keyed->request);
    // The clause is registered with the context before the SELECT is built again, so the rebuild
    // can include it.
    if (rc == 0) keyed_where_register(ctx, &keyed->where);
    // The SELECT again, now with the clause, and prepared with it.
    if (rc == 0) rc = call(v, SLOT_DUBLDSEL, ctx);
    if (rc == 0) rc = call(v, SLOT_DUPREP, ctx);
    return rc;
}

}  // namespace

int32_t open_catalog(dbms_vector* vector, conn_block* library, const catalog_request* request, table_cursor** out) {
    // An index list needs a table name, and a key query needs names whenever it gives a count.
    if (!vector || !request || !out) return HOST_EBADARG;
    if (request->kind == CATALOG_INDEX_LIST && (!request->table || request->table_length <= 0)) return HOST_EBADARG;
    if (request->kind == CATALOG_KEY_QUERY && request->name_count > 0 && !request->names) return HOST_EBADARG;
    read_request read{};
    // The open is named after the table it lists, or after its kind.
    static constexpr char k_list_name[] = "_CATALOG_";
    // A table list without a table opens under "_CATALOG_" with length 9.
    read.table = request->table && request->table_length > 0 ? request->table : k_list_name;
    read.table_length = request->table && request->table_length > 0 ? request->table_length
                                                                     : static_cast<int32_t>(sizeof k_list_name - 1);
    read.dataset_options = request->dataset_options;
    read.dataset_length = request->dataset_length;
    // Each kind supplies only the statement step, which builds its catalog query through the
    // driver and prepares it; open_road does the rest of the read.
    road_steps steps;
    switch (request->kind) {
    case CATALOG_TABLE_LIST:
        steps.statement = [](dbms_vector* v, stmt_ctx* ctx) {
            int32_t rc = call(v, SLOT_DUQMEM, ctx);
            if (rc == 0) rc = call(v, SLOT_DUPREP, ctx);
            return rc;
        };
        break;
    case CATALOG_INDEX_LIST:
        steps.statement = [](dbms_vector* v, stmt_ctx* ctx) {
            counted_text table{};
            // The table name is taken from the context that open_road set up from read.table.
            table.text = const_cast<char*>(ctx->table_name);
            table.length = ctx->table_name_length;
            int32_t rc = v->op<duqidx_fn>(SLOT_DUQIDX)(ctx, &table);
            if (rc == 0) rc = call(v, SLOT_DUPREP, ctx);
            return rc;
        };
        break;
    case CATALOG_KEY_QUERY:
        // The step holds the request pointer, so the request must stay valid for as long as
        // open_road may run the step.
        steps.statement = [request](dbms_vector* v, stmt_ctx* ctx) {
            int32_t rc = v->op<dugtkey_fn>(SLOT_DUGTKEY)(ctx, request->key_kind, request->name_count, request->names,
                                                         request->name_lengths);
            if (rc == 0) rc = call(v, SLOT_DUPREP, ctx);
            return rc;
        };
        break;
    // An unknown kind is refused before anything is opened.
    default:
        return HOST_EBADARG;
    }
    return open_road(vector, library, &read, steps, out);
}

int32_t keyed_open(dbms_vector* vector, conn_block* library, const keyed_open_request* request, table_cursor** out) {
    if (!vector || !request || !out || request->key_count <= 0 || !request->key_columns) return HOST_EBADARG;
    // The keys are set up only after the describe, so opens that only describe are refused.
    if (request->table.flags & READREQ_DESCRIBE_ONLY) return HOST_EBADARG;
    keyed_state* keyed = nullptr;
    road_steps steps;
    steps.keyed = true;
    // keyed is captured by reference and set inside open_road. It is attached to the cursor only
    // when the whole open succeeds.
    steps.after_describe = [request, &keyed](dbms_vector* v, stmt_ctx* ctx) {
        return set_up_keys(v, ctx, request, &keyed);
    };
    const int32_t rc = open_road(vector, library, &request->table, steps, out);
    if (rc == 0) (*out)->keyed = keyed;
    return rc;
}

int32_t keyed_seek(dbms_vector* vector, table_cursor* cursor, const void* key_values) {
    if (!vector || !cursor || !cursor->keyed || !key_values) return HOST_EBADARG;
    stmt_ctx* ctx = cursor->ctx;
    keyed_state* keyed = cursor->keyed;
    // A cursor still open from the last seek is first ended through SLOT_DUGETT. It is marked
    // closed before that call, so it stays closed if the call fails.
    if (cursor->state & CURSOR_OPEN) {
        cursor->state &= ~CURSOR_OPEN;
        const int32_t rc = call(vector, SLOT_DUGETT, ctx);
        if (rc != 0) return rc;
    }
    // The same request is reused for every seek; its count, key values and status are set again
    // each time.
    keyed->request.key_count = static_cast<uint16_t>(keyed->keys.count);
    keyed->request.key_values = key_values;
    keyed->request.status = 1;
    const int32_t rc = vector->op<dugeti_fn>(SLOT_DUGETI)(ctx, &keyed->request);
    // The cursor counts as open only after a successful keyed get.
    if (rc == 0) cursor->state |= CURSOR_OPEN;
    return rc;
}

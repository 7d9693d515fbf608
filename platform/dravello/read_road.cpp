// The read road: the driver's operations in the order the host's engine
// calls them for one read, with DRAVELLO's own part between them (the table
// description, the requested columns, the host row and the varying-value
// area, which keep their addresses for the whole open).
#include "platform/dravello/read_road.h"

#include <atomic>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/where_writer.h"
#include "platform/dravello/update_road.h"

namespace {

using ctx_op = int32_t (*)(stmt_ctx* ctx);
using dugbfie_fn = int32_t (*)(stmt_ctx* ctx, void** row_base);
using dugeti_fn = int32_t (*)(stmt_ctx* ctx, void* key);
using ducolname_fn = int32_t (*)(table_desc* table, int32_t column, counted_text* name);
using duodbccat_fn = int32_t (*)(stmt_ctx* ctx, const char* text, int32_t length);

std::atomic<int32_t> g_statement_number{0};

int32_t call(dbms_vector* vector, int slot, stmt_ctx* ctx) { return vector->op<ctx_op>(slot)(ctx); }

template <typename T>
T* pool_new(host_pool* pool, int64_t count = 1) {
    return static_cast<T*>(pool_alloc(pool, count * static_cast<int64_t>(sizeof(T)), POOL_ZERO));
}

char* pool_copy(host_pool* pool, const char* text, int32_t length) {
    auto* copy = static_cast<char*>(pool_alloc(pool, length + 1, POOL_ZERO));
    if (copy && length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    return copy;
}

// The context of the open: DRAVELLO's fields that name the table and the
// open, on the connection that the library uses.
int32_t prepare_context(conn_block* connection, const read_request* request, uint32_t open_flags, stmt_ctx* ctx) {
    host_pool* pool = ctx->pool;
    char* name = pool_copy(pool, request->table, request->table_length);
    ctx->table = pool_new<table_desc>(pool);
    if (!name || !ctx->table) return X_ENOMEM;
    ctx->conn = connection;
    ctx->table_name = name;
    ctx->table_name_length = request->table_length;
    ctx->dbms_table_name = name;
    ctx->dbms_table_name_length = request->table_length;
    ctx->statement_number = ++g_statement_number;
    ctx->open_flags = open_flags;
    ctx->row_limit = -1;
    ctx->flags = STMT_FLAG_READ;
    if (request->flags & READREQ_PASS_THROUGH) ctx->flags |= STMT_FLAG_PASS_THROUGH;
    ctx->not_found_probe = (request->flags & READREQ_NOT_FOUND_PROBE) ? 1 : 0;
    if (request->flags & READREQ_VARYING) ctx->flag_byte |= CTXBYTE_CHAR_AS_VARYING;
    if (request->flags & READREQ_ROW_ADDRESS) {
        ctx->current_row = pool_new<void*>(pool);
        if (!ctx->current_row) return X_ENOMEM;
    }
    ctx->task = module_host()->task;
    return 0;
}

// The columns that duudesc counted, each with its name as the driver gives it.
int32_t describe_columns(stmt_ctx* ctx) {
    table_desc* table = ctx->table;
    if (table->described_count < 0) return HOST_EBADARG;
    table->columns = pool_new<table_column>(ctx->pool, table->described_count > 0 ? table->described_count : 1);
    return table->columns ? 0 : X_ENOMEM;
}

int32_t name_columns(dbms_vector* vector, stmt_ctx* ctx) {
    table_desc* table = ctx->table;
    const auto colname = vector->op<ducolname_fn>(SLOT_DUCOLNAME);
    for (int32_t i = 0; i < table->visible_count; ++i) {
        counted_text name{};
        const int32_t rc = colname(table, i + 1, &name);
        if (rc != 0) return rc;
        table->columns[i].name = name.text;
        table->columns[i].second_name = name.text;
    }
    return 0;
}

// The 0-based numbers of the requested columns, found by name ignoring case.
int32_t find_requested(const read_request* request, stmt_ctx* ctx) {
    table_desc* table = ctx->table;
    table->requested = pool_new<int32_t>(ctx->pool, request->column_count);
    if (!table->requested) return X_ENOMEM;
    for (int32_t k = 0; k < request->column_count; ++k) {
        const std::string_view wanted(request->columns[k] ? request->columns[k] : "");
        int32_t found = -1;
        for (int32_t i = 0; i < table->visible_count && found < 0; ++i) {
            const table_column& c = table->columns[i];
            if (c.name && c.name_length == static_cast<int32_t>(wanted.size()) &&
                strncasecmp(c.name, wanted.data(), wanted.size()) == 0)
                found = i;
        }
        if (found < 0) {
            host_call<svc::set_msg_params>(module_host(), 1, wanted.data(), static_cast<int32_t>(wanted.size()));
            return DV_NO_SUCH_COLUMN;
        }
        table->requested[k] = found;
    }
    table->requested_count = request->column_count;
    return 0;
}

// The host row and the varying-value area, of the sizes of the driver's
// layout (dumaptypes): the row holds each value with the room the driver
// delivers into, a wide value's UTF-16 before it is transcoded in place.
int32_t lay_out_host_row(stmt_ctx* ctx) {
    const int64_t row = (int64_t{ctx->host_row_length} + 7) / 8 * 8;
    const int64_t varying = ctx->varying_area_size;
    if (row < 0 || row > INT32_MAX || varying < 0) return HOST_EBADARG;
    ctx->host_row = pool_alloc(ctx->pool, row > 0 ? row : 8, POOL_ZERO);
    if (!ctx->host_row) return X_ENOMEM;
    ctx->host_row_length = static_cast<int32_t>(row);
    if (varying > 0) {
        ctx->varying_area = pool_new<void*>(ctx->pool);
        void* area = ctx->varying_area ? pool_alloc(ctx->pool, varying, POOL_ZERO) : nullptr;
        if (!area) return X_ENOMEM;
        *ctx->varying_area = area;
    }
    return 0;
}

// The read's WHERE expression: its plan beside the open, and the columns
// it reads among the requested ones, so the host can test each row.
int32_t attach_where(dbms_vector* vector, const read_request* request, stmt_ctx* ctx, bool host_only) {
    if (request->where_length < 0) return HOST_EBADARG;
    where_plan* plan = nullptr;
    const uint32_t flags = host_only || (request->flags & READREQ_WHERE_HOST_ONLY) ? WHERE_HOST_ONLY : 0;
    int32_t rc = where_compile(vector, ctx, request->where, request->where_length, flags, &plan);
    if (rc != 0) return rc;
    where_attach(ctx, plan);
    table_desc* table = ctx->table;
    if (table->requested_count <= 0) return 0;
    std::vector<int32_t> extra;
    for (int32_t c : where_columns(plan))
        if (std::find(table->requested, table->requested + table->requested_count, c) ==
            table->requested + table->requested_count)
            extra.push_back(c);
    if (extra.empty()) return 0;
    const int32_t count = table->requested_count + static_cast<int32_t>(extra.size());
    auto* all = pool_new<int32_t>(ctx->pool, count);
    if (!all) return X_ENOMEM;
    std::memcpy(all, table->requested, sizeof(int32_t) * static_cast<size_t>(table->requested_count));
    std::memcpy(all + table->requested_count, extra.data(), sizeof(int32_t) * extra.size());
    table->requested = all;
    table->requested_count = count;
    return 0;
}

int32_t make_cursor(stmt_ctx* ctx, table_cursor** out) {
    auto* cursor = pool_new<table_cursor>(ctx->pool);
    if (!cursor) return X_ENOMEM;
    table_desc* table = ctx->table;
    cursor->ctx = ctx;
    if (table->requested_count > 0) {
        cursor->column_count = table->requested_count;
        cursor->columns = table->requested;
    } else {
        auto* all = pool_new<int32_t>(ctx->pool, table->visible_count > 0 ? table->visible_count : 1);
        if (!all) return X_ENOMEM;
        for (int32_t i = 0; i < table->visible_count; ++i) all[i] = i;
        cursor->column_count = table->visible_count;
        cursor->columns = all;
    }
    *out = cursor;
    return 0;
}

// Closes what an open made: the driver's state, DRAVELLO's records and the
// pool of the open. The first failure is the answer.
int32_t finish(dbms_vector* vector, stmt_ctx* ctx, bool cursor_open) {
    int32_t rc = 0;
    if (ctx->state) {
        if (cursor_open) rc = call(vector, SLOT_DUGETT, ctx);
        const int32_t freed = call(vector, SLOT_DUFREEBUF, ctx);
        if (rc == 0) rc = freed;
        const int32_t closed = call(vector, SLOT_DUCLOSE, ctx);
        if (rc == 0) rc = closed;
    }
    where_detach(ctx);
    open_tables_remove(vector, ctx);
    keyed_where_forget(ctx);
    release_dataset(vector, ctx);
    return rc;
}

}  // namespace

int32_t describe_open_table(dbms_vector* vector, stmt_ctx* ctx) {
    const int32_t rc = call(vector, SLOT_DUPREP, ctx);
    return rc == 0 ? describe_prepared_table(vector, ctx) : rc;
}

int32_t describe_prepared_table(dbms_vector* vector, stmt_ctx* ctx) {
    const int32_t rc = call(vector, SLOT_DUUDESC, ctx);
    return rc == 0 ? map_described_columns(vector, ctx) : rc;
}

int32_t map_described_columns(dbms_vector* vector, stmt_ctx* ctx) {
    int32_t rc = describe_columns(ctx);
    if (rc == 0) rc = call(vector, SLOT_DUALLOCCOLS, ctx);
    if (rc == 0) rc = call(vector, SLOT_DUDESC, ctx);
    if (rc == 0) rc = call(vector, SLOT_DUMAPTYPES, ctx);
    if (rc == 0) rc = call(vector, SLOT_DUDESCT, ctx);
    if (rc == 0) rc = name_columns(vector, ctx);
    return rc;
}

int32_t open_table(dbms_vector* vector, conn_block* library, const read_request* request, table_cursor** out) {
    return open_table_as(vector, library, request, OPEN_INPUT, out);
}

int32_t open_table_as(dbms_vector* vector, conn_block* library, const read_request* request, uint32_t open_flags,
                      table_cursor** out) {
    road_steps steps;
    steps.open_flags = open_flags;
    if (request && request->table && request->table_length >= 6 && strncasecmp(request->table, "ODBC::", 6) == 0) {
        // A catalog function named as the table: the driver's statement hook
        // runs it on the read statement, and there is no SELECT to prepare.
        steps.statement = [](dbms_vector* v, stmt_ctx* ctx) {
            int32_t rc = v->op<duodbccat_fn>(SLOT_DUODBCCAT)(ctx, ctx->table_name, ctx->table_name_length);
            if (rc == 0) rc = call(v, SLOT_DUPREP, ctx);
            return rc;
        };
    }
    return open_road(vector, library, request, steps, out);
}

namespace {

// A table replaced by another command between the describe and the first
// row is opened again from its describe, a few times: the rows are then
// those of the columns described.
constexpr int k_opens_of_a_changed_table = 4;

int32_t open_road_once(dbms_vector* vector, conn_block* library, const read_request* request, const road_steps& steps,
                       table_cursor** out);

}  // namespace

int32_t open_road(dbms_vector* vector, conn_block* library, const read_request* request, const road_steps& steps,
                  table_cursor** out) {
    int32_t rc = open_road_once(vector, library, request, steps, out);
    for (int opens = 1; rc == DBU_TABLE_CHANGED && opens < k_opens_of_a_changed_table; ++opens)
        rc = open_road_once(vector, library, request, steps, out);
    return rc;
}

namespace {

int32_t open_road_once(dbms_vector* vector, conn_block* library, const read_request* request, const road_steps& steps,
                       table_cursor** out) {
    const uint32_t open_flags = steps.open_flags;
    if (!vector || !library || !request || !out || !request->table || request->table_length <= 0 ||
        request->column_count < 0 || (request->column_count > 0 && !request->columns))
        return HOST_EBADARG;
    *out = nullptr;
    conn_block* connection = library_connection(library);
    if (!connection) return DV_NOT_CONNECTED;

    stmt_ctx* ctx = nullptr;
    int32_t rc = dataset_options(vector, library, request->dataset_options, request->dataset_length, &ctx);
    if (rc != 0) return rc;
    rc = prepare_context(connection, request, open_flags, ctx);
    if (rc == 0) rc = open_tables_add(vector, ctx);
    if (rc == 0) rc = call(vector, SLOT_DUOPEN, ctx);
    if (rc == 0 && steps.statement) rc = steps.statement(vector, ctx);
    // A catalog result cannot be made again: the describe must leave it open.
    if (rc == 0 && steps.statement) ctx->table->flags |= TABLE_FLAG_NO_DESCRIBE_CLOSE;
    if (rc == 0 && steps.statement) rc = describe_prepared_table(vector, ctx);
    if (rc == 0 && !steps.statement) rc = call(vector, SLOT_DUBLDSEL, ctx);
    if (rc == 0 && !steps.statement) rc = describe_open_table(vector, ctx);
    if (rc == 0 && (open_flags & OPEN_UPDATE_ANY)) rc = prepare_update_select(vector, ctx, request);
    const bool describe_only = (request->flags & READREQ_DESCRIBE_ONLY) != 0;
    // An update open's requested columns were read, and are all delivered.
    const int32_t requested = (open_flags & OPEN_UPDATE_ANY) ? 0 : request->column_count;
    if (rc == 0 && !describe_only && requested > 0) rc = find_requested(request, ctx);
    const bool filtered = !describe_only && request->where != nullptr;
    // A catalog function's result has no SELECT to narrow: the host filters its rows.
    if (rc == 0 && filtered) rc = attach_where(vector, request, ctx, steps.statement != nullptr);
    if (rc == 0 && !describe_only && !steps.statement && (requested > 0 || filtered)) {
        rc = call(vector, SLOT_DUBLDSEL, ctx);
        if (rc == 0) rc = call(vector, SLOT_DUPREP, ctx);
    }
    if (rc == 0 && !describe_only && steps.after_describe) rc = steps.after_describe(vector, ctx);
    if (rc == 0 && !describe_only) rc = lay_out_host_row(ctx);
    const bool no_cursor = describe_only || (request->flags & READREQ_NO_CURSOR) != 0;
    if (rc == 0 && !no_cursor) rc = vector->op<dugbfie_fn>(SLOT_DUGBFIE)(ctx, &ctx->host_row);
    if (rc == 0 && !no_cursor && !steps.keyed) rc = vector->op<dugeti_fn>(SLOT_DUGETI)(ctx, nullptr);
    table_cursor* cursor = nullptr;
    if (rc == 0) rc = make_cursor(ctx, &cursor);
    // The columns only the WHERE expression reads are not delivered.
    if (rc == 0 && requested > 0) cursor->column_count = requested;
    if (rc != 0) {
        // The status of the failed step is the answer; closing an input open
        // that has no cursor sets no message of its own.
        (void)finish(vector, ctx, false);
        return rc;
    }
    cursor->row = ctx->host_row;
    cursor->row_length = ctx->host_row_length;
    cursor->current_row = ctx->host_row;
    cursor->where = where_plan_of(ctx);
    // A keyed open has its cursor opened by each keyed read.
    cursor->state = CURSOR_DESCRIBED | (no_cursor || steps.keyed ? 0 : CURSOR_OPEN);
    *out = cursor;
    return 0;
}

}  // namespace

int32_t next_row(dbms_vector* vector, table_cursor* cursor) {
    if (!vector || !cursor || !(cursor->state & CURSOR_OPEN)) return HOST_EBADARG;
    stmt_ctx* ctx = cursor->ctx;
    const where_plan* plan = cursor->where;
    int32_t rc;
    // Rows that the expression's host part rejects are read past.
    do {
        // A read that delivers into the host row leaves the address as it is.
        if (ctx->current_row) *ctx->current_row = ctx->host_row;
        rc = call(vector, SLOT_DUGET, ctx);
        cursor->current_row = ctx->current_row ? *ctx->current_row : ctx->host_row;
    } while (plan && (rc == 0 || (rc > 0 && rc != X_WEOF)) && !where_matches(plan, cursor->current_row));
    if (rc == 0 || (rc > 0 && rc != X_WEOF)) {
        ++cursor->rows_read;
        cursor->state &= ~CURSOR_NO_ROW;
    } else if (rc != X_WEOF) {
        cursor->state |= CURSOR_NO_ROW;
    }
    return rc;
}

int32_t close_table(dbms_vector* vector, table_cursor* cursor) {
    if (!vector || !cursor) return HOST_EBADARG;
    return finish(vector, cursor->ctx, (cursor->state & CURSOR_OPEN) != 0);
}

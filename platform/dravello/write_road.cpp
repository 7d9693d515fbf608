// The stand-in DRAVELLO's write road as the host reaches it: every request
// opens the table through the driver's duopen, runs the driver's operations
// in the order the host's engine runs them, and closes it through duclose.
#include <strings.h>

#include <cstring>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/dravello/bulk_copy_road.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/write_replace.h"
#include "platform/dravello/write_road.h"

namespace {

// The driver's operations the road calls, by slot.
constexpr int SLOT_DUROLLBACK = 524;
constexpr int SLOT_DUEXEC = 525;
constexpr int SLOT_DUOLOAD = 539;
constexpr int SLOT_DUOUTCOLS = 545;
constexpr int SLOT_DUINS = 540;
constexpr int SLOT_DUOPEN = 548;
constexpr int SLOT_DUCLOSE = 549;
constexpr int SLOT_DUDELM = 563;
constexpr int SLOT_DUEXIST = 594;
constexpr int SLOT_DURNMM = 608;
constexpr int32_t TABLE_ABSENT = -12345;
using ctx_op = int32_t (*)(stmt_ctx* ctx);
using exec_op = int32_t (*)(stmt_ctx* ctx, char* text);
using rename_op = int32_t (*)(stmt_ctx* ctx, rename_request* request);

int32_t driver(dbms_vector* v, int slot, stmt_ctx* ctx) { return v->op<ctx_op>(slot)(ctx); }

char* pool_copy(host_pool* pool, const char* text, int32_t length) {
    auto* copy = static_cast<char*>(pool_alloc(pool, length + 1, POOL_ZERO));
    if (copy && length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    return copy;
}

}  // namespace

// The released context and every block of it; its driver state is closed
// first when the open made one. An output whose close failed is rolled
// back, so that no transaction stays open on the connection: closed once
// more when its last rows could not go (the driver then frees nothing),
// else through the driver's rollback.
void road_close(dbms_vector* v, stmt_ctx* ctx, int32_t* status, int64_t* failed_rows) {
    if (!ctx) return;
    if (ctx->state) {
        const int32_t rc = driver(v, SLOT_DUCLOSE, ctx);
        if (failed_rows) *failed_rows = ctx->failed_rows;
        if (rc < 0 && (ctx->open_flags & OPEN_OUTPUT)) {
            ctx->status |= CTXSTAT_DISCARD_OUTPUT;
            (void)driver(v, ctx->state ? SLOT_DUCLOSE : SLOT_DUROLLBACK, ctx);
        }
        if (status && *status == 0) *status = rc;
    }
    release_dataset(v, ctx);
}

int32_t road_open(dbms_vector* v, conn_block* library, const char* table, int32_t length, const char* options,
                  int32_t options_length, uint32_t open_flags, stmt_ctx** out, linked_table* linked) {
    *out = nullptr;
    // A library that shares another's connection works on that connection.
    conn_block* connection = library ? library_connection(library) : nullptr;
    if (!connection || !connection->pdbconstr) return HOST_EREFUSED;  // the library is not connected
    stmt_ctx* ctx = nullptr;
    int32_t rc = dataset_options(v, library, options ? options : "", options ? options_length : 0, &ctx);
    if (rc != 0) return rc;
    ctx->conn = connection;
    ctx->open_flags = open_flags;
    ctx->row_limit = -1;
    ctx->linked = linked;
    if (table && length > 0) {
        char* name = pool_copy(ctx->pool, table, length);
        if (!name) rc = X_ENOMEM;
        ctx->table_name = ctx->dbms_table_name = name;
        ctx->table_name_slot = name;
        ctx->table_name_length = ctx->dbms_table_name_length = length;
    }
    if (rc == 0) rc = driver(v, SLOT_DUOPEN, ctx);
    if (rc != 0) {
        road_close(v, ctx, nullptr);
        return rc;
    }
    *out = ctx;
    return 0;
}

namespace {

void set_rename_name(rename_name* n, const char* text, int32_t length) {
    const int32_t shown = length < RENAME_SHORT_NAME_BYTES ? length : RENAME_SHORT_NAME_BYTES;
    n->short_length = static_cast<int16_t>(shown);
    std::memcpy(n->short_text, text, static_cast<size_t>(shown));
    n->long_length = static_cast<int16_t>(length);
    n->long_text = text;
    n->flags = RENAME_LONG_FORM;
}

// The host's columns as a table description of the open, laid out in one
// host row: numbers as doubles, characters at their width, varying values
// as a pointer and a length.
int32_t describe_host_columns(stmt_ctx* ctx, const output_table_spec* spec) {
    host_pool* pool = ctx->pool;
    const int32_t count = spec->column_count;
    auto* desc = static_cast<table_desc*>(pool_alloc(pool, sizeof(table_desc), POOL_ZERO));
    auto* columns = static_cast<table_column*>(pool_alloc(pool, static_cast<int64_t>(sizeof(table_column)) * count,
                                                          POOL_ZERO));
    if (!desc || (!columns && count > 0)) return X_ENOMEM;
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const host_column_spec& s = spec->columns[i];
        table_column& t = columns[i];
        t.name = pool_copy(pool, s.name, s.name_length);
        if (!t.name) return X_ENOMEM;
        t.name_length = s.name_length;
        t.host_kind = s.host_kind;
        t.format_width = s.width;
        t.format_decimals = s.decimals;
        t.format_class = s.format_class;
        t.attributes = s.attributes;
        t.format_kind = s.host_kind == HOST_KIND_NUMERIC && s.format_class == 0 && (s.width || s.decimals) ? 4 : 0;
        if (s.format) {
            t.format_name = static_cast<char*>(pool_alloc(pool, 8, POOL_ZERO));
            if (!t.format_name) return X_ENOMEM;
            const size_t n = strnlen(s.format, 8);
            std::memset(t.format_name, ' ', 8);
            std::memcpy(t.format_name, s.format, n);
            t.format_name_length = static_cast<int16_t>(n);
        }
        if (s.host_kind == HOST_KIND_NUMERIC) t.value_length = 8;
        else if (s.host_kind == HOST_KIND_VARYING) t.value_length = 16;
        else t.value_length = s.width;
        t.data_length = s.host_kind == HOST_KIND_VARYING ? s.varying_max : t.value_length;
        t.varying_max_length = s.varying_max;
        t.value_offset = offset;
        offset += (t.value_length + 7) / 8 * 8;
    }
    desc->visible_count = desc->described_count = count;
    desc->columns = columns;
    ctx->table = desc;
    ctx->host_row_length = offset;
    ctx->host_row = pool_alloc(pool, offset > 0 ? offset : 8, POOL_ZERO);
    return ctx->host_row ? 0 : X_ENOMEM;
}

// This host's row holds a varying value as its text pointer with the i32
// length 8 bytes on; the column records the driver just built are told so.
void hold_varying_by_pointer(stmt_ctx* ctx) {
    for (int32_t i = 0; i < ctx->table->visible_count; ++i) {
        table_column& t = ctx->table->columns[i];
        if (t.host_kind != HOST_KIND_VARYING) continue;
        t.varying_kind = 4;
        t.varying_length_offset = t.value_offset + 8;
    }
}


// The host finds a column by its name whatever its case, and so do the
// data sources: two columns of one name would make no table, or one whose
// second column the host cannot name.
int32_t refuse_one_name_twice(const output_table_spec* spec) {
    for (int32_t i = 0; i < spec->column_count; ++i)
        for (int32_t k = 0; k < i; ++k) {
            const host_column_spec& a = spec->columns[k];
            const host_column_spec& b = spec->columns[i];
            if (a.name_length == b.name_length && a.name && b.name &&
                strncasecmp(a.name, b.name, static_cast<size_t>(a.name_length)) == 0) {
                host_call<svc::set_msg_params>(module_host(), 2, a.name, a.name_length, b.name, b.name_length);
                return DV_COLUMN_TWICE;
            }
        }
    return 0;
}

}  // namespace

int32_t pass_through(dbms_vector* v, conn_block* library, const char* statement, int32_t length) {
    if (!statement || length < 0) return HOST_EBADARG;
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, nullptr, 0, nullptr, 0, 0, &ctx);
    if (rc != 0) return rc;
    char* text = pool_copy(ctx->pool, statement, length);
    rc = text ? v->op<exec_op>(SLOT_DUEXEC)(ctx, text) : X_ENOMEM;
    road_close(v, ctx, &rc);
    return rc;
}

int32_t table_exists(dbms_vector* v, conn_block* library, const char* table, int32_t length) {
    return road_exists(v, library, table, length, nullptr, 0);
}

int32_t road_exists(dbms_vector* v, conn_block* library, const char* table, int32_t length, const char* options,
                    int32_t options_length) {
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, table, length, options, options_length, 0, &ctx);
    if (rc != 0) return rc;
    rc = driver(v, SLOT_DUEXIST, ctx);
    road_close(v, ctx, rc == TABLE_ABSENT ? nullptr : &rc);
    return rc;
}

int32_t drop_table(dbms_vector* v, conn_block* library, const char* table, int32_t length) {
    return road_drop(v, library, table, length, nullptr, 0);
}

int32_t road_drop(dbms_vector* v, conn_block* library, const char* table, int32_t length, const char* options,
                  int32_t options_length) {
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, table, length, options, options_length, 0, &ctx);
    if (rc != 0) return rc;
    rc = driver(v, SLOT_DUDELM, ctx);
    road_close(v, ctx, &rc);
    return rc;
}

int32_t rename_table(dbms_vector* v, conn_block* library, const char* old_name, int32_t old_length,
                     const char* new_name, int32_t new_length) {
    return road_rename(v, library, old_name, old_length, new_name, new_length, nullptr, 0);
}

int32_t road_rename(dbms_vector* v, conn_block* library, const char* old_name, int32_t old_length,
                    const char* new_name, int32_t new_length, const char* options, int32_t options_length) {
    if (!old_name || !new_name || old_length <= 0 || new_length <= 0) return HOST_EBADARG;
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, old_name, old_length, options, options_length, 0, &ctx);
    if (rc != 0) return rc;
    rename_request request{};
    set_rename_name(&request.old_name, old_name, old_length);
    set_rename_name(&request.new_name, new_name, new_length);
    static const uint8_t long_form = NAME_FORM_LONG;
    const uint8_t* saved = ctx->conn->name_form;
    ctx->conn->name_form = &long_form;
    rc = v->op<rename_op>(SLOT_DURNMM)(ctx, &request);
    ctx->conn->name_form = saved;
    road_close(v, ctx, &rc);
    return rc;
}

int32_t output_open(dbms_vector* v, conn_block* library, const output_table_spec* spec, stmt_ctx** out) {
    return output_open_linked(v, library, spec, nullptr, out);
}

int32_t output_open_linked(dbms_vector* v, conn_block* library, const output_table_spec* spec, linked_table* linked,
                           stmt_ctx** out, uint32_t* made) {
    if (made) *made = 0;
    if (!out || !spec || !spec->table || spec->table_length <= 0 || spec->column_count <= 0 || !spec->columns)
        return HOST_EBADARG;
    *out = nullptr;
    if (const int32_t rc = refuse_one_name_twice(spec); rc != 0) return rc;
    stmt_ctx* ctx = nullptr;
    int32_t rc = road_open(v, library, spec->table, spec->table_length, spec->dataset_options, spec->dataset_length,
                           OPEN_OUTPUT, &ctx, linked);
    if (rc != 0) return rc;
    rc = driver(v, SLOT_DUEXIST, ctx);
    bool replacing = false;
    if (rc == 0) {
        // The table is there: only a replace may take its place, and the
        // rows go into a table of a new name until they are all in.
        if (spec->replace) {
            road_close(v, ctx, nullptr);
            ctx = nullptr;
            rc = replace_open(v, library, spec, linked, &ctx);
            replacing = rc == 0;
        } else {
            rc = HOST_EREFUSED;
        }
    } else if (rc == TABLE_ABSENT) {
        rc = 0;
    }
    if (rc == 0) rc = describe_host_columns(ctx, spec);
    if (rc == 0) rc = driver(v, SLOT_DUOUTCOLS, ctx);
    if (rc == 0) hold_varying_by_pointer(ctx);
    if (rc == 0) rc = driver(v, SLOT_DUOLOAD, ctx);
    if (rc != 0) {
        if (replacing) {
            replace_abandon(v, ctx);
            return rc;
        }
        // A CREATE in the rows' transaction goes with its rollback; one that
        // committed on its own stays, and only then is the table this open's.
        if (made && created_alone(ctx)) *made |= OPEN_MADE_TABLE;
        // Only a CREATE that went with the rows goes back: the connection's
        // other work stays as the close leaves it.
        if (created_with_rows(ctx)) ctx->status |= CTXSTAT_DISCARD_OUTPUT;
        road_close(v, ctx, nullptr);
        return rc;
    }
    *out = ctx;
    return 0;
}

int32_t output_open_made(dbms_vector* v, conn_block* library, const output_table_spec* spec, void* bulk_copy_handle,
                         stmt_ctx** out, uint32_t* made) {
    if (bulk_copy_handle) return bulk_copy_open_made(v, library, spec, bulk_copy_handle, out, made);
    return output_open_linked(v, library, spec, nullptr, out, made);
}

int32_t output_close(dbms_vector* v, stmt_ctx* ctx) { return output_close_outcome(v, ctx, nullptr); }

int32_t output_close_outcome(dbms_vector* v, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows) {
    if (!ctx) return HOST_EBADARG;
    if (outcome) *outcome = 0;
    if (is_replace_open(ctx)) return replace_close(v, ctx, outcome, failed_rows);
    if (outcome && created_with_rows(ctx)) *outcome |= OUTPUT_WITH_ROWS;
    const bool discard = (ctx->status & CTXSTAT_DISCARD_OUTPUT) != 0;
    int32_t rc = 0;
    road_close(v, ctx, &rc, failed_rows);
    if (outcome && rc >= 0 && !discard) *outcome |= OUTPUT_COMMITTED;
    return rc;
}

int32_t output_end(dbms_vector* v, stmt_ctx* ctx, uint32_t* outcome) { return output_end_counted(v, ctx, outcome, nullptr); }

int32_t output_end_counted(dbms_vector* v, stmt_ctx* ctx, uint32_t* outcome, int64_t* not_stored) {
    if (not_stored) *not_stored = 0;
    return is_bulk_copy_open(ctx) ? bulk_copy_close_outcome(v, ctx, outcome, not_stored)
                                  : output_close_outcome(v, ctx, outcome, not_stored);
}

int32_t output_row(dbms_vector* v, stmt_ctx* ctx) {
    if (!ctx || !ctx->host_row || !(ctx->open_flags & OPEN_OUTPUT)) return HOST_EBADARG;
    using insert_op = int32_t (*)(stmt_ctx* ctx, void* host_row);
    return v->op<insert_op>(SLOT_DUINS)(ctx, ctx->host_row);
}

// dugbfie and dufreebuf: the read buffers of an open, one row at a time
// (numbers and characters straight into the host row, dates, times and
// UTF-16 text through the row buffer) or a row array for block fetches.
#include "engine/query/read_buffers.h"

#include <algorithm>
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/read_columns.h"
#include "engine/query/update_copies.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t ATTR_ROW_BIND_TYPE = 5;
constexpr int32_t ATTR_ROW_STATUS_PTR = 25;
constexpr int32_t ATTR_ROWS_FETCHED_PTR = 26;
constexpr int32_t ATTR_ROW_ARRAY_SIZE = 27;
constexpr int32_t GUESS_BYTES = 32768;
constexpr int32_t GUESS_MAX_ROWS = 32767;
constexpr int32_t MSG_SET_WARN = 591;
constexpr int32_t MSG_BIGINT_AS_DOUBLE = 86;

bool update_open(const stmt_ctx* ctx) { return (ctx->open_flags & OPEN_UPDATE_ANY) != 0; }

bool guid_in_braces(const settings_call& c) { return c.record && (c.record->flags & CONN_PRESERVE_GUID_NO); }

int64_t status_entry_bytes(const settings_call& c) { return row_status_entry_bytes(c.dbms_type()); }

// The varying-value area that dugbfie allocated itself: its first word
// points just behind it.
bool own_varying_area(const stmt_ctx* ctx) {
    return ctx->varying_area && *ctx->varying_area == static_cast<void*>(ctx->varying_area + 1);
}

char* varying_area_of(const stmt_ctx* ctx) {
    return ctx->varying_area ? static_cast<char*>(*ctx->varying_area) : nullptr;
}

// The read statement's buffers outlive a release once its cursor was opened,
// for pass-through connections and for opens that ask for it.
bool buffers_kept(const stmt_ctx* ctx, const stmt_rec* rec) {
    return (rec->flags & READ_CURSOR_OPEN) &&
           ((ctx->conn->usage & 0x10) || (ctx->second_flags & CTX2_KEEP_READ_BUFFERS));
}

struct bigint_warning {
    bool wanted;
    bool issued = false;
    void note(const settings_call& c, const column_record* r) {
        if (!wanted || issued || r->sql_type != SQLT_BIGINT) return;
        host_call<svc::put_msg>(c.hv, MSG_SET_WARN, MSG_BIGINT_AS_DOUBLE);
        issued = true;
    }
};

// Numbers are read as doubles, 8 bytes.
void as_double(column_record* r) {
    r->sql_type = SQLT_DOUBLE;
    r->host_length = 8;
}

// What the connection's driver is known to get wrong decides how some
// columns are fetched, before any place is laid out: its dates and
// timestamps as text, its wide text as narrow text (the column then is
// read and written as the narrow type, as numbers are as doubles), its
// text of a BLOB read as the BLOB's bytes, a binary column as its text.
void choose_fetch_forms(const settings_call& c, const read_columns& cols) {
    const bool narrow_text = driver_has(c.info, driver_fact::text_fetched_narrow);
    const bool blob_literals = driver_has(c.info, driver_fact::blobs_as_literal_text);
    const bool binary_text = driver_has(c.info, driver_fact::binary_decoded_from_literal_text);
    for (int32_t k = 0; k < cols.count; ++k) {
        column_record* r = cols.at(k).record;
        r->fetch_form = static_cast<uint8_t>(datetime_fetch_of(c.info, r->sql_type));
        if (narrow_text && sqlt_wide(r->sql_type))
            r->sql_type = r->sql_type == SQLT_WCHAR ? SQLT_CHAR : r->sql_type == SQLT_WVARCHAR ? SQLT_VARCHAR : SQLT_LONGVARCHAR;
        r->blob_literals = blob_literals && sqlt_narrow_char(r->sql_type) ? 1 : 0;
        r->binary_as_text = binary_text && sqlt_binary(r->sql_type) ? 1 : 0;
    }
}

void free_block(host_pool* pool, void** block, int64_t size) {
    if (*block) pool_free(pool, *block, size);
    *block = nullptr;
}

void free_update_copies(stmt_ctx* ctx, stmt_rec* rec) {
    free_block(ctx->pool, &rec->value_buffer, rec->value_buffer_size);
    rec->value_buffer_size = 0;
    free_block(ctx->pool, &rec->row_copy, rec->row_copy_size);
    rec->row_copy_size = 0;
}

// An update open keeps, beside the row as delivered, the values as fetched
// and the varying area as read: a new set-up replaces those of the last one.
int32_t make_update_copies(stmt_ctx* ctx, stmt_rec* rec, int64_t copy_bytes) {
    free_update_copies(ctx, rec);
    if (copy_bytes > 0) {
        rec->value_buffer = pool_alloc(ctx->pool, copy_bytes, POOL_ZERO);
        if (!rec->value_buffer) return X_ENOMEM;
        rec->value_buffer_size = static_cast<uint32_t>(copy_bytes);
    }
    if (ctx->varying_area_size > 0) {
        rec->row_copy = pool_alloc(ctx->pool, ctx->varying_area_size, POOL_ZERO);
        if (!rec->row_copy) return X_ENOMEM;
        rec->row_copy_size = ctx->varying_area_size;
    }
    return 0;
}

void free_row_array(stmt_ctx* ctx, stmt_rec* rec, int64_t status_bytes) {
    free_block(ctx->pool, &rec->row_buffer, rec->row_buffer_size);
    rec->row_buffer_size = 0;
    void* status = rec->row_status;
    free_block(ctx->pool, &status, static_cast<int64_t>(rec->array_rows) * status_bytes);
    rec->row_status = nullptr;
    rec->array_rows = 0;
}

// The absolute address of each value and, for varying values, where the
// read buffer keeps the length.
void place_values(const read_columns& cols, char* base) {
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column c = cols.at(k);
        table_column* t = c.column;
        if (!t->value_pointer && base) t->value_pointer = base + t->value_offset;
        if (!c.record->value_ptr && t->extra_length_bytes > 0 && t->value_pointer)
            c.record->value_ptr = base ? base + t->varying_length_offset : static_cast<char*>(t->value_pointer) + 8;
    }
}

// ---- one row at a time ------------------------------------------------------

int32_t set_up_single_row(settings_call& c, const read_columns& cols, char* base, bigint_warning& warning) {
    stmt_ctx* ctx = c.ctx;
    stmt_rec* rec = cols.rec;
    if (!ctx->varying_area && ctx->varying_area_size >= 1) {
        auto* block = static_cast<void**>(pool_alloc(ctx->pool, int64_t{ctx->varying_area_size} + 8, 0));
        if (!block) return X_ENOMEM;
        *block = block + 1;
        ctx->varying_area = block;
    }
    char* area = varying_area_of(ctx);
    place_values(cols, base);

    const bool wide = wide_binding(engine_of(ctx));
    const bool braces = guid_in_braces(c);
    int64_t copy_bytes = 0, row_bytes = 0;
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        table_column* t = col.column;
        column_record* r = col.record;
        const int16_t type = r->sql_type;
        auto* value = static_cast<char*>(t->value_pointer);
        if (t->host_kind == HOST_KIND_VARYING && value)
            put_varying(value, area ? area + t->area_offset : nullptr, 0);
        if (fetched_into_area(r)) {
            if (sqlt_numeric(type)) {
                warning.note(c, r);
                as_double(r);
            }
            copy_bytes += round_up(fetch_area_bytes(r), 8);
            row_bytes += round_up(fetch_area_bytes(r), 8);
        } else if (sqlt_numeric(type)) {
            warning.note(c, r);
            as_double(r);
            col.bind->param_value = value;
            copy_bytes += 8;
        } else if (t->host_kind == HOST_KIND_VARYING) {
            copy_bytes += 16;
            if (wide && sqlt_wide(type)) row_bytes += round_up(2 * int64_t{t->varying_max_length} + 2, 8);
            else col.bind->param_value = value ? varying_text(value) : nullptr;
        } else if (wide && sqlt_wide(type)) {
            copy_bytes += round_up(2 * value_limit(col) + 2, 8);
            row_bytes += round_up(2 * value_limit(col) + 2, 8);
        } else {
            col.bind->param_value = value;
            const int64_t length = value_limit(col);
            if (value) std::memset(value, ' ', static_cast<size_t>(length));
            if (type == SQLT_GUID && braces) {
                copy_bytes += round_up(length + 2, 8);
                row_bytes += round_up(length + 2, 8);
            } else {
                copy_bytes += round_up(length, 8);
            }
        }
    }
    const bool statistics = (rec->flags & READ_TABLE_STATISTICS) != 0;
    if (statistics) row_bytes += 8;
    if (copy_bytes > INT32_MAX || row_bytes > INT32_MAX) return X_ENOMEM;

    if (update_open(ctx)) {
        const int32_t rc = make_update_copies(ctx, rec, copy_bytes);
        if (rc != 0) return rc;
    }

    if (!buffers_kept(ctx, rec)) {
        free_block(ctx->pool, &rec->row_buffer, rec->row_buffer_size);
        rec->row_buffer_size = static_cast<int32_t>(row_bytes);
        if (row_bytes > 0) {
            rec->row_buffer = pool_alloc(ctx->pool, row_bytes, POOL_ZERO);
            if (!rec->row_buffer) {
                rec->row_buffer_size = 0;
                return X_ENOMEM;
            }
        }
    }
    // The row buffer's space, in column order; the statistics pseudo-query's
    // TYPE lies in its first 8 bytes.
    auto* row = static_cast<char*>(rec->row_buffer);
    int64_t at = statistics ? 8 : 0;
    for (int32_t k = 0; k < cols.count && row; ++k) {
        read_column col = cols.at(k);
        const int16_t type = col.record->sql_type;
        const int64_t length = value_limit(col);
        int64_t size = 0;
        if (fetched_into_area(col.record)) size = round_up(fetch_area_bytes(col.record), 8);
        else if (wide && sqlt_wide(type)) size = round_up(2 * length + 2, 8);
        else continue;
        if (at + size > rec->row_buffer_size) return X_ENOMEM;  // a kept buffer of another layout
        col.bind->param_value = row + at;
        at += size;
    }
    return du_bindcols(ctx);
}

// ---- block fetch --------------------------------------------------------------

// Bytes of column data at the start of a row: up to the end of the value
// that lies furthest into the host row, with its terminator or length bytes.
int64_t data_width_of(const settings_call& c, const read_columns& cols, bool wide) {
    int32_t last = -1;
    for (int32_t k = 0; k < cols.count; ++k)
        if (last < 0 || cols.at(k).column->value_offset > cols.at(last).column->value_offset) last = k;
    if (last < 0) return 0;
    const read_column col = cols.at(last);
    const table_column* t = col.column;
    const int16_t type = col.record->sql_type;
    int64_t width = int64_t{t->value_offset} + t->value_length;
    if (wide && sqlt_wide(type)) {
        const int64_t length = value_limit(col);
        width = int64_t{t->value_offset} + 2 * length + 2;
    } else if (sqlt_char_or_binary(type)) {
        width += t->host_kind == HOST_KIND_VARYING ? t->extra_length_bytes : 1;
    } else if (type == SQLT_GUID && guid_in_braces(c)) {
        width += 2;
    }
    // A varying value's slot holds its 32-bit length after the pointer; the
    // row's varying part, read in place, must not begin inside it.
    if (t->host_kind == HOST_KIND_VARYING)
        width = std::max<int64_t>(width, int64_t{t->varying_length_offset} + 4);
    return round_up(width, 8);
}

// Bytes of the varying values' characters in a row of the array: the
// varying-value area, or more where a UTF-16 value needs twice its
// characters' room before it is transcoded in place.
int64_t varying_row_bytes(const stmt_ctx* ctx, const read_columns& cols, bool wide) {
    int64_t bytes = ctx->varying_area_size > 0 ? ctx->varying_area_size : 0;
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        if (col.column->host_kind != HOST_KIND_VARYING) continue;
        const int64_t length = col.column->varying_max_length;
        const int64_t need = int64_t{col.column->area_offset} + (wide && sqlt_wide(col.record->sql_type) ? 2 * length + 2 : length + 1);
        if (need > bytes) bytes = need;
    }
    return bytes;
}

void trace_attr_failure(const settings_call& c, const char* line, const void* value) {
    c.trace(line, "SQLSRV", value);
    c.trace_diag();
}

int32_t set_pointer_attr(settings_call& c, void* hstmt, int32_t attribute, void* value) {
    return odbc_call<ov_setstmtattr_fn>(c.hv, OV_SQLSETSTMTATTR, c.conn, hstmt, attribute, value, 0, &c.diag);
}

// The rows of one fetch: the guess when READBUFF was not given, then cut so
// that the row array stays within ROW_ARRAY_LIMIT_BYTES.
int32_t choose_rows(settings_call& c, int64_t stride, int32_t* rows_out) {
    stmt_state* state = c.state;
    void* hstmt = c.first_hstmt();
    if (state->flags & STATE_GUESS_READBUFF) {
        int64_t rows = stride > GUESS_BYTES ? 1 : GUESS_BYTES / stride;
        if (rows > GUESS_MAX_ROWS) rows = GUESS_MAX_ROWS;
        state->rows_per_fetch = static_cast<int32_t>(rows);
        if (!odbc_ok(c.set_stmt_attr(hstmt, ATTR_ROW_ARRAY_SIZE, static_cast<intptr_t>(rows)))) {
            c.trace("%s: Unable to set SQL_ATTR_ROW_ARRAY_SIZE value: %d", "SQLSRV", static_cast<int32_t>(rows));
            c.trace_diag();
            state->rows_per_fetch = 1;
        }
        c.trace("%s: Autoguess READBUFF = %d", "SQLSRV", state->rows_per_fetch);
    }
    if (state->rows_per_fetch < 1) state->rows_per_fetch = 1;
    const int64_t fit = stride > ROW_ARRAY_LIMIT_BYTES ? 1 : ROW_ARRAY_LIMIT_BYTES / stride;
    if (state->rows_per_fetch > fit) {
        c.trace("%s: READBUFF = %d reduced to %d rows: the row array stays within %lld bytes", "SQLSRV",
                state->rows_per_fetch, static_cast<int32_t>(fit), static_cast<long long>(ROW_ARRAY_LIMIT_BYTES));
        state->rows_per_fetch = static_cast<int32_t>(fit);
        // The statement was told the larger size; it must not write past the array.
        if (!odbc_ok(c.set_stmt_attr(hstmt, ATTR_ROW_ARRAY_SIZE, static_cast<intptr_t>(fit)))) {
            const int32_t rc = c.report();
            if (rc != 0) return rc;
            c.message_as_param();
            c.trace("%s: Unable to set SQL_ATTR_ROW_ARRAY_SIZE value: %d", "SQLSRV", static_cast<int32_t>(fit));
            c.trace_diag();
            return DBU_ROW_ARRAY_ATTR;
        }
    }
    *rows_out = state->rows_per_fetch;
    return 0;
}

int32_t row_array_attr_failed(settings_call& c, const char* line, const void* value) {
    (void)c.report();
    c.message_as_param();
    trace_attr_failure(c, line, value);
    return DBU_ROW_ARRAY_ATTR;
}

int32_t set_up_block(settings_call& c, const read_columns& cols, char* base, bigint_warning& warning) {
    stmt_ctx* ctx = c.ctx;
    stmt_rec* rec = cols.rec;
    const int64_t status_bytes = status_entry_bytes(c);
    // New value places lay the array out again; the old one goes first,
    // freed with the size it was allocated with.
    if (cols.count > 0 && !cols.at(0).column->value_pointer) free_row_array(ctx, rec, status_bytes);
    else if (rec->array_rows != 0) return 0;

    const bool wide = wide_binding(engine_of(ctx));
    const int64_t data_width = data_width_of(c, cols, wide);
    int64_t w = data_width + round_up(varying_row_bytes(ctx, cols, wide), 8);
    place_values(cols, base);
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        if (!fetched_into_area(col.record)) continue;
        if (w > INT32_MAX) return X_ENOMEM;
        col.record->desc.datetime_area_offset = static_cast<int32_t>(w);
        col.bind->datetime_area_offset = static_cast<int32_t>(w);
        w += round_up(fetch_area_bytes(col.record), 8);
    }
    const int64_t indicator_offset = round_up(w, 4);
    const int64_t stride = round_up(indicator_offset + 8 * int64_t{cols.count}, 8);
    if (stride > INT32_MAX) return X_ENOMEM;
    rec->data_width = static_cast<int32_t>(data_width);
    rec->indicator_offset = static_cast<int32_t>(indicator_offset);
    rec->row_stride = static_cast<int32_t>(stride);

    int32_t rows = 1;
    int32_t rc = choose_rows(c, stride, &rows);
    if (rc != 0) return rc;

    free_row_array(ctx, rec, status_bytes);
    rec->rows_fetched = static_cast<uint64_t>(rows);
    rec->block_row = 0;
    // An update open keeps one spare row past the array: the row as fetched.
    const int64_t array_bytes = stride * (rows + (update_open(ctx) ? 1 : 0));
    if (array_bytes > INT32_MAX) return X_ENOMEM;
    rec->row_buffer = pool_alloc(ctx->pool, array_bytes, POOL_ZERO);
    if (!rec->row_buffer) return X_ENOMEM;
    rec->row_buffer_size = static_cast<int32_t>(array_bytes);
    if (update_open(ctx)) {
        const int64_t copy_bytes = update_copy_bytes(cols);
        if (copy_bytes > INT32_MAX) return X_ENOMEM;
        const int32_t rc = make_update_copies(ctx, rec, copy_bytes);
        if (rc != 0) return rc;
    }
    rec->row_status = static_cast<uint16_t*>(pool_alloc(ctx->pool, status_bytes * rows, POOL_ZERO));
    if (!rec->row_status) return X_ENOMEM;
    rec->array_rows = static_cast<uint32_t>(rows);

    auto* array = static_cast<char*>(rec->row_buffer);
    const int64_t varying_at = round_up(data_width, 8);
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        table_column* t = col.column;
        col.bind->indicator_ptr = reinterpret_cast<int64_t*>(array + indicator_offset + 8 * int64_t{k});
        if (fetched_into_area(col.record)) col.bind->param_value = array + col.record->desc.datetime_area_offset;
        else if (t->host_kind == HOST_KIND_VARYING) col.bind->param_value = array + varying_at + t->area_offset;
        else col.bind->param_value = array + t->value_offset;
        if (sqlt_numeric(col.record->sql_type)) {
            warning.note(c, col.record);
            as_double(col.record);
        }
    }

    rc = du_bindcols(ctx);
    if (rc != 0) return rc;
    void* hstmt = rec->hstmt;
    if (!odbc_ok(set_pointer_attr(c, hstmt, ATTR_ROW_STATUS_PTR, rec->row_status)))
        return row_array_attr_failed(c, "%s: dugbfie, Could not set statement's SQL_ATTR_ROW_STATUS_PTR to %p",
                                     rec->row_status);
    if (!odbc_ok(set_pointer_attr(c, hstmt, ATTR_ROWS_FETCHED_PTR, &rec->rows_fetched)))
        return row_array_attr_failed(c, "%s: dugbfie, Could not set statement's SQL_ATTR_ROWS_FETCHED_PTR to %p",
                                     &rec->rows_fetched);
    if (!odbc_ok(c.set_stmt_attr(hstmt, ATTR_ROW_BIND_TYPE, rec->row_stride))) {
        (void)c.report();
        c.message_as_param();
        c.trace("%s: dugbfie, Could not set statement's SQL_BIND_TYPE to %d", "SQLSRV", rec->row_stride);
        c.trace_diag();
        return DBU_ROW_ARRAY_ATTR;
    }
    c.trace("%s: dugbfie, Set statement's SQL_BIND_TYPE to %d", "SQLSRV", rec->row_stride);
    return 0;
}

}  // namespace

int32_t dugbfie(stmt_ctx* ctx, void** host_row) {
    settings_call c(ctx);
    if (!c.state || !c.state->read_stmt) return HOST_EBADARG;
    const read_columns cols(ctx);
    if (!cols.valid) return HOST_EBADARG;
    stmt_rec* rec = c.state->read_stmt;
    if (rec->flags & READ_ONE_ROW_KINDS) c.state->flags &= ~STATE_READ_IN_BLOCKS;
    char* base = host_row ? static_cast<char*>(*host_row) : nullptr;
    bigint_warning warning{option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_WARN_BIGINT), "YES")};
    choose_fetch_forms(c, cols);
    if (c.state->flags & STATE_READ_IN_BLOCKS) return set_up_block(c, cols, base, warning);
    return set_up_single_row(c, cols, base, warning);
}

int32_t dufreebuf(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    stmt_rec* rec = state ? state->read_stmt : nullptr;
    if (!rec || buffers_kept(ctx, rec)) return 0;
    settings_call c(ctx);
    free_row_array(ctx, rec, status_entry_bytes(c));
    free_block(ctx->pool, &rec->aux_buffer, rec->aux_buffer_size);
    rec->aux_buffer_size = 0;
    const auto engine_flags = reinterpret_cast<const uint8_t*>(ctx->conn->vector->slot_address(SLOT_ENG_FLAG_BYTE));
    if ((*engine_flags & 0x1) && (ctx->open_flags & OPEN_INPUT) && (ctx->open_flags & OPEN_KEEP_VARYING_AREA)) return 0;
    if (own_varying_area(ctx)) {
        pool_free(ctx->pool, ctx->varying_area, int64_t{ctx->varying_area_size} + 8);
        ctx->varying_area = nullptr;
    }
    return 0;
}

void release_read_buffers(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    stmt_rec* rec = state ? state->read_stmt : nullptr;
    if (!rec) return;
    settings_call c(ctx);
    free_row_array(ctx, rec, status_entry_bytes(c));
    free_block(ctx->pool, &rec->aux_buffer, rec->aux_buffer_size);
    rec->aux_buffer_size = 0;
    free_update_copies(ctx, rec);
    if (own_varying_area(ctx)) {
        pool_free(ctx->pool, ctx->varying_area, int64_t{ctx->varying_area_size} + 8);
        ctx->varying_area = nullptr;
    }
}

// The engine's own UPDATE and DELETE of the current row of an update open,
// the row named by its id or its primary key (row_identity.h): prepared once
// per set of changed columns, executed per row, and each execute must have
// changed exactly the one row.
#include "engine/write/row_statements.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/conn_settings.h"
#include "engine/core/driver_facts.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/statement_results.h"
#include "engine/query/table_manage.h"
#include "engine/write/kept_changes.h"
#include "engine/write/row_identity.h"
#include "engine/write/row_update.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t FREE_CLOSE = 0, FREE_DROP = 1, FREE_RESET_PARAMS = 3;
constexpr int32_t SQL_NO_DATA_RC = 100;

void close_and_reset(update_call& c, void* hstmt) {
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, c.ctx->statement_number, &quiet);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_RESET_PARAMS, c.ctx->statement_number,
                                    &quiet);
}

// The open's record for its own update or delete, with a statement handle
// of its own on the connection, made on first use.
int32_t own_record(update_call& c, stmt_rec** kept, stmt_rec** out) {
    if (*kept && (*kept)->hstmt) {
        *out = *kept;
        return 0;
    }
    stmt_rec* stmt = *kept;
    if (!stmt) {
        stmt = static_cast<stmt_rec*>(pool_alloc(c.engine_pool(), sizeof(stmt_rec), POOL_ZERO));
        if (!stmt) return X_ENOMEM;
        *kept = stmt;
    }
    if (c.sql_init(&stmt->sql) != 0) return X_ENOMEM;
    const int32_t rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &stmt->hstmt,
                                                         c.ctx->statement_number, &c.diag);
    if (!odbc_ok(rc)) {
        stmt->hstmt = nullptr;
        return c.failure(DBU_UPDATE_PREPARE);
    }
    *out = stmt;
    return 0;
}

int64_t rows_changed(update_call& c, void* hstmt) {
    int64_t count = -1;
    diag_record quiet{};
    if (!odbc_ok(odbc_call<ov_rowcount_fn>(c.hv, OV_SQLROWCOUNT, hstmt, &count, &quiet))) return -1;
    return count;
}

// True when the row the condition names is there, looked up in the same
// transaction: a driver that counts only the rows an UPDATE changed counts
// none for a row that already held the new values. The look-up locks the
// row (FOR UPDATE), so it reads the row as the UPDATE met it, not the
// transaction's snapshot.
bool row_still_there(update_call& c, row_finder f, const char* host_row) {
    stmt_rec probe{};
    diag_record quiet{};
    bool there = false;
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    int32_t rc = c.sql_init(&probe.sql);
    const sql_writer w = c.writer(&probe.sql);
    if (rc == 0) rc = w.put(kw->select);
    if (rc == 0) rc = w.put("1", 1);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->from);
    if (rc == 0) rc = append_qualified_name(c.ctx, &probe.sql);
    if (rc == 0) rc = append_row_condition(c, &probe, f, w);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->for_);
    if (rc == 0) rc = w.put(kw->update);
    if (rc == 0 && !odbc_ok(odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &probe.hstmt,
                                                              c.ctx->statement_number, &quiet)))
        probe.hstmt = nullptr;
    if (rc == 0 && probe.hstmt &&
        odbc_ok(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, probe.hstmt, probe.sql.text, probe.sql.length,
                                            &quiet)) &&
        bind_row_condition(c, &probe, 1) == 0 && fill_row_condition(c, &probe, host_row) == 0 &&
        odbc_ok(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, probe.hstmt, &quiet)))
        there = odbc_ok(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, nullptr, probe.hstmt, &quiet));
    if (probe.hstmt) {
        close_and_reset(c, probe.hstmt);
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, probe.hstmt, FREE_DROP, c.ctx->statement_number,
                                        &quiet);
    }
    if (probe.key_buffer) pool_free(c.own_pool(), probe.key_buffer, -1, POOL_FREE_UNSIZED);
    c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&probe.sql);
    return there;
}

// What the execute did. One row changed: done. None: the row was changed
// or removed since it was read (100 in the error block's native-error
// field, as the positioned form's SQL_NO_DATA). More than one: the id or
// key named several rows; the change fails and the close keeps nothing.
int32_t executed(update_call& c, void* hstmt, int32_t r, int32_t warning) {
    if (r == SQL_NO_DATA_RC) {
        c.ctx->error.native_error = SQL_NO_DATA_RC;
        return 0;
    }
    // A driver that answers the data source's refusal of a value (MariaDB's
    // 1265 "Data truncated", 1264 "Out of range value", 1292 "Incorrect
    // value") as information: the change failed, with that message.
    r = statement_answer(c, r, c.diag.native_error);
    if (!odbc_ok(r)) {
        const int32_t status = c.failure(DBU_EXECUTE);
        if (status == X_ENOMEM) c.mark_failure();
        return status;
    }
    const int64_t count = rows_changed(c, hstmt);
    if (count > 1) {
        const std::string text = "the statement meant for one row changed " + std::to_string(count) +
                                 " rows; the close of the table keeps none of the changes";
        host_call<svc::set_msg_params>(c.hv, 1, text.data(), static_cast<int32_t>(text.size()));
        c.mark_failure();
        return DBU_EXECUTE;
    }
    const int32_t status = r == 1 ? c.failure(warning) : 0;
    if (count == 0) c.ctx->error.native_error = SQL_NO_DATA_RC;
    return status;
}

// A changed column of the update.
struct changed_column {
    int32_t index;
    param_type type;
};

void release_update_parts(update_call& c, stmt_rec* stmt) {
    if (stmt->hstmt) close_and_reset(c, stmt->hstmt);
    if (stmt->row_buffer) pool_free(c.own_pool(), stmt->row_buffer, stmt->row_buffer_size);
    stmt->row_buffer = nullptr;
    stmt->row_buffer_size = 0;
    if (col_list* l = stmt->columns)
        for (int32_t i = 0; i < l->count; ++i) l->entries[i].change_mark = 0;
}

// The statement text, its preparation and bindings for this set of changed
// columns.
int32_t prepare_update(update_call& c, stmt_rec* stmt, row_finder f, const std::vector<changed_column>& changed) {
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const table_desc* table = c.ctx->table;
    int32_t rc = c.sql_init(&stmt->sql);
    const sql_writer w = c.writer(&stmt->sql);
    if (rc == 0) rc = w.put(kw->update);
    if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->set);
    int64_t area = 0;
    for (size_t k = 0; rc == 0 && k < changed.size(); ++k) {
        const column_record* r = record_of_column(table->columns[changed[k].index]);
        if (k > 0) rc = w.put(kw->comma);
        if (rc == 0 && k > 0) rc = w.put(kw->blank);
        if (rc == 0)
            rc = dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, NAME_COLUMN, &stmt->sql,
                                  c.ctx->open_flags);
        if (rc == 0) rc = w.put(kw->equals);
        if (rc == 0) rc = w.put("?", 1);
        area += changed[k].type.slot_size;
    }
    if (rc == 0) rc = append_row_condition(c, stmt, f, w);
    if (rc != 0) return rc;
    rc = odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->hstmt, stmt->sql.text, stmt->sql.length,
                                     &c.diag);
    if (!odbc_ok(rc)) return c.failure(DBU_UPDATE_PREPARE);
    stmt->row_buffer_size = static_cast<int32_t>(area > 0 ? area : 8);
    stmt->row_buffer = pool_alloc(c.own_pool(), stmt->row_buffer_size, POOL_ZERO);
    if (!stmt->row_buffer) return X_ENOMEM;
    int64_t at = 0;
    int32_t number = 0;
    for (const changed_column& ch : changed) {
        col_desc& d = stmt->columns->entries[ch.index];
        d.param_value = static_cast<char*>(stmt->row_buffer) + at;
        at += ch.type.slot_size;
        rc = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, stmt->hstmt, ++number, 1, ch.type.c_type,
                                            ch.type.sql_type, ch.type.size, ch.type.digits, d.param_value,
                                            ch.type.slot_size, &d.param_length, &c.diag);
        if (!odbc_ok(rc)) return c.failure(DBU_UPDATE_BIND);
    }
    return bind_row_condition(c, stmt, number + 1);
}


}  // namespace

int32_t make_update_columns(update_call& c, stmt_rec* stmt, int32_t count) {
    if (stmt->columns) return 0;
    host_pool* own = c.own_pool();
    auto* list = static_cast<col_list*>(pool_alloc(own, sizeof(col_list), POOL_ZERO));
    if (!list) return X_ENOMEM;
    stmt->columns = list;
    list->entries =
        static_cast<col_desc*>(pool_alloc(own, static_cast<int64_t>(sizeof(col_desc)) * (count > 0 ? count : 1), POOL_ZERO));
    if (!list->entries) return X_ENOMEM;
    list->count = count;
    return 0;
}

int32_t own_row_update(update_call& c, const char* new_row, row_finder f) {
    stmt_state* state = c.state;
    const table_desc* table = c.ctx->table;
    const int32_t visible = table->visible_count;
    // The cursor set up again (setstop2) leaves this statement as it was.
    state->flags &= ~STATE_UPDATE_STMT_SET;
    std::vector<int16_t> marks(static_cast<size_t>(visible > 0 ? visible : 1), 1);
    compute_change_marks(c.ctx, new_row, marks.data(), visible);
    std::vector<changed_column> changed;
    for (int32_t i = 0; i < visible; ++i) {
        if (marks[static_cast<size_t>(i)] != 1) continue;
        const column_record* r = record_of_column(table->columns[i]);
        if (r) changed.push_back({i, update_param_type(c, table->columns[i], *r, update_form::own_row)});
    }
    // No column changed: nothing to send.
    if (changed.empty()) return 0;

    stmt_rec* stmt = nullptr;
    int32_t rc = own_record(c, &state->update_stmt, &stmt);
    if (rc == 0) rc = make_update_columns(c, stmt, visible);
    if (rc != 0) {
        c.mark_failure();
        return rc;
    }
    bool same = true;
    for (int32_t i = 0; i < visible && same; ++i) same = stmt->columns->entries[i].change_mark == marks[static_cast<size_t>(i)];
    if (!same) {
        release_update_parts(c, stmt);
        rc = prepare_update(c, stmt, f, changed);
        if (rc != 0) {
            release_update_parts(c, stmt);
            c.mark_failure();
            return rc;
        }
        for (int32_t i = 0; i < visible; ++i) stmt->columns->entries[i].change_mark = marks[static_cast<size_t>(i)];
    }
    for (const changed_column& ch : changed) {
        const table_column& t = table->columns[ch.index];
        col_desc& d = stmt->columns->entries[ch.index];
        rc = fill_update_param(c, t, *record_of_column(t), ch.type, new_row, static_cast<char*>(d.param_value),
                               &d.param_length, update_form::own_row);
        if (rc != 0) return rc;
    }
    rc = fill_row_condition(c, stmt, new_row);
    if (rc != 0) return rc;
    const int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
    rc = executed(c, stmt->hstmt, r, DBU_UPDATE_WARNING);
    if (rc < 0) return rc;
    if (c.ctx->error.native_error != SQL_NO_DATA_RC) kept_changes_note(c, new_row);
    // Counted as changed none: a row found as read already held the values.
    else if ((f == row_finder::primary_key || f == row_finder::every_value) &&
             driver_has(c.info, driver_fact::counts_changed_rows_only) && row_still_there(c, f, new_row))
        c.ctx->error.native_error = 0;
    return rc;
}

int32_t own_row_delete(update_call& c, const char* row, row_finder f) {
    stmt_state* state = c.state;
    stmt_rec* stmt = nullptr;
    const bool fresh = !state->rowid_delete_stmt || !state->rowid_delete_stmt->hstmt;
    int32_t rc = own_record(c, &state->rowid_delete_stmt, &stmt);
    if (rc == 0 && fresh) {
        const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
        const sql_writer w = c.writer(&stmt->sql);
        rc = w.put(kw->delete_);
        if (rc == 0) rc = w.put(kw->from);
        if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
        if (rc == 0) rc = append_row_condition(c, stmt, f, w);
        if (rc == 0 &&
            !odbc_ok(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->hstmt, stmt->sql.text,
                                                 stmt->sql.length, &c.diag)))
            rc = c.failure(DBU_UPDATE_PREPARE);
        if (rc == 0) rc = bind_row_condition(c, stmt, 1);
        if (rc != 0) {
            // Made again by the next delete.
            close_and_reset(c, stmt->hstmt);
            diag_record quiet{};
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, stmt->hstmt, 1, c.ctx->statement_number,
                                            &quiet);
            stmt->hstmt = nullptr;
        }
    }
    if (rc != 0) {
        c.mark_failure();
        return rc;
    }
    rc = fill_row_condition(c, stmt, row);
    if (rc != 0) return rc;
    const int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
    rc = executed(c, stmt->hstmt, r, DBU_DELETE_WARNING);
    if (rc >= 0 && c.ctx->error.native_error != SQL_NO_DATA_RC) kept_changes_note(c, row);
    return rc;
}

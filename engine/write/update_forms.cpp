// SQLSetPos on the current row, the positioned form's capability, the
// several-rows refusal, and the Netezza updates and deletes by row id.
#include "engine/write/update_forms.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/conn_settings.h"
#include "records/driver_records.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/qualified_name.h"
#include "engine/query/table_manage.h"
#include "engine/query/read_columns.h"
#include "engine/text/text_padded.h"
#include "engine/write/row_identity.h"
#include "engine/write/row_update.h"
#include "engine/write/set_position_guard.h"

namespace {

constexpr int32_t SETPOS_POSITION = 0;
constexpr int32_t LOCK_NO_CHANGE = 0, LOCK_EXCLUSIVE = 1, LOCK_UNLOCK = 2;
constexpr int32_t LCK_NO_CHANGE_BIT = 0x1;
constexpr int32_t PS_SELECT_FOR_UPDATE = 0x4, POS_UPDATE = 0x4;
constexpr int32_t FREE_CLOSE = 0, FREE_DROP = 1, FREE_RESET_PARAMS = 3;
constexpr int32_t SQL_NO_DATA_RC = 100;
// A row id is at most 20 characters; buffers hold 21 bytes with the zero, and parameter slots take
// 24 bytes.
constexpr int32_t ROWID_CHARS = 20;
// The row id is bound as character text while being described to the driver as BIGINT.
constexpr int32_t C_CHAR = 1, SQL_BIGINT_TYPE = -5;

// The driver cannot leave a lock as it is: the row is locked to position it.
bool lock_to_position(const update_call& c) {
    return c.info && c.info->lock_types != -1 && !(c.info->lock_types & LCK_NO_CHANGE_BIT);
}

// The row id is the last described column, which lies past the visible ones; there is none when
// the described count does not exceed the visible count.
const table_column* rowid_column(const stmt_ctx* ctx) {
    const table_desc* t = ctx->table;
    if (!t || t->described_count <= t->visible_count || !t->columns) return nullptr;
    return &t->columns[t->described_count - 1];
}

// Errors go to a throwaway record so that they do not replace the call's diagnostics.
void close_and_reset(update_call& c, void* hstmt) {
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, c.ctx->statement_number, &quiet);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_RESET_PARAMS, c.ctx->statement_number,
                                    &quiet);
}

// The row id of the host row: its text, up to 20 characters, into buffer
// (21 bytes); the length without trailing blanks.
int64_t copy_rowid(const stmt_ctx* ctx, const char* row, char* buffer) {
    const table_column* t = rowid_column(ctx);
    // The buffer is zeroed first, so a missing row id gives an empty text of length 0.
    std::memset(buffer, 0, ROWID_CHARS + 1);
    if (!t) return 0;
    // A varying value is held by reference.
    const text_value id = text_of(*t, row);
    // A longer id is cut; for example, a 25-character id keeps its first 20.
    const int64_t n = id.text ? (id.length < ROWID_CHARS ? id.length : ROWID_CHARS) : 0;
    if (n > 0) std::memcpy(buffer, id.text, static_cast<size_t>(n));
    // Trailing blanks are dropped; for example, "12345" padded with blanks to 8 characters gives a
    // length of 5.
    const int64_t length = text_trimmed_length(buffer, n);
    buffer[length] = 0;
    return length;
}

// ---- update by row id ------------------------------------------------------

void release_rowid_update_parts(update_call& c, stmt_rec* stmt) {
    // The record, its SQL buffer and its handle are kept; the handle is closed and reset so it can
    // be prepared again.
    host_pool* own = c.own_pool();
    if (stmt->hstmt) close_and_reset(c, stmt->hstmt);
    if (stmt->row_buffer) pool_free(own, stmt->row_buffer, stmt->row_buffer_size);
    stmt->row_buffer = nullptr;
    stmt->row_buffer_size = 0;
    if (col_list* l = stmt->columns) {
        if (l->entries) pool_free(own, l->entries, -1, POOL_FREE_UNSIZED);
        pool_free(own, l, sizeof(col_list));
        stmt->columns = nullptr;
    }
    if (stmt->value_buffer) pool_free(own, stmt->value_buffer, stmt->value_buffer_size);
    stmt->value_buffer = nullptr;
    stmt->value_buffer_size = 0;
}

// The statement set up for this row's changed columns. *ready is set when
// there is something to send.
int32_t rowid_update_body(update_call& c, const char* new_row, std::vector<int16_t>& marks, bool* ready) {
    stmt_state* state = c.state;
    const table_desc* table = c.ctx->table;
    const int32_t visible = table->visible_count;
    // One entry beyond the visible columns carries the row id parameter.
    const int32_t n = visible + 1;
    stmt_rec* stmt = state->update_stmt;
    int32_t rc = 0;
    // A statement that another path has set up loses its parts but keeps its handle.
    if (stmt && (state->flags & STATE_UPDATE_STMT_SET)) {
        release_rowid_update_parts(c, stmt);
        state->flags &= ~STATE_UPDATE_STMT_SET;
    }
    if (!stmt) {
        stmt = static_cast<stmt_rec*>(pool_alloc(c.engine_pool(), sizeof(stmt_rec), POOL_ZERO));
        if (!stmt) return X_ENOMEM;
        state->update_stmt = stmt;
        if (c.sql_init(&stmt->sql) != 0) return X_ENOMEM;
        // The handle is allocated once per record and then reused by each later prepare.
        rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &stmt->hstmt,
                                               c.ctx->statement_number, &c.diag);
        if (!odbc_ok(rc)) return c.failure(DBU_UPDATE_PREPARE);
    }
    // Columns that survive from an earlier call hold that call's change marks, which lets the
    // prepared statement be reused.
    bool kept = stmt->columns != nullptr;
    if (!stmt->columns) {
        host_pool* own = c.own_pool();
        auto* list = static_cast<col_list*>(pool_alloc(own, sizeof(col_list), POOL_ZERO));
        if (!list) return X_ENOMEM;
        stmt->columns = list;
        list->entries = static_cast<col_desc*>(pool_alloc(own, static_cast<int64_t>(sizeof(col_desc)) * n, POOL_ZERO));
        if (!list->entries) return X_ENOMEM;
        list->count = n;
    }
    col_desc* entries = stmt->columns->entries;

    marks.assign(static_cast<size_t>(n), 1);
    compute_change_marks(c.ctx, new_row, marks.data(), visible);
    // The row id entry is always marked, because it is always bound.
    marks[static_cast<size_t>(visible)] = 1;
    bool any = false;
    for (int32_t i = 0; i < visible; ++i) any = any || marks[static_cast<size_t>(i)] == 1;
    bool same_set = kept;
    // When the stored marks equal the new ones, the prepared statement is reused and only the
    // values are refilled; for example, columns 1 and 3 changed last time and again now.
    for (int32_t i = 0; same_set && i < n; ++i) same_set = entries[i].change_mark == marks[static_cast<size_t>(i)];
    // The same set with nothing changed means there is nothing to send, and ready stays false.
    if (same_set && !any) return 0;

    std::vector<param_type> types(static_cast<size_t>(visible));
    for (int32_t i = 0; i < visible; ++i) {
        const column_record* r = record_of_column(table->columns[i]);
        if (r) types[static_cast<size_t>(i)] = update_param_type(c, table->columns[i], *r, update_form::row_id);
    }
    if (!same_set) {
        // A kept statement with a different set loses its value area and has its handle closed
        // before it is prepared again.
        if (kept) {
            if (stmt->row_buffer) pool_free(c.own_pool(), stmt->row_buffer, stmt->row_buffer_size);
            stmt->row_buffer = nullptr;
            close_and_reset(c, stmt->hstmt);
        }
        const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
        const auto* engine = c.engine();
        rc = c.sql_init(&stmt->sql);
        const sql_writer w = c.writer(&stmt->sql);
        if (rc == 0) rc = w.put(kw->update);
        if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(kw->set);
        if (rc == 0) rc = w.put(kw->blank);
        int64_t area = 0;
        bool first = true;
        for (int32_t i = 0; rc == 0 && i < visible; ++i) {
            // Marks are stored as the text is built, so the next call compares against this set.
            entries[i].change_mark = marks[static_cast<size_t>(i)];
            if (marks[static_cast<size_t>(i)] != 1) continue;
            const column_record* r = record_of_column(table->columns[i]);
            if (!first) rc = w.put(kw->comma);
            first = false;
            if (rc == 0)
                rc = dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, NAME_COLUMN,
                                      &stmt->sql, c.ctx->open_flags);
            if (rc == 0) rc = w.put(kw->equals);
            if (rc == 0) rc = w.put(engine->kw_param_marker);
            area += types[static_cast<size_t>(i)].slot_size;
        }
        entries[visible].change_mark = 1;
        // The row id's slot takes 24 bytes.
        area += 24;
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(kw->where);
        if (rc == 0) rc = w.put(engine->kw_rowid);
        if (rc == 0) rc = w.put(kw->equals);
        if (rc == 0) rc = w.put(engine->kw_param_marker);
        if (rc != 0) return rc;
        // With nothing changed, the marks and text are still stored, but nothing is prepared or
        // bound.
        if (!any) return 0;
        rc = odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->hstmt, stmt->sql.text, stmt->sql.length,
                                         &c.diag);
        if (!odbc_ok(rc)) return c.failure(DBU_UPDATE_PREPARE);
        // The area covers the changed slots plus the row id; for example, 16 + 8 + 24 gives 48
        // bytes.
        stmt->row_buffer_size = static_cast<int32_t>(area);
        stmt->row_buffer = pool_alloc(c.own_pool(), area, POOL_ZERO);
        if (!stmt->row_buffer) return X_ENOMEM;

        // Bindings: the changed columns, then the row id.
        int64_t at = 0;
        int32_t number = 0;
        // The loop runs up to visible inclusive, so the row id is bound last and matches the final
        // marker after WHERE.
        for (int32_t i = 0; i <= visible; ++i) {
            if (entries[i].change_mark != 1) continue;
            col_desc& d = entries[i];
            d.param_value = static_cast<char*>(stmt->row_buffer) + at;
            param_type p;
            if (i == visible) {
                p.c_type = C_CHAR;
                p.sql_type = SQL_BIGINT_TYPE;
                p.size = ROWID_CHARS;
                p.slot_size = 24;
            } else {
                p = types[static_cast<size_t>(i)];
            }
            at += p.slot_size;
            const int32_t r = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, stmt->hstmt, ++number, 1,
                                                             p.c_type, p.sql_type, p.size, p.digits, d.param_value,
                                                             p.slot_size, &d.param_length, &c.diag);
            if (!odbc_ok(r)) return c.failure(DBU_UPDATE_BIND);
        }
    }
    *ready = true;
    return 0;
}

// ---- the several-rows guard ------------------------------------------------

std::string rows_note(update_call& c, void* hstmt) {
    // When the driver cannot count, the note says "more than one".
    int64_t count = -1;
    diag_record quiet{};
    (void)odbc_call<ov_rowcount_fn>(c.hv, OV_SQLROWCOUNT, hstmt, &count, &quiet);
    std::string note = "; the statement changed ";
    note += count >= 0 ? std::to_string(count) : std::string("more than one");
    note += " rows";
    if (c.conn->flags & CONN_FLAG_AUTOCOMMIT) note += ", which autocommit has committed";
    else note += ", which are not committed: the close of the table rolls them back";
    return note;
}

// ---- row status of a set-position change --------------------------------

constexpr int32_t SETPOS_DELETE = 3;
constexpr uint64_t ROW_DELETED = 1, ROW_UPDATED = 2;  // SQL_ROW_DELETED, SQL_ROW_UPDATED
// This marker is written into the entry before the operation, so finding it unchanged afterwards
// shows the driver set no status.
constexpr uint64_t ROW_STATUS_UNTOLD = 0x7FFF;        // no status value of ODBC

// The row status entry of the cursor's current row (1-based), 2 or 8 bytes.
class row_status_entry {
public:
    // With no status array, or a row outside 1 to array_rows, put does nothing and get answers the
    // untold marker.
    row_status_entry(const stmt_rec* rec, uint64_t row, int64_t bytes)
        : at_(rec->row_status && row >= 1 && row <= rec->array_rows
                  ? reinterpret_cast<unsigned char*>(rec->row_status) + (row - 1) * bytes
                  : nullptr),
          bytes_(bytes) {}
    void put(uint64_t v) {
        if (!at_) return;
        if (bytes_ == 8) std::memcpy(at_, &v, 8);
        else {
            const auto v16 = static_cast<uint16_t>(v);
            std::memcpy(at_, &v16, 2);
        }
    }
    uint64_t get() const {
        if (!at_) return ROW_STATUS_UNTOLD;
        if (bytes_ == 8) {
            uint64_t v;
            std::memcpy(&v, at_, 8);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, at_, 2);
        return v;
    }

private:
    unsigned char* at_;
    int64_t bytes_;
};

// SQLRowCount of the statement; -1 when it cannot tell.
int64_t rows_changed(update_call& c, void* hstmt) {
    int64_t count = -1;
    diag_record quiet{};
    if (!odbc_ok(odbc_call<ov_rowcount_fn>(c.hv, OV_SQLROWCOUNT, hstmt, &count, &quiet))) return -1;
    return count;
}

}  // namespace

// The row is positioned first, locked when the driver requires it, and then the operation runs on
// that row.
int32_t setpos_sequence(update_call& c, stmt_rec* read, int32_t operation) {
    const uint64_t row = read->block_row;
    const bool lock = lock_to_position(c);
    int32_t rc = odbc_call<ov_setpos_fn>(c.hv, OV_SQLSETPOS, c.ctx, read->hstmt, row, SETPOS_POSITION,
                                         lock ? LOCK_EXCLUSIVE : LOCK_NO_CHANGE, &c.diag);
    row_status_entry entry(read, row, row_status_entry_bytes(c.dbms_type()));
    if (odbc_ok(rc)) {
        entry.put(ROW_STATUS_UNTOLD);
        rc = odbc_call<ov_setpos_fn>(c.hv, OV_SQLSETPOS, c.ctx, read->hstmt, row, operation, LOCK_NO_CHANGE, &c.diag);
    }
    // Whether the driver changed the row: a conflict (01001) or a row
    // status other than updated or deleted says it did not; a driver that
    // leaves the status alone is asked for its row count.
    bool missed = false;
    if (odbc_ok(rc)) {
        const uint64_t status = entry.get();
        // 01001 is a cursor operation conflict: the driver changed nothing.
        if (rc == 1 && std::memcmp(c.diag.sqlstate, "01001", 5) == 0) missed = true;
        else if (status != ROW_STATUS_UNTOLD) missed = status != (operation == SETPOS_DELETE ? ROW_DELETED : ROW_UPDATED);
        else missed = rows_changed(c, read->hstmt) == 0;
    }
    // Only a row that was locked to position it is unlocked.
    if (odbc_ok(rc) && lock)
        rc = odbc_call<ov_setpos_fn>(c.hv, OV_SQLSETPOS, c.ctx, read->hstmt, row, SETPOS_POSITION, LOCK_UNLOCK,
                                     &c.diag);
    if (odbc_ok(rc)) {
        if (missed) {
            // A miss still succeeds, with 100 left in the native-error field for the caller.
            c.ctx->error.native_error = SQL_NO_DATA_RC;
            c.trace("%s: SQLSetPos changed no row", "SQLSRV");
        }
        return 0;
    }
    // The connection may be gone: the driver gets no further call on this cursor.
    stop_set_position(c);
    const int32_t status = c.failure(DBU_UPDATERR);
    if (status == X_ENOMEM) c.mark_failure();
    return status;
}

bool positioned_form_possible(const update_call& c) {
    // An unknown capability (−1) counts as absent.
    const int32_t ps = c.info ? c.info->positioned_statements : -1;
    const int32_t pos = c.info ? c.info->pos_operations : -1;
    return (ps != -1 && (ps & PS_SELECT_FOR_UPDATE)) || (pos != -1 && (pos & POS_UPDATE));
}

int32_t many_rows_refused(update_call& c, void* hstmt) {
    // The note is taken before report, while the statement's row count is still at hand.
    const std::string note = rows_note(c, hstmt);
    const int32_t reported = c.report();
    // A nonzero status from report is returned in place of DBU_EXECUTE.
    if (reported != 0) return reported;
    std::string text(c.ctx->error.msg_text, static_cast<size_t>(c.ctx->error.msg_length > 0 ? c.ctx->error.msg_length : 0));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    text += note;
    // The text is cut to leave room for the terminating zero in the fixed message buffer.
    if (text.size() >= sizeof c.ctx->error.msg_text) text.resize(sizeof c.ctx->error.msg_text - 1);
    std::memcpy(c.ctx->error.msg_text, text.data(), text.size());
    c.ctx->error.msg_text[text.size()] = 0;
    c.ctx->error.msg_length = static_cast<int32_t>(text.size());
    c.message_as_param();
    return DBU_EXECUTE;
}

int32_t dunetupd(update_call& c, const char* new_row) {
    c.trace("ODBC: Enter dunetupd, table is %.*s, statement %d, connection %d",
            static_cast<int>(c.ctx->table_name_length), c.ctx->table_name ? c.ctx->table_name : "",
            c.ctx->statement_number, c.conn->connection_number);
    std::vector<int16_t> marks;
    bool ready = false;
    int32_t rc = rowid_update_body(c, new_row, marks, &ready);
    // When nothing is ready, a failure releases the parts and marks the open failed, while a clean
    // return means there was nothing to send.
    if (!ready) {
        // A set-up that failed leaves the record and its handle, nothing else.
        if (rc != 0) {
            if (stmt_rec* stmt = c.state->update_stmt) release_rowid_update_parts(c, stmt);
            c.mark_failure();
            c.trace("ODBC: Exit dunetupd, rc = 0x%.8x", rc_word(rc));
        } else {
            c.trace("ODBC: Exit dunetupd, rc = SUCCESS");
        }
        return rc;
    }
    stmt_rec* stmt = c.state->update_stmt;
    const table_desc* table = c.ctx->table;
    col_desc* entries = stmt->columns->entries;
    const int32_t visible = table->visible_count;
    rc = 0;
    for (int32_t i = 0; rc == 0 && i < visible; ++i) {
        if (entries[i].change_mark != 1) continue;
        const table_column& t = table->columns[i];
        const column_record* r = record_of_column(t);
        // The type is recomputed the same way as when it was bound, so the filled value matches
        // its slot.
        const param_type p = update_param_type(c, t, *r, update_form::row_id);
        rc = fill_update_param(c, t, *r, p, new_row, static_cast<char*>(entries[i].param_value),
                               &entries[i].param_length, update_form::row_id);
    }
    if (rc == 0) {
        // The row id goes into the last entry, which is bound to the marker after WHERE.
        entries[visible].param_length =
            copy_rowid(c.ctx, new_row, static_cast<char*>(entries[visible].param_value));
        const int32_t r = static_cast<int16_t>(
            odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
        // No data is success with 100 in the native-error field; information becomes the update
        // warning.
        if (r == SQL_NO_DATA_RC) c.ctx->error.native_error = SQL_NO_DATA_RC;
        else if (r == 1) rc = c.failure(DBU_UPDATE_WARNING);
        else if (!odbc_ok(r)) rc = c.failure(DBU_EXECUTE);
    }
    if (rc == 0) c.trace("ODBC: Exit dunetupd, rc = SUCCESS");
    else c.trace("ODBC: Exit dunetupd, rc = 0x%.8x", rc_word(rc));
    return rc;
}

int32_t dunetdel(update_call& c, const char* row) {
    c.trace("ODBC: Enter dunetdel, table is %.*s, statement %d, connection %d",
            static_cast<int>(c.ctx->table_name_length), c.ctx->table_name ? c.ctx->table_name : "",
            c.ctx->statement_number, c.conn->connection_number);
    stmt_state* state = c.state;
    int32_t rc = 0;
    // The DELETE is built, prepared and bound once per open and then kept in rowid_delete_stmt.
    if (!state->rowid_delete_stmt) {
        host_pool* own = c.own_pool();
        auto* stmt = static_cast<stmt_rec*>(pool_alloc(c.engine_pool(), sizeof(stmt_rec), POOL_ZERO));
        auto* list = static_cast<col_list*>(pool_alloc(own, sizeof(col_list), POOL_ZERO));
        auto* entry = static_cast<col_desc*>(pool_alloc(own, sizeof(col_desc), POOL_ZERO));
        // Every later step waits on rc, so a single failed allocation skips straight to the
        // cleanup.
        if (!stmt || !list || !entry) rc = X_ENOMEM;
        if (rc == 0) {
            stmt->columns = list;
            list->entries = entry;
            list->count = 1;
            // The size the buffer is freed with: the row id and its terminating zero.
            stmt->row_buffer_size = ROWID_CHARS + 1;
            rc = c.sql_init(&stmt->sql);
        }
        const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
        const auto* engine = c.engine();
        if (rc == 0) {
            const sql_writer w = c.writer(&stmt->sql);
            rc = w.put(kw->delete_);
            if (rc == 0) rc = w.put(kw->blank);
            if (rc == 0) rc = w.put(kw->from);
            if (rc == 0) rc = w.put(kw->blank);
            if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
            if (rc == 0) rc = w.put(kw->blank);
            if (rc == 0) rc = w.put(kw->where);
            if (rc == 0) rc = w.put(kw->blank);
            if (rc == 0) rc = w.put(engine->kw_rowid);
            if (rc == 0) rc = w.put(kw->equals);
            if (rc == 0) rc = w.put(engine->kw_param_marker);
        }
        if (rc == 0) {
            int32_t r = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &stmt->hstmt,
                                                          c.ctx->statement_number, &c.diag);
            if (odbc_ok(r))
                r = odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->hstmt, stmt->sql.text,
                                                stmt->sql.length, &c.diag);
            if (!odbc_ok(r)) rc = c.failure(DBU_UPDATE_PREPARE);
        }
        if (rc == 0) {
            stmt->row_buffer = pool_alloc(own, ROWID_CHARS + 1, POOL_ZERO);
            if (!stmt->row_buffer) rc = X_ENOMEM;
        }
        if (rc == 0) {
            entry->param_value = stmt->row_buffer;
            // Only the row id's zero-terminated text is read through the bound length word that
            // copy_rowid fills.
            const int32_t r = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, stmt->hstmt, 1, 1, C_CHAR,
                                                             SQL_BIGINT_TYPE, uint64_t{ROWID_CHARS}, 0,
                                                             stmt->row_buffer, int64_t{0}, &entry->param_length,
                                                             &c.diag);
            if (!odbc_ok(r)) rc = c.failure(DBU_UPDATE_BIND);
        }
        // On any failure, everything made here is freed, including a handle that was allocated, so
        // nothing is left on the open.
        if (rc != 0) {
            if (stmt) {
                if (stmt->row_buffer) pool_free(own, stmt->row_buffer, stmt->row_buffer_size);
                if (stmt->hstmt) {
                    diag_record quiet{};
                    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, stmt->hstmt, FREE_DROP,
                                                    c.ctx->statement_number, &quiet);
                }
                c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&stmt->sql);
                pool_free(c.engine_pool(), stmt, sizeof(stmt_rec));
            }
            if (entry) pool_free(own, entry, sizeof(col_desc));
            if (list) pool_free(own, list, sizeof(col_list));
            c.mark_failure();
            c.trace("ODBC: Exit dunetdel, rc = 0x%.8x", rc_word(rc));
            return rc;
        }
        state->rowid_delete_stmt = stmt;
    }
    stmt_rec* stmt = state->rowid_delete_stmt;
    col_desc& entry = stmt->columns->entries[0];
    // The row id is copied on each call, and its length goes into the bound length word.
    entry.param_length = copy_rowid(c.ctx, row, static_cast<char*>(stmt->row_buffer));
    c.trace("ODBC: Deleting row with rowid = %s", static_cast<const char*>(stmt->row_buffer));
    const int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
    if (r == 0) {
        c.trace("ODBC: Exit dunetdel, rc = SUCCESS");
        return 0;
    }
    // An information return gives the delete warning; any other non-success return gives
    // DBU_EXECUTE.
    rc = r == 1 ? c.failure(DBU_DELETE_WARNING) : c.failure(DBU_EXECUTE);
    if (rc == X_ENOMEM) c.mark_failure();
    c.trace("ODBC: Exit dunetdel, rc = 0x%.8x", rc_word(rc));
    return rc;
}

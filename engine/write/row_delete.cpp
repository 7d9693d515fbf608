// dudel: the current row of the read cursor is removed by row id
// (Netezza), through SQLSetPos, or by a DELETE positioned on the cursor.
#include <cstring>
#include <string>

#include "engine/core/conn_settings.h"
#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/direct_exec.h"
#include "engine/query/qualified_name.h"
#include "engine/query/table_manage.h"
#include "engine/write/kept_changes.h"
#include "engine/write/row_identity.h"
#include "engine/write/row_statements.h"
#include "engine/write/row_update.h"
#include "engine/write/set_position_guard.h"
#include "engine/write/update_forms.h"

namespace {

constexpr int32_t SETPOS_DELETE = 3;
constexpr int32_t CURSOR_NAME_BUFFER = 32;
constexpr int32_t SQL_NO_DATA_RC = 100;

// Every exit from dudel passes through here, so the trace shows the final status as a return-code
// word.
int32_t exit_dudel(update_call& c, int32_t status) {
    c.trace("%s: Exit dudel, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

int32_t dudel2(update_call& c, const char* row) {
    stmt_rec* rec = c.state->read_stmt;
    // A block_row of 0 means the read cursor has no current row, so there is nothing to delete.
    if (rec->block_row == 0) {
        host_call<svc::set_msg_params>(c.hv, 1, "no current row", 14);
        return DBU_UPDATERR;
    }
    // The SQLSetPos delete runs only when set_position_refusal allows it.
    int32_t rc = set_position_refusal(c);
    if (rc == 0) rc = setpos_sequence(c, rec, SETPOS_DELETE);
    // A delete that reports native error 100 (no data) removed nothing, so it is not counted as a
    // kept change.
    if (rc == 0 && c.ctx->error.native_error != SQL_NO_DATA_RC) kept_changes_note(c, row);
    if (rc != 0) c.trace("%s: Exit dudel2, rc = DBU_UPDATERR", "SQLSRV");
    return rc;
}

// The execute's first diagnostic, as the direct execute left it, into the
// error block.
void keep_exec_diagnostic(update_call& c) {
    // The direct execute keeps its first diagnostic in the statement state; copying it makes the
    // caller report that one.
    c.ctx->error.native_error = c.state->exec_native;
    std::memcpy(c.ctx->error.sqlstate, c.state->exec_sqlstate, sizeof c.ctx->error.sqlstate);
    c.ctx->error.kind = ERRKIND_ODBC;
}

// Builds "DELETE FROM <qualified name> WHERE CURRENT OF <cursor name>" in the open's buffer. Each
// step runs only while rc is still 0, so the first failure stops the rest.
int32_t positioned_delete(update_call& c) {
    if (!positioned_form_possible(c)) {
        c.trace("%s: Exit dudel, rc = DBU_NOSFU", "SQLSRV");
        return DBU_NOSFU;
    }
    stmt_state* state = c.state;
    sql_buffer* sql = &state->sql;
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const auto* engine = c.engine();
    int32_t rc = c.sql_init(sql);
    const sql_writer w = c.writer(sql);
    if (rc == 0) rc = w.put(kw->delete_);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->from);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = append_qualified_name(c.ctx, sql);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->where);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(engine->kw_current_of);
    if (rc == 0) {
        // strnlen bounds the name to the buffer even if the driver leaves it unterminated.
        char name[CURSOR_NAME_BUFFER] = {};
        int16_t length = 0;
        const int32_t r = odbc_call<ov_getcursorname_fn>(c.hv, OV_SQLGETCURSORNAME, c.ctx, state->read_stmt->hstmt,
                                                         name, CURSOR_NAME_BUFFER, &length, &c.diag);
        if (!odbc_ok(r)) rc = c.failure(DBU_DELETE_CURSOR_NAME);
        else rc = w.put(name, static_cast<int32_t>(strnlen(name, sizeof name)));
    }
    if (rc != 0) {
        c.mark_failure();
        return exit_dudel(c, rc);
    }
    // The text lies in the open's buffer, which the execute reuses.
    std::string text(sql->text, static_cast<size_t>(sql->length));
    const int32_t status = duexec_statement(c.ctx, text.data());
    // Native error 1 with SQLSTATE 01S04 means the DELETE affected more than one row.
    const bool many_rows = c.ctx->error.native_error == 1 && std::memcmp(state->exec_sqlstate, "01S04", 5) == 0;
    if (many_rows) {
        const optentry* allow = option_entry(c.libname, LIB_DELETE_MULT_ROWS);
        const char* value = nullptr;
        int32_t length = 0;
        const bool given = option_text(allow, &value, &length) && value && length > 0;
        // Unless the multiple-rows option is given with a value other than NO, the execute's
        // diagnostic goes to c.diag and many_rows_refused decides on the direct execute's second
        // handle.
        if (!given || option_is_word(allow, "NO")) {
            c.diag.native_error = state->exec_native;
            std::memcpy(c.diag.sqlstate, state->exec_sqlstate, sizeof c.diag.sqlstate);
            const int32_t refused = many_rows_refused(c, direct_exec_second_hstmt(c.record));
            if (refused == DBU_EXECUTE) c.trace("%s: Exit dudel, rc = DBU_EXECUTE", "SQLSRV");
            return refused;
        }
    }
    // A many-row delete that the option allowed counts as success even with DBU_EXEC_INFO.
    if (status == 0 || (many_rows && status == DBU_EXEC_INFO)) {
        c.trace("%s: Exit dudel, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    keep_exec_diagnostic(c);
    return status;
}

}  // namespace

int32_t dudel(stmt_ctx* ctx, void* row) {
    update_call c(ctx);
    c.trace_entry("dudel");
    // Without a read statement there is no cursor row to remove.
    if (!c.state || !c.state->read_stmt || !ctx->table || !row) return exit_dudel(c, HOST_EBADARG);
    int32_t status;
    if (c.dbms_type() & DBMS_NETEZZA) {
        status = dunetdel(c, static_cast<const char*>(row));
        if (status == X_ENOMEM) c.mark_failure();
    } else {
        const row_finder f = row_finder_of(c);
        // A cursor finder on an open that does not use SQLSetPos takes the positioned DELETE,
        // which traces its own exit.
        if (f == row_finder::cursor && use_setpos_update(ctx) != 1) return positioned_delete(c);
        if (f == row_finder::cursor) status = dudel2(c, static_cast<const char*>(row));
        else if (f == row_finder::none) status = no_row_finder(c);
        else status = own_row_delete(c, static_cast<const char*>(row), f);
        // Running out of memory marks the call as failed in addition to returning the status.
        if (status == X_ENOMEM) c.mark_failure();
    }
    return exit_dudel(c, status);
}

// dubldsel and duprep: the read statement's text, and its preparation on a
// statement handle with the open's attributes (or, for a stored-procedure
// call of a pass-through query, its execution).
#include "engine/query/select_prepare.h"

#include <string>

#include "engine/core/conn_settings.h"
#include "records/driver_records.h"
#include "engine/core/settings_call.h"
#include "records/col_desc.h"
#include "engine/query/proc_call.h"
#include "engine/query/read_buffers.h"
#include "engine/query/read_status.h"
#include "engine/query/schema_version.h"
#include "engine/query/sqlstate_lists.h"
#include "records/stmt_state.h"
#include "engine/query/table_open.h"
#include "engine/text/text_padded.h"
#include "host/host_lock.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t FREE_CLOSE = 0;  // SQL_CLOSE
constexpr int32_t ATTR_ACCESS_MODE = 101;
constexpr intptr_t MODE_READ_ONLY = 1;
constexpr intptr_t MODE_READ_WRITE = 0;
constexpr uint32_t USAGE_PASS_THROUGH = 16;
constexpr char DEBUG_WORD[] = "DBMS_SELECT";
constexpr int32_t DEBUG_AREA = 11;
constexpr char NEOVIEW_ISOLATION[] = "CONTROL QUERY DEFAULT isolation_level 'read committed'";

struct prep_call : settings_call {
    using settings_call::settings_call;
    int32_t exit(int32_t rc) const {
        trace("%s: Exit duprep, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        return rc;
    }
};

// The statement log of DEBUG=DBMS_SELECT. The value matches when it is a
// leading part of DBMS_SELECT in any case; an unset or empty option
// matches nothing.
void log_when_debugging(const prep_call& c, const sql_buffer& sql) {
    char area[DEBUG_AREA] = {};
    char* at = area;
    int32_t length = DEBUG_AREA;
    (void)host_call<svc::get_option_text>(c.hv, "DEBUG", 5, 0, 0, 0, &at, &length, 0, c.ctx->task);
    if (length <= 0 || length > DEBUG_AREA) return;
    if (text_equal_nocase(area, length, DEBUG_WORD, length) != 1) return;
    host_call<svc::log_printf>(c.hv, "\nDBMS_SELECT: %s \n", sql.text);
}

bool begins_nocase(const sql_buffer& sql, const char* word) {
    const auto n = static_cast<int32_t>(std::char_traits<char>::length(word));
    return sql.length >= n && text_equal_nocase(sql.text, n, word, n) == 1;
}

// Microsoft Access: the access mode is reset, the open's settings applied
// again, and every other open of this connection is marked to prepare its
// statement again before its cursor opens.
void access_reset(prep_call& c) {
    (void)c.set_conn_attr(ATTR_ACCESS_MODE, MODE_READ_ONLY);
    (void)c.set_conn_attr(ATTR_ACCESS_MODE, MODE_READ_WRITE);
    (void)setconloc(c.ctx);
    dbms_vector* vector = c.conn->vector;
    const int16_t behaviour = c.info ? c.info->cursor_commit_behavior : -1;
    (void)vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(c.ctx, behaviour);
    c.ctx->second_flags &= ~CTX2_REPREPARE_AT_OPEN;

    auto* lock = static_cast<host_lock*>(vector->slot_address(SLOT_ENG_LOCK));
    host_lock_acquire(c.hv, lock);
    if (eng_open_tables* opens = eng_open_tables_of(vector, c.conn->connection_number)) {
        for (int32_t i = 0; i < opens->count; ++i) {
            stmt_ctx* other = opens->list[i];
            if (other == c.ctx || !other || !other->state) continue;
            static_cast<stmt_state*>(other->state)->flags |= STATE_REPREPARE;
        }
    }
    host_lock_release(c.hv, lock);
}

// A stored-procedure call of a pass-through query runs at once, with its
// macro-variable parameters bound by the procedure-call parser. Its result
// sets are the host's to read; its outputs are written back when the
// cursor closes, after the last result, since ODBC hands them over only
// then.
int32_t execute_procedure(prep_call& c, stmt_rec* stmt) {
    stmt->flags |= READ_EXECUTED_DIRECTLY;
    int32_t rc = odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, c.ctx, stmt->hstmt, stmt->sql.text,
                                                stmt->sql.length, nullptr, 0, &c.diag);
    if (!odbc_ok(rc) && proc_call_again_plain(c.ctx, stmt->sql.text, stmt->sql.length, c.diag.sqlstate))
        rc = odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, c.ctx, stmt->hstmt, stmt->sql.text,
                                            stmt->sql.length, nullptr, 0, &c.diag);
    // A call that failed writes no output: its macro variables keep their values.
    if (c.state->sp_params && !odbc_ok(rc)) sp_params_release(c.ctx, stmt->hstmt);
    return rc;
}

}  // namespace

int32_t dubldsel(stmt_ctx* ctx) {
    dbms_vector* vector = ctx->conn->vector;
    auto* state = static_cast<stmt_state*>(ctx->state);
    sql_buffer* sql = &state->read_stmt->sql;
    int32_t rc = vector->op<eng_build_read_stmt_fn>(SLOT_ENG_BUILD_READ_STMT)(vector, sql, ctx, state);
    if (rc != 0) return rc;
    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    if (!record || !record->dbms_info || !(record->dbms_info->dbms_type & DBMS_DB2_READONLY)) return 0;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    const auto* engine = static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    const auto append = vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    rc = append(kw->blank.text, kw->blank.length, sql);
    if (rc == 0) rc = append(kw->for_.text, kw->for_.length, sql);
    if (rc == 0) rc = append(engine->kw_read_only.text, engine->kw_read_only.length, sql);
    return rc;
}

int32_t duprep(stmt_ctx* ctx) {
    prep_call c(ctx);
    c.trace_entry("duprep");
    stmt_rec* stmt = c.state->read_stmt;
    const sql_buffer& sql = stmt->sql;
    if (sql.length <= 0) {
        c.record->flags = (c.record->flags | CONN_PREPARED_NOT_OPEN) & ~CONN_SETTINGS_CHANGED;
        c.trace("%s: Exit duprep (no SQL), rc = SUCCESS", "SQLSRV");
        return 0;
    }
    log_when_debugging(c, sql);

    int32_t rc = 0;
    if (!stmt->hstmt) {
        rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &stmt->hstmt,
                                               ctx->statement_number, &c.diag);
        // A statement attribute refused is its own failure, not the prepare's.
        if (odbc_ok(rc)) {
            const int32_t set = setstop(ctx);
            if (set != 0) return c.exit(set);
        }
    }
    bool not_found = false;
    if (odbc_ok(rc)) {
        if (c.record->hstmt_main)
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, c.record->hstmt_main, FREE_CLOSE,
                                            ctx->statement_number, &c.diag);
        const uint32_t dbms = c.dbms_type();
        if (c.conn->usage == USAGE_PASS_THROUGH && !begins_nocase(sql, "SELECT ") && !begins_nocase(sql, "WITH ")) {
            const int32_t parsed = duStoredProc_parser(ctx, stmt->hstmt, stmt->sql.text, stmt->sql.length);
            if (parsed != 0) return c.exit(parsed);
            rc = execute_procedure(c, stmt);
        } else {
            if ((dbms & DBMS_ACCESS) && !(c.state->flags & STATE_REPREPARE)) access_reset(c);
            if ((dbms & DBMS_NEOVIEW) && (ctx->open_flags & OPEN_UPDATE_ANY))
                (void)odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, ctx, stmt->hstmt, NEOVIEW_ISOLATION,
                                                     static_cast<int32_t>(sizeof NEOVIEW_ISOLATION - 1), nullptr, 0,
                                                     &c.diag);
            schema_version_mark(c, stmt);
            rc = odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, ctx, stmt->hstmt, sql.text, sql.length, &c.diag);
            not_found = !odbc_ok(rc) && ctx->not_found_probe && sqlstate_table_not_found(c.diag, {c.info, ctx->table_name, ctx->table_name_length});
        }
    }

    if (rc == 100) {  // SQL_NO_DATA
        ctx->error.native_error = 100;
        return c.exit(DBU_NODATA);
    }
    if (!odbc_ok(rc)) {
        schema_version_release(c, stmt);
        const int32_t reported = c.report();
        if (reported != 0) return reported;
        host_call<svc::set_msg_params>(c.hv, 2, ctx->error.msg_text, ctx->error.msg_length, sql.text, sql.length);
        return c.exit(not_found ? DBU_TABLE_NOT_FOUND : DBU_PREPARE);
    }
    c.record->flags = (c.record->flags | CONN_PREPARED_NOT_OPEN) & ~CONN_SETTINGS_CHANGED;
    const col_list* columns = stmt->columns;
    if ((ctx->second_flags & CTX2_BIND_AFTER_PREPARE) && columns && columns->count > 0 && columns->entries &&
        columns->entries[0].param_value)
        return c.exit(du_bindcols(ctx));
    return c.exit(0);
}

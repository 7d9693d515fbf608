// duforc: makes an open's output durable. Nothing happens while a bulk load
// runs (the load commits at its end); with autocommit on and no bulk copy
// the rows are committed already.
#include "engine/write/end_output.h"

#include <cstring>

#include "records/driver_records.h"
#include "engine/core/settings_call.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "engine/text/text_padded.h"
#include "engine/write/bulk_copy_insert.h"
#include "engine/write/row_insert.h"

namespace {

// ODBC values of SQL_ATTR_AUTOCOMMIT, SQL_COMMIT and SQL_CB_PRESERVE, and the native error that
// the trace names SQL0552N.
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t SQL_COMMIT_ = 0;
constexpr int16_t CB_PRESERVE = 2;
constexpr int32_t NATIVE_NO_LOAD_PRIVILEGE = -552;

// Returns the absolute offset of pattern at or after from, or -1. For example, " TABLE" in "CREATE
// TABLE T" from 3 is found 3 further on and returns 6. A from past the length gives -1.
int32_t find_from(const char* text, int32_t length, int32_t from, const char* pattern) {
    if (from < 0 || from > length) return -1;
    const int32_t at = text_find_text(text + from, length - from, pattern, static_cast<int32_t>(std::strlen(pattern)));
    return at < 0 ? -1 : from + at;
}

// Appends the create-as name, read up to 256 bytes, to sql as a table name in the DBMS's form.
int32_t put_table_name(settings_call& c, sql_buffer* sql) {
    const char* name = c.record->create_as_name;
    return dbms_name_append(c.conn, c.libname, c.dataset, name, static_cast<int32_t>(strnlen(name, 256)), NAME_TABLE,
                            sql, c.ctx->open_flags);
}

// INSERT INTO the create-as table the query of its CREATE ... AS ( query )
// DEFINITION ONLY statement, which the direct execute kept in the open's
// SQL buffer; on failure the table is dropped again.
int32_t fill_create_as(settings_call& c) {
    stmt_ctx* ctx = c.ctx;
    dbms_vector* v = c.conn->vector;
    sql_buffer* sql = &c.state->sql;
    // The statement is copied before it is upcased. The markers are searched in the upcased text,
    // while the query is taken from the copy in its own case.
    local_sql copy(v);
    if (copy.status() != 0) return copy.status();
    (void)copy.writer().put(sql->text ? sql->text : "", sql->length);
    if (sql->text && sql->length > 0) host_call<svc::upcase>(c.hv, sql->text, sql->length);

    const int32_t length = sql->length;
    const int32_t n = static_cast<int32_t>(strnlen(c.record->create_as_name, 256));
    // Each marker is searched only after the one before it, so they must appear in this order.
    const int32_t p1 = sql->text ? find_from(sql->text, length, 0, " TABLE") : -1;
    const int32_t p2 = p1 < 0 ? -1 : find_from(sql->text, length, p1 + n + 8, " AS ( ");
    const int32_t end = p2 < 0 ? -1 : find_from(sql->text, length, p2, " ) DEFINITION ");
    if (end < 0) {
        // Without its markers the statement cannot be split into its query:
        // nothing runs, the caller hears why.
        static constexpr char why[] = "the create-as statement has no query to fill the table with";
        host_call<svc::set_msg_params>(c.hv, 1, why, static_cast<int32_t>(sizeof why - 1));
        c.trace("%s: create-as fill: %s", "SQLSRV", why);
        return DBU_EXECUTE;
    }
    // The query starts 5 past p2, just after " AS (", and runs d - 5 bytes. With p2 = 15 and end =
    // 40 that is offsets 20 to 39, ending before " ) DEFINITION ".
    const int32_t d = end - p2;

    const sql_writer w{sql, v->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    (void)v->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(sql);
    (void)w.put("INSERT INTO    ", 15);
    (void)put_table_name(c, sql);
    // This only traces; the INSERT runs whatever the native error.
    if (ctx->error.native_error == NATIVE_NO_LOAD_PRIVILEGE)
        c.trace("%s: bulkLoadFromCursor returned SQL0552N(insufficient LOAD privilege), retrying standard INSERT",
                "SQLSRV");
    (void)w.put(copy.buffer()->text + p2 + 5, d - 5);

    int32_t status = duexec_statement(ctx, sql->text);
    // A no-data warning, such as a query with no rows, counts as success.
    if (status == DBU_NODATA_WARN) status = 0;
    if (status != 0) {
        // The failure is kept before the buffer is reused for DROP TABLE. The drop's own result is
        // ignored, so the insert's status is returned.
        keep_exec_failure(ctx);
        (void)v->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(sql);
        (void)w.put("DROP TABLE ", 11);
        (void)put_table_name(c, sql);
        (void)duexec_statement(ctx, sql->text);
    }
    return status;
}

int32_t exit_with(settings_call& c, int32_t status) {
    c.trace("%s: Exit duforc, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

}  // namespace

int32_t duforc(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("duforc");
    // Without a connection record there is nothing to commit.
    if (!c.record) return exit_with(c, 0);
    stmt_state* state = c.state;
    // A failed execute cancels a pending create-as fill.
    if ((c.record->flags & CONN_CREATE_AS_PENDING) && state && (state->flags & STATE_EXEC_FAILED))
        c.record->flags &= ~CONN_CREATE_AS_PENDING;
    if (state && (state->flags & STATE_BULK_LOAD_RUNNING)) {
        c.trace("%s: Exit duforc (BULKLOAD), rc = SUCCESS", "SQLSRV");
        return 0;
    }

    // Buffered rows go out before any commit. A negative status ends here; any other is kept and
    // returned at exit.
    int32_t status = flushinsbuf(ctx);
    if (status < 0) {
        c.trace("%s: Exit duforc (flushinsbuf error), rc = 0x%.8x", "SQLSRV", rc_word(status));
        return status;
    }

    // The fill runs only under CONN_DB2_BELOW_11, but the pending flag is cleared either way, so a
    // later call never fills again.
    if ((c.record->flags & CONN_CREATE_AS_PENDING) && (c.record->flags & CONN_DB2_BELOW_11) && state)
        status = fill_create_as(c);
    c.record->flags &= ~CONN_CREATE_AS_PENDING;

    const bool bulk_copy = (c.record->flags & CONN_WRITES_BULK_COPY) != 0;
    uint32_t autocommit = 0;
    // If the attribute cannot be read, autocommit stays 0 and the explicit commit below runs.
    if (odbc_ok(c.get_conn_attr(ATTR_AUTOCOMMIT, &autocommit)) && autocommit == 1 && !bulk_copy)
        return exit_with(c, status);

    // A bulk-copy open commits through bulk_copy_commit, not SQLEndTran. Its error replaces the
    // fill status.
    if (bulk_copy && (ctx->open_flags & OPEN_OUTPUT_OR_UPDATE) && state && state->insert_stmt) {
        const int32_t committed = bulk_copy_commit(c);
        if (committed != 0) {
            c.trace("%s: Exit duforc(commit error), rc = 0x%.8x", "SQLSRV", rc_word(committed));
            return committed;
        }
        return exit_with(c, status);
    }
    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    // The return code is narrowed to int16 before odbc_ok tests it.
    const int32_t r = static_cast<int16_t>(odbc_call<ov_endtran_fn>(
        c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr, c.record->hdbc, SQL_COMMIT_, &c.diag));
    const bool commit_failed = !odbc_ok(r);
    if (commit_failed) {
        const int32_t reported = c.report();
        // A status from report() wins; otherwise the message becomes a parameter of DBU_COMMIT.
        if (reported != 0) return reported;
        c.message_as_param();
        c.trace("%s: Exit duforc(commit error), rc = DBU_COMMIT", "SQLSRV");
        return DBU_COMMIT;
    }
    // Without info the behaviour is -1, which is treated like any non-preserving one: cursors are
    // marked closed.
    const int16_t behaviour = c.info ? c.info->cursor_commit_behavior : -1;
    if (behaviour != CB_PRESERVE) {
        (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(ctx, behaviour);
        c.record->flags |= CONN_COMMIT_CLOSED_CURSORS;
    }
    return exit_with(c, status);
}

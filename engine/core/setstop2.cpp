// setstop2 and ducollist: the update statement of an open (a fresh handle,
// its concurrency and attributes, the FOR UPDATE OF list) or the read-only
// clause of a read, and the comma list of column names.
#include <vector>

#include "engine/core/column_names.h"
#include "engine/core/conn_settings.h"
#include "engine/core/settings_call.h"
#include "engine/query/dravello_opts.h"
#include "engine/write/row_identity.h"

namespace {

constexpr int32_t ATTR_CONCURRENCY = 7;
constexpr intptr_t CONCUR_LOCK = 2;
constexpr intptr_t CONCUR_ROWVER = 3;
constexpr uint32_t CONCUR_VALUES_BIT = 0x4;
constexpr int32_t FREE_DROP = 1;  // SQL_DROP

engine_ctx* engine_of(const conn_block* conn) { return static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)); }

int32_t read_only_clause(const settings_call& c, sql_buffer* sql) {
    if (!(c.dbms_type() & DBMS_DB2_READONLY)) return 0;
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{sql, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->for_);
    if (rc == 0) rc = w.put(engine_of(c.conn)->kw_read_only);
    return rc;
}

int32_t fresh_statement(settings_call& c) {
    stmt_rec* first = c.state ? c.state->read_stmt : nullptr;
    if (first && first->hstmt) {
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, first->hstmt, FREE_DROP, c.ctx->statement_number,
                                        &c.diag);
        first->hstmt = nullptr;
    }
    void* hstmt = nullptr;
    const int32_t rc = first ? odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &hstmt,
                                                                 c.ctx->statement_number, &c.diag)
                             : -1;
    if (odbc_ok(rc) && hstmt) {
        first->hstmt = hstmt;
        return 0;
    }
    (void)c.report();
    c.message_as_param();
    c.trace("%s: Could not allocate statement handle", "SQLSRV");
    c.trace_diag();
    return DBU_NO_STMT_HANDLE;
}

int32_t update_concurrency(settings_call& c) {
    void* hstmt = c.first_hstmt();
    const optentry* lock = dravello_pick(c.dataset, DVD_UPDATE_LOCK, c.libname, DVL_UPDATE_LOCK);
    if (!dravello_is(lock, "NOLOCK")) {
        (void)c.set_stmt_attr(hstmt, ATTR_CONCURRENCY, CONCUR_LOCK);
        return 0;
    }
    if (c.set_stmt_attr(hstmt, ATTR_CONCURRENCY, CONCUR_ROWVER) != 0) {
        // Read back what the driver chose, keeping the error block as it is.
        diag_record detached{};
        uint32_t value = 0;
        const int32_t rc = odbc_call<ov_getstmtattr_fn>(c.hv, OV_SQLGETSTMTATTR, c.conn, hstmt, ATTR_CONCURRENCY,
                                                        &value, static_cast<int32_t>(sizeof value), &detached);
        if (!odbc_ok(rc) || !(value & CONCUR_VALUES_BIT)) {
            host_call<svc::set_msg_params>(c.hv, 1, "NOLOCK", 6);
            c.trace("%s: Could not set statement's CONCURRENCY to NOLOCK", "SQLSRV");
            c.trace_diag();
            return DBU_NOLOCK_UNAVAILABLE;
        }
    }
    c.trace("%s: Set statement's CONCURRENCY to NOLOCK", "SQLSRV");
    return 0;
}

int32_t for_update_of(const settings_call& c, int32_t column_count, sql_buffer* sql) {
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{sql, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->for_);
    if (rc == 0) rc = w.put(kw->update);
    if (rc == 0) rc = w.put(engine_of(c.conn)->kw_of);
    if (rc == 0) rc = append_column_names(c.ctx, column_count, sql);
    return rc;
}

}  // namespace

int32_t setstop2(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql, void* /*unused*/) {
    settings_call c(ctx);
    if (!(ctx->open_flags & OPEN_UPDATE_ANY)) return read_only_clause(c, sql);

    c.trace_entry("setstop2");
    int32_t rc = fresh_statement(c);
    if (rc == 0) rc = update_concurrency(c);
    if (rc == 0) rc = setstop(ctx);
    if (rc == 0 && use_setpos_update(ctx) == 0) rc = for_update_of(c, column_count, sql);
    if (rc == 0 && c.state) c.state->flags |= STATE_UPDATE_STMT_SET;
    return rc;
}

int32_t ducollist(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql) {
    settings_call c(ctx);
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{sql, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = 0;
    if ((ctx->open_flags & OPEN_UPDATE_ANY) && ctx->table && ctx->table->requested_count > 0) {
        // The host asked for the columns its changes set: those, and what
        // naming the rows needs besides.
        std::vector<int32_t> listed;
        rc = update_read_columns(ctx, &listed);
        if (rc == 0) rc = append_listed_columns(ctx, listed, sql);
    } else {
        rc = append_column_names(ctx, column_count, sql);
    }
    // Netezza updates find their rows by the row id, read with the columns.
    if (rc == 0 && (ctx->open_flags & OPEN_UPDATE_ANY) && (c.dbms_type() & DBMS_NETEZZA)) {
        if (column_count > 0) rc = w.put(kw->comma);
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(engine_of(c.conn)->kw_rowid);
        if (rc == 0 && c.state && c.state->read_stmt) c.state->read_stmt->flags |= STMTREC_NETEZZA_ROWID;
    }
    // Where the driver's own change of a row is not safe, the rows' id is
    // read with them for the engine's own statements.
    if (rc == 0) rc = append_row_id_column(ctx, column_count, sql);
    if (rc == 0) rc = w.put(kw->blank);
    return rc;
}

// duudesc: the column count of the read statement, one col_desc per
// result column, the fixed descriptions of catalog pseudo-queries, the
// string-length scan and the per-column fix-ups.
#include "engine/query/result_describe.h"

#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/describe_call.h"
#include "host/status_codes.h"
#include "engine/query/describe_flags.h"
#include "engine/query/result_describe_parts.h"
#include "engine/query/sqlstate_lists.h"

namespace {

constexpr int32_t ATTR_MAX_ROWS = 1;  // SQL_ATTR_MAX_ROWS
constexpr int32_t COMMIT = 0, ROLLBACK = 1;
constexpr int16_t CB_PRESERVE = 2;
constexpr int32_t NO_DATA = 100;

bool is_fixed_kind(uint32_t flags) {
    return flags & (READ_DATA_SOURCES | READ_DBMS_INFO | READ_NO_PRIMARY_KEYS | READ_NO_FOREIGN_KEYS | READ_STATISTICS);
}

// The column count of a catalog pseudo-query, or -1 for a statement the
// data source describes.
int32_t catalog_column_count(uint32_t flags) {
    if (flags & (READ_NO_PRIMARY_KEYS | READ_PRIMARY_KEYS)) return 5;
    if (flags & (READ_NO_FOREIGN_KEYS | READ_FOREIGN_KEYS)) return 9;
    if (flags & READ_INDEX_INFO) return 8;
    if (flags & (READ_DATA_SOURCES | READ_DBMS_INFO)) return 2;
    if (flags & (READ_STATISTICS | READ_TABLE_LIST)) return 4;
    return -1;
}

// The count of columns the data source reports, with MAX_ROWS cleared
// for the call on SQL Server and restored afterwards.
struct column_count {
    int32_t odbc_rc = 0;  // of the call that failed, or 0
    int16_t count = 0;
    bool not_found = false;
    bool failed = false;
    // The failed call was SQLNumResultCols, whose diagnostic text is captured
    // as UTF-16 in a UTF-8 session; an execute's is captured as bytes.
    bool wide_text = false;
};

int32_t timed_numresultcols(describe_call& c, void* hstmt, int16_t* count) {
    c.timer_start();
    const int32_t rc = odbc_call<ov_numresultcols_fn>(c.hv, OV_SQLNUMRESULTCOLS, hstmt, count, &c.diag);
    c.timer_stop();
    return rc;
}

column_count count_columns(describe_call& c, stmt_rec* read) {
    column_count out;
    void* hstmt = read->hstmt;
    const bool direct = read->flags & READ_DIRECT_EXEC;
    int32_t rc = timed_numresultcols(c, hstmt, &out.count);
    if (!odbc_ok(rc)) {
        out.failed = true;
        out.wide_text = true;
        out.odbc_rc = rc;
        out.not_found = c.ctx->not_found_probe && sqlstate_table_not_found(c.diag, {c.info, c.ctx->table_name, c.ctx->table_name_length});
        return out;
    }
    if (out.count == 0 && c.ctx->not_found_probe && !direct) {
        out.failed = true;
        out.not_found = true;
        return out;
    }
    // The describe runs nothing, but where a driver describes a pass-through
    // query with no columns until it runs (MariaDB Connector/ODBC, a text of
    // several statements): that one runs now, once, and the cursor open takes
    // its results as executed.
    const bool pass_through = out.count == 0 && !direct && c.conn->usage == CONN_USAGE_PASS_THROUGH;
    if (pass_through && driver_has(c.info, driver_fact::describes_several_statements_once_run)) {
        rc = odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, hstmt, &c.diag);
        if (odbc_ok(rc)) {
            read->flags |= READ_DIRECT_EXEC;
            rc = timed_numresultcols(c, hstmt, &out.count);
            out.wide_text = !odbc_ok(rc);
        }
        if (!odbc_ok(rc)) {
            out.failed = true;
            out.odbc_rc = rc;
            return out;
        }
    }
    // Procedure calls may answer row counts before their first result set.
    while (out.count == 0 && (read->flags & READ_DIRECT_EXEC)) {
        rc = odbc_call<ov_moreresults_fn>(c.hv, OV_SQLMORERESULTS, hstmt, &c.diag);
        if (rc == NO_DATA) break;
        if (odbc_ok(rc)) {
            rc = timed_numresultcols(c, hstmt, &out.count);
            out.wide_text = !odbc_ok(rc);
        }
        if (!odbc_ok(rc)) {
            out.failed = true;
            out.odbc_rc = rc;
            return out;
        }
    }
    // A pass-through statement with no result set (SELECT ... INTO) has no
    // rows: the read fetches none (the fetch's READ_NO_ROWS), whether it ran
    // here or runs at the open.
    if (pass_through && out.count == 0) read->flags |= READ_EMPTY_RESULT;
    if (out.count == 0 && !direct && (c.dbms_type() & DBMS_ORACLE)) out.count = 1;
    return out;
}

// Step of a failed count: the diagnostic text into session text, the
// report, the rollback on this connection and the status.
int32_t fail_count(describe_call& c, const column_count& counted) {
    int32_t rc = counted.wide_text ? wide_diag_to_session(c) : 0;
    if (rc != 0) return rc;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    // Only this connection's transaction ends: a null connection handle
    // would end every connection's in the environment. The rollback's own
    // diagnostics must not replace the describe's.
    const engine_ctx* engine = c.engine();
    if (c.record && c.record->hdbc) {
        diag_record quiet{};
        (void)odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr, c.record->hdbc,
                                       ROLLBACK, &quiet);
    }
    rc = counted.not_found ? DESCRIBE_NOT_FOUND : DBU_DESCRIBE;
    c.trace("%s: Exit duudesc, rc = 0x%.8x", "SQLSRV", static_cast<uint64_t>(static_cast<uint32_t>(rc)));
    const int16_t behaviour = c.info ? c.info->cursor_rollback_behavior : -1;
    if (behaviour != CB_PRESERVE) (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(c.ctx, behaviour);
    return rc;
}

// A new list of count entries from the statement's pool; the statement
// keeps its previous list when either block cannot be had.
int32_t new_column_list(describe_call& c, int32_t count, col_list** out) {
    auto* list = static_cast<col_list*>(pool_alloc(c.ctx->pool, sizeof(col_list), POOL_ZERO));
    if (!list) return X_ENOMEM;
    col_desc* entries = nullptr;
    if (count > 0) {
        entries = static_cast<col_desc*>(pool_alloc(c.ctx->pool, int64_t{count} * int64_t{sizeof(col_desc)}, POOL_ZERO));
        if (!entries) {
            pool_free(c.ctx->pool, list, sizeof(col_list));
            return X_ENOMEM;
        }
    }
    list->count = count;
    list->entries = entries;
    *out = list;
    return 0;
}

void commit_for_db2(describe_call& c, const stmt_rec* read) {
    if (!(c.dbms_type() & DBMS_DB2) || read->sql.length <= 0 || !read->sql.text || (read->flags & READ_DIRECT_EXEC))
        return;
    const engine_ctx* engine = c.engine();
    (void)odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr,
                                   c.record ? c.record->hdbc : nullptr, COMMIT, &c.diag);
    const int16_t behaviour = c.info ? c.info->cursor_commit_behavior : -1;
    if (behaviour != CB_PRESERVE) (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(c.ctx, behaviour);
}

}  // namespace

int32_t duudesc_body(stmt_ctx* ctx) {
    describe_call c(ctx);
    c.trace_entry("duudesc");
    stmt_rec* read = c.read();
    if (!read || !c.record) {
        // Nothing was prepared: there is no result set to describe.
        static constexpr char k_unprepared[] = "The table has no prepared statement to describe.";
        host_call<svc::set_msg_params>(c.hv, 1, k_unprepared, static_cast<int32_t>(sizeof k_unprepared - 1));
        c.trace("%s: Exit duudesc, rc = DBU_DESCRIBE", "SQLSRV");
        return DBU_DESCRIBE;
    }
    const uint32_t flags = read->flags;

    int32_t count = catalog_column_count(flags);
    // A catalog call that DRAVELLO let pass after its failure: no statement, no columns.
    if ((flags & READ_EMPTY_RESULT) && !read->hstmt && !is_fixed_kind(flags)) count = 0;
    if (count < 0) {
        int32_t saved_max_rows = 0;
        bool restore = false;
        if ((c.dbms_type() & DBMS_SQLSERVER) &&
            odbc_ok(odbc_call<ov_getstmtattr_fn>(c.hv, OV_SQLGETSTMTATTR, c.conn, read->hstmt, ATTR_MAX_ROWS,
                                                 &saved_max_rows, ODBC_INTEGER_VALUE, &c.diag)) &&
            saved_max_rows > 0)
            restore = odbc_ok(c.set_stmt_attr(read->hstmt, ATTR_MAX_ROWS, 0));
        const column_count counted = count_columns(c, read);
        if (restore) {
            diag_record quiet{};
            (void)odbc_call<ov_setstmtattr_fn>(c.hv, OV_SQLSETSTMTATTR, c.conn, read->hstmt, ATTR_MAX_ROWS,
                                               reinterpret_cast<void*>(static_cast<intptr_t>(saved_max_rows)),
                                               ODBC_INTEGER_VALUE, &quiet);
        }
        if (counted.failed) return fail_count(c, counted);
        count = counted.count;
    }

    col_list* list = nullptr;
    if (new_column_list(c, count, &list) != 0) {
        c.trace("%s: Exit duudesc, rc = X_ENOMEM", "SQLSRV");
        return X_ENOMEM;
    }
    read->columns = list;

    if (is_fixed_kind(flags)) {
        fill_fixed_entries(flags, list);
    } else if (count > 0) {
        c.timer_start();
        const int32_t rc = odbc_call<ov_describecol_fn>(c.hv, OV_SQLDESCRIBECOL, c.conn, read->hstmt, list, &c.diag);
        c.timer_stop();
        if (!odbc_ok(rc)) {
            const int32_t status = c.fail_with(DBU_DESCRIBE);
            if (status == DBU_DESCRIBE) c.trace("%s: Exit duudesc, rc = DBU_DESCRIBE", "SQLSRV");
            return status;
        }
        name_catalog_entries(flags, list);
    }
    commit_for_db2(c, read);

    const bool scanned = scan_strings(c, list);
    fix_up_entries(c, list, scanned);
    c.trace("%s: Exit duudesc, rc = SUCCESS, num_cols = %d", "SQLSRV", list->count);
    return 0;
}

int32_t duudesc(stmt_ctx* ctx) {
    const int32_t rc = duudesc_body(ctx);
    if (rc != 0) return rc;
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    const stmt_rec* read = state->read_stmt;
    const int32_t count = read->columns ? read->columns->count : 0;
    table_desc* table = ctx->table;
    if (table) {
        table->described_count = count;
        const bool hidden = (ctx->open_flags & OPEN_UPDATE_ANY) && (read->flags & READ_HIDDEN_LAST) && count > 0;
        table->visible_count = hidden ? count - 1 : count;
    }
    return 0;
}

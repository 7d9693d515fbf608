/*
 * Helpers that a fetch calls at its end of data or on failure, each working through one
 * settings_call that carries the statement context, connection, driver record and host vector. At
 * end of data the ODBC diagnostics are kept without a report. After catalog results, the DBMS
 * family decides whether a commit or a move to the next result set is issued. On failure the
 * host's error service is asked first.
 */
#include "engine/query/fetch_common.h"

#include <cstring>
#include <string>

#include "engine/query/read_buffers.h"

namespace {

constexpr int32_t COMMIT = 0;
constexpr int16_t CB_PRESERVE = 2;

}  // namespace

void keep_diagnostics(settings_call& c) {
    c.ctx->error.native_error = c.diag.native_error;
    // Six bytes: the five-character SQLSTATE and its terminator.
    std::memcpy(c.ctx->error.sqlstate, c.diag.sqlstate, 6);
    c.ctx->error.kind = ERRKIND_ODBC;
}

void finish_catalog_result(settings_call& c, stmt_rec* rec, bool after_index_results) {
    const uint32_t type = c.dbms_type();
    const bool db2_table_list = (type & DBMS_DB2) && (rec->flags & READ_TABLE_LIST);
    const bool sqlserver_index = after_index_results && (type & DBMS_SQLSERVER) && (rec->flags & READ_INDEX_RESULT);
    diag_record unkept{};  // nobody reads these diagnostics
    if (db2_table_list || sqlserver_index) {
        const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
        (void)odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr, c.record->hdbc,
                                       COMMIT, &unkept);
        // With no driver info the behaviour is -1, so the host is then always told that cursors
        // were closed.
        const int16_t behaviour = c.info ? c.info->cursor_commit_behavior : -1;
        if (behaviour != CB_PRESERVE)
            (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(c.ctx, behaviour);
    } else if (after_index_results && (type & DBMS_SQLSERVER) && (rec->flags & READ_TABLE_LIST)) {
        (void)odbc_call<ov_moreresults_fn>(c.hv, OV_SQLMORERESULTS, rec->hstmt, &unkept);
    }
}

void trace_weof(const settings_call& c, const char* operation) {
    if (c.ctx->table_name && c.ctx->table_name_length > 0) {
        const std::string name(c.ctx->table_name, static_cast<size_t>(c.ctx->table_name_length));
        c.trace("%s: Exit %s, rc = X_WEOF, table is %s, statement %d, connection %d", "SQLSRV", operation,
                name.c_str(), c.ctx->statement_number, c.conn->connection_number);
    } else {
        c.trace("%s: Exit %s, rc = X_WEOF, statement %d, connection %d", "SQLSRV", operation,
                c.ctx->statement_number, c.conn->connection_number);
    }
}

int32_t odbc_failure(settings_call& c, int32_t status) {
    const int32_t rc = c.report();
    // A nonzero status from the error service takes precedence over the caller's status.
    if (rc != 0) return rc;
    c.message_as_param();
    return status;
}

void unprepare_after_failure(settings_call& c, void* hstmt) {
    // Only the DB2 family is sent UNPREPARE, and its diagnostics are discarded.
    if (!(c.dbms_type() & DBMS_DB2)) return;
    diag_record unkept{};
    (void)odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, c.ctx, hstmt, "UNPREPARE", 9, nullptr, 0, &unkept);
}

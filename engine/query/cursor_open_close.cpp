// dugeti and dugett: open the read statement's cursor (preparing it again
// when the connection settings changed since), and close it.
#include <cstring>

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/catalog_ops.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/proc_call.h"
#include "engine/query/read_buffers.h"
#include "engine/query/schema_version.h"
#include "engine/query/statement_results.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t SQL_NO_DATA = 100;
constexpr int32_t FREE_CLOSE = 0;
constexpr int32_t FREE_DROP = 1;
constexpr int SLOT_DUPREP = 578;
constexpr uint32_t CONN_PREPARED_NOT_OPENED = 0x1;
constexpr uint32_t CONN_SETTINGS_CHANGED = 0x2;
constexpr int16_t CB_DELETE = 0;

using duprep_fn = int32_t (*)(stmt_ctx* ctx);

// Prints the code as eight unsigned hex digits, so a status of -1 is traced as rc = 0xffffffff.
void trace_exit_status(const settings_call& c, const char* operation, int32_t rc) {
    c.trace("%s: Exit %s, rc = 0x%.8x", "SQLSRV", operation, static_cast<uint32_t>(rc));
}

// True when the connection's settings changed, when the context asks for a prepare at open and the
// data source deletes cursors on commit, or when the open's state asks for one; a null info makes
// the middle test false.
bool prepare_again(const settings_call& c) {
    if (c.record->flags & CONN_SETTINGS_CHANGED) return true;
    if ((c.ctx->second_flags & CTX2_REPREPARE_AT_OPEN) && c.info && c.info->cursor_commit_behavior == CB_DELETE)
        return true;
    return (c.state->flags & STATE_PREPARE_AT_OPEN) != 0;
}

// Drops the old handle first, ignoring that call's result, then prepares again through the host
// vector's slot and frees and rebinds the read buffers; the first nonzero step ends the chain and
// its code is returned.
int32_t prepare_and_bind_again(settings_call& c) {
    stmt_rec* rec = c.state->read_stmt;
    if (rec->hstmt) {
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, rec->hstmt, FREE_DROP,
                                        c.ctx->statement_number, &c.diag);
        rec->hstmt = nullptr;
    }
    int32_t rc = c.conn->vector->op<duprep_fn>(SLOT_DUPREP)(c.ctx);
    if (rc == 0) rc = dufreebuf(c.ctx);
    if (rc == 0) rc = dugbfie(c.ctx, nullptr);
    return rc;
}

// No rows at execute: the error form of DBU_NODATA unless the look-up of
// ZOR_ODBC_SQL_PT_GIVE_ERROR fails in some other way than not finding it.
int32_t no_data_status(const settings_call& c) {
    static constexpr char name[] = "ZOR_ODBC_SQL_PT_GIVE_ERROR";
    char value[8];
    int32_t length = 0;
    const int32_t rc = host_call<svc::getenv>(c.hv, name, static_cast<int32_t>(sizeof name - 1), value,
                                              static_cast<int32_t>(sizeof value), &length);
    // Only the look-up's return code decides; the value read into the buffer is not looked at.
    return rc == 0 || rc == X_ENOTSET ? DBU_NODATA : DBU_NODATA_WARNING;
}

}  // namespace

int32_t dugeti(stmt_ctx* ctx, void* key) {
    settings_call c(ctx);
    c.trace_entry("dugeti");
    // With the dummy-connect option set to YES the open succeeds at once, before any state is
    // checked and without touching a statement.
    if (option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_DUMMY_CONNECT), "YES")) {
        c.trace("%s: Exit dugeti, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    if (!c.state || !c.state->read_stmt || !c.record) return HOST_EBADARG;
    stmt_rec* rec = c.state->read_stmt;
    // A catalog result has no statement to prepare again: it is the result.
    if (rec->sql.length > 0 && prepare_again(c)) {
        const int32_t rc = prepare_and_bind_again(c);
        if (rc != 0) {
            trace_exit_status(c, "dugeti", rc);
            return rc;
        }
        // Both flags are cleared only after a successful prepare, so a failed one leaves them set
        // and the next open tries again.
        c.record->flags &= ~CONN_SETTINGS_CHANGED;
        c.state->flags &= ~STATE_PREPARE_AT_OPEN;
    }
    c.record->flags &= ~CONN_PREPARED_NOT_OPENED;

    int32_t status = 0;
    int16_t key_count = 0;
    // The count is copied with memcpy, so the key record need not be aligned for an int16_t; a
    // null key leaves it at zero.
    if (key) std::memcpy(&key_count, key, sizeof key_count);
    if (key_count != 0) {
        // A nonzero key count takes the keyed path, which neither executes the statement nor
        // checks the schema version.
        status = dudxgti(ctx, static_cast<keyed_request*>(key));
    } else {
        if (!rec->sql.text || rec->sql.length <= 0) {
            rec->flags |= READ_CURSOR_OPEN;
            c.trace("%s: Exit dugeti, rc = SUCCESS", "SQLSRV");
            return 0;
        }
        int32_t rc = 0;
        // A statement already executed by its prepare is not executed again; rc stays zero and
        // counts as success.
        if (!(rec->flags & READ_EXECUTED_BY_PREPARE))
            rc = odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, ctx, rec->hstmt, &c.diag);
        // No rows: the native error is set for the host, and the code returned is chosen by
        // no_data_status.
        if (rc == SQL_NO_DATA) {
            ctx->error.native_error = SQL_NO_DATA;
            c.trace("%s: Exit dugeti, rc = DBU_NODATA", "SQLSRV");
            return no_data_status(c);
        }
        if (!odbc_ok(rc)) {
            // A nonzero code from report() is returned as is; otherwise the driver's message goes
            // out as a parameter under DBU_OPENERR.
            const int32_t reported = c.report();
            if (reported != 0) {
                trace_exit_status(c, "dugeti", reported);
                return reported;
            }
            c.message_as_param();
            c.trace("%s: Exit dugeti, rc = DBU_OPENERR", "SQLSRV");
            return DBU_OPENERR;
        }
        // Runs only after a successful execute; a nonzero result ends the open without marking the
        // cursor open.
        status = schema_version_check(c, rec);
        if (status != 0) {
            trace_exit_status(c, "dugeti", status);
            return status;
        }
        c.trace("%s: Open cursor from statement %d on connection %d", "SQLSRV", ctx->statement_number,
                c.conn->connection_number);
    }
    // The pipelined read stays off: the driver has no read thread.
    if (status == 0) rec->flags |= READ_CURSOR_OPEN;
    rec->pipe = nullptr;
    trace_exit_status(c, "dugeti", status);
    return status;
}

int32_t dugett(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("dugett");
    // Both connection flags are cleared on every close, even when there is no read statement,
    // which then returns success.
    if (c.record) c.record->flags &= ~(CONN_PREPARED_NOT_OPENED | CONN_SETTINGS_CHANGED);
    stmt_rec* rec = c.state ? c.state->read_stmt : nullptr;
    if (!rec) return 0;
    int32_t rc = 0;
    // A pass-through query's later results (a text of several statements,
    // a procedure's result sets and status) are taken before the close,
    // which would discard them: their row counts logged, a failure
    // reported; then a call's outputs, which come only after them.
    if (rec->hstmt && c.conn->usage == CONN_USAGE_PASS_THROUGH) {
        const statement_results later = statement_results_take(c, rec->hstmt, false);
        // A call's output parameters are fetched only when the later results came back clean;
        // after a failure they are released instead.
        if (c.state->sp_params) {
            if (later.rc == 0) (void)duStoredProcOutputParameters(ctx, rec->hstmt);
            else sp_params_release(ctx, rec->hstmt);
        }
        if (later.rc != 0) {
            // The close after a failure writes into its own diagnostics record, so the failure
            // copied into c.diag below is what report() sees.
            diag_record quiet{};
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, rec->hstmt, FREE_CLOSE,
                                            ctx->statement_number, &quiet);
            rec->flags &= ~0xFu;
            c.diag.native_error = later.native;
            std::memcpy(c.diag.sqlstate, later.sqlstate, sizeof later.sqlstate);
            const int32_t reported = c.report();
            if (reported != 0) {
                trace_exit_status(c, "dugett", reported);
                return reported;
            }
            c.message_as_param();
            trace_exit_status(c, "dugett", DBU_EXECUTE);
            return DBU_EXECUTE;
        }
    }
    // With no statement handle rc stays zero and the close counts as a success.
    if (rec->hstmt)
        rc = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, rec->hstmt, FREE_CLOSE, ctx->statement_number,
                                       &c.diag);
    if (odbc_ok(rc)) {
        rec->flags &= ~0xFu;
        // Block position and fetched-row count restart at zero, so nothing of this cursor's
        // position carries over to the next open.
        rec->block_row = 0;
        rec->rows_fetched = 0;
        c.trace("%s: Close cursor from statement %d on connection %d", "SQLSRV", ctx->statement_number,
                c.conn->connection_number);
        c.trace("%s: Exit dugett, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    // Same reporting as the open: report()'s own code when it gives one, else the message as a
    // parameter and DBU_CLOSERR.
    const int32_t reported = c.report();
    if (reported != 0) {
        trace_exit_status(c, "dugett", reported);
        return reported;
    }
    c.message_as_param();
    c.trace("%s: Exit dugett, rc = DBU_CLOSERR", "SQLSRV");
    return DBU_CLOSERR;
}

// duclose: ends what the open still has running, commits or rolls back
// output, and frees every statement and buffer of the open.
#include <string>

#include "engine/bulk/azure_load.h"
#include "engine/bulk/external_load.h"
#include "records/driver_records.h"
#include "engine/core/settings_call.h"
#include "records/col_desc.h"
#include "engine/bulk/loader_values.h"
#include "engine/query/dates_outside.h"
#include "engine/write/insert_path.h"
#include "engine/query/cut_values.h"
#include "engine/query/proc_call.h"
#include "engine/query/read_buffers.h"
#include "engine/query/read_status.h"
#include "records/stmt_state.h"
#include "engine/query/table_open.h"
#include "engine/write/bulk_copy_insert.h"
#include "engine/write/held_autocommit.h"
#include "engine/write/kept_changes.h"
#include "engine/write/row_insert.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int SLOT_DUROLLBACK = 524;
constexpr int SLOT_DUFORC = 543;
constexpr uint32_t STATE_LOAD_RUNNING = 0x80;  // a bulk load runs on the open
constexpr int32_t FREE_DROP = 1;  // SQL_DROP
constexpr uint32_t CONN_CREATE_AS_WAITING = 0x40;
constexpr char HSTMT_NAME[] = "DB2_HSTMT";
constexpr int32_t NAMED_VALUE_GET = 2;

using stmt_op_fn = int32_t (*)(stmt_ctx* ctx);

struct close_call : settings_call {
    using settings_call::settings_call;
    int32_t exit(int32_t rc) const {
        trace("%s: Exit duclose, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        return rc;
    }
};

stmt_rec* statement_of_mode(const stmt_ctx* ctx, const stmt_state* state) {
    if (ctx->open_flags & OPEN_UPDATE_ANY) return state->update_stmt;
    if (ctx->open_flags & OPEN_OUTPUT) return state->insert_stmt;
    return state->read_stmt;
}

// Cancels the statement of an interrupted open. When that statement runs on
// the worker thread, waits for that one request's answer (or the worker's
// end) and leaves the worker running, so it can take the next statement.
// *status receives the wait's result; the answer is the cancel's return code.
int32_t cancel_interrupted(close_call& c, stmt_rec* stmt, int32_t* status) {
    auto* engine = static_cast<engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    stmt_worker_record* worker = engine ? engine->worker : nullptr;
    if (!worker) return 0;
    worker->interrupting = 1;
    const int32_t rc = odbc_call<ov_cancel_fn>(c.hv, OV_SQLCANCEL, stmt->hstmt, &c.diag);
    uint64_t running = 0;
    host_call<svc::named_value_get>(c.hv, c.hv->task, NAMED_VALUE_GET, HSTMT_NAME,
                                    static_cast<int32_t>(sizeof HSTMT_NAME - 1), &running, 0);
    if (running != 0) {
        host_wait_area* const list[2] = {worker->wait_list[WEV_DONE], worker->wait_list[WEV_ENDED]};
        int32_t index = -1;
        *status = host_call<svc::wtgwait>(c.hv, &index, 1, 2, list);
        if (index == 0) host_call<svc::wtgclr>(c.hv, worker->wait_list[WEV_DONE]);
    }
    worker->interrupting = 0;
    return rc;
}

// The cancel's return code as a status: success is 0, anything else the
// close error with the diagnostic message.
int32_t cancel_status(close_call& c, int32_t rc) {
    if (odbc_ok(rc)) return 0;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_CLOSERR;
}

void free_list(host_pool* pool, col_list*& list) {
    if (!list) return;
    if (list->entries) pool_free(pool, list->entries, -1, POOL_FREE_UNSIZED);
    if (list->status_array) pool_free(pool, list->status_array, list->array_bytes);
    if (list->operation_array) pool_free(pool, list->operation_array, list->array_bytes);
    pool_free(pool, list, sizeof(col_list));
    list = nullptr;
}

// The cursor is closed before the handle goes: psqlODBC keeps the result
// of a statement dropped with its cursor still declared.
void free_handle(close_call& c, void*& hstmt) {
    if (!hstmt) return;
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 0, c.ctx->statement_number, &c.diag);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_DROP, c.ctx->statement_number, &c.diag);
    hstmt = nullptr;
}

// The statement record comes from the engine's pool, its column lists and
// buffers from the statement's.
void free_statement(close_call& c, host_pool* pool, stmt_rec*& stmt) {
    if (!stmt) return;
    host_pool* own = c.ctx->pool ? c.ctx->pool : pool;
    free_list(own, stmt->columns);
    if (stmt->row_buffer) pool_free(own, stmt->row_buffer, stmt->row_buffer_size);
    free_list(own, stmt->key_params);
    if (stmt->key_buffer) pool_free(own, stmt->key_buffer, -1, POOL_FREE_UNSIZED);
    free_handle(c, stmt->hstmt);
    free_handle(c, stmt->identity_hstmt);
    c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&stmt->sql);
    pool_free(pool, stmt, sizeof(stmt_rec));
    stmt = nullptr;
}

}  // namespace

int32_t duclose(stmt_ctx* ctx) {
    close_call c(ctx);
    const std::string table =
        ctx->table_name && ctx->table_name_length > 0 ? std::string(ctx->table_name, ctx->table_name_length) : "";
    if (!table.empty())
        c.trace("%s: Enter duclose, table is %s, statement %d, connection %d", "SQLSRV", table.c_str(),
                ctx->statement_number, c.conn->connection_number);
    else
        c.trace("%s: Enter duclose, statement %d, connection %d", "SQLSRV", ctx->statement_number,
                c.conn->connection_number);
    cut_values_report(ctx, ctx->table);
    if (c.record) c.record->flags &= ~CONN_CREATE_AS_WAITING;
    report_dates_outside(c.hv, ctx);
    report_loader_rounding(c.hv, ctx, c.state && (c.state->flags & STATE_CREATED_HERE));
    auto* state = c.state;
    if (!state) return c.exit(0);
    int32_t status = 0;

    // Rows still buffered in the insert array are executed first; when that
    // fails nothing is freed, so the caller may close again.
    if (state->flags & STATE_INSERTS_BUFFERED) {
        status = flushinsbuf(ctx);
        state->flags &= ~STATE_INSERTS_BUFFERED;
        if (status < 0) {
            c.trace("%s: Exit duclose, rc = 0x%.8x", "SQLSRV", rc_word(status));
            c.conn->vector->op<eng_close_error_fn>(SLOT_ENG_CLOSE_ERROR)(c.conn->vector, ctx->error_report,
                                                                         &ctx->error, status);
            return status;
        }
    }
    // An Azure load's end that failed or warned has said all there is: the
    // close frees the open without a commit, cancel or bulk-copy end, so
    // nothing of it stays held.
    bool load_ended = false;
    if (state->azsyn) {
        const int32_t rc = azureSynapseBulkTerm(ctx);
        if (rc != 0) {
            c.conn->vector->op<eng_close_error_fn>(SLOT_ENG_CLOSE_ERROR)(c.conn->vector, ctx->error_report,
                                                                         &ctx->error, rc);
            status = rc;
            load_ended = true;
        }
    }
    dbms_vector* vector = c.conn->vector;
    if (!load_ended) {
        // The external-table load ends before the commit; its failure keeps
        // the open for another close, its warning lets the close go on.
        int32_t load_warning = 0;
        if ((c.dbms_type() & DBMS_NETEZZA) && (state->flags & STATE_LOAD_RUNNING)) {
            const int32_t rc = netezzaTerm(ctx);
            if (rc < 0) {
                c.trace("%s: Exit duclose, rc = 0x%.8x", "SQLSRV", rc_word(rc));
                c.conn->vector->op<eng_close_error_fn>(SLOT_ENG_CLOSE_ERROR)(c.conn->vector, ctx->error_report,
                                                                             &ctx->error, rc);
                return rc;
            }
            load_warning = rc;
        }
        int32_t pending = 0;
        stmt_rec* running = statement_of_mode(ctx, state);
        if ((ctx->status & CTXSTAT_INTERRUPTED) && running && running->hstmt)
            pending = cancel_status(c, cancel_interrupted(c, running, &status));

        if (ctx->open_flags & OPEN_OUTPUT_OR_UPDATE) {
            const bool discarded = (ctx->status & CTXSTAT_DISCARD_OUTPUT) != 0;
            const int slot = discarded ? SLOT_DUROLLBACK : SLOT_DUFORC;
            pending = vector->op<stmt_op_fn>(slot)(ctx);
            release_autocommit(c);
            // What a rollback could not take back is told.
            kept_changes_end(ctx, discarded);
        }
        if (pending != 0) status = pending;
        if (status == 0) status = load_warning;
        // The copy ends before its statement goes; a failed end fails the close.
        if (c.record && (c.record->flags & CONN_BULK_COPY) && (ctx->open_flags & OPEN_OUTPUT_OR_UPDATE) &&
            state->insert_stmt) {
            const int32_t ended = bulk_copy_end(c);
            if (ended != 0 && status == 0) status = ended;
        }
    }

    auto* pool = static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL));
    release_read_buffers(ctx);
    sp_params_free(ctx);
    free_statement(c, pool, state->read_stmt);
    free_statement(c, pool, state->update_stmt);
    free_insert_plan(ctx);
    free_statement(c, pool, state->insert_stmt);
    free_statement(c, pool, state->rowid_delete_stmt);
    vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state->sql);
    pool_free(pool, state, sizeof(stmt_state));
    ctx->state = nullptr;
    return c.exit(status);
}

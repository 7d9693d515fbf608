// The end of an external-table load, and the release that both the end
// and a failed start go through, so that neither leaves a worker request
// outstanding, a pipe, an external table or a data file behind.
#include <cstring>

#include "engine/bulk/external_load_call.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/stmt_worker_control.h"
#include "engine/query/describe_flags.h"
#include "records/stmt_state.h"
#include "host/host_objects.h"

namespace {

// Engine vector slot of the statement operation that netezzaTerm runs after a successful file-mode
// INSERT.
constexpr int SLOT_DUFORC = 543;
// The SQLFreeStmt option that closes the cursor but keeps the statement handle.
constexpr int32_t FREE_CLOSE = 0;
using stmt_op_fn = int32_t (*)(stmt_ctx* ctx);

void keep_first(int32_t* first, int32_t rc) {
    // Only the first failure is kept: later codes are dropped once *first is nonzero.
    if (*first == 0 && rc != 0) *first = rc;
}

// The statement's task when it has one, otherwise the host's; the fileref calls below take it.
void* task_of(const load_call& c) { return c.ctx->task ? c.ctx->task : c.hv->task; }

host_pipe pipe_of(const netezza_state* nz) { return reinterpret_cast<host_pipe>(nz->handle); }

void close_pipe(load_call& c, int32_t* first) {
    netezza_state* nz = c.nz();
    // Nothing happens in file mode or once the handle is HOST_PIPE_NONE, so a second call returns
    // at once.
    if (!(nz->flags & EXT_PIPE) || pipe_of(nz) == HOST_PIPE_NONE) return;
    host_call<svc::pipe_flush>(c.hv, pipe_of(nz));
    const int32_t rc = host_call<svc::pipe_close>(c.hv, pipe_of(nz));
    // The handle is cleared whatever the close returned, so ext_release after netezzaTerm does not
    // close the pipe again.
    nz->handle = reinterpret_cast<void*>(HOST_PIPE_NONE);
    if (rc != 0) keep_first(first, c.pipe_failure("CloseHandle", rc));
}

void close_file(load_call& c, int32_t* first) {
    netezza_state* nz = c.nz();
    // The flag and handle are cleared even when the close fails, so a second call does nothing.
    if (!(nz->flags & EXT_FILE_OPEN)) return;
    const int32_t rc = host_call<svc::file_close>(c.hv, static_cast<host_file*>(nz->handle));
    nz->flags &= ~EXT_FILE_OPEN;
    nz->handle = nullptr;
    keep_first(first, rc);
}

// Waits for the answer to the INSERT on the worker (or the worker's end)
// and gives the request slot back: the return code, or -1 when none came.
int32_t collect_answer(load_call& c, int32_t* wait_status) {
    auto* engine = static_cast<engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    stmt_worker_record* w = engine->worker;
    netezza_state* nz = c.nz();
    // With no worker or no posted request this returns 0, as for a successful INSERT, without
    // waiting.
    if (!w || !(nz->flags & EXT_REQUEST_POSTED)) return 0;
    host_wait_area* const list[2] = {w->wait_list[WEV_DONE], w->wait_list[WEV_ENDED]};
    int32_t index = -1;
    int32_t rc;
    do {
        index = -1;
        // Waits for either event; a timeout with no event repeats the wait, and any other return
        // without an event ends the loop and becomes *wait_status.
        rc = host_call<svc::wtgwait>(c.hv, &index, 1, 2, list);
    } while (index < 0 && rc == TK_TIMEOUT);
    *wait_status = index < 0 ? rc : 0;
    int32_t answer = -1;
    // Only the done event, index 0, carries req_rc; the worker's end leaves the answer at -1.
    if (index == 0) {
        host_call<svc::wtgclr>(c.hv, w->wait_list[WEV_DONE]);
        answer = w->req_rc;
    }
    nz->flags &= ~EXT_REQUEST_POSTED;
    // After a post, the request flag and the worker's held mark are cleared however the wait
    // ended.
    w->held = 0;
    return answer;
}

void stop_own_worker(load_call& c) {
    netezza_state* nz = c.nz();
    // Only a worker this load started is stopped; a worker that was already running is left
    // running.
    if (!(nz->flags & EXT_OWN_WORKER)) return;
    c.trace("netezzaTerm: killing worker thread");
    stmt_worker_stop(c.conn->vector);
    c.trace("netezzaTerm: after worker thread");
    nz->flags &= ~EXT_OWN_WORKER;
}

// Closes the cursor of the INSERT on the general handle; its diagnostics go to a throwaway record.
void close_cursor(load_call& c) {
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, c.general_hstmt(), FREE_CLOSE,
                                    c.ctx->statement_number, &quiet);
}

void drop_external_table(load_call& c) {
    netezza_state* nz = c.nz();
    if (!(nz->flags & EXT_TABLE_MADE)) return;
    // If the DROP text cannot be built, the flag stays set and nothing is run.
    if (c.build_drop() != 0) return;
    c.trace("netezzaTerm: dropping external table...");
    diag_record quiet{};
    (void)c.exec_sql(&quiet);
    // The flag is cleared even when the DROP fails, so the load tries the DROP at most once.
    nz->flags &= ~EXT_TABLE_MADE;
}

// A data file the load made goes, unless the user keeps it: then the log
// names it. A file the load did not make (it existed) is left alone.
void remove_data_file(load_call& c) {
    netezza_state* nz = c.nz();
    if (!(nz->flags & EXT_REF_ASSIGNED)) return;
    const optentry* keep = option_entry(c.dataset, DS_BL_DELETE_DATAFILE);
    // The file is kept when BL_DELETE_DATAFILE was given as NO or when the load did not make it: a
    // file that already existed is only deassigned, never deleted.
    const bool keep_file = (keep && keep->given && option_is_word(keep, "NO")) || !(nz->flags & EXT_FILE_MADE);
    if (keep_file) host_call<svc::fileref_clear>(c.hv, nz->fileref, task_of(c), 0, 0x7FFFFFFF);
    else host_call<svc::fileref_delete>(c.hv, nz->fileref, task_of(c), 0, 0x7FFFFFFF);
    // The note appears only for a file the load made and kept, and only when its path was
    // recorded.
    if (keep_file && (nz->flags & EXT_FILE_MADE) && nz->object)
        host_call<svc::log_printf>(c.hv, "NOTE: The data file %.*s is kept (BL_DELETE_DATAFILE=NO).\n",
                                   static_cast<int>(nz->object_length), nz->object);
    nz->flags &= ~(EXT_REF_ASSIGNED | EXT_FILE_MADE);
}

void free_records(load_call& c) {
    netezza_state* nz = c.nz();
    host_pool* pool = c.pool();
    if (nz->name) pool_free(pool, nz->name, EXT_NAME_BYTES);
    if (nz->buffer) pool_free(pool, nz->buffer, EXT_BUFFER_BYTES);
    if (nz->worker_diag) pool_free(pool, nz->worker_diag, sizeof(diag_record));
    // Each area is freed with the size it was allocated with; the object path has one byte beyond
    // object_length.
    if (nz->object) pool_free(pool, nz->object, static_cast<int64_t>(nz->object_length) + 1);
    pool_free(pool, nz, sizeof(netezza_state));
    // With the state gone, nz() returns null and a later ext_release returns at once.
    c.state->netezza = nullptr;
}

}  // namespace

void ext_release(load_call& c, bool drop_table, int32_t* first) {
    netezza_state* nz = c.nz();
    // No loader state: nothing to release, which also makes a repeated call harmless.
    if (!nz) return;
    if (nz->flags & EXT_REQUEST_POSTED) {
        // The INSERT may still wait for its reader: stop it, so its answer comes.
        diag_record quiet{};
        (void)odbc_call<ov_cancel_fn>(c.hv, OV_SQLCANCEL, c.general_hstmt(), &quiet);
    }
    // The pipe closes before the wait, so the INSERT reading it sees the end of its input before
    // collect_answer waits for its answer.
    close_pipe(c, first);
    int32_t wait_status = 0;
    (void)collect_answer(c, &wait_status);
    if (nz->flags & EXT_PIPE) close_cursor(c);
    stop_own_worker(c);
    close_file(c, first);
    // netezzaTerm passes true; a caller passing false keeps the external table.
    if (drop_table) drop_external_table(c);
    remove_data_file(c);
    free_records(c);
}

int32_t netezzaTerm(stmt_ctx* ctx) {
    load_call c(ctx);
    const std::string member = c.member();
    c.trace("%s: Enter netezzaTerm, table is %s, statement %d, connection %d", "SQLSRV", member.c_str(),
            ctx->statement_number, c.conn->connection_number);
    diag_record d{};
    // Diagnostics of the file-mode INSERT land directly in the statement's error text.
    d.msg_text = ctx->error.diag_text;
    d.msg_length = &ctx->error.diag_length;
    ctx->error.kind = ERRKIND_CLEARED;
    netezza_state* nz = c.nz();
    // A statement with no running load or no loader state ends with 0, and nothing is released.
    if (!c.state || !(c.state->flags & STATE_BULK_LOAD_RUNNING) || !nz) return 0;
    const bool pipe_mode = (nz->flags & EXT_PIPE) != 0;

    // Any text still buffered is written before the pipe or file closes; a failed flush stays the
    // status, and later steps' failures do not replace it.
    int32_t status = ext_flush(c);
    if (pipe_mode) {
        c.trace("netezzaTerm: closing pipe...");
        int32_t closed = 0;
        close_pipe(c, &closed);
        if (closed == 0) c.trace("netezzaTerm: pipe successfully closed");
        if (status == 0) status = closed;
        int32_t wait_status = 0;
        const int32_t answer = collect_answer(c, &wait_status);
        if (status == 0 && wait_status != 0) status = wait_status;
        // Answer 1 is success with information: the message is reported and the status becomes
        // EXT_LOAD_WARNING. Any other nonzero answer, including -1 when only the worker's end
        // came, fails with the worker's diagnostics.
        if (status == 0 && answer == 1) {
            (void)c.odbc_failure(*nz->worker_diag, 0);
            status = EXT_LOAD_WARNING;
        } else if (status == 0 && answer != 0) {
            status = c.odbc_failure(*nz->worker_diag, EXT_LOAD_FAILED);
        }
        close_cursor(c);
        stop_own_worker(c);
    } else {
        c.trace("netezzaTerm: closing file...");
        int32_t closed = 0;
        close_file(c, &closed);
        if (closed == 0) c.trace("netezzaTerm: file successfully closed");
        if (status == 0) status = closed;
    }
    // The running flag is cleared before the file-mode INSERT, so a failure in it does not leave
    // the load marked as running.
    c.state->flags &= ~STATE_BULK_LOAD_RUNNING;

    // In file mode the rows reach the target only now, through INSERT ... SELECT from the external
    // table over the closed file.
    if (!pipe_mode && status == 0) {
        int32_t rc = c.build_insert();
        if (rc == 0) {
            rc = c.exec_sql(&d);
            if (odbc_ok(rc)) {
                const bool informed = rc == 1;
                if (informed) (void)c.odbc_failure(d, 0);
                // The engine's slot operation runs after the INSERT; the warning stands only when
                // that operation returns 0.
                status = c.conn->vector->op<stmt_op_fn>(SLOT_DUFORC)(ctx);
                if (status == 0 && informed) status = EXT_LOAD_WARNING;
            } else {
                status = c.odbc_failure(d, EXT_LOAD_FAILED);
            }
        } else {
            status = rc;
        }
    }
    // Release runs on every path past the check above and drops the external table; its failures
    // reach status only while status is still 0.
    ext_release(c, true, &status);
    c.trace("netezzaTerm: exit");
    return status;
}

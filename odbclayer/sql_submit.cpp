// The submission services of the odbc_vector: SQLPrepare, SQLExecute and
// SQLExecDirect in the traced frame, with the comment prefix, the statement
// log, the UTF-16 form of a statement in a UTF-8 session and the hand-off to
// the statement worker when the engine runs one.
#include "odbclayer/sql_submit.h"

#include <sql.h>

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr int ADDRESS_PRECISION = 16;

SQLCHAR* narrow(const void* text) { return static_cast<SQLCHAR*>(const_cast<void*>(text)); }
SQLWCHAR* wide_text(const void* text) { return static_cast<SQLWCHAR*>(const_cast<void*>(text)); }

// The text argument of a statement: the address and length handed to ODBC,
// with the statement shown as session text within its own length (the text
// at a UTF-16 address would not print).
void statement_text_line(const void* address, int32_t passed, const char* shown, int32_t shown_length) {
    if (!odbc_trace_on()) return;
    if (!address || !shown) return trc_arg_text_null();
    shown_length = statement_length(shown, shown_length);
    if (passed == SQL_NTS) {
        trace_print("             0x%.*x [SQL_NTS] \"%s\"", ADDRESS_PRECISION, trace_address(address), shown);
        return;
    }
    trace_print("             0x%.*x [%8d] \"%*.*s\"", ADDRESS_PRECISION, trace_address(address), passed, passed,
                shown_length, shown);
}

void length_line(int32_t length) {
    if (length == SQL_NTS)
        trc_arg_nts();
    else
        trc_arg_number(length);
}

// The worker that takes this call, or null: none runs, or a bulk load holds
// its request slot, and then the call runs on the calling thread.
stmt_worker_record* posting_worker(const submit_scope& scope) {
    stmt_worker_record* w = scope.engine->worker;
    return w && !w->held ? w : nullptr;
}

bool succeeded(int32_t rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

int32_t run_prepare(const submit_scope& scope, bool wide, void* hstmt, const call_text& call, diag_record* diag) {
    if (stmt_worker_record* worker = posting_worker(scope))
        return stmt_worker_run(worker, wide ? WRK_PREPAREW : WRK_PREPARE, hstmt, call.text, diag, nullptr);
    if (wide) return raw_sqlpreparew(hstmt, wide_text(call.text), call.length, diag);
    return raw_sqlprepare(hstmt, narrow(call.text), call.length, diag);
}

int32_t run_execute(const submit_scope& scope, void* hstmt, diag_record* diag) {
    if (stmt_worker_record* worker = posting_worker(scope))
        return stmt_worker_run(worker, WRK_EXECUTE, hstmt, nullptr, diag, nullptr);
    return raw_sqlexecute(hstmt, diag);
}

// *completed: the call ran to its end, so the diag_record holds what the
// capture of that call wrote.
int32_t run_execdirect(const submit_scope& scope, bool wide, void* hstmt, const call_text& call, diag_record* diag,
                       bool* completed) {
    *completed = true;
    if (stmt_worker_record* worker = posting_worker(scope))
        return stmt_worker_run(worker, wide ? WRK_EXECDIRECTW : WRK_EXECDIRECT, hstmt, call.text, diag, completed);
    if (wide) return raw_sqlexecdirectw(hstmt, wide_text(call.text), call.length, diag);
    return raw_sqlexecdirect(hstmt, narrow(call.text), call.length, diag);
}

void close_lines(void* hstmt) {
    trc_arg_pointer(hstmt);
    trc_arg_coded(SQL_CLOSE, "SQL_CLOSE");
}

}  // namespace

int32_t trc_sqlprepare(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, diag_record* diag) {
    // What the record holds from an earlier call is no part of this one.
    diag_reset(diag);
    submit_scope scope;
    if (!submit_scope_of(ctx, &scope)) return SQL_INVALID_HANDLE;
    int32_t rc = du_check_for_sql_comments(scope, &text, &length);
    if (rc != 0) return rc;

    log_prepare_before(scope, text, length);
    trc_enter("SQLPrepare");
    trc_arg_pointer(hstmt);
    statement_text_line(text, length, text, length);
    length_line(length);

    const bool wide = wide_calls_chosen(scope);
    call_text call{};
    rc = statement_call_text(scope, wide, text, length, &call, diag);
    if (rc != 0) return rc;

    stmt_timer_start(ctx, false);
    dbms_call_begin(scope.vector);
    rc = run_prepare(scope, wide, hstmt, call, diag);
    dbms_call_end(scope.vector);
    stmt_timer_stop(ctx, &ctx->prepare_timer, false);

    log_prepare_after(scope, rc, text, length);
    trc_exit("SQLPrepare", rc);
    trc_arg_pointer(hstmt);
    statement_text_line(call.text, call.length, text, length);
    length_line(call.length);
    return rc;
}

int32_t trc_sqlexecute(stmt_ctx* ctx, void* hstmt, diag_record* diag) {
    // What the record holds from an earlier call is no part of this one.
    diag_reset(diag);
    submit_scope scope;
    if (!submit_scope_of(ctx, &scope)) return SQL_INVALID_HANDLE;
    trc_enter("SQLExecute");
    trc_arg_pointer(hstmt);

    stmt_timer_start(ctx, false);
    dbms_call_begin(scope.vector);
    const int32_t rc = run_execute(scope, hstmt, diag);
    dbms_call_end(scope.vector);
    stmt_timer_stop(ctx, &ctx->execute_timer, false);

    trc_exit("SQLExecute", rc);
    trc_arg_pointer(hstmt);
    log_execute(scope);
    return rc;
}

int32_t trc_sqlexecdirect(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                          int32_t display_length, diag_record* diag) {
    // What the record holds from an earlier call is no part of this one.
    diag_reset(diag);
    submit_scope scope;
    if (!submit_scope_of(ctx, &scope)) return SQL_INVALID_HANDLE;
    int32_t rc = du_check_for_sql_comments(scope, &text, &length);
    if (rc != 0) return rc;
    if (display_length == 0) {
        display = text;
        display_length = length;
    }

    trc_enter("SQLFreeStmt");
    close_lines(hstmt);
    const int32_t close_rc = SQLFreeStmt(hstmt, SQL_CLOSE);
    const bool closed = succeeded(close_rc);
    trc_exit("SQLFreeStmt", close_rc);
    close_lines(hstmt);

    const bool wide = wide_calls_chosen(scope);
    call_text call{text, length};
    if (closed) {
        trc_enter("SQLExecDirect");
        trc_arg_pointer(hstmt);
        statement_text_line(display, display_length, display, display_length);
        trc_arg_number(length);
        log_execdirect(scope, text, length, display, display_length);
        rc = statement_call_text(scope, wide, text, length, &call, diag);
        if (rc != 0) return rc;
    }

    host_lock* lock = scope.connection ? &scope.connection->lock : nullptr;
    stmt_timer_start(ctx, false);
    dbms_call_begin(scope.vector, lock);
    rc = close_rc;
    if (closed) {
        bool completed = false;
        rc = run_execdirect(scope, wide, hstmt, call, diag, &completed);
        if (wide && completed && rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
            const int32_t converted = wide_diag_to_session(scope, diag);
            if (converted != 0) rc = converted;
        }
    }
    dbms_call_end(scope.vector, lock);
    stmt_timer_stop(ctx, &ctx->execute_timer, false);

    if (closed) {
        trc_exit("SQLExecDirect", rc);
        trc_arg_pointer(hstmt);
        statement_text_line(display, display_length, display, display_length);
        trc_arg_number(call.length);
    }
    return rc;
}

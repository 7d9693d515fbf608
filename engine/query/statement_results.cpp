/*
 * Drains every pending result of an executed statement with SQLMoreResults, stopping at
 * SQL_NO_DATA or at the first failing result. For a failure, it returns that result's code, native
 * error and SQLSTATE. With the statement log on, it logs each result's row count or unread result
 * set. For a procedure call whose outputs come in a row, it hands that row on to
 * proc_output_row_take. statement_answer sits between each SQLMoreResults answer and the loop's
 * decision.
 */
#include "engine/query/statement_results.h"

#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/proc_call.h"

namespace {

constexpr int32_t SQL_NO_DATA_ = 100;

bool statement_log(const host_vector* hv) {
    // The log is on only when the statement-log trace is set and its suppressing trace is not.
    return host_trace_on(hv, TRACE_STATEMENT_LOG) && !host_trace_on(hv, TRACE_STATEMENT_LOG_SUPPRESS);
}

void log_result(settings_call& c, void* hstmt, int16_t columns, bool call) {
    if (columns > 0) {
        if (!call)
            host_call<svc::trace_printf>(c.hv, "%s: A result set of %d column(s) is not read.", "SQLSRV",
                                         static_cast<int>(columns));
        return;
    }
    // A result without columns is a row count, so only that is logged.
    statement_log_count(c, hstmt);
}

}  // namespace

void statement_log_count(const settings_call& c, void* hstmt) {
    if (!statement_log(c.hv)) return;
    diag_record quiet{};
    int64_t count = -1;
    (void)odbc_call<ov_rowcount_fn>(c.hv, OV_SQLROWCOUNT, hstmt, &count, &quiet);
    if (count >= 0)
        host_call<svc::trace_printf>(c.hv, "%s: %lld row(s) affected by INSERT/UPDATE/DELETE or other statement.",
                                     "SQLSRV", static_cast<long long>(count));
}

int32_t statement_answer(const settings_call& c, int32_t rc, int32_t native) {
    constexpr int32_t SQL_SUCCESS_WITH_INFO_ = 1, SQL_ERROR_ = -1;
    // On a driver with that fact, an answer of 1 with native error 50000 becomes -1; native 0
    // leaves it 1.
    if (rc == SQL_SUCCESS_WITH_INFO_ && native > 0 &&
        driver_has(c.info, driver_fact::reports_warning_class_errors_as_info))
        return SQL_ERROR_;
    return rc;
}

statement_results statement_results_take(settings_call& c, void* hstmt, bool log_current) {
    statement_results out;
    const bool logging = statement_log(c.hv);
    const bool call = c.state && c.state->sp_params;
    const bool output_row = call && proc_outputs_in_row(c.ctx);
    for (;;) {
        ++out.taken;
        // The column count is fetched only when a log line or an output row needs it; a failed
        // count is taken as no columns.
        if ((logging && (log_current || out.taken > 1)) || output_row) {
            diag_record quiet{};
            int16_t columns = 0;
            if (!odbc_ok(odbc_call<ov_numresultcols_fn>(c.hv, OV_SQLNUMRESULTCOLS, hstmt, &columns, &quiet)))
                columns = 0;
            if (logging && (log_current || out.taken > 1)) log_result(c, hstmt, columns, call);
            if (output_row && columns > 0) proc_output_row_take(c.ctx, hstmt, columns);
        }
        // A failure's text goes to the error block; success leaves it alone.
        diag_record later{};
        // A failure's message text is written straight into the open's error block.
        later.msg_text = c.ctx->error.diag_text;
        later.msg_length = &c.ctx->error.diag_length;
        const int32_t rc = statement_answer(
            c, static_cast<int16_t>(odbc_call<ov_moreresults_fn>(c.hv, OV_SQLMORERESULTS, hstmt, &later)),
            later.native_error);
        if (rc == SQL_NO_DATA_) return out;
        // Success with info also moves on to the next result.
        if (odbc_ok(rc)) continue;
        out.rc = rc;
        out.native = later.native_error;
        std::memcpy(out.sqlstate, later.sqlstate, sizeof out.sqlstate);
        // taken includes the current result, so when the second SQLMoreResults fails, taken is 2
        // and the log names result 3 after 2 answered ones.
        if (logging && out.taken > 0)
            host_call<svc::trace_printf>(c.hv,
                                         "%s: Result %d of the statement failed; the statements that answered the %d result(s) before it ran.",
                                         "SQLSRV", static_cast<int>(out.taken + 1), static_cast<int>(out.taken));
        return out;
    }
}

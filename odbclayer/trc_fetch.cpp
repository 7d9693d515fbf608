// The fetches: one row, or a block through SQLFetchScroll. Both are timed
// with the statement timer when the caller gives its stmt_ctx.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

void fetchscroll_lines(SQLHSTMT stmt, int32_t orientation, SQLLEN offset) {
    trc_arg_pointer(stmt);
    if (odbc_trace_on()) trc_arg_coded(orientation, fetch_orientation_name(orientation));
    trc_arg_number(offset);
}

}  // namespace

// The fetch of one row is the engine's hottest call: with the trace and the
// timers off it costs a few switch tests beyond the raw fetch.
int32_t trc_sqlfetch(stmt_ctx* ctx, SQLHSTMT stmt, diag_record* diag) {
    if (odbc_trace_on()) {
        trc_enter("SQLFetch");
        trc_arg_pointer(stmt);
    }
    int32_t rc;
    if (ctx && (ctx->timer_on || trace_switch_on(TRACE_FINE_TIMING))) {
        stmt_timer_start(ctx, true);
        stmt_timer_fine_start(ctx);
        rc = raw_sqlfetch(stmt, diag);
        stmt_timer_stop(ctx, &ctx->fetch_timer, true);
        if (stmt_timer_fine_stop(ctx, &ctx->fine_fetch_timer))
            stmt_timer_time_line(&ctx->fine_fetch_timer, "%s: Fetch time in seconds for %d row is %10.6f", true,
                                 rc == SQL_NO_DATA ? 0 : 1);
    } else {
        rc = raw_sqlfetch(stmt, diag);
    }
    if (odbc_trace_on()) {
        trc_exit("SQLFetch", rc);
        trc_arg_pointer(stmt);
    }
    return rc;
}

int32_t trc_sqlfetchscroll(stmt_ctx* ctx, SQLHSTMT stmt, int32_t orientation, SQLLEN offset, SQLULEN* rows_fetched,
                           SQLUSMALLINT* row_status, diag_record* diag) {
    const SQLULEN rows_before = rows_fetched ? *rows_fetched : 0;
    trc_enter("SQLFetchScroll");
    fetchscroll_lines(stmt, orientation, offset);
    stmt_timer_start(ctx, true);
    stmt_timer_fine_start(ctx);
    dbms_vector* vector = vector_of(ctx);
    dbms_call_begin(vector);
    const int32_t rc = raw_sqlfetchscroll(stmt, orientation, offset, rows_fetched, row_status, diag);
    dbms_call_end(vector);
    if (ctx) stmt_timer_stop(ctx, &ctx->fetch_timer, true);
    if (ctx && stmt_timer_fine_stop(ctx, &ctx->fine_fetch_timer)) {
        // At the end of the data the count may still hold the last block's
        // rows, which this call did not fetch.
        if (rc == SQL_NO_DATA && rows_fetched && *rows_fetched == rows_before) *rows_fetched = 0;
        stmt_timer_time_line(&ctx->fine_fetch_timer, "%s: Fetch time in seconds for %d rows is %10.6f", true,
                             rows_fetched ? static_cast<int64_t>(*rows_fetched) : 0);
    }
    trc_exit("SQLFetchScroll", rc);
    fetchscroll_lines(stmt, orientation, offset);
    return rc;
}

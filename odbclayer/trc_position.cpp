// Work on rows of a cursor: SQLSetPos, and SQLBulkOperations for the
// operations 4 to 7. Update, delete and add are timed as row writes.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

// SQL_ADD through SQL_FETCH_BY_BOOKMARK (4 to 7) are bulk operations; the trace names the call
// after this test.
bool is_bulk_operation(int32_t operation) { return operation >= SQL_ADD && operation <= SQL_FETCH_BY_BOOKMARK; }

const char* position_function(int32_t operation) {
    return is_bulk_operation(operation) ? "SQLBulkOperations" : "SQLSetPos";
}

// Written before and after the call; a bulk operation traces only the handle and operation, as it
// takes no row number or lock type.
void setpos_lines(SQLHSTMT stmt, SQLULEN row, int32_t operation, int32_t lock_type) {
    if (!odbc_trace_on()) return;
    trc_arg_pointer(stmt);
    if (is_bulk_operation(operation)) {
        trc_arg_coded(operation, position_operation_name(operation));
        return;
    }
    trc_arg_number(static_cast<int64_t>(row));
    trc_arg_coded(operation, position_operation_name(operation));
    trc_arg_coded(lock_type, position_lock_name(lock_type));
}

// The timer pairs and the time line of a row write, or null for the
// operations that are not timed.
struct row_write_timer {
    // Pointers to members pick which of the statement's timer pairs a write updates, so one code
    // path serves update, delete and add.
    timer_pair stmt_ctx::*regular;
    timer_pair stmt_ctx::*fine;
    const char* time_line;
};

// Only SQL_UPDATE, SQL_DELETE and SQL_ADD are timed; position, refresh and the bookmark operations
// get null.
const row_write_timer* timer_of(int32_t operation) {
    static constexpr row_write_timer update = {&stmt_ctx::update_timer, &stmt_ctx::fine_update_timer,
                                               "%s: UPDATE time in seconds for 1 row is %10.6f"};
    static constexpr row_write_timer remove = {&stmt_ctx::delete_timer, &stmt_ctx::fine_delete_timer,
                                               "%s: DELETE time in seconds for 1 row is %10.6f"};
    static constexpr row_write_timer add = {&stmt_ctx::insert_timer, &stmt_ctx::fine_insert_timer,
                                            "%s: INSERT time in seconds for 1 row is %10.6f"};
    switch (operation) {
    case SQL_UPDATE: return &update;
    case SQL_DELETE: return &remove;
    case SQL_ADD: return &add;
    default: return nullptr;
    }
}

}  // namespace

int32_t trc_sqlsetpos(stmt_ctx* ctx, SQLHSTMT stmt, SQLULEN row, int32_t operation, int32_t lock_type,
                      diag_record* diag) {
    const char* function = position_function(operation);
    trc_enter(function);
    setpos_lines(stmt, row, operation, lock_type);
    // Without a stmt_ctx there is nowhere to keep times, so the call runs untimed.
    const row_write_timer* timer = ctx ? timer_of(operation) : nullptr;
    if (timer) {
        stmt_timer_start(ctx, false);
        stmt_timer_fine_start(ctx);
    }
    const int32_t rc = raw_sqlsetpos(stmt, row, operation, lock_type, diag);
    if (timer) {
        stmt_timer_stop(ctx, &(ctx->*timer->regular), false);
        // The regular timer is always stopped; the per-row time line depends on what the fine stop
        // returns.
        if (stmt_timer_fine_stop(ctx, &(ctx->*timer->fine)))
            stmt_timer_time_line(&(ctx->*timer->fine), timer->time_line, false, 0);
    }
    trc_exit(function, rc);
    setpos_lines(stmt, row, operation, lock_type);
    return rc;
}

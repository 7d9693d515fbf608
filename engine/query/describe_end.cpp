// dudesct: the end of a describe closes the describe statement's cursor.
#include "engine/query/describe_call.h"
#include "host/status_codes.h"
#include "engine/query/describe_flags.h"
#include "engine/query/table_describe.h"

namespace {

constexpr int32_t FREE_CLOSE = 0;

enum class close_failure { reported, answered };

int32_t end_describe(stmt_ctx* ctx, close_failure form) {
    // Without an open there is no cursor to close.
    const auto* state = static_cast<const stmt_state*>(ctx ? ctx->state : nullptr);
    if (!ctx || !ctx->conn || !state || !state->read_stmt) return 0;
    describe_call c(ctx);
    c.trace_entry("dudesct");
    const stmt_rec* read = state->read_stmt;
    const table_desc* table = ctx->table;
    // A statement already executed (a procedure call, a pass-through query
    // run to be described) holds the results the read is to take.
    const bool skip = !table || (table->flags & TABLE_FLAG_NO_DESCRIBE_CLOSE) || !read->hstmt ||
                      (read->flags & READ_DIRECT_EXEC) || (state->flags & STATE_BULK_LOAD_RUNNING) ||
                      (ctx->status & CTXSTAT_INTERRUPTED);
    int32_t rc = 0;
    if (!skip)
        rc = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, FREE_CLOSE, ctx->statement_number,
                                       &c.diag);
    if (odbc_ok(rc)) {
        c.trace("%s: Exit dudesct, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    const int32_t reported = c.report();
    if (reported != 0) return form == close_failure::answered ? reported : 0;
    c.message_as_param();
    c.trace("%s: Exit du, rc = DBU_CLOSERR", "SQLSRV");
    return form == close_failure::answered ? DBU_CLOSERR : 0;
}

}  // namespace

int32_t dudesct_report(stmt_ctx* ctx) { return end_describe(ctx, close_failure::reported); }
int32_t dudesct_closerr(stmt_ctx* ctx) { return end_describe(ctx, close_failure::answered); }

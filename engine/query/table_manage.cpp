/*
 * Helpers shared by the table-level statements: local_sql owns a statement buffer taken from the
 * engine pool and freed with it, append_qualified_name goes through the driver's slot,
 * exec_with_autocommit scopes a state flag around one execute, keep_exec_failure copies that
 * execute's diagnosis into the error block, and access_mode_step toggles the access mode and
 * reapplies the open's settings.
 */
#include "engine/query/table_manage.h"

#include <cstring>

#include "engine/core/conn_settings.h"
#include "engine/query/direct_exec.h"
#include "records/stmt_state.h"

local_sql::local_sql(dbms_vector* vector) : vector_(vector) {
    auto* pool = static_cast<host_pool*>(vector->slot(SLOT_ENG_POOL));
    const int32_t size = vector->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    // The set-up result is kept in status_ and not acted on here; callers read status() before
    // writing into the buffer.
    status_ = vector->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &buf_, size);
}

local_sql::~local_sql() {
    // Only a buffer whose set-up left text is freed, so a failed set-up with null text skips the
    // free.
    if (buf_.text) vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&buf_);
}

int32_t append_qualified_name(stmt_ctx* ctx, sql_buffer* buf) {
    return ctx->conn->vector->op<duqualtbl_fn>(SLOT_DUQUALTBL)(ctx, buf);
}

int32_t exec_with_autocommit(stmt_ctx* ctx, char* text) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    if (!state) return duexec_statement(ctx, text);
    // STATE_EXEC_AUTOCOMMIT is on for this one duexec_statement call only and is cleared whatever
    // its status; with no state the statement runs without it.
    state->flags |= STATE_EXEC_AUTOCOMMIT;
    const int32_t status = duexec_statement(ctx, text);
    state->flags &= ~STATE_EXEC_AUTOCOMMIT;
    return status;
}

void keep_exec_failure(stmt_ctx* ctx) {
    const auto* state = static_cast<const stmt_state*>(ctx->state);
    if (!state) return;
    ctx->error.native_error = state->exec_native;
    std::memcpy(ctx->error.sqlstate, state->exec_sqlstate, 6);
    ctx->error.kind = ERRKIND_ODBC;
}

void access_mode_step(settings_call& c) {
    if (!(c.dbms_type() & DBMS_ACCESS)) return;
    constexpr int32_t ATTR_ACCESS_MODE = 101;
    (void)c.set_conn_attr(ATTR_ACCESS_MODE, 1);
    (void)c.set_conn_attr(ATTR_ACCESS_MODE, 0);
    (void)setconloc(c.ctx);
}

// durollback: roll back the connection's work unless autocommit keeps
// none; dusqlhook: DRAVELLO's SQL hook with the open's statement text.
#include "engine/core/conn_settings.h"
#include "engine/core/settings_call.h"
#include "engine/write/lost_transaction.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "records/driver_records.h"

namespace {

constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t ROLLBACK = 1;  // SQL_ROLLBACK
constexpr int16_t CB_PRESERVE = 2;
constexpr uint32_t RECORD_BULK_COPY = 0x4;

// BEGIN on the connection's own statement (the utility statement when no
// utility connection of its own is open).
bool begin_transaction(settings_call& c) {
    void* hstmt = c.record->hstmt_main ? c.record->hstmt_main : c.record->hstmt_util;
    if (!hstmt || (c.record->hdbc_util && c.record->hdbc_util != c.record->hdbc && !c.record->hstmt_main)) return false;
    diag_record quiet{};
    static constexpr char k_begin[] = "BEGIN";
    const int32_t rc = odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, c.ctx, hstmt, k_begin,
                                                      static_cast<int32_t>(sizeof k_begin - 1), nullptr, 0, &quiet);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 0, c.ctx->statement_number, &quiet);
    return odbc_ok(rc);
}

}  // namespace

int32_t durollback(stmt_ctx* ctx) {
    settings_call c(ctx);
    const bool bulk = (c.record->flags & RECORD_BULK_COPY) || (c.state && (c.state->flags & STATE_BULK_COPY));
    if (bulk && (ctx->open_flags & OPEN_OUTPUT_OR_UPDATE) && c.state && c.state->insert_stmt) return 0;

    uint32_t autocommit = 0;
    const bool pending = c.state && (c.state->flags & STATE_PENDING_WORK);
    if (odbc_ok(c.get_conn_attr(ATTR_AUTOCOMMIT, &autocommit)) && autocommit == 1 && !pending) return 0;

    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    void* henv = engine ? engine->henv : nullptr;
    int32_t rc = odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, henv, c.record->hdbc, ROLLBACK, &c.diag);
    // A driver that lost its transaction to the data source gets one to end.
    if (!odbc_ok(rc) && driver_keeps_lost_transaction(c.info) && begin_transaction(c))
        rc = odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, henv, c.record->hdbc, ROLLBACK, &c.diag);
    if (odbc_ok(rc)) {
        const int16_t behaviour = c.info ? c.info->cursor_rollback_behavior : 0;
        if (behaviour == CB_PRESERVE) return rc;
        (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(ctx, behaviour);
        return 0;
    }
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_COMMIT;
}

int32_t dusqlhook(stmt_ctx* ctx, void* argument, int32_t count) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    sql_buffer* sql = state && state->read_stmt ? &state->read_stmt->sql : nullptr;
    return ctx->conn->vector->op<eng_sql_hook_fn>(SLOT_ENG_SQL_HOOK)(ctx, sql, argument, static_cast<int64_t>(count));
}

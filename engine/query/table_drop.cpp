// dudelm: DROP TABLE, or DROP VIEW when the data source says the name is no
// table; Oracle's temporary tables are emptied first.
#include <cstring>

#include "records/driver_records.h"
#include "engine/query/direct_exec.h"
#include "engine/query/sqlstate_lists.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "engine/text/text_padded.h"

namespace {

constexpr int32_t NATIVE_NOT_A_TABLE = 3705;  // SQL Server: DROP TABLE of a view

bool retry_as_view(const settings_call& c) {
    const char* sqlstate = c.state->exec_sqlstate;
    if (sqlstate_drop_retry_as_view(sqlstate)) return true;
    if (!(c.dbms_type() & DBMS_SQLSERVER)) return false;
    return text_compare_padded(sqlstate, 5, "42000", 5) == 0 || c.state->exec_native == NATIVE_NOT_A_TABLE;
}

// DROP, a blank, then TABLE or VIEW, and the qualified reference.
int32_t write_drop(stmt_ctx* ctx, local_sql& sql, bool view) {
    const eng_keyword_pieces* kw = eng_keywords(ctx->conn->vector);
    const auto* engine = static_cast<const engine_ctx*>(ctx->conn->vector->slot(SLOT_ENG_PRIVATE));
    const sql_writer w = sql.writer();
    int32_t rc = sql.reset();
    if (rc == 0) rc = w.put(kw->drop);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = view ? w.put(engine->kw_view) : w.put(kw->table);
    if (rc == 0) rc = append_qualified_name(ctx, sql.buffer());
    return rc;
}

int32_t drop_statements(settings_call& c, local_sql& sql) {
    stmt_ctx* ctx = c.ctx;
    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    int32_t rc = sql.status();
    if (rc != 0) return rc;

    if ((c.dbms_type() & DBMS_ORACLE) && (ctx->second_flags & CTX2_TEMPORARY_TABLE)) {
        rc = sql.writer().put(engine->kw_truncate_table);
        if (rc == 0) rc = append_qualified_name(ctx, sql.buffer());
        if (rc == 0) rc = exec_with_autocommit(ctx, sql.buffer()->text);
        if (rc != 0) {
            keep_exec_failure(ctx);
            return rc;
        }
    }

    rc = write_drop(ctx, sql, false);
    if (rc != 0) return rc;
    rc = exec_with_autocommit(ctx, sql.buffer()->text);
    if (rc == 0 || !retry_as_view(c)) {
        if (rc != 0) keep_exec_failure(ctx);
        return rc;
    }

    // The DROP TABLE attempt's diagnosis is what the caller gets; the
    // message text is that of the last statement run.
    char sqlstate[6];
    std::memcpy(sqlstate, c.state->exec_sqlstate, 6);
    const int32_t native = c.state->exec_native;
    const int32_t table_status = rc;
    rc = write_drop(ctx, sql, true);
    if (rc != 0) return rc;
    if (exec_with_autocommit(ctx, sql.buffer()->text) == 0) return 0;
    std::memcpy(c.state->exec_sqlstate, sqlstate, 6);
    c.state->exec_native = native;
    keep_exec_failure(ctx);
    return table_status;
}

}  // namespace

int32_t dudelm(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("dudelm");
    if (!c.record || !c.state) return DBU_EXECUTE;
    access_mode_step(c);
    local_sql sql(c.conn->vector);
    const int32_t status = drop_statements(c, sql);
    c.trace("%s: Exit dudelm, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

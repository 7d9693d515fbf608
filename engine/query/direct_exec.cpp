// The direct execute of ordinary statements: autocommit around it when the
// caller asks, the execute on the connection's direct-execute statement,
// the statement log's row count, and the mapping of the ODBC result to a
// status with the first diagnostic kept for the callers that retry.
#include "engine/query/direct_exec.h"

#include <cstring>

#include "records/driver_records.h"
#include "engine/core/connection_lost.h"
#include "engine/core/literal_rule.h"
#include "engine/core/settings_call.h"
#include "engine/query/proc_call.h"
#include "engine/query/statement_results.h"
#include "engine/text/text_bytes.h"
#include "engine/text/text_padded.h"
#include "host/module_globals.h"

namespace {

constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t FREE_CLOSE = 0;
constexpr int32_t SQL_SUCCESS_ = 0;
constexpr int32_t SQL_SUCCESS_WITH_INFO_ = 1;
constexpr int32_t SQL_NO_DATA_ = 100;
constexpr int32_t NATIVE_DATABASE_CHANGED = 5701;  // also 5703 (language changed)
constexpr char GIVE_ERROR_SETTING[] = "ZOR_ODBC_SQL_PT_GIVE_ERROR";

const engine_ctx* engine_of(const conn_block* conn) {
    return static_cast<const engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE));
}

// The execute's own diagnostic, kept before the housekeeping calls run.
struct first_diagnostic {
    int32_t native = 0;
    char sqlstate[6] = {};
};

// Remembers the text of a create-as statement for the end of output; a
// text that cannot be kept clears the mark, so no fill runs on a stale one.
void keep_create_as_text(settings_call& c, const char* text, int32_t n) {
    if (!(c.record->flags & CONN_CREATE_AS_PENDING)) return;
    dbms_vector* v = c.conn->vector;
    int32_t rc = v->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&c.state->sql);
    if (rc == 0) rc = v->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(text, n, &c.state->sql);
    if (rc != 0) c.record->flags &= ~CONN_CREATE_AS_PENDING;
}

int32_t report_failure(settings_call& c, int32_t status) {
    c.ctx->error.connection_lost =
        connection_lost(c.hv, c.record ? c.record->hdbc : nullptr, c.ctx->error.sqlstate) ? 1 : 0;
    const int32_t reported = c.conn->vector->op<eng_format_error_fn>(SLOT_ENG_FORMAT_ERROR)(c.conn->vector, &c.ctx->error);
    if (reported != 0) return reported;
    c.message_as_param();
    return status;
}

int32_t map_result(settings_call& c, int32_t r, const first_diagnostic& d, const char* text, int32_t n) {
    dbms_error_block& block = c.ctx->error;
    stmt_state* state = c.state;
    if (r == SQL_SUCCESS_) {
        keep_create_as_text(c, text, n);
        return 0;
    }
    if (r == SQL_SUCCESS_WITH_INFO_ && (d.native & ~2) == NATIVE_DATABASE_CHANGED &&
        text_compare_padded(d.sqlstate, 5, "01000", 5) == 0) {
        keep_create_as_text(c, text, n);
        return 0;
    }
    // The first diagnostic, for the callers that report or retry. The
    // native-error field carries the return code of an answer that is no
    // failure (information, no data); a failure's message shows the data
    // source's own native error.
    block.native_error = (r == SQL_SUCCESS_WITH_INFO_ || r == SQL_NO_DATA_) ? r : d.native;
    std::memcpy(state->exec_sqlstate, d.sqlstate, 6);
    state->exec_native = d.native;
    std::memcpy(block.sqlstate, d.sqlstate, 4);
    std::memcpy(block.sqlstate + 4, d.sqlstate + 4, 2);
    block.kind = ERRKIND_ODBC;

    if (r == SQL_NO_DATA_) {
        if (text_compare_padded(d.sqlstate, 2, "0", 2) == 0) {
            char digits[12] = {};
            const int32_t count = text_put_int_digits(SQL_NO_DATA_, digits);
            std::memset(block.sqlstate, 0, sizeof block.sqlstate);
            std::memcpy(block.sqlstate, digits, static_cast<size_t>(count));
            block.kind = count;  // 3: a statement that returned no data
        }
        const int32_t status = no_data_status();
        return (c.record->flags & CONN_CREATE_AS_PENDING) ? 0 : status;
    }
    if (r == SQL_SUCCESS_WITH_INFO_) {
        keep_create_as_text(c, text, n);
        if (!(c.conn->flags & CONN_FLAG_AUTOCOMMIT)) return 0;
        return report_failure(c, DBU_EXEC_INFO);
    }
    return report_failure(c, DBU_EXECUTE);
}

}  // namespace

void* direct_exec_hdbc(const dbconstr* record) { return record->hdbc_util ? record->hdbc_util : record->hdbc; }
void* direct_exec_first_hstmt(const dbconstr* record) { return record->hstmt_util; }
void* direct_exec_second_hstmt(const dbconstr* record) {
    return record->hstmt_main ? record->hstmt_main : record->hstmt_util;
}

int32_t no_data_status() {
    char value[8];
    int32_t length = 0;
    const int32_t rc = host_call<svc::getenv>(module_host(), GIVE_ERROR_SETTING,
                                              static_cast<int32_t>(sizeof GIVE_ERROR_SETTING - 1), value,
                                              static_cast<int32_t>(sizeof value), &length);
    return rc == 0 ? DBU_NODATA : DBU_NODATA_WARN;
}

// Runs one SQL statement; the entry line is already traced. The user's
// statements may be procedure calls; the driver's own never are.
int32_t run_sql_statement(stmt_ctx* ctx, char* text, bool may_call) {
    settings_call c(ctx);
    const host_vector* hv = c.hv;
    if (!c.state || !c.record) {
        host_call<svc::set_msg_params>(hv, 1, "no open table", 13);
        return DBU_EXECUTE;
    }
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    c.diag.sqlstate[0] = '0';

    if (n > 0 && text[0] == '"') {
        text[0] = ' ';
        if (text[n - 1] == '"') text[n - 1] = ' ';
    }

    void* hdbc = direct_exec_hdbc(c.record);
    bool restore_autocommit = false;
    if (c.state->flags & STATE_EXEC_AUTOCOMMIT) {
        uint32_t value = 0;
        const int32_t rc = odbc_call<ov_getconnectattr_fn>(hv, OV_SQLGETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT, &value,
                                                           ODBC_INTEGER_VALUE, &c.diag);
        if (odbc_ok(rc) && value == 0) {
            (void)odbc_call<ov_setconnectattr_fn>(hv, OV_SQLSETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT,
                                                  reinterpret_cast<void*>(intptr_t{1}), ODBC_INTEGER_VALUE, &c.diag);
            restore_autocommit = true;
        }
        c.diag.sqlstate[0] = '0';
        c.diag.sqlstate[1] = '\0';
        c.diag.native_error = 0;
    }

    void* first = direct_exec_first_hstmt(c.record);
    if (may_call) {
        const int32_t parsed = duStoredProc_parser(ctx, first, text, n);
        if (parsed != 0) {
            c.trace("%s: Exit duexec, rc = 0x%.8x", "SQLSRV", rc_word(parsed));
            return parsed;
        }
    }
    const engine_ctx* engine = engine_of(c.conn);
    void* handle = first;
    if (engine && engine->kw_current_of.length > 0 &&
        text_find_text(text, n, engine->kw_current_of.text, engine->kw_current_of.length) >= 0)
        handle = direct_exec_second_hstmt(c.record);
    int32_t r = static_cast<int16_t>(
        odbc_call<ov_sqlexecdirect_fn>(hv, OV_SQLEXECDIRECT, ctx, handle, text, n, nullptr, 0, &c.diag));
    if (may_call && r != SQL_SUCCESS_ && r != SQL_SUCCESS_WITH_INFO_ &&
        proc_call_again_plain(ctx, text, n, c.diag.sqlstate))
        r = static_cast<int16_t>(
            odbc_call<ov_sqlexecdirect_fn>(hv, OV_SQLEXECDIRECT, ctx, handle, text, n, nullptr, 0, &c.diag));
    first_diagnostic d;
    d.native = c.diag.native_error;
    std::memcpy(d.sqlstate, c.diag.sqlstate, 6);
    r = statement_answer(c, r, d.native);

    // Every result of the text, each logged as the first: a later
    // statement's row count, and a later failure, which fails the text. A
    // call's outputs come only once all are taken.
    // The driver's own statements are one each: their count alone is logged.
    if (!may_call) statement_log_count(c, handle);
    if (may_call && (r == SQL_SUCCESS_ || r == SQL_SUCCESS_WITH_INFO_ || r == SQL_NO_DATA_)) {
        const statement_results later = statement_results_take(c, handle, true);
        if (later.rc != 0) {
            r = later.rc;
            d.native = later.native;
            std::memcpy(d.sqlstate, later.sqlstate, 6);
        } else if (r == SQL_NO_DATA_ && later.taken > 1) {
            // A later statement answered: no data is the first one's alone.
            r = SQL_SUCCESS_;
        }
    }
    // The calls that follow keep no text: the execute's diagnostics stay.
    diag_record quiet{};
    if (c.state->read_stmt && (c.state->read_stmt->flags & READ_PROC_PARAMS_BOUND)) {
        // A call that failed wrote no output: its macro variables keep their values.
        if (r == SQL_SUCCESS_ || r == SQL_SUCCESS_WITH_INFO_) (void)duStoredProcOutputParameters(ctx, first);
        else sp_params_release(ctx, first);
        c.state->read_stmt->flags &= ~READ_PROC_PARAMS_BOUND;
    }
    if (restore_autocommit)
        (void)odbc_call<ov_setconnectattr_fn>(hv, OV_SQLSETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT,
                                              reinterpret_cast<void*>(intptr_t{0}), ODBC_INTEGER_VALUE, &quiet);
    (void)odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, c.conn, first, FREE_CLOSE, ctx->statement_number, &quiet);

    const int32_t status = map_result(c, r, d, text, n);
    if (status < 0) c.state->flags |= STATE_EXEC_FAILED;
    else c.state->flags &= ~STATE_EXEC_FAILED;
    c.trace("%s: Exit duexec, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

int32_t run_pseudo_command(stmt_ctx* ctx, char* text);

namespace {

bool begins_pseudo_command(const char* text) {
    while (*text == ' ') ++text;
    return std::strncmp(text, "ODBC::", 6) == 0;
}

void trace_entry(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("duexec");
}

}  // namespace

int32_t duexec(stmt_ctx* ctx, char* text) {
    trace_entry(ctx);
    if (begins_pseudo_command(text)) return run_pseudo_command(ctx, text);
    const int32_t status = run_sql_statement(ctx, text, true);
    // The user's statement may have changed how the session reads the
    // literals the driver writes next (SET sql_mode).
    if (ctx && ctx->conn) literal_rule_settle(ctx->conn);
    return status;
}

int32_t duexec_statement(stmt_ctx* ctx, char* text) {
    trace_entry(ctx);
    return run_sql_statement(ctx, text, false);
}

#include "engine/core/settings_call.h"

#include <cstring>
#include <utility>

#include "engine/core/connection_lost.h"
#include "host/module_globals.h"

settings_call::settings_call(stmt_ctx* c)
    : ctx(c),
      conn(c->conn),
      record(static_cast<dbconstr*>(c->conn->pdbconstr)),
      info(record ? record->dbms_info : nullptr),
      state(static_cast<stmt_state*>(c->state)),
      hv(module_host()),
      libname(&c->conn->libname_opts),
      dataset(&c->dataset_opts) {
    clear_diag();
}

void settings_call::clear_diag() {
    // An empty record as the capture reads it: a call is made per fetched
    // row, so only what marks an entry free is cleared. An entry counts once
    // the capture sets its native error, and it writes the SQLSTATE, the
    // count and (past the first, whose text is the joined one) the text
    // then; the terminator after the five SQLSTATE characters is this one.
    diag.msg_text = ctx->error.diag_text;
    diag.msg_length = &ctx->error.diag_length;
    diag.native_error = 0;
    std::memset(diag.sqlstate, 0, sizeof diag.sqlstate);
    diag.record_limit = 0;
    [this]<size_t... I>(std::index_sequence<I...>) {
        ((diag.entries[I].native_error = 0, diag.entries[I].sqlstate[5] = 0), ...);
    }(std::make_index_sequence<DIAG_MAX_ENTRIES>{});
    diag.entries[0].msg_text[0] = 0;
    diag.entries[0].msg_length = 0;
    diag.entries_used = 0;
}

int32_t settings_call::set_conn_attr(int32_t attribute, intptr_t value) {
    return odbc_call<ov_setconnectattr_fn>(hv, OV_SQLSETCONNECTATTR, record->hdbc, attribute,
                                           reinterpret_cast<void*>(value), ODBC_INTEGER_VALUE, &diag);
}

int32_t settings_call::set_conn_text(int32_t attribute, const char* text, int32_t length) {
    return odbc_call<ov_setconnectattr_fn>(hv, OV_SQLSETCONNECTATTR, record->hdbc, attribute,
                                           const_cast<char*>(text), length, &diag);
}

int32_t settings_call::get_conn_attr(int32_t attribute, uint32_t* value) {
    *value = 0;
    return odbc_call<ov_getconnectattr_fn>(hv, OV_SQLGETCONNECTATTR, record->hdbc, attribute, value,
                                           static_cast<int32_t>(sizeof *value), &diag);
}

int32_t settings_call::set_stmt_attr(void* hstmt, int32_t attribute, intptr_t value) {
    return odbc_call<ov_setstmtattr_fn>(hv, OV_SQLSETSTMTATTR, conn, hstmt, attribute,
                                        reinterpret_cast<void*>(value), ODBC_INTEGER_VALUE, &diag);
}

int32_t settings_call::report() {
    dbms_error_block& block = ctx->error;
    block.native_error = diag.native_error;
    std::memcpy(block.sqlstate, diag.sqlstate, 4);
    std::memcpy(block.sqlstate + 4, diag.sqlstate + 4, 2);
    block.kind = ERRKIND_ODBC;
    block.connection_lost = connection_lost(hv, record ? record->hdbc : nullptr, diag.sqlstate) ? 1 : 0;
    return conn->vector->op<eng_format_error_fn>(SLOT_ENG_FORMAT_ERROR)(conn->vector, &block);
}

void settings_call::message_as_param() const {
    host_call<svc::set_msg_params>(hv, 1, ctx->error.msg_text, ctx->error.msg_length);
}

std::string settings_call::diag_text() const {
    const int32_t n = ctx->error.diag_length;
    if (n <= 0) return {};
    return std::string(ctx->error.diag_text, static_cast<size_t>(n < ERRBLOCK_DIAG_BYTES ? n : ERRBLOCK_DIAG_BYTES));
}

void settings_call::trace_diag() const {
    if (!host_trace_on(hv, TRACE_DRIVER)) return;
    const std::string text = diag_text();
    host_call<svc::trace_printf>(hv, "%s: %s", "SQLSRV", text.c_str());
}

void settings_call::trace_entry(const char* operation) const {
    if (!host_trace_on(hv, TRACE_DRIVER)) return;
    if (ctx->table_name && ctx->table_name_length > 0) {
        const std::string name(ctx->table_name, static_cast<size_t>(ctx->table_name_length));
        host_call<svc::trace_printf>(hv, "%s: Enter %s, table is %s, statement %d, connection %d", "SQLSRV",
                                     operation, name.c_str(), ctx->statement_number, conn->connection_number);
    } else {
        host_call<svc::trace_printf>(hv, "%s: Enter %s, statement %d, connection %d", "SQLSRV", operation,
                                     ctx->statement_number, conn->connection_number);
    }
}

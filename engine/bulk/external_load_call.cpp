/*
 * Gives the external-table loader's shared call object its helpers: the memory pool, the second
 * statement handle of the direct-execution record, the member name, and the two statements it
 * runs. build_insert and build_drop each reset the open's SQL buffer and append pieces through the
 * engine's append slot, stopping at the first nonzero status, so exec_sql must follow one of them
 * to run the text they left there. odbc_failure and pipe_failure turn an ODBC diagnostic or a pipe
 * error number into a status plus a message parameter.
 */
#include "engine/bulk/external_load_call.h"

#include <cstdio>
#include <cstring>

#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "host/host_files.h"

namespace {
using qualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);
}

load_call::load_call(stmt_ctx* c) : settings_call(c) {}

host_pool* load_call::pool() const {
    // The statement's own pool when it has one, otherwise the engine pool held in the connection's
    // vector.
    return ctx->pool ? ctx->pool : static_cast<host_pool*>(conn->vector->slot(SLOT_ENG_POOL));
}

// Null when no record is attached, so the ODBC calls that take this handle then get null.
void* load_call::general_hstmt() const { return record ? direct_exec_second_hstmt(record) : nullptr; }

std::string load_call::member() const {
    // An empty string when the table name is missing or has zero length, which makes the external
    // table's name just EXT_.
    return ctx->table_name && ctx->table_name_length > 0
               ? std::string(ctx->table_name, static_cast<size_t>(ctx->table_name_length))
               : std::string();
}

sql_writer load_call::writer() const {
    return sql_writer{&state->sql, conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
}

int32_t load_call::sql_reset() const { return conn->vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&state->sql); }

int32_t load_call::put_external_name() const {
    // For member SALES the identifier is EXT_SALES, written by the connection's identifier writer
    // with the table and schema-part flags.
    const std::string name = "EXT_" + member();
    return dbms_name_append(conn, libname, dataset, name.data(), static_cast<int32_t>(name.size()),
                            NAME_TABLE | NAME_SCHEMA_PART, &state->sql, ctx->open_flags);
}

int32_t load_call::build_insert() const {
    const eng_keyword_pieces* kw = eng_keywords(conn->vector);
    const sql_writer w = writer();
    int32_t rc = sql_reset();
    if (rc == 0) rc = w.put(kw->insert_into);
    // The target's qualified name comes from the engine's table-qualifier slot and is appended to
    // the same buffer.
    if (rc == 0) rc = conn->vector->op<qualtbl_fn>(SLOT_DUQUALTBL)(ctx, &state->sql);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->select);
    // Each piece is added only while rc is 0, so the first failed append's status is returned and
    // the buffer keeps the partial text.
    if (rc == 0) rc = w.put("* ", 2);
    if (rc == 0) rc = w.put(kw->from);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = put_external_name();
    return rc;
}

int32_t load_call::build_drop() const {
    const eng_keyword_pieces* kw = eng_keywords(conn->vector);
    const sql_writer w = writer();
    int32_t rc = sql_reset();
    if (rc == 0) rc = w.put(kw->drop);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->table);
    if (rc == 0) rc = put_external_name();
    return rc;
}

int32_t load_call::exec_sql(diag_record* d) const {
    return odbc_call<ov_sqlexecdirect_fn>(hv, OV_SQLEXECDIRECT, ctx, general_hstmt(), state->sql.text,
                                          state->sql.length, nullptr, 0, d);
}

int32_t load_call::odbc_failure(const diag_record& d, int32_t status) {
    diag.native_error = d.native_error;
    std::memcpy(diag.sqlstate, d.sqlstate, sizeof diag.sqlstate);
    // The native error and SQLSTATE are copied into the call's diag before report() runs; when
    // report() returns nonzero, that status is returned instead of `status` and the message is not
    // moved to a parameter.
    const int32_t formatted = report();
    if (formatted != 0) return formatted;
    message_as_param();
    return status;
}

namespace {

// The pipe errors in this system's words; the number stays beside them.
const char* pipe_error_text(int32_t error) {
    switch (error) {
        case PIPE_ERR_ACCESS_DENIED: return "access to the pipe is denied";
        case PIPE_ERR_INVALID_HANDLE: return "the pipe is not open";
        case PIPE_ERR_NOT_ENOUGH_MEMORY: return "not enough memory";
        case PIPE_ERR_GEN_FAILURE: return "the system could not carry it out";
        case PIPE_ERR_INVALID_NAME: return "the pipe's name is not valid";
        case PIPE_ERR_ALREADY_EXISTS: return "a pipe of that name exists already";
        case PIPE_ERR_NO_DATA: return "the pipe is broken: the load reading it has ended";
        case PIPE_ERR_LISTENING: return "the load that reads the pipe never opened it";
        // Unknown numbers get no words, and pipe_failure then prints only the call and the number.
        default: return nullptr;
    }
}

}  // namespace

int32_t load_call::pipe_failure(const char* call, int32_t error) const {
    char text[160];
    const char* words = pipe_error_text(error);
    // For CloseHandle with PIPE_ERR_NO_DATA this reads "CloseHandle failed: the pipe is broken:
    // the load reading it has ended (error N)", set as the first message parameter.
    const int n = words ? std::snprintf(text, sizeof text, "%s failed: %s (error %d)", call, words, error)
                        : std::snprintf(text, sizeof text, "%s failed with error %d", call, error);
    host_call<svc::set_msg_params>(hv, 1, text, n);
    return EXT_PIPE_FAILED;
}

// Traced connects: SQLConnect and SQLDriverConnect between DRAVELLO's call
// hooks, with the password and the connect strings kept out of the trace
// and the diagnostics of a connect that did not plainly succeed echoed.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_handles.h"

namespace {

constexpr char CONNECT[] = "SQLConnect";
constexpr char DRIVER_CONNECT[] = "SQLDriverConnect";

SQLCHAR* odbc_text(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// The data-source and user names are shown in clear, the password never:
// neither its address nor its length.
void connect_lines(SQLHDBC dbc, const char* user, int32_t user_length, const char* dsn, int32_t dsn_length) {
    trc_arg_pointer(dbc);
    trc_arg_text(dsn, dsn_length);
    trc_arg_number(dsn_length);
    trc_arg_text(user, user_length);
    trc_arg_number(user_length);
    trc_arg_password_masked();
    trc_arg_number(0);
}

// The host's interactive window, when the host has one: the display chain
// may end at any link.
SQLHWND host_window() {
    const host_vector* hv = module_host();
    if (!hv || !hv->display_chain || !hv->display_chain->display) return nullptr;
    return static_cast<SQLHWND>(hv->display_chain->display->window_handle);
}

void completion_line(int32_t completion) {
    if (odbc_trace_on()) trc_arg_coded(completion, completion_name(completion));
}

}  // namespace

const char* completion_name(int32_t completion) {
    switch (completion) {
    case SQL_DRIVER_NOPROMPT: return "SQL_DRIVER_NOPROMPT";
    case SQL_DRIVER_COMPLETE: return "SQL_DRIVER_COMPLETE";
    case SQL_DRIVER_PROMPT: return "SQL_DRIVER_PROMPT";
    case SQL_DRIVER_COMPLETE_REQUIRED: return "SQL_DRIVER_COMPLETE_REQUIRED";
    default: return "UNKNOWN!!";
    }
}

int32_t trc_sqlconnect(conn_block* conn, SQLHENV /*env*/, SQLHDBC dbc, const char* user, int32_t user_length,
                       const char* password, int32_t password_length, const char* dsn, int32_t dsn_length,
                       diag_record* diag) {
    trc_enter(CONNECT);
    connect_lines(dbc, user, user_length, dsn, dsn_length);

    dbms_vector* vector = vector_of(conn);
    dbms_call_begin(vector);
    const int32_t rc = raw_sqlconnect(dbc, odbc_text(user), user_length, odbc_text(password), password_length,
                                      odbc_text(dsn), dsn_length, diag);
    dbms_call_end(vector);

    trc_exit(CONNECT, rc);
    connect_lines(dbc, user, user_length, dsn, dsn_length);
    trc_diag_line(rc, diag);
    return rc;
}

int32_t trc_sqldriverconnect(conn_block* conn, SQLHENV /*env*/, SQLHDBC dbc, const char* connect_in, char* connect_out,
                             int32_t out_capacity, SQLSMALLINT* out_length, int32_t completion, diag_record* diag) {
    // Without a window no driver may prompt.
    const SQLHWND window = host_window();
    const int32_t passed_completion = window ? completion : SQL_DRIVER_NOPROMPT;

    trc_enter(DRIVER_CONNECT);
    trc_arg_pointer(dbc);
    trc_arg_pointer(window);
    trc_arg_masked(connect_in);
    trc_arg_nts();
    trc_arg_pointer(connect_out);
    trc_arg_number(out_capacity);
    trc_arg_pointer(out_length);
    completion_line(passed_completion);

    dbms_vector* vector = vector_of(conn);
    dbms_call_begin(vector);
    const int32_t rc = raw_sqldriverconnect(dbc, window, odbc_text(connect_in), SQL_NTS,
                                            reinterpret_cast<SQLCHAR*>(connect_out), out_capacity, out_length,
                                            passed_completion, diag);
    dbms_call_end(vector);

    trc_exit(DRIVER_CONNECT, rc);
    trc_arg_pointer(dbc);
    trc_arg_pointer(window);
    trc_arg_masked(connect_in);
    trc_arg_nts();
    trc_arg_masked(connect_out);
    trc_arg_number(out_capacity);
    if (odbc_trace_on()) trc_arg_out_connect_length(out_length, out_length ? *out_length : 0);
    completion_line(passed_completion);
    trc_diag_line(rc, diag);
    return rc;
}

// Traced allocation and freeing of environment, connection and statement
// handles, and the disconnect.
#include "odbclayer/trc_handles.h"

#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr char ALLOC_HANDLE[] = "SQLAllocHandle";
constexpr char FREE_HANDLE[] = "SQLFreeHandle";
constexpr char SET_ENV_ATTR[] = "SQLSetEnvAttr";
constexpr char FREE_STMT[] = "SQLFreeStmt";
constexpr char DISCONNECT[] = "SQLDisconnect";

// The version the raw wrapper declares, as the SQLSetEnvAttr lines show it.
void version_setting_lines(SQLHENV env) {
    trc_arg_pointer(env);
    trc_arg_coded(SQL_ATTR_ODBC_VERSION, "SQL_ATTR_ODBC_VERSION");
    trc_arg_pointer(reinterpret_cast<const void*>(uintptr_t{SQL_OV_ODBC3}));
    trc_arg_number(SQL_IS_INTEGER);
}

// The handle an allocation left behind its output address.
template <typename Handle>
Handle made_handle(const Handle* out) {
    return out ? *out : nullptr;
}

// SQLAllocHandle of one handle type on its parent (null for an
// environment): the lines around the raw call that `allocate` makes.
template <typename Handle, typename Allocate>
int32_t traced_allocation(int32_t handle_type, const void* parent, Handle* out, Allocate allocate) {
    trc_enter(ALLOC_HANDLE);
    trc_arg_handle_type(handle_type);
    trc_arg_pointer(parent);
    trc_arg_pointer(out);

    const int32_t rc = allocate();

    trc_exit(ALLOC_HANDLE, rc);
    trc_arg_handle_type(handle_type);
    trc_arg_pointer(parent);
    if (odbc_trace_on()) trc_arg_out_handle(out, made_handle(out));
    return rc;
}

}  // namespace

const char* free_option_name(int32_t option) {
    switch (option) {
    case SQL_CLOSE: return "SQL_CLOSE";
    case SQL_UNBIND: return "SQL_UNBIND";
    case SQL_RESET_PARAMS: return "SQL_RESET_PARAMS";
    default: return "UNKNOWN!!";
    }
}

int32_t trc_sqlallochandle_env(SQLHENV* env, diag_record* diag) {
    const int32_t rc =
        traced_allocation(SQL_HANDLE_ENV, nullptr, env, [&] { return raw_sqlallochandle_env(env, diag); });
    // One raw call made both; the version setting is traced as a call of
    // its own, with the allocation's code.
    const SQLHENV made = made_handle(env);
    trc_enter(SET_ENV_ATTR);
    version_setting_lines(made);
    trc_exit(SET_ENV_ATTR, rc);
    version_setting_lines(made);
    return rc;
}

int32_t trc_sqlfreehandle_env(SQLHENV env, diag_record* diag) {
    trc_enter(FREE_HANDLE);
    trc_arg_handle_type(SQL_HANDLE_ENV);
    trc_arg_pointer(env);

    const int32_t rc = raw_sqlfreehandle_env(env, diag);

    trc_exit(FREE_HANDLE, rc);
    trc_arg_handle_type(SQL_HANDLE_ENV);
    trc_arg_pointer(env);
    return rc;
}

int32_t trc_sqlallochandle_stmt(SQLHDBC dbc, SQLHSTMT* stmt, int32_t /*stmt_number*/, diag_record* diag) {
    return traced_allocation(SQL_HANDLE_STMT, dbc, stmt, [&] { return raw_sqlallochandle_stmt(dbc, stmt, diag); });
}

int32_t trc_sqlfreestmt(conn_block* conn, SQLHSTMT stmt, int32_t option, int32_t /*stmt_number*/,
                        diag_record* diag) {
    // SQL_DROP frees the handle and is traced as SQLFreeHandle.
    const bool drop = option == SQL_DROP;
    const char* function = drop ? FREE_HANDLE : FREE_STMT;
    auto argument_lines = [&] {
        if (drop) trc_arg_handle_type(SQL_HANDLE_STMT);
        trc_arg_pointer(stmt);
        if (!drop && odbc_trace_on()) trc_arg_coded(option, free_option_name(option));
    };
    trc_enter(function);
    argument_lines();

    int32_t rc;
    {
        conn_call_lock held(conn);
        rc = raw_sqlfreestmt(stmt, option, diag);
    }

    trc_exit(function, rc);
    argument_lines();
    return rc;
}

int32_t trc_sqlallochandle_dbc(SQLHENV env, SQLHDBC* dbc, diag_record* diag) {
    return traced_allocation(SQL_HANDLE_DBC, env, dbc, [&] { return raw_sqlallochandle_dbc(env, dbc, diag); });
}

int32_t trc_sqldisconnect(SQLHDBC dbc, diag_record* diag) {
    trc_enter(DISCONNECT);
    trc_arg_pointer(dbc);

    const int32_t rc = raw_sqldisconnect(dbc, diag);

    trc_exit(DISCONNECT, rc);
    trc_arg_pointer(dbc);
    return rc;
}

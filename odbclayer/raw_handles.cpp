// Untraced handle, connect and transaction calls.
#include "odbclayer/raw_capture.h"

int32_t raw_sqlallochandle_env(SQLHENV* env, diag_record* diag) {
    if (env) *env = SQL_NULL_HENV;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
    const SQLHENV made = env ? *env : SQL_NULL_HENV;
    // After SQL_SUCCESS_WITH_INFO the version is left unset; when setting it
    // fails the environment stays allocated and the caller sees that code.
    if (rc == SQL_SUCCESS && made)
        rc = SQLSetEnvAttr(made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
    if (rc == SQL_SUCCESS) return rc;
    if (!made) {
        // No handle to read diagnostics from: the text is left alone.
        if (diag && diag->msg_length) *diag->msg_length = 0;
        return rc;
    }
    return env_result(rc, made, diag);
}

int32_t raw_sqlfreehandle_env(SQLHENV env, diag_record* diag) {
    return env_result(SQLFreeHandle(SQL_HANDLE_ENV, env), env, diag);
}

int32_t raw_sqlallochandle_dbc(SQLHENV env, SQLHDBC* dbc, diag_record* diag) {
    if (dbc) *dbc = SQL_NULL_HDBC;
    return env_result(SQLAllocHandle(SQL_HANDLE_DBC, env, dbc), env, diag);
}

int32_t raw_sqlallochandle_stmt(SQLHDBC dbc, SQLHSTMT* stmt, diag_record* diag) {
    if (stmt) *stmt = SQL_NULL_HSTMT;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, stmt);
    if (rc != SQL_SUCCESS) collect_diag(nullptr, dbc, stmt ? *stmt : SQL_NULL_HSTMT, RAW_DIAG_LIMIT, diag);
    return rc;
}

int32_t raw_sqlfreestmt(SQLHSTMT stmt, int32_t option, diag_record* diag) {
    const auto opt = static_cast<SQLUSMALLINT>(option);
    const SQLRETURN rc = opt == SQL_DROP ? SQLFreeHandle(SQL_HANDLE_STMT, stmt) : SQLFreeStmt(stmt, opt);
    return stmt_result(rc, stmt, diag);
}

namespace {
// After a failed connect the handle is of no further use; the callers do not
// free it again. SQL_SUCCESS_WITH_INFO is a connection that stands.
int32_t connect_result(SQLRETURN rc, SQLHDBC dbc, diag_record* diag) {
    if (rc == SQL_SUCCESS) return rc;
    collect_diag(nullptr, dbc, nullptr, RAW_DIAG_LIMIT, diag);
    if (rc != SQL_SUCCESS_WITH_INFO) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return rc;
}
}  // namespace

int32_t raw_sqlconnect(SQLHDBC dbc, SQLCHAR* user, int32_t user_length, SQLCHAR* password, int32_t password_length,
                       SQLCHAR* dsn, int32_t dsn_length, diag_record* diag) {
    const SQLRETURN rc =
        SQLConnect(dbc, dsn, static_cast<SQLSMALLINT>(dsn_length), user, static_cast<SQLSMALLINT>(user_length),
                   password, static_cast<SQLSMALLINT>(password_length));
    return connect_result(rc, dbc, diag);
}

int32_t raw_sqldriverconnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* connect_in, int32_t in_length, SQLCHAR* connect_out,
                             int32_t out_capacity, SQLSMALLINT* out_length, int32_t completion, diag_record* diag) {
    const SQLRETURN rc =
        SQLDriverConnect(dbc, window, connect_in, static_cast<SQLSMALLINT>(in_length), connect_out,
                         static_cast<SQLSMALLINT>(out_capacity), out_length, static_cast<SQLUSMALLINT>(completion));
    return connect_result(rc, dbc, diag);
}

int32_t raw_sqldisconnect(SQLHDBC dbc, diag_record* diag) {
    const SQLRETURN rc = SQLDisconnect(dbc);
    if (rc != SQL_SUCCESS) {
        collect_diag(nullptr, dbc, nullptr, RAW_DIAG_LIMIT, diag);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return rc;
    }
    return dbc_result(SQLFreeHandle(SQL_HANDLE_DBC, dbc), dbc, diag);
}

int32_t raw_sqlendtran(int32_t handle_type, SQLHANDLE handle, int32_t completion, diag_record* diag) {
    const auto type = static_cast<SQLSMALLINT>(handle_type);
    const SQLRETURN rc = SQLEndTran(type, handle, static_cast<SQLSMALLINT>(completion));
    if (rc != SQL_SUCCESS) {
        if (type == SQL_HANDLE_DBC)
            collect_diag(nullptr, handle, nullptr, RAW_DIAG_LIMIT, diag);
        else
            collect_diag(handle, nullptr, nullptr, RAW_DIAG_LIMIT, diag);
    }
    return rc;
}

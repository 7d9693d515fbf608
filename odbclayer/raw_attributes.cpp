// Untraced information and attribute calls.
#include <cstdint>
#include <cstring>

#include "odbclayer/raw_capture.h"

int32_t raw_sqlgetinfo(SQLHDBC dbc, int32_t info_type, SQLPOINTER value, int32_t capacity, SQLSMALLINT* length,
                       diag_record* diag) {
    const SQLRETURN rc =
        SQLGetInfo(dbc, static_cast<SQLUSMALLINT>(info_type), value, static_cast<SQLSMALLINT>(capacity), length);
    return dbc_result(rc, dbc, diag);
}

int32_t raw_sqlgetfunctions(SQLHDBC dbc, int32_t function_id, SQLUSMALLINT* supported, diag_record* diag) {
    return dbc_result(SQLGetFunctions(dbc, static_cast<SQLUSMALLINT>(function_id), supported), dbc, diag);
}

int32_t raw_sqlgetconnectattr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                              diag_record* diag) {
    SQLINTEGER length = 0;
    return dbc_result(SQLGetConnectAttr(dbc, attribute, value, buffer_length, &length), dbc, diag);
}

int32_t raw_sqlsetconnectattr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER string_length,
                              diag_record* diag) {
    if (attribute == SQL_ATTR_TXN_ISOLATION) {
        // Some drivers refuse any change of the level inside a transaction,
        // even to the level in force; that one need not be set at all.
        SQLUINTEGER current = 0;
        SQLINTEGER length = 0;
        const SQLRETURN got = SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &current, string_length, &length);
        if (got != SQL_SUCCESS)
            collect_diag(nullptr, dbc, nullptr, RAW_DIAG_LIMIT, diag);
        else if (static_cast<int32_t>(current) == static_cast<int32_t>(reinterpret_cast<intptr_t>(value)))
            return SQL_SUCCESS;
    }
    return dbc_result(SQLSetConnectAttr(dbc, attribute, value, string_length), dbc, diag);
}

int32_t raw_sqlgetstmtattr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                           diag_record* diag) {
    SQLINTEGER length = 0;
    if (!value || (buffer_length != SQL_IS_INTEGER && buffer_length != SQL_IS_UINTEGER))
        return stmt_result(SQLGetStmtAttr(stmt, attribute, value, buffer_length, &length), stmt, diag);
    // The caller's buffer is a 32-bit integer, but drivers write the
    // attributes that ODBC declares SQLULEN (concurrency, cursor type, row
    // array size, ...) in full whatever the length says: take the answer
    // in a word of that width and hand over its low 32 bits.
    SQLULEN wide = 0;
    const SQLRETURN rc = SQLGetStmtAttr(stmt, attribute, &wide, buffer_length, &length);
    if (SQL_SUCCEEDED(rc)) {
        const auto narrow = static_cast<SQLUINTEGER>(wide);
        std::memcpy(value, &narrow, sizeof narrow);
    }
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlsetstmtattr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER string_length,
                           diag_record* diag) {
    return stmt_result(SQLSetStmtAttr(stmt, attribute, value, string_length), stmt, diag);
}

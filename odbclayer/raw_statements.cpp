// Untraced statement calls: submit, describe, bind, fetch and position.
#include "host/module_globals.h"
#include "odbclayer/raw_capture.h"

int32_t raw_sqlprepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length, diag_record* diag) {
    return stmt_result(SQLPrepare(stmt, text, length), stmt, diag);
}

int32_t raw_sqlpreparew(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length, diag_record* diag) {
    return stmt_result(SQLPrepareW(stmt, text, length), stmt, diag);
}

int32_t raw_sqlexecute(SQLHSTMT stmt, diag_record* diag) { return stmt_result(SQLExecute(stmt), stmt, diag); }

int32_t raw_sqlexecdirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length, diag_record* diag) {
    return stmt_result(SQLExecDirect(stmt, text, length), stmt, diag);
}

int32_t raw_sqlexecdirectw(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length, diag_record* diag) {
    const SQLRETURN rc = SQLExecDirectW(stmt, text, length);
    if (rc != SQL_SUCCESS) collect_diag_w(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
    return rc;
}

int32_t raw_sqlnumresultcols(SQLHSTMT stmt, SQLSMALLINT* count, diag_record* diag) {
    const SQLRETURN rc = SQLNumResultCols(stmt, count);
    if (rc != SQL_SUCCESS) {
        if (host_session_utf8(module_host()))
            collect_diag_w(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
        else
            collect_diag(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
    }
    return rc;
}

int32_t raw_sqlbindcol(SQLHSTMT stmt, int32_t column, int32_t c_type, SQLPOINTER target, SQLLEN buffer_length,
                       SQLLEN* indicator, diag_record* diag) {
    const SQLRETURN rc = SQLBindCol(stmt, static_cast<SQLUSMALLINT>(column), static_cast<SQLSMALLINT>(c_type), target,
                                    buffer_length, indicator);
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlbindparameter(SQLHSTMT stmt, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                             SQLULEN column_size, int32_t decimal_digits, SQLPOINTER value, SQLLEN buffer_length,
                             SQLLEN* indicator, diag_record* diag) {
    const SQLRETURN rc =
        SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(number), static_cast<SQLSMALLINT>(direction),
                         static_cast<SQLSMALLINT>(c_type), static_cast<SQLSMALLINT>(sql_type), column_size,
                         static_cast<SQLSMALLINT>(decimal_digits), value, buffer_length, indicator);
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlfetch(SQLHSTMT stmt, diag_record* diag) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (!no_data_or_success(rc)) collect_diag(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
    return rc;
}

int32_t raw_sqlfetchscroll(SQLHSTMT stmt, int32_t orientation, SQLLEN offset, SQLULEN* /*rows_fetched*/,
                           SQLUSMALLINT* /*row_status*/, diag_record* diag) {
    const SQLRETURN rc = SQLFetchScroll(stmt, static_cast<SQLSMALLINT>(orientation), offset);
    if (!no_data_or_success(rc)) collect_diag(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
    return rc;
}

int32_t raw_sqlsetpos(SQLHSTMT stmt, SQLULEN row, int32_t operation, int32_t lock_type, diag_record* diag) {
    const auto op = static_cast<SQLUSMALLINT>(operation);
    SQLRETURN rc;
    if (op >= SQL_ADD && op <= SQL_FETCH_BY_BOOKMARK)
        rc = SQLBulkOperations(stmt, static_cast<SQLSMALLINT>(op));
    else
        rc = SQLSetPos(stmt, static_cast<SQLUSMALLINT>(row), op, static_cast<SQLUSMALLINT>(lock_type));
    return stmt_result(rc, stmt, diag);
}

int32_t raw_sqlrowcount(SQLHSTMT stmt, SQLLEN* count, diag_record* diag) {
    return stmt_result(SQLRowCount(stmt, count), stmt, diag);
}

int32_t raw_sqlcancel(SQLHSTMT stmt, diag_record* diag) { return stmt_result(SQLCancel(stmt), stmt, diag); }

int32_t raw_sqlgetcursorname(SQLHSTMT stmt, SQLCHAR* name, int32_t capacity, SQLSMALLINT* length, diag_record* diag) {
    return stmt_result(SQLGetCursorName(stmt, name, static_cast<SQLSMALLINT>(capacity), length), stmt, diag);
}

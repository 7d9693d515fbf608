// The common ending of the raw wrappers: the ODBC code goes back unchanged,
// and unless the call succeeded the diagnostics of the handles involved are
// captured first (narrow form, the raw wrappers' limit).
#pragma once
#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"

inline int32_t stmt_result(SQLRETURN rc, SQLHSTMT stmt, diag_record* diag) {
    if (rc != SQL_SUCCESS) collect_diag(nullptr, nullptr, stmt, RAW_DIAG_LIMIT, diag);
    return rc;
}

inline int32_t dbc_result(SQLRETURN rc, SQLHDBC dbc, diag_record* diag) {
    if (rc != SQL_SUCCESS) collect_diag(nullptr, dbc, nullptr, RAW_DIAG_LIMIT, diag);
    return rc;
}

inline int32_t env_result(SQLRETURN rc, SQLHENV env, diag_record* diag) {
    if (rc != SQL_SUCCESS) collect_diag(env, nullptr, nullptr, RAW_DIAG_LIMIT, diag);
    return rc;
}

// For the calls whose SQL_NO_DATA is an answer, not a failure.
inline bool no_data_or_success(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_NO_DATA; }

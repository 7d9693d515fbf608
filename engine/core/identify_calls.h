// The ODBC services that the DBMS identification calls, entered through the
// host's binding of the odbc_vector. Each returns the service's code; a call
// succeeded when it returns SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/module_globals.h"
#include "odbclayer/odbc_vector.h"

// Any other code, including SQL_NO_DATA (100) and every negative error code, counts as a failure.
inline constexpr bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }

// ODBC passes integer attribute values in the pointer argument, so value travels as intptr_t and
// is cast only at the call.
inline int32_t id_setconnectattr(void* hdbc, int32_t attribute, intptr_t value, int32_t string_length,
                                 diag_record* diag) {
    return odbc_call<ov_setconnectattr_fn>(module_host(), OV_SQLSETCONNECTATTR, hdbc, attribute,
                                              reinterpret_cast<void*>(value), string_length, diag);
}
// Unlike the handle-based wrappers, this one hands the conn_block itself to the service. length
// receives the length the driver reports, which can exceed capacity when the text is truncated.
inline int32_t id_getinfo(conn_block* conn, int32_t info_type, void* buffer, int32_t capacity, int16_t* length,
                          diag_record* diag) {
    return odbc_call<ov_getinfo_fn>(module_host(), OV_SQLGETINFO, conn, info_type, buffer, capacity, length,
                                       diag);
}
inline int32_t id_gettypeinfo(void* hstmt, int32_t data_type, diag_record* diag) {
    return odbc_call<ov_gettypeinfo_fn>(module_host(), OV_SQLGETTYPEINFO, hstmt, data_type, diag);
}
inline int32_t id_bindcol(void* hstmt, int32_t column, int32_t c_type, void* target, int64_t buffer_length,
                          int64_t* indicator, diag_record* diag) {
    return odbc_call<ov_bindcol_fn>(module_host(), OV_SQLBINDCOL, hstmt, column, c_type, target, buffer_length,
                                       indicator, diag);
}
inline int32_t id_fetch(void* hstmt, diag_record* diag) {
    // The fetch service takes a statement context first; identification has none and passes a
    // typed null.
    return odbc_call<ov_fetch_fn>(module_host(), OV_SQLFETCH, static_cast<stmt_ctx*>(nullptr), hstmt, diag);
}
inline int32_t id_getfunctions(void* hdbc, int32_t function_id, uint16_t* supported, diag_record* diag) {
    return odbc_call<ov_getfunctions_fn>(module_host(), OV_SQLGETFUNCTIONS, hdbc, function_id, supported, diag);
}
// option is the SQLFreeStmt option, and a zero follows it as the service's next argument.
inline int32_t id_freestmt(conn_block* conn, void* hstmt, int32_t option, diag_record* diag) {
    return odbc_call<ov_freestmt_fn>(module_host(), OV_SQLFREESTMT, conn, hstmt, option, int32_t{0}, diag);
}
// Hands the statement handle and the dbms_type pointer to the OV_DU_GSSV service and returns that
// service's code.
inline int32_t id_du_gssv(void* hstmt, uint32_t* dbms_type) {
    return odbc_call<ov_du_gssv_fn>(module_host(), OV_DU_GSSV, hstmt, dbms_type);
}

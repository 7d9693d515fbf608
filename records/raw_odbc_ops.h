// The 13 untraced ODBC calls that vallomir writes into a threaded-read
// record, which the read's threads then call directly: each takes the ODBC
// function's arguments followed by a diag_record and answers the 16-bit
// ODBC return code. Declared without the driver manager's headers, so that
// kestrion can call them; handles are opaque pointers, SQLINTEGER is
// int32_t, SQLLEN int64_t, SQLSMALLINT int16_t.
#pragma once
#include <cstdint>

struct diag_record;

struct raw_odbc_ops {
    int32_t (*alloc_dbc)(void* henv, void** hdbc, diag_record* diag);
    // user, password, data source; a failed connect frees the handle
    int32_t (*connect)(void* hdbc, unsigned char* user, int32_t user_length, unsigned char* password,
                       int32_t password_length, unsigned char* dsn, int32_t dsn_length, diag_record* diag);
    int32_t (*alloc_stmt)(void* hdbc, void** hstmt, diag_record* diag);
    int32_t (*set_connect_attr)(void* hdbc, int32_t attribute, void* value, int32_t length, diag_record* diag);
    int32_t (*set_stmt_attr)(void* hstmt, int32_t attribute, void* value, int32_t length, diag_record* diag);
    int32_t (*bind_col)(void* hstmt, int32_t column, int32_t c_type, void* target, int64_t buffer_length,
                        int64_t* indicator, diag_record* diag);
    int32_t (*exec_direct)(void* hstmt, unsigned char* text, int32_t length, diag_record* diag);
    int32_t (*fetch)(void* hstmt, diag_record* diag);
    // option 1 (SQL_DROP) frees the handle
    int32_t (*free_stmt)(void* hstmt, int32_t option, diag_record* diag);
    // also frees the handle
    int32_t (*disconnect)(void* hdbc, diag_record* diag);
    int32_t (*get_connect_attr)(void* hdbc, int32_t attribute, void* value, int32_t buffer_length,
                                diag_record* diag);
    int32_t (*fetch_scroll)(void* hstmt, int32_t orientation, int64_t offset, uint64_t* rows_fetched,
                            uint16_t* row_status, diag_record* diag);
    // a failed connect frees the handle
    int32_t (*driver_connect)(void* hdbc, void* window, unsigned char* connect_in, int32_t in_length,
                              unsigned char* connect_out, int32_t out_capacity, int16_t* out_length,
                              int32_t completion, diag_record* diag);
};
static_assert(sizeof(raw_odbc_ops) == 13 * sizeof(void*));

// The traced services of statements and transactions: describe and bind,
// end of transaction, fetch and position, data sources, cursor name,
// function support, cancel, row count and more results. Each runs in the
// common trace frame and returns the ODBC code of its call sign-extended to
// 32 bits (the describe: 0 when every column was described).
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "records/col_desc.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/odbc_vector.h"

struct conn_block;
struct stmt_ctx;

// ---- describe and bind (trc_describe.cpp, trc_bind.cpp) --------------------

int32_t trc_sqlnumresultcols(SQLHSTMT stmt, SQLSMALLINT* count, diag_record* diag);                // slot 10
int32_t trc_sqldescribecol(conn_block* conn, SQLHSTMT stmt, col_list* columns, diag_record* diag);  // slot 11
int32_t trc_sqlbindcol(SQLHSTMT stmt, int32_t column, int32_t c_type, SQLPOINTER target, SQLLEN buffer_length,
                       SQLLEN* indicator, diag_record* diag);  // slot 13
int32_t trc_sqlbindparameter(SQLHSTMT stmt, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                             SQLULEN column_size, int32_t decimal_digits, SQLPOINTER value, SQLLEN buffer_length,
                             SQLLEN* indicator, diag_record* diag);  // slot 14

// The ODBC calls the describe makes. The service uses the driver manager's;
// a test hands its own to answer as a data source that is not here would.
struct describe_calls {
    SQLRETURN (*describe)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
                          SQLSMALLINT*, SQLSMALLINT*);
    SQLRETURN (*describe_w)(SQLHSTMT, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                            SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
    SQLRETURN (*col_attribute)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                               SQLLEN*);
    SQLRETURN (*col_attributes)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                SQLLEN*);
    diag_source diag_rec;  // where the describe's diagnostics are read from
};
extern const describe_calls k_driver_manager_describe;
int32_t trc_sqldescribecol_with(const describe_calls& calls, conn_block* conn, SQLHSTMT stmt, col_list* columns,
                                diag_record* diag);

// ---- transaction, fetch, position, data sources (trc_transact.cpp,
// trc_fetch.cpp, trc_position.cpp, trc_datasources.cpp) ----------------------

// completion 0 commits, 1 rolls back; a null connection ends the
// environment's transactions.
int32_t trc_sqlendtran(conn_block* conn, SQLHENV env, SQLHDBC dbc, int32_t completion, diag_record* diag);  // 12
// A null stmt_ctx fetches without timing.
int32_t trc_sqlfetch(stmt_ctx* ctx, SQLHSTMT stmt, diag_record* diag);  // slot 17
// rows_fetched is the caller's rows-fetched count, read before and after
// the call; row_status is passed on and not used.
int32_t trc_sqlfetchscroll(stmt_ctx* ctx, SQLHSTMT stmt, int32_t orientation, SQLLEN offset, SQLULEN* rows_fetched,
                           SQLUSMALLINT* row_status, diag_record* diag);  // slot 18
int32_t trc_sqldatasources(SQLHENV env, int32_t direction, SQLCHAR* name, int32_t name_capacity,
                           SQLSMALLINT* name_length, SQLCHAR* description, int32_t description_capacity,
                           SQLSMALLINT* description_length, diag_record* diag);  // slot 19
// Operations 4 to 7 are made with SQLBulkOperations, the others with SQLSetPos.
int32_t trc_sqlsetpos(stmt_ctx* ctx, SQLHSTMT stmt, SQLULEN row, int32_t operation, int32_t lock_type,
                      diag_record* diag);  // slot 20

// ---- cursor name, functions, cancel, row count, more results
// (trc_cursor.cpp, trc_functions.cpp) -----------------------------------------

int32_t trc_sqlgetcursorname(stmt_ctx* ctx, SQLHSTMT stmt, SQLCHAR* name, int32_t capacity, SQLSMALLINT* length,
                             diag_record* diag);  // slot 33
int32_t trc_sqlgetfunctions(SQLHDBC dbc, int32_t function_id, SQLUSMALLINT* supported, diag_record* diag);  // 36
int32_t trc_sqlcancel(SQLHSTMT stmt, diag_record* diag);                                                   // 39
int32_t trc_sqlrowcount(SQLHSTMT stmt, SQLLEN* count, diag_record* diag);                                  // 43
int32_t trc_sqlmoreresults(SQLHSTMT stmt, diag_record* diag);                                              // 44

// The names the traces give these services' coded arguments.
const char* sql_function_id_name(int32_t function_id);
const char* fetch_orientation_name(int32_t orientation);
const char* position_operation_name(int32_t operation);
const char* position_lock_name(int32_t lock_type);
const char* param_direction_name(int32_t direction);

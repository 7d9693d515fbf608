// The traced services that create and free the driver's ODBC handles and
// open and close its connections (slots 1 to 8 of the odbc_vector).
// Each returns the ODBC return code of its call; diag is the caller's
// record, handed unchanged to the raw wrapper (it may be null).
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

// Slot 1: an ODBC 3 environment. The version setting that the raw wrapper
// makes is traced as a call of its own, with the allocation's code.
int32_t trc_sqlallochandle_env(SQLHENV* env, diag_record* diag);
// Slot 2.
int32_t trc_sqlfreehandle_env(SQLHENV env, diag_record* diag);
// Slot 3: stmt_number is not read (callers pass a statement number or -1).
int32_t trc_sqlallochandle_stmt(SQLHDBC dbc, SQLHSTMT* stmt, int32_t stmt_number, diag_record* diag);
// Slot 4: option 1 (SQL_DROP) frees the handle, any other goes to
// SQLFreeStmt. The call holds the connection lock when the engine asks for
// it. stmt_number is not read.
int32_t trc_sqlfreestmt(conn_block* conn, SQLHSTMT stmt, int32_t option, int32_t stmt_number, diag_record* diag);
// Slot 5.
int32_t trc_sqlallochandle_dbc(SQLHENV env, SQLHDBC* dbc, diag_record* diag);
// Slot 8: disconnects and frees the connection handle.
int32_t trc_sqldisconnect(SQLHDBC dbc, diag_record* diag);

// Slot 6: SQLConnect between DRAVELLO's call hooks. The password is never
// traced. env is not read. A failed connect has freed the handle.
int32_t trc_sqlconnect(conn_block* conn, SQLHENV env, SQLHDBC dbc, const char* user, int32_t user_length,
                       const char* password, int32_t password_length, const char* dsn, int32_t dsn_length,
                       diag_record* diag);
// Slot 7: SQLDriverConnect between DRAVELLO's call hooks, with the host's
// window; without one the connect is made with SQL_DRIVER_NOPROMPT whatever
// the caller asked. Connect strings are never traced. env is not read.
int32_t trc_sqldriverconnect(conn_block* conn, SQLHENV env, SQLHDBC dbc, const char* connect_in, char* connect_out,
                             int32_t out_capacity, SQLSMALLINT* out_length, int32_t completion, diag_record* diag);

// The names the trace gives the options of SQLFreeStmt and the completion
// modes of SQLDriverConnect ("UNKNOWN!!" for any other value).
const char* free_option_name(int32_t option);
const char* completion_name(int32_t completion);

// The untraced ODBC calls. Each makes its ODBC call with the caller's
// arguments and, unless the call succeeded, captures the diagnostics of the
// handles involved into the caller's diag_record (which may be null); it
// returns the ODBC return code sign-extended to 32 bits. They print nothing,
// take no lock and keep no state.
//
// Arguments that ODBC declares as 16-bit (lengths, option codes, column
// numbers) are taken as int32_t and handed to ODBC in ODBC's width.
#pragma once
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>

#include "odbclayer/odbc_vector.h"

// The limit of the text the raw wrappers capture.
inline constexpr int64_t RAW_DIAG_LIMIT = DIAG_TEXT_LIMIT;

// ---- handles, connect, transactions (raw_handles.cpp) ----------------------

// Allocates an environment and declares it an ODBC 3 application.
int32_t raw_sqlallochandle_env(SQLHENV* env, diag_record* diag);
int32_t raw_sqlfreehandle_env(SQLHENV env, diag_record* diag);
int32_t raw_sqlallochandle_dbc(SQLHENV env, SQLHDBC* dbc, diag_record* diag);
int32_t raw_sqlallochandle_stmt(SQLHDBC dbc, SQLHSTMT* stmt, diag_record* diag);
// option 1 (SQL_DROP) frees the handle; any other option goes to SQLFreeStmt.
int32_t raw_sqlfreestmt(SQLHSTMT stmt, int32_t option, diag_record* diag);
// Note the order: user, password, data source. A failed connect (anything
// but SQL_SUCCESS or SQL_SUCCESS_WITH_INFO) frees the connection handle.
int32_t raw_sqlconnect(SQLHDBC dbc, SQLCHAR* user, int32_t user_length, SQLCHAR* password, int32_t password_length,
                       SQLCHAR* dsn, int32_t dsn_length, diag_record* diag);
int32_t raw_sqldriverconnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* connect_in, int32_t in_length, SQLCHAR* connect_out,
                             int32_t out_capacity, SQLSMALLINT* out_length, int32_t completion, diag_record* diag);
// Disconnects and always frees the connection handle.
int32_t raw_sqldisconnect(SQLHDBC dbc, diag_record* diag);
int32_t raw_sqlendtran(int32_t handle_type, SQLHANDLE handle, int32_t completion, diag_record* diag);

// ---- statements: submit, describe, bind, fetch, position (raw_statements.cpp)

int32_t raw_sqlprepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length, diag_record* diag);
int32_t raw_sqlpreparew(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length, diag_record* diag);
int32_t raw_sqlexecute(SQLHSTMT stmt, diag_record* diag);
int32_t raw_sqlexecdirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length, diag_record* diag);
// Captures with the wide capture: the text in the record is UTF-16.
int32_t raw_sqlexecdirectw(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length, diag_record* diag);
// Wide capture under a UTF-8 session, narrow otherwise.
int32_t raw_sqlnumresultcols(SQLHSTMT stmt, SQLSMALLINT* count, diag_record* diag);
int32_t raw_sqlbindcol(SQLHSTMT stmt, int32_t column, int32_t c_type, SQLPOINTER target, SQLLEN buffer_length,
                       SQLLEN* indicator, diag_record* diag);
int32_t raw_sqlbindparameter(SQLHSTMT stmt, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                             SQLULEN column_size, int32_t decimal_digits, SQLPOINTER value, SQLLEN buffer_length,
                             SQLLEN* indicator, diag_record* diag);
// SQL_NO_DATA is no failure for the fetches.
int32_t raw_sqlfetch(SQLHSTMT stmt, diag_record* diag);
// rows_fetched and row_status are not handed to ODBC.
int32_t raw_sqlfetchscroll(SQLHSTMT stmt, int32_t orientation, SQLLEN offset, SQLULEN* rows_fetched,
                           SQLUSMALLINT* row_status, diag_record* diag);
// Operations 4 to 7 go to SQLBulkOperations (row and lock type unused); the
// others to SQLSetPos with the row number taken as 16 bits.
int32_t raw_sqlsetpos(SQLHSTMT stmt, SQLULEN row, int32_t operation, int32_t lock_type, diag_record* diag);
int32_t raw_sqlrowcount(SQLHSTMT stmt, SQLLEN* count, diag_record* diag);
int32_t raw_sqlcancel(SQLHSTMT stmt, diag_record* diag);
int32_t raw_sqlgetcursorname(SQLHSTMT stmt, SQLCHAR* name, int32_t capacity, SQLSMALLINT* length, diag_record* diag);

// ---- catalog (raw_catalog.cpp) ---------------------------------------------

// SQL_NO_DATA (no further data source) is no failure.
int32_t raw_sqldatasources(SQLHENV env, int32_t direction, SQLCHAR* name, int32_t name_capacity,
                           SQLSMALLINT* name_length, SQLCHAR* description, int32_t description_capacity,
                           SQLSMALLINT* description_length, diag_record* diag);
int32_t raw_sqlgettypeinfo(SQLHSTMT stmt, int32_t data_type, diag_record* diag);
int32_t raw_sqltables(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema, int32_t schema_length,
                      SQLCHAR* table, int32_t table_length, SQLCHAR* table_type, int32_t table_type_length,
                      diag_record* diag);
int32_t raw_sqltableprivileges(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                               int32_t schema_length, SQLCHAR* table, int32_t table_length, diag_record* diag);
int32_t raw_sqlcolumns(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema, int32_t schema_length,
                       SQLCHAR* table, int32_t table_length, SQLCHAR* column, int32_t column_length, diag_record* diag);
int32_t raw_sqlcolumnprivileges(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                                int32_t schema_length, SQLCHAR* table, int32_t table_length, SQLCHAR* column,
                                int32_t column_length, diag_record* diag);
int32_t raw_sqlspecialcolumns(SQLHSTMT stmt, int32_t identifier_type, SQLCHAR* catalog, int32_t catalog_length,
                              SQLCHAR* schema, int32_t schema_length, SQLCHAR* table, int32_t table_length,
                              int32_t scope, int32_t nullable, diag_record* diag);
int32_t raw_sqlprocedures(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                          int32_t schema_length, SQLCHAR* procedure, int32_t procedure_length, diag_record* diag);
int32_t raw_sqlprocedurecolumns(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                                int32_t schema_length, SQLCHAR* procedure, int32_t procedure_length, SQLCHAR* column,
                                int32_t column_length, diag_record* diag);
int32_t raw_sqlprimarykeys(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                           int32_t schema_length, SQLCHAR* table, int32_t table_length, diag_record* diag);
int32_t raw_sqlforeignkeys(SQLHSTMT stmt, SQLCHAR* pk_catalog, int32_t pk_catalog_length, SQLCHAR* pk_schema,
                           int32_t pk_schema_length, SQLCHAR* pk_table, int32_t pk_table_length, SQLCHAR* fk_catalog,
                           int32_t fk_catalog_length, SQLCHAR* fk_schema, int32_t fk_schema_length, SQLCHAR* fk_table,
                           int32_t fk_table_length, diag_record* diag);
int32_t raw_sqlstatistics(SQLHSTMT stmt, SQLCHAR* catalog, int32_t catalog_length, SQLCHAR* schema,
                          int32_t schema_length, SQLCHAR* table, int32_t table_length, int32_t unique, int32_t reserved,
                          diag_record* diag);

// ---- information and attributes (raw_attributes.cpp) -----------------------

int32_t raw_sqlgetinfo(SQLHDBC dbc, int32_t info_type, SQLPOINTER value, int32_t capacity, SQLSMALLINT* length,
                       diag_record* diag);
int32_t raw_sqlgetfunctions(SQLHDBC dbc, int32_t function_id, SQLUSMALLINT* supported, diag_record* diag);
// The returned length is not handed back.
int32_t raw_sqlgetconnectattr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                              diag_record* diag);
// An isolation level already in force is not set again.
int32_t raw_sqlsetconnectattr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER string_length,
                              diag_record* diag);
// With the length SQL_IS_INTEGER (or SQL_IS_UINTEGER) exactly 32 bits are
// written behind value, whatever width the driver answers in.
int32_t raw_sqlgetstmtattr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                           diag_record* diag);
int32_t raw_sqlsetstmtattr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER string_length,
                           diag_record* diag);

// The traced attribute calls (slots 34, 35, 37 and 38 of the odbc_vector)
// and the names their trace gives attributes and values. The statement
// services hold the connection lock around their call when the engine asks
// for it; none transcodes, times or calls DRAVELLO's hooks.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

int32_t trc_sqlgetconnectattr(SQLHDBC dbc, int32_t attribute, SQLPOINTER value, int32_t buffer_length,
                              diag_record* diag);
// value: an integer carried in the pointer, or the trace file's text.
int32_t trc_sqlsetconnectattr(SQLHDBC dbc, int32_t attribute, SQLPOINTER value, int32_t string_length,
                              diag_record* diag);
int32_t trc_sqlgetstmtattr(conn_block* conn, SQLHSTMT stmt, int32_t attribute, SQLPOINTER value,
                           int32_t buffer_length, diag_record* diag);
int32_t trc_sqlsetstmtattr(conn_block* conn, SQLHSTMT stmt, int32_t attribute, SQLPOINTER value,
                           int32_t string_length, diag_record* diag);

// ---- names (trc_attribute_names.cpp); none fails ------------------------------

const char* get_conn_attr_name(int32_t attribute);   // "UNKNOWN OPTION!"
const char* set_conn_attr_name(int32_t attribute);   // "UNKNOWN CONNECTION ATTRIBUTE!"
const char* get_stmt_attr_name(int32_t attribute);   // "UNKNOWN OPTION!"
const char* set_stmt_attr_name(int32_t attribute);   // "UNKNOWN STATEMENT ATTRIBUTE!"
const char* concurrency_name(int64_t value);         // "UNKNOWN CONCURRENCY TYPE!"

// The value line of a connection attribute being set (nothing while the
// trace is off).
void trace_conn_attr_value(int32_t attribute, SQLPOINTER value, int32_t string_length);
// The value line of a statement attribute being set.
void trace_stmt_attr_value(int32_t attribute, SQLPOINTER value);

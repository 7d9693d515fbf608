// The pieces of generated WHERE clauses and SQL expressions that DRAVELLO
// asks the driver for while it passes a host expression down to the data
// source: constants and column references in the dialect of the data
// source (SQL Server CAST forms, DB2 keyword functions, ODBC escapes for
// the others), the type class of a column, host function calls and the
// qualified name of an implicit join table. Leaves: they never run SQL.
#pragma once
#include <cstdint>

#include "host/passdown.h"

// The constant writers behind the WHERE and the buffer forms: 0, 256 (the
// value cannot be formatted), 512 (not an integer date or time, missing),
// DBU_NOTRANSCODE, or the failing append's status.
int32_t put_date_literal(conn_block* conn, dbms_vector* vector, double value, sql_buffer* sql);
int32_t put_time_literal(conn_block* conn, dbms_vector* vector, double value, sql_buffer* sql);
// ctx (may be null) gives the data-set DATETIME2 value; column_size is the
// size of the compared timestamp column, 0 when not known.
int32_t put_datetime_literal(conn_block* conn, double value, sql_buffer* sql, const stmt_ctx* ctx,
                             int32_t column_size);

int32_t duwhrdate(passdown_node* node, void* ignored, passdown_request* request);
int32_t duwhrtime(passdown_node* node, void* ignored, passdown_request* request);
int32_t duwhrdttm(passdown_node* node, void* ignored, passdown_request* request);
int32_t duwhrcol(passdown_node* node, void* ignored, passdown_request* request);
int32_t duwhrctype(passdown_node* node, passdown_request* request, void* third);
int32_t duwhrnstr(passdown_node* node, passdown_request* request);
int32_t duwhrnum(dravello_caller* caller, double value, char* out18);

int32_t dulitcol(dravello_caller* caller, const char* name, int32_t length, literal_buffer* out);
int32_t dulitdate(dravello_caller* caller, double value, literal_buffer* out, void* ignored);
int32_t dulittime(dravello_caller* caller, double value, literal_buffer* out, void* ignored);
int32_t dulitdttm(dravello_caller* caller, double value, literal_buffer* out, void* ignored);
// Empties the buffer and declines (256).
int32_t dulitnone(dravello_caller* caller, double value, literal_buffer* out, void* ignored);

// One host function call as SQL: 0, 1 (no room) or 512 (not passed down).
int32_t duipfnc(dravello_caller* caller, passdown_fn_slot* request);
// The qualified name of an implicit join table: 0, 512, 221 (no connection
// record) or the identifier writer's status for the table name.
int32_t dudjqtb(dravello_caller* caller, const char* name, int32_t length, passdown_join_table* join);

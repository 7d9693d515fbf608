// DRAVELLO's statement services that the driver's small operations reach:
// the statement of an open, the table and SQL hooks, and the notice that a
// transaction end closed the connection's cursors.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// The statement of an open of the context's table: "SELECT * FROM " and the
// table's name, as it stands when it is an ordinary identifier, else in
// double quotes with each double quote doubled. The buffer is emptied
// first and left empty on a failure. HOST_EBADARG without a table name.
int32_t eng_build_stmt(stmt_ctx* ctx, void* b, void* c, sql_buffer* buf);
// No table hook is set in this host: the call is checked and answers 0.
int32_t eng_table_hook(void* a, void* b, void* c, dbms_vector* vector);
// No SQL hook is set in this host: the statement text stays as it is; 0.
int32_t eng_sql_hook(stmt_ctx* ctx, sql_buffer* sql, void* argument, int64_t count);
// Counts the notice in SLOT_STANDIN_CURSORS_CLOSED_COUNT of the context's
// engine; 0.
int32_t eng_cursors_closed(stmt_ctx* ctx, int32_t rollback_behavior);

// DRAVELLO's information answers, shaped as host/info_records.h describes:
// the engine's description (type 11) is the text given; the default answer
// for a library (type 4, a library_request) is its libref without trailing
// blanks. HOST_EBADARG without an answer record, text or library; X_ENOMEM.
struct info_answer;
int32_t eng_info_text(dbms_vector* vector, const char* text, info_answer* answer);
int32_t eng_info_default(info_answer* answer, void* request, dbms_vector* vector);
int32_t eng_connect_string(dbms_vector* vector, optpair* libname_opts, int32_t zero, char* block, int32_t capacity,
                           int32_t* length);

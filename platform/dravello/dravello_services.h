// The stand-in DRAVELLO's services that its entry puts into the vector.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// SQL text buffer: text in the DBMS encoding, zero-terminated after an append.
// A buffer without owner pool is a caller's fixed area: an append that does
// not fit fails with X_ENOMEM instead of growing it.
inline constexpr int32_t SQLBUF_DEFAULT_SIZE = 1024;
int32_t eng_sqlbuf_init(host_pool* pool, sql_buffer* buf, int32_t capacity);
int32_t eng_sqlbuf_append(const char* text, int32_t length, sql_buffer* buf);
int32_t eng_sqlbuf_reset(sql_buffer* buf);
void eng_sqlbuf_free(sql_buffer* buf);

// Makes the block's message text: the diagnostic text, followed by
// " (SQLSTATE xxxxx, native n)" when the block holds an SQLSTATE. The
// message is cut to fit and zero-terminated; msg_length excludes the zero.
int32_t eng_format_error(dbms_vector* vector, dbms_error_block* block);
int32_t eng_transcode_value(stmt_ctx* ctx, table_column* column, int32_t zero, host_transcoder* tc, const void* source,
                            int32_t source_length, void* destination, int32_t capacity, int32_t* result_length);

// Around blocking ODBC calls: counted in SLOT_STANDIN_CALL_BEGIN_COUNT and
// SLOT_STANDIN_CALL_END_COUNT.
int32_t eng_dbms_call_begin(int32_t kind, dbms_vector* vector, host_lock* lock);
int32_t eng_dbms_call_end(int32_t kind, dbms_vector* vector, host_lock* lock);

int32_t eng_dbms_init(dbms_vector* vector);
int32_t eng_setup(dbms_vector* vector, int32_t size);
// Releases DRAVELLO's cells; answers the test fault "dravello_term" or 0.
int32_t eng_term(dbms_vector* vector);

// DRAVELLO's keyword pieces, which its entry puts into SLOT_ENG_KEYWORDS.
const eng_keyword_pieces* eng_keyword_pieces_table();

// The format class (date, time, datetime) and format kind of a column
// after the driver stored its format name, length, width and decimals.
void eng_set_column_format(table_column* column);
// Writes the failed close step and its message to the host log.
void eng_close_error(dbms_vector* vector, void* error_report, dbms_error_block* block, int32_t status);

// The open tables of the engine's connections (SLOT_ENG_OPEN_TABLES).
void open_tables_start(dbms_vector* vector);
void open_tables_stop(dbms_vector* vector);

// The stand-in DRAVELLO's write road: the services the driver's write
// operations call, and the road itself as the host reaches it through the
// engine interface (output opens, renames, drops, pass-through statements).
#pragma once
#include <cstdint>

#include "host/dravello.h"

// The stand-in keeps no table-creation text of its own: nothing is added.
int32_t eng_append_create_opts(stmt_ctx* ctx, sql_buffer* buf, int32_t position);
// The host's hook on a failed flush of pending inserts (SLOT_ENG_ERROR_HOOK).
int32_t eng_error_hook(stmt_ctx* ctx, int32_t* status);
// A second context on the table an open names (SLOT_ENG_CTX_NEW … FREE).
int32_t eng_ctx_new(stmt_ctx** out, dbms_vector* vector, host_pool* pool);
int32_t eng_ctx_prepare(stmt_ctx* ctx);
int32_t eng_ctx_describe(stmt_ctx* ctx, int32_t what);
int32_t eng_ctx_close(stmt_ctx* ctx);
int32_t eng_ctx_release(stmt_ctx* ctx);
int32_t eng_ctx_free(stmt_ctx* ctx);

// The host-facing operations of the write road (engine_interface_ops).
int32_t pass_through(dbms_vector* vector, conn_block* library, const char* statement, int32_t length);
int32_t table_exists(dbms_vector* vector, conn_block* library, const char* table, int32_t length);
int32_t drop_table(dbms_vector* vector, conn_block* library, const char* table, int32_t length);
int32_t rename_table(dbms_vector* vector, conn_block* library, const char* old_name, int32_t old_length,
                     const char* new_name, int32_t new_length);
int32_t output_open(dbms_vector* vector, conn_block* library, const output_table_spec* spec, stmt_ctx** out);
// output_open with the linked context the host hands the open (null: none).
// *made (may be null): OPEN_MADE_TABLE after a failed open whose own CREATE
// made a table that is still there.
int32_t output_open_linked(dbms_vector* vector, conn_block* library, const output_table_spec* spec,
                           linked_table* linked, stmt_ctx** out, uint32_t* made = nullptr);
// output_open or, with a bulk-copy handle, bulk_copy_open, telling what a failed open made.
int32_t output_open_made(dbms_vector* vector, conn_block* library, const output_table_spec* spec, void* bulk_copy_handle,
                         stmt_ctx** out, uint32_t* made);
int32_t output_close(dbms_vector* vector, stmt_ctx* ctx);
// output_close, telling what became of the tables (OUTPUT_*; may be null).
// *failed_rows (may be null): the rows the driver's close counted as failed.
int32_t output_close_outcome(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows = nullptr);
// output_end of the engine interface: the bulk-copy road's or the write road's close.
int32_t output_end(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome);
// output_end, with the rows the driver's close counted as not stored.
int32_t output_end_counted(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome, int64_t* not_stored);
int32_t output_row(dbms_vector* vector, stmt_ctx* ctx);

// The road's own requests on a table of a library, with data-set options
// (SCHEMA and the like; null: none): a context opened by the driver's
// duopen (output opens with OPEN_OUTPUT) and closed again.
int32_t road_open(dbms_vector* vector, conn_block* library, const char* table, int32_t length, const char* options,
                  int32_t options_length, uint32_t open_flags, stmt_ctx** out, linked_table* linked = nullptr);
// duclose (a failed output close is closed once more, rolled back) and release.
// *failed_rows (may be null): the context's failed rows after duclose.
void road_close(dbms_vector* vector, stmt_ctx* ctx, int32_t* status, int64_t* failed_rows = nullptr);
// 0 the table exists, -12345 it does not, else a failure.
int32_t road_exists(dbms_vector* vector, conn_block* library, const char* table, int32_t length, const char* options,
                    int32_t options_length);
int32_t road_drop(dbms_vector* vector, conn_block* library, const char* table, int32_t length, const char* options,
                  int32_t options_length);
int32_t road_rename(dbms_vector* vector, conn_block* library, const char* old_name, int32_t old_length,
                    const char* new_name, int32_t new_length, const char* options, int32_t options_length);

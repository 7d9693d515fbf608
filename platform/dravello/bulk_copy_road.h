// The stand-in DRAVELLO's bulk-copy road: an output open on a connection
// made for bulk copy, as the host sets one up.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t bulk_copy_open(dbms_vector* vector, conn_block* library, const output_table_spec* spec, void* handle,
                       stmt_ctx** out);
int32_t bulk_copy_close(dbms_vector* vector, stmt_ctx* ctx);
// bulk_copy_close, telling what became of the tables (OUTPUT_*; may be null).
int32_t bulk_copy_close_outcome(dbms_vector* vector, stmt_ctx* ctx, uint32_t* outcome, int64_t* failed_rows = nullptr);
// bulk_copy_open, telling what a failed open made (output_open_made).
int32_t bulk_copy_open_made(dbms_vector* vector, conn_block* library, const output_table_spec* spec, void* handle,
                            stmt_ctx** out, uint32_t* made);
bool is_bulk_copy_open(const stmt_ctx* ctx);

// The stand-in DRAVELLO's bulk-copy road: an output open on a connection
// made for bulk copy, as the host sets one up.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t bulk_copy_open(dbms_vector* vector, conn_block* library, const output_table_spec* spec, void* handle,
                       stmt_ctx** out);
int32_t bulk_copy_close(dbms_vector* vector, stmt_ctx* ctx);

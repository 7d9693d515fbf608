// What an update open keeps of the row last read: the delivered values that
// a new row is compared with (the read statement's value_buffer and, for
// varying values, row_copy), and in block mode the row as the driver
// fetched it, one spare row past the row array, so that an update can give
// the driver back an unchanged value exactly as the driver gave it.
#pragma once
#include <cstdint>

#include "engine/query/read_columns.h"

// Bytes of the value copy for these columns: 8 a number or date, 16 a
// varying value, a fixed value its length rounded up to 8.
int64_t update_copy_bytes(const read_columns& cols);

// The delivered values of the current row into the value copy.
void copy_for_update(stmt_ctx* ctx, const read_columns& cols, stmt_rec* rec);

// The spare row of a block-mode update open, or null when it has none.
char* fetched_row_copy(const stmt_rec* rec);

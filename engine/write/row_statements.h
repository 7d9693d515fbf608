// The engine's own UPDATE and DELETE of an update open's current row, the
// row named by its id or primary key (row_identity.h). Status 0 (with 100
// in the error block's native-error field when no row changed), a warning,
// DBU_EXECUTE, DBU_UPDATERR or a failure of the statement's set-up.
#pragma once
#include <cstdint>

#include "engine/write/row_identity.h"
#include "engine/write/update_values.h"

int32_t own_row_update(update_call& c, const char* new_row, row_finder f);
int32_t own_row_delete(update_call& c, const char* row, row_finder f);

// The statement's column list of `count` entries, made once in the open's pool.
int32_t make_update_columns(update_call& c, stmt_rec* stmt, int32_t count);

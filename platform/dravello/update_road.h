// DRAVELLO's update road: a table opened for update is read as on the read
// road, with the select list written again by the driver's ducollist and
// closed by its setstop2 (which sets the cursor up for changes); the host
// then replaces or removes the row last read through the driver's duupd
// and dudel. A change that fails marks the open, so its close rolls back.
#pragma once
#include <cstdint>

#include "host/dravello.h"

inline constexpr uint32_t OPEN_UPDATE = 0x8;  // among OPEN_UPDATE_ANY

// Once an update open's columns are described, its read statement is
// SELECT <ducollist> FROM <duqualtbl> and what setstop2 adds.
bool update_select_due(const stmt_ctx* ctx);
int32_t eng_build_update_stmt(dbms_vector* vector, sql_buffer* sql, stmt_ctx* ctx);
// That statement written (dubldsel) and prepared again (duprep), of the
// columns the request's changes need when it asks for only those.
int32_t prepare_update_select(dbms_vector* vector, stmt_ctx* ctx, const read_request* request);

// The host-facing operations (engine_interface_ops).
int32_t update_open(dbms_vector* vector, conn_block* library, const read_request* request, table_cursor** out);
// The cursor's row last read becomes new_row (a host row of the cursor's layout).
// Success with 100 in the error block's native-error field: no row changed.
int32_t update_row(dbms_vector* vector, table_cursor* cursor, const void* new_row);
int32_t delete_row(dbms_vector* vector, table_cursor* cursor);

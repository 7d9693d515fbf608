// The qualified reference of the open table in SQL text: catalog, schema
// and table name, each written by dbms_name_append.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// The slot DRAVELLO and the driver's own statement writers call.
int32_t duqualtbl(stmt_ctx* ctx, sql_buffer* sql);

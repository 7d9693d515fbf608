// The stand-in DRAVELLO's write road: the services the driver's write
// operations call, and the road itself as the host reaches it through the
// engine interface (output opens, renames, drops, pass-through statements).
#pragma once
#include <cstdint>

#include "host/dravello.h"

// Counts the notice in SLOT_STANDIN_CURSORS_CLOSED_COUNT. 0.
int32_t eng_cursors_closed(stmt_ctx* ctx, int32_t behaviour);
// The stand-in keeps no table-creation text of its own: nothing is added.
int32_t eng_append_create_opts(stmt_ctx* ctx, sql_buffer* buf, int32_t position);

// What keeps a set-position change away from a driver that would crash in
// it or change the wrong thing (driver_facts.h): refusals made before the
// driver is called, each naming what it refuses.
#pragma once
#include <cstdint>

#include "engine/write/update_values.h"

// 0 when the current row's change may go to the driver's SQLSetPos, else
// DBU_UPDATERR with the reason as substitution text: an earlier change of
// the open failed (the connection may be gone).
int32_t set_position_refusal(update_call& c);

// Marks the open so that no further set-position call is made.
void stop_set_position(update_call& c);

// DBU_UPDATERR for a table whose rows the driver's set-position change
// cannot be trusted with and which has neither a row id nor a primary key.
int32_t no_row_finder(update_call& c);

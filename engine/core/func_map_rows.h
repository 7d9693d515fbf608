// The built-in rows of the function pass-down map.
#pragma once
#include "records/driver_records.h"
#include "host/func_map_record.h"

// Appends, in table order, every built-in row whose condition holds for the
// record's SQLGetInfo masks and DBMS type; `all` (SQL_FUNCTIONS=ALL) adds
// the rows of that mode behind the others. The map has room for them.
void append_builtin_rows(func_map* map, const dbms_info& info, bool all);

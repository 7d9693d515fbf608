// Driver operations not built yet. Each answers X_ENOSUP, so DRAVELLO
// reports "not supported" instead of taking a silent success. When an
// operation is built, delete its line here and in pending_operations.cpp
// and declare the real one in its own header (slot_map.cpp includes it).
#pragma once
#include <cstdint>

int32_t dudxset();         // keyed WHERE clause with parameter markers
int32_t duqidx();          // index list of a table
int32_t dufmidx();         // find an index by name
int32_t duqmem();          // list the library's tables
int32_t duodbccat();       // catalog pseudo-tables, else DRAVELLO's table statement
int32_t dugtkey();         // key and index catalog pseudo-queries

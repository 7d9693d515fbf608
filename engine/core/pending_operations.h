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
int32_t duyotini();        // threaded read: prepare the thread-read record
int32_t duyotopn();        // threaded read: open one thread
int32_t duyotcls();        // threaded read: close one thread
int32_t duyotfree();       // threaded read: free the thread-read record
int32_t duyoeinf();        // threaded read: information query
int32_t dugtkey();         // key and index catalog pseudo-queries
int32_t duyotmod();        // threaded read: partition clauses
int32_t duyotget();        // threaded read: per-thread fetch

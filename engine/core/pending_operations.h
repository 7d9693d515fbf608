// Driver operations not built yet. Each answers X_ENOSUP, so DRAVELLO
// reports "not supported" instead of taking a silent success. When an
// operation is built, delete its line here and in pending_operations.cpp
// and declare the real one in its own header (slot_map.cpp includes it).
#pragma once
#include <cstdint>

int32_t duwhrdate();       // WHERE pass-down: date constant
int32_t duwhrtime();       // WHERE pass-down: time constant
int32_t duwhrdttm();       // WHERE pass-down: datetime constant
int32_t duwhrcol();        // WHERE pass-down: column reference by number
int32_t duwhrctype();      // WHERE pass-down: type class of a column
int32_t duwhrnstr();       // WHERE pass-down: Unicode character constant
int32_t duwhrnum();        // WHERE pass-down: numeric constant
int32_t duupd();           // update the current row
int32_t dudel();           // delete the current row
int32_t dulitcol();        // quoted column name into a literal buffer
int32_t dulitdate();       // date literal into a literal buffer
int32_t dulittime();       // time literal into a literal buffer
int32_t dulitdttm();       // datetime literal into a literal buffer
int32_t dudjqtb();         // qualified name for implicit pass-down joins
int32_t duipfnc();         // render one host function call as SQL
int32_t duyotini();        // threaded read: prepare the thread-read record
int32_t duyotopn();        // threaded read: open one thread
int32_t duyotcls();        // threaded read: close one thread
int32_t duyotfree();       // threaded read: free the thread-read record
int32_t duyoeinf();        // threaded read: information query
int32_t duyotmod();        // threaded read: partition clauses
int32_t duyotget();        // threaded read: per-thread fetch

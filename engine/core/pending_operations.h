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
int32_t dudesc();          // describe a table's columns
int32_t dugbfie();         // set up read buffers and column bindings
int32_t dugeti();          // open a cursor
int32_t duget();           // deliver the next row
int32_t dugett();          // close the cursor
int32_t dufreebuf();       // free the read buffers
int32_t duins();           // insert one row
int32_t duupd();           // update the current row
int32_t dudel();           // delete the current row
int32_t ducolname();       // name of column N of the current column list
int32_t dudxset();         // keyed WHERE clause with parameter markers
int32_t dudesct_report();  // dudesct of slot 547: end a describe; a failed close is reported and 0 returned
int32_t duopen();          // open a table
int32_t duclose();         // close a table
int32_t duqidx();          // index list of a table
int32_t dufmidx();         // find an index by name
int32_t duqualtbl();       // append the qualified table reference to SQL text
int32_t duqmem();          // list the library's tables
int32_t dubldsel();        // statement text for reading the open table
int32_t duodbccat();       // catalog pseudo-tables, else DRAVELLO's table statement
int32_t dudesct_closerr(); // dudesct of slot 558: end a describe; a failed close answers DBU_CLOSERR
int32_t duudesc();         // describe the result set of a query
int32_t dumaptypes();      // map described columns to host types
int32_t dualloccols();     // column records for a table description
int32_t duprep();          // prepare the SELECT
int32_t dulitcol();        // quoted column name into a literal buffer
int32_t dulitdate();       // date literal into a literal buffer
int32_t dulittime();       // time literal into a literal buffer
int32_t dulitdttm();       // datetime literal into a literal buffer
int32_t duclnam();         // quoted name of column N into SQL text
int32_t dudjqtb();         // qualified name for implicit pass-down joins
int32_t duipfnc();         // render one host function call as SQL
int32_t duyotini();        // threaded read: prepare the thread-read record
int32_t duyotopn();        // threaded read: open one thread
int32_t duyotcls();        // threaded read: close one thread
int32_t duyotfree();       // threaded read: free the thread-read record
int32_t duyoeinf();        // threaded read: information query
int32_t dugtkey();         // key and index catalog pseudo-queries
int32_t duyotmod();        // threaded read: partition clauses
int32_t duyotget();        // threaded read: per-thread fetch

// What an ODBC driver is known to do apart from what ODBC asks of it, kept
// in one table by the driver's file name (SQL_DRIVER_NAME). Each fact was
// measured against the driver alone; the roads ask here and never test a
// driver's name themselves.
#pragma once
#include <cstdint>

struct dbms_info;

enum class driver_fact : uint32_t {
    // Leaves a column alone on SQLSetPos(SQL_UPDATE) when its length word is
    // SQL_COLUMN_IGNORE, as ODBC asks (the SQLite driver writes the buffer).
    honours_column_ignore = 1u << 0,
    // Converts numbers with 15 significant digits, both ways.
    converts_with_15_digits = 1u << 1,
    // Its set-position update writes a bound datetime to the minute
    // (10:11:12.5 becomes 10:11:00.000).
    writes_datetimes_to_the_minute = 1u << 2,
    // Keeps the first execute's length of a binary parameter for every later
    // execute of the same prepared statement, parameter arrays included.
    keeps_first_binary_length = 1u << 3,
    // Its set-position update writes every bound column back, changed or
    // not, refuses a column left unbound ("unbound columns"), and overruns a
    // block of its own when the table's column names are long together (20
    // INTEGER columns of short names, or 5 of 47 characters): heap corruption.
    set_position_update_unsafe = 1u << 4,
    // Counts the rows its set-position changes touched on one cursor in 16
    // bits: on a cursor read in blocks (UseDeclareFetch=1) the 20,481st
    // delete asks realloc for a negative size and the 20,481st update loops
    // forever; in a manual transaction its rollback list overflows the heap
    // past 40,960 changes whatever the fetch. No cursor type, rowset or
    // keyset size avoids either.
    set_position_changes_limited = 1u << 5,
    // Finds the row of a set-position change (and of UPDATE/DELETE ... WHERE
    // CURRENT OF) by every column's value, as its own SQL_C_CHAR text of the
    // value: a BIT never matches (22007 "Truncated incorrect DECIMAL value")
    // and a FLOAT or DOUBLE without fixed decimals never does either (its
    // text drops the fraction: the update or delete changes no row); a name
    // holding a backtick ends in a double free, and a server gone away in a
    // null dereference.
    set_position_matches_every_value = 1u << 6,
    // The data source's rows carry an id the engine can select and find a
    // row by: SQLite's rowid; PostgreSQL's ctid within the table tableoid.
    rows_have_sqlite_rowid = 1u << 7,
    rows_have_postgres_ctid = 1u << 8,
};

// True when the connection's driver is known for `fact`.
bool driver_has(const dbms_info* info, driver_fact fact);

// The fraction digits the named type takes as "NAME(n)" with this driver
// although its type list gives the type no creation parameters, or 0.
int32_t driver_unlisted_fraction_digits(const dbms_info* info, const char* type_name);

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
};

// True when the connection's driver is known for `fact`.
bool driver_has(const dbms_info* info, driver_fact fact);

// The fraction digits the named type takes as "NAME(n)" with this driver
// although its type list gives the type no creation parameters, or 0.
int32_t driver_unlisted_fraction_digits(const dbms_info* info, const char* type_name);

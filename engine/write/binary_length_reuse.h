// Which drivers keep the first execute's length of a binary parameter for
// every later execute of the same prepared statement, parameter arrays
// included (the SQLite driver: a 4-byte value after a 6-byte one goes in
// as 6 bytes, padded with blanks). For them the insert of a table with a
// binary column binds its binary parameters again before each execute and
// sends one row per execute, since nothing mends the lengths of an array.
#pragma once

struct dbms_info;

// True when the connection's driver (SQL_DRIVER_NAME) is known to do so.
bool driver_keeps_first_binary_length(const dbms_info* info);

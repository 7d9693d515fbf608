// Which drivers leave a column alone on SQLSetPos(SQL_UPDATE) when its
// length word is SQL_COLUMN_IGNORE. ODBC asks every driver to; the SQLite
// driver writes the bound buffer anyway, so a driver not known to honour it
// is given each unchanged value back exactly as it fetched it.
#pragma once

struct dbms_info;

inline constexpr long long COLUMN_IGNORE = -6;  // SQL_COLUMN_IGNORE

// True when the connection's driver (SQL_DRIVER_NAME) is known to honour it.
bool driver_honours_column_ignore(const dbms_info* info);

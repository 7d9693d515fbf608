// Which drivers leave a column alone on SQLSetPos(SQL_UPDATE) when its
// length word is SQL_COLUMN_IGNORE. ODBC asks every driver to; the SQLite
// driver writes the bound buffer anyway, so a driver not known to honour it
// is given each unchanged value back exactly as it fetched it.
#pragma once

struct dbms_info;

inline constexpr long long COLUMN_IGNORE = -6;  // SQL_COLUMN_IGNORE

// True when the connection's driver (SQL_DRIVER_NAME) is known to honour it.
bool driver_honours_column_ignore(const dbms_info* info);

// True when the driver converts numbers with 15 significant digits, both
// ways (the SQLite driver). One that writes back every bound column then
// rewrites an unchanged number with those digits.
bool driver_converts_with_15_digits(const dbms_info* info);

// True when the driver's set-position update writes a bound datetime to the
// minute (the SQLite driver: 10:11:12.5 becomes 10:11:00.000), so an
// unchanged datetime with seconds cannot go back through it.
bool driver_writes_datetimes_to_the_minute(const dbms_info* info);

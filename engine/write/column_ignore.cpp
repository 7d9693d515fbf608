#include "engine/write/column_ignore.h"

#include <cstddef>

#include "engine/core/driver_file.h"

namespace {

// Driver file names (prefixes, without regard to case) probed here.
constexpr const char* k_honouring[] = {
    "psqlodbc",   // psqlodbca.so and psqlodbcw.so
    "libmaodbc",  // MariaDB Connector/ODBC, libmaodbc.so
};

// Pieces of driver file names (without regard to case) that convert
// numbers with 15 significant digits.
constexpr const char* k_fifteen_digits[] = {
    "sqlite3odbc",  // libsqlite3odbc.so, sqlite3odbc.dll
};

// Pieces of driver file names whose set-position update writes datetimes
// to the minute.
constexpr const char* k_to_the_minute[] = {
    "sqlite3odbc",
};

}  // namespace

bool driver_honours_column_ignore(const dbms_info* info) {
    for (const char* prefix : k_honouring)
        if (driver_file_starts(info, prefix)) return true;
    return false;
}

// True when a piece of the driver's file name is one of `pieces`.
template <size_t N>
bool driver_named(const dbms_info* info, const char* const (&pieces)[N]) {
    for (const char* piece : pieces)
        if (driver_file_holds(info, piece)) return true;
    return false;
}

bool driver_converts_with_15_digits(const dbms_info* info) { return driver_named(info, k_fifteen_digits); }

bool driver_writes_datetimes_to_the_minute(const dbms_info* info) { return driver_named(info, k_to_the_minute); }

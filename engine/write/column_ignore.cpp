#include "engine/write/column_ignore.h"

#include <strings.h>

#include <cstring>

#include "records/driver_records.h"

namespace {

// Driver file names (prefixes, without regard to case) probed here.
constexpr const char* k_honouring[] = {
    "psqlodbc",   // psqlodbca.so and psqlodbcw.so
    "libmaodbc",  // MariaDB Connector/ODBC, libmaodbc.so
};

}  // namespace

bool driver_honours_column_ignore(const dbms_info* info) {
    if (!info) return false;
    const size_t length = strnlen(info->driver_name, sizeof info->driver_name);
    for (const char* prefix : k_honouring) {
        const size_t n = std::strlen(prefix);
        if (length >= n && strncasecmp(info->driver_name, prefix, n) == 0) return true;
    }
    return false;
}

#include "engine/core/driver_facts.h"

#include <strings.h>

#include "engine/core/driver_file.h"

namespace {

enum class match : uint8_t { starts, holds };

struct driver_row {
    const char* name;  // a piece of the driver's file name, without regard to case
    match how;
    uint32_t facts;
};

constexpr uint32_t bits(driver_fact f) { return static_cast<uint32_t>(f); }

constexpr driver_row k_drivers[] = {
    // psqlodbca.so and psqlodbcw.so
    {"psqlodbc", match::starts, bits(driver_fact::honours_column_ignore)},
    // MariaDB Connector/ODBC, libmaodbc.so
    {"libmaodbc", match::starts, bits(driver_fact::honours_column_ignore)},
    // libsqlite3odbc.so, sqlite3odbc.dll
    {"sqlite3odbc", match::holds,
     bits(driver_fact::converts_with_15_digits) | bits(driver_fact::writes_datetimes_to_the_minute) |
         bits(driver_fact::keeps_first_binary_length)},
};

struct fraction_type {
    const char* driver;  // driver file name prefix, without regard to case
    const char* type;    // type name, without regard to case
    int32_t digits;
};

// MariaDB Connector/ODBC lists DATETIME with no creation parameters and a
// maximum scale of 0; its other timestamp row, TIMESTAMP, holds only 1970
// to 2038.
constexpr fraction_type k_fraction_types[] = {
    {"libmaodbc", "DATETIME", 6},
};

bool named(const dbms_info* info, const driver_row& row) {
    return row.how == match::starts ? driver_file_starts(info, row.name) : driver_file_holds(info, row.name);
}

}  // namespace

bool driver_has(const dbms_info* info, driver_fact fact) {
    for (const driver_row& row : k_drivers)
        if ((row.facts & bits(fact)) != 0 && named(info, row)) return true;
    return false;
}

int32_t driver_unlisted_fraction_digits(const dbms_info* info, const char* type_name) {
    if (!type_name) return 0;
    for (const fraction_type& f : k_fraction_types)
        if (driver_file_starts(info, f.driver) && strcasecmp(type_name, f.type) == 0) return f.digits;
    return 0;
}

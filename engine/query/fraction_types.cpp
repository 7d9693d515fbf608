#include "engine/query/fraction_types.h"

#include <strings.h>

#include "engine/core/driver_file.h"
#include "records/driver_records.h"

namespace {

struct fraction_type {
    const char* driver;  // driver file name prefix, without regard to case
    const char* type;    // type name, without regard to case
    int32_t digits;
};

constexpr fraction_type k_types[] = {
    {"libmaodbc", "DATETIME", 6},  // MariaDB Connector/ODBC
};

}  // namespace

int32_t unlisted_fraction_digits(const dbms_info* info, const char* type_name) {
    if (!type_name) return 0;
    for (const fraction_type& f : k_types)
        if (driver_file_starts(info, f.driver) && strcasecmp(type_name, f.type) == 0) return f.digits;
    return 0;
}

int32_t timestamp_digits_held(const dbms_type_entry& type, const dbms_info* info) {
    const int32_t unlisted = unlisted_fraction_digits(info, type.type_name);
    return unlisted > 0 ? unlisted : type.max_scale;
}

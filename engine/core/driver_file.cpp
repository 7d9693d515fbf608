/*
 * Case-insensitive prefix and substring tests on the driver file name held in a dbms_info record;
 * a null record or null pattern answers false.
 */
#include "engine/core/driver_file.h"

#include <strings.h>

#include <cstring>

#include "records/driver_records.h"

bool driver_file_starts(const dbms_info* info, const char* prefix) {
    if (!info || !prefix) return false;
    // The name is measured only within its field, so a name that fills the field without a NUL
    // stops at the field's end.
    const size_t length = strnlen(info->driver_name, sizeof info->driver_name);
    const size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(info->driver_name, prefix, n) == 0;
}

bool driver_file_holds(const dbms_info* info, const char* piece) {
    if (!info || !piece) return false;
    const size_t length = strnlen(info->driver_name, sizeof info->driver_name);
    const size_t n = std::strlen(piece);
    for (size_t at = 0; at + n <= length; ++at)
        if (strncasecmp(info->driver_name + at, piece, n) == 0) return true;
    return false;
}

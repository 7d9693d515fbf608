#include "engine/write/binary_length_reuse.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "records/driver_records.h"

namespace {

// Pieces of driver file names (without regard to case) known to do so.
constexpr const char* k_keeping[] = {
    "sqlite3odbc",  // libsqlite3odbc.so, sqlite3odbc.dll
};

}  // namespace

bool driver_keeps_first_binary_length(const dbms_info* info) {
    if (!info) return false;
    const size_t length = strnlen(info->driver_name, sizeof info->driver_name);
    const std::string_view name(info->driver_name, length);
    for (const char* piece : k_keeping) {
        const size_t n = std::strlen(piece);
        for (size_t at = 0; at + n <= length; ++at)
            if (strncasecmp(name.data() + at, piece, n) == 0) return true;
    }
    return false;
}

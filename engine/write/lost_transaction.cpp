#include "engine/write/lost_transaction.h"

#include "engine/core/driver_file.h"

namespace {

// Pieces of driver file names (without regard to case) known to do so.
constexpr const char* k_keeping[] = {
    "sqlite3odbc",  // libsqlite3odbc.so, sqlite3odbc.dll
};

}  // namespace

bool driver_keeps_lost_transaction(const dbms_info* info) {
    for (const char* piece : k_keeping)
        if (driver_file_holds(info, piece)) return true;
    return false;
}

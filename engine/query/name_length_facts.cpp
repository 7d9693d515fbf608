#include "engine/query/name_length_facts.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/driver_file.h"
#include "records/driver_records.h"

namespace {

// Pieces of driver file names (without regard to case) and the longest
// table and column name their data source takes.
struct name_limit {
    const char* piece;
    int16_t longest;
};
constexpr name_limit k_limits[] = {
    {"maodbc", 64},  // libmaodbc.so, maodbc.dll: MariaDB Connector/ODBC
};

}  // namespace

void keep_name_lengths_of_source(dbms_info* info) {
    for (const name_limit& l : k_limits) {
        if (!driver_file_holds(info, l.piece)) continue;
        const auto lower = [&](int16_t& length) { length = length > 0 ? std::min(length, l.longest) : l.longest; };
        lower(info->max_table_name_len);
        lower(info->max_column_name_len);
    }
}

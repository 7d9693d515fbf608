#include "engine/core/dbms_value_facts.h"

#include <strings.h>

#include <cstring>

#include "records/driver_records.h"

namespace {

struct dbms_row {
    const char* name;  // the start of SQL_DBMS_NAME, without regard to case
    dbms_value_facts facts;
};

constexpr dbms_row k_kinds[] = {
    // float8 'NaN' and '±Infinity', numeric 'NaN' and '±Infinity', dates and
    // timestamps 'infinity' and up to year 294276.
    {"PostgreSQL", {true, true, true, false, false, false}},
    // REAL holds ±Inf (9e999); a column of any declared type holds any text.
    {"SQLite", {true, false, true, true, false, false}},
    // DOUBLE holds no NaN or infinity; dates end in 9999 (zero dates come
    // before every other date). The server's default sql_mode reads
    // backslash escapes in literals ('q\'' is the text q').
    {"MariaDB", {false, false, false, false, true, true}},
    {"MySQL", {false, false, false, false, true, true}},
    // float holds no NaN or infinity; dates end in 9999.
    {"Microsoft SQL Server", {false, false, false, false, false, false}},
};

constexpr dbms_value_facts k_unknown = {true, true, true, false, false, false};

}  // namespace

const dbms_value_facts& value_facts_of(const dbms_info* info) {
    if (!info) return k_unknown;
    const size_t length = strnlen(info->dbms_name, sizeof info->dbms_name);
    for (const dbms_row& row : k_kinds) {
        const size_t n = std::strlen(row.name);
        if (length >= n && strncasecmp(info->dbms_name, row.name, n) == 0) return row.facts;
    }
    return k_unknown;
}

// Type rows into the type table of a capability record.
#include "engine/core/dbms_type_table.h"

#include <cstring>

#include "engine/core/driver_facts.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

constexpr int TYPE_NAME_MAX = 127;
constexpr int CREATE_PARAMS_MAX = 127;
constexpr int LITERAL_MAX = 32;
constexpr int PREFERRED_NAME_INDEXES = 30;
constexpr int SQL_DOUBLE_TYPE = 8;
constexpr int SQL_FLOAT_TYPE = 6;
constexpr int SQL_REAL_TYPE = 7;
constexpr int SQL_TYPE_TIMESTAMP_TYPE = 93;
constexpr int32_t TIMESTAMP_SIZE = 26;
constexpr int32_t TIMESTAMP_SCALE = 6;
constexpr int32_t ORACLE_WIDE_TIMESTAMP = 29;
constexpr int SQL_NUMERIC_TYPE = 2, SQL_DECIMAL_TYPE = 3;
constexpr int32_t POSTGRES_NUMERIC_DIGITS = 1000;

// The names a driver may list for a type in place of the standard one; a
// later row whose name occurs inside its type's text replaces the first.
constexpr const char* k_preferred_names[PREFERRED_NAME_INDEXES] = {
    "NOT USED", "CHAR", "NUMERIC", "DECIMAL", "INTEGERLONG", "SMALLINTSHORT", "FLOAT", "REAL", "DOUBLE", "DATE",
    "TIME", "TIMESTAMP", "VARCHAR", "", "", "", "", "", "", "",
    "", "LONGVARCHAR", "BINARY", "VARBINARY", "LONGVARBINARY", "BIGINT", "TINYINT", "BIT", "", "",
};

// The ODBC 2 date and time codes, and SQL Server's TIME2, as their ODBC 3 codes.
int fold_type(int type) {
    switch (type) {
        case 9: return 91;
        case 10:
        case -154: return 92;
        case 11: return 93;
        default: return type;
    }
}

bool empty(const dbms_type_entry& e) { return e.type_name[0] == 0; }

void copy_text(char* field, int max, const char* text, int32_t length) {
    const int32_t n = text && length > 0 ? (length < max ? length : max) : 0;
    if (n > 0) std::memcpy(field, text, static_cast<size_t>(n));
    field[n] = 0;
}

int32_t params_kind_of(const type_info_row& row) {
    if (!row.create_params || row.create_params_length <= 0) return 0;
    const int32_t n = row.create_params_length < CREATE_PARAMS_MAX ? row.create_params_length : CREATE_PARAMS_MAX;
    return std::memchr(row.create_params, ',', static_cast<size_t>(n)) ? 2 : 1;
}

void fill_entry(dbms_type_entry* e, const type_info_row& row, int32_t size, int32_t scale, int32_t params_kind) {
    std::memset(e, 0, sizeof *e);
    copy_text(e->type_name, TYPE_NAME_MAX, row.type_name, row.type_name_length);
    copy_text(e->create_params, CREATE_PARAMS_MAX, row.create_params, row.create_params_length);
    e->params_kind = params_kind;
    e->column_size = size;
    e->max_scale = scale;
    e->type_flags = row.fixed_prec_scale != 0 ? TYPEF_FIXED_PREC_SCALE : 0;
    copy_text(e->literal_prefix, LITERAL_MAX, row.literal_prefix, row.literal_prefix_length);
    copy_text(e->literal_suffix, LITERAL_MAX, row.literal_suffix, row.literal_suffix_length);
}

bool has_preferred_name(int index, const type_info_row& row) {
    char upper[TYPE_NAME_MAX + 1];
    copy_text(upper, TYPE_NAME_MAX, row.type_name, row.type_name_length);
    host_call<svc::upcase>(module_host(), upper, static_cast<int32_t>(std::strlen(upper)));
    return std::strstr(k_preferred_names[index], upper) != nullptr;
}

bool oracle_with_two_timestamps(const dbms_info* info) {
    return (info->dbms_type & DBMS_ORACLE) && info->dbms_version > 10.0;
}
bool sqlserver_with_two_timestamps(const dbms_info* info) {
    return (info->dbms_type & DBMS_SQLSERVER) && !(info->dbms_type & DBMS_DRIVER_SQLSRV32);
}

// The entry the row goes to, or null when it is not stored.
dbms_type_entry* target_entry(dbms_info* info, int index, int type, const type_info_row& row, int32_t size,
                              int32_t scale) {
    dbms_type_entry* own = &info->type_table[index];
    if (empty(*own)) return own;
    dbms_type_entry* alt = &info->type_table[DBMS_TYPE_ALT_TIMESTAMP];
    if (type == SQL_TYPE_TIMESTAMP_TYPE && oracle_with_two_timestamps(info)) return empty(*alt) ? alt : nullptr;
    if (type == SQL_TYPE_TIMESTAMP_TYPE && sqlserver_with_two_timestamps(info)) {
        if (empty(*alt) || size > alt->column_size || scale > alt->max_scale) return alt;
        return nullptr;
    }
    if (index < PREFERRED_NAME_INDEXES && has_preferred_name(index, row)) return own;
    return nullptr;
}

void add_currency_type(dbms_info* info, int type, const type_info_row& row, int32_t size, int32_t scale) {
    for (dbms_currency_type& c : info->currency_types) {
        if (!empty(c.entry)) continue;
        c.sql_type = type;
        fill_entry(&c.entry, row, size, scale, params_kind_of(row));
        return;
    }
}

void name_entry(dbms_type_entry* e, const char* name, int32_t length) { copy_text(e->type_name, TYPE_NAME_MAX, name, length); }

}  // namespace

void add_type_row(dbms_info* info, const type_info_row& row, bool reduce_db2_timestamps) {
    // A row without a name could not be told from an empty entry.
    if (!row.type_name || row.type_name_length <= 0 || row.data_type_null) return;
    const int type = fold_type(row.data_type);
    int32_t size = row.column_size_null ? 0 : row.column_size;
    int32_t scale = row.max_scale;
    if (type == SQL_TYPE_TIMESTAMP_TYPE && (info->dbms_type & DBMS_DB2) && !row.column_size_null &&
        row.column_size > TIMESTAMP_SIZE && reduce_db2_timestamps) {
        size = TIMESTAMP_SIZE;
        scale = TIMESTAMP_SCALE;
    }
    if ((type == SQL_NUMERIC_TYPE || type == SQL_DECIMAL_TYPE) &&
        driver_has(info, driver_fact::lists_numeric_limits_of_its_own))
        size = scale = POSTGRES_NUMERIC_DIGITS;
    const int index = dbms_type_index(type);
    if (!dbms_type_index_in_table(index)) return;

    if (dbms_type_entry* e = target_entry(info, index, type, row, size, scale)) {
        // An approximate number is created without precision and scale
        // whatever the create parameters say: a data source that takes them
        // (DOUBLE(17,8)) would round every value to that many decimals.
        const bool approximate = type == SQL_DOUBLE_TYPE || type == SQL_FLOAT_TYPE || type == SQL_REAL_TYPE;
        fill_entry(e, row, size, scale, approximate ? 0 : params_kind_of(row));
    }
    if (row.fixed_prec_scale != 0) add_currency_type(info, type, row, size, scale);
}

void finish_type_table(dbms_info* info, bool reduce_db2_timestamps, const char* timestamp_name,
                       int32_t timestamp_name_length) {
    // A host datetime has no time zone: a table made for it takes the
    // driver's timestamp without one where the type list gives only a type
    // with one.
    dbms_type_entry& listed = info->type_table[dbms_type_index(SQL_TYPE_TIMESTAMP_TYPE)];
    if (const char* zone_free = driver_zone_free_timestamp(info); zone_free && !empty(listed))
        name_entry(&listed, zone_free, static_cast<int32_t>(std::strlen(zone_free)));
    dbms_type_entry* alt = &info->type_table[DBMS_TYPE_ALT_TIMESTAMP];
    const dbms_type_entry& ts = info->type_table[SQL_TYPE_TIMESTAMP_TYPE];
    if (oracle_with_two_timestamps(info)) {
        if (!empty(*alt)) {
            if (alt->column_size == ORACLE_WIDE_TIMESTAMP) alt->column_size = TIMESTAMP_SIZE;
        } else {
            name_entry(alt, timestamp_name, timestamp_name_length);
            alt->column_size = TIMESTAMP_SIZE;
        }
    }
    if ((info->dbms_type & DBMS_DB2) && info->dbms_version >= 9.7 && !reduce_db2_timestamps && !empty(ts) &&
        ts.column_size > TIMESTAMP_SIZE && empty(*alt)) {
        name_entry(alt, timestamp_name, timestamp_name_length);
        alt->column_size = TIMESTAMP_SIZE;
        alt->max_scale = TIMESTAMP_SCALE;
    }
}

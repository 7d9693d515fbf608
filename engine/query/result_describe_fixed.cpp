// The descriptions of the catalog pseudo-queries.
#include <cstring>

#include "engine/query/describe_flags.h"
#include "engine/query/result_describe_parts.h"

namespace {

constexpr int16_t VARCHAR = 12, SMALLINT = 5, INTEGER = 4, DOUBLE = 8;

// One row of a fixed description: size goes to the entry's column_size and octets to its
// octet_length.
struct fixed_column {
    const char* name;
    int16_t sql_type;
    uint64_t size;
    int64_t octets;
};

// A VARCHAR name column of 128 characters and 128 bytes, the shape every qualifier, owner, table
// and column name of these tables shares.
constexpr fixed_column NAME128(const char* name) { return {name, VARCHAR, 128, 128}; }
constexpr fixed_column KEY_SEQ = {"KEY_SEQ", SMALLINT, 5, 8};

constexpr fixed_column k_data_sources[] = {{"DATA_SOURCE_NAME", VARCHAR, 33, 33}, {"DESCRIPTION", VARCHAR, 64, 64}};
constexpr fixed_column k_dbms_info[] = {{"SERVER", VARCHAR, 65, 65}, {"VERSION", DOUBLE, 15, 8}};
constexpr fixed_column k_primary_keys[] = {NAME128("TABLE_QUALIFIER"), NAME128("TABLE_OWNER"), NAME128("TABLE_NAME"),
                                           NAME128("COLUMN_NAME"), KEY_SEQ};
constexpr fixed_column k_foreign_keys[] = {
    NAME128("PKTABLE_QUALIFIER"), NAME128("PKTABLE_OWNER"), NAME128("PKTABLE_NAME"), NAME128("PKCOLUMN_NAME"),
    NAME128("FKTABLE_QUALIFIER"), NAME128("FKTABLE_OWNER"), NAME128("FKTABLE_NAME"), NAME128("FKCOLUMN_NAME"),
    KEY_SEQ};
constexpr fixed_column k_statistics[] = {NAME128("TABLE_QUALIFIER"), NAME128("TABLE_OWNER"), NAME128("TABLE_NAME"),
                                         {"ROW_COUNT", INTEGER, 10, 8}};

// Copies the name with its terminating zero and keeps its length without that zero.
void set_name(col_desc& e, const char* name) {
    const size_t n = std::strlen(name);
    std::memcpy(e.name, name, n + 1);
    e.name_length = static_cast<int16_t>(n);
}

template <size_t N>
void fill(col_list* list, const fixed_column (&columns)[N], int16_t nullable) {
    // Stops at the shorter of the list and the table: a list counted shorter than the table takes
    // only its leading columns, and entries past the table keep whatever they held.
    for (int32_t i = 0; i < list->count && i < static_cast<int32_t>(N); ++i) {
        col_desc& e = list->entries[i];
        set_name(e, columns[i].name);
        e.sql_type = columns[i].sql_type;
        e.column_size = columns[i].size;
        e.octet_length = columns[i].octets;
        e.decimal_digits = 0;
        e.nullable = nullable;
    }
}

// number is 1-based; a number past the list's count renames nothing.
void rename(col_list* list, int32_t number, const char* name) {
    if (number <= list->count) set_name(list->entries[number - 1], name);
}

}  // namespace

// Checks the flags in this order and the first one set wins; with none of them set the list is
// left as it came. Data sources and DBMS info are described as not nullable (0), the key and
// statistics tables as nullable (1).
void fill_fixed_entries(uint32_t flags, col_list* list) {
    if (flags & READ_DATA_SOURCES)
        fill(list, k_data_sources, 0);
    else if (flags & READ_DBMS_INFO)
        fill(list, k_dbms_info, 0);
    else if (flags & READ_NO_PRIMARY_KEYS)
        fill(list, k_primary_keys, 1);
    else if (flags & READ_NO_FOREIGN_KEYS)
        fill(list, k_foreign_keys, 1);
    else if (flags & READ_STATISTICS)
        fill(list, k_statistics, 1);
}

// Only names, and the types of a few columns, change; sizes come from the data source's describe
// except for the index columns 7 and 8.
void name_catalog_entries(uint32_t flags, col_list* list) {
    if (flags & READ_PRIMARY_KEYS) {
        rename(list, 1, "TABLE_QUALIFIER");
        rename(list, 2, "TABLE_OWNER");
    } else if (flags & READ_FOREIGN_KEYS) {
        rename(list, 1, "PKTABLE_QUALIFIER");
        rename(list, 2, "PKTABLE_OWNER");
        rename(list, 5, "FKTABLE_QUALIFIER");
        rename(list, 6, "FKTABLE_OWNER");
    } else if (flags & READ_INDEX_INFO) {
        rename(list, 1, "TABLE_QUALIFIER");
        rename(list, 2, "TABLE_OWNER");
        rename(list, 4, "UNIQUE");
        // The 7th and 8th index columns are set only when the list reaches them, so a shorter
        // describe keeps its own entries.
        if (list->count >= 7) {
            col_desc& seq = list->entries[6];
            set_name(seq, "SEQ_IN_INDEX");
            seq.sql_type = SMALLINT;
            seq.column_size = 5;
            seq.octet_length = 8;
        }
        if (list->count >= 8) {
            col_desc& column = list->entries[7];
            set_name(column, "COLUMN_NAME");
            column.sql_type = VARCHAR;
            column.column_size = 128;
            column.octet_length = 128;
        }
    } else if ((flags & READ_TABLE_LIST) && list->count >= 4) {
        // The 4th table-list column keeps its name and sizes and only becomes VARCHAR.
        list->entries[3].sql_type = VARCHAR;
    }
}

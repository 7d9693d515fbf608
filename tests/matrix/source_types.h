// What a data source reports of its types, asked through ODBC directly (the
// driver manager and the driver, never the engine): its type list
// (SQLGetTypeInfo) and the description of a table's columns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace matrix {

// One row of SQLGetTypeInfo.
struct type_info {
    std::string name;           // TYPE_NAME
    int16_t data_type = 0;      // DATA_TYPE
    int64_t column_size = 0;    // COLUMN_SIZE (0 when NULL)
    std::string create_params;  // CREATE_PARAMS ("" when NULL)
    bool is_unsigned = false;   // UNSIGNED_ATTRIBUTE
    int16_t maximum_scale = 0;  // MAXIMUM_SCALE
};

// A column as SQLDescribeCol and SQLColAttribute describe it.
struct column_description {
    std::string name;
    int16_t sql_type = 0;
    uint64_t column_size = 0;
    int64_t octet_length = 0;
};

struct source_report {
    std::string dbms_name;  // SQL_DBMS_NAME
    std::vector<type_info> types;
};

bool read_type_list(const testenv::dsn_info& d, source_report* out, std::string* error);
bool describe_table(const testenv::dsn_info& d, const std::string& quoted_table,
                    std::vector<column_description>* out, std::string* error);

}  // namespace matrix

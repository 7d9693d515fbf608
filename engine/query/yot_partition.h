// The choice of a threaded read's partition column, apart from the open so
// that the rule can be checked on its own.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct dbms_info;

struct partition_candidate {
    int16_t sql_type;
    uint64_t column_size;
    int16_t decimal_digits;
    bool nullable;
    bool skip;  // used in a WHERE pass-down, or without a name
    bool passed_down = false;  // skipped for the WHERE pass-down
    std::string_view name = {};
};

struct partition_choice {
    int32_t index = -1;    // -1: no column
    bool convert = false;  // the clause converts the column to an integer
    bool nullable = false;
    bool bit = false;
};

// info supplies the DBMS type word and the conversion masks; it may be null.
partition_choice choose_partition_column(std::span<const partition_candidate> columns, const dbms_info* info);

// Why no column was chosen, for the message of the declined read: the
// integer column the WHERE passes down, a BIGINT column, or the types a
// partition column takes.
std::string partition_refusal(std::span<const partition_candidate> columns, const dbms_info* info);

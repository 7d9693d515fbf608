// The external-table statements as a load writes them, parsed.
#pragma once
#include <optional>
#include <string>

namespace emulate {

struct external_table {
    std::string name;         // as written (quoted or not)
    std::string target;       // the SAMEAS table, as written
    std::string data_object;  // the literal's text
    char delimiter = '|';
    char escape = 0;          // 0: none declared
};

enum class nz_statement { other, create_external, insert_from_external, drop_external };

struct parsed_statement {
    nz_statement kind = nz_statement::other;
    external_table table;      // create: all of it; insert: target and name; drop: name
    std::string error;         // a create that cannot be parsed
};

parsed_statement parse_statement(const std::string& sql);

}  // namespace emulate

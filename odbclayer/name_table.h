// A table of codes and their trace names, looked up by code with a text
// for every code the table does not hold.
#pragma once
#include <cstddef>
#include <cstdint>

struct code_name {
    int64_t code;
    const char* name;
};

template <size_t N>
constexpr const char* name_of(const code_name (&table)[N], int64_t code, const char* otherwise) {
    for (const auto& row : table)
        if (row.code == code) return row.name;
    return otherwise;
}

// Options given per column, as (column=value ...): besides its text, the
// value of such an option is a list of nodes in the order the pairs were
// written. DRAVELLO's parser builds the list for every entry whose flags
// carry OPTF_COLUMN_LIST; the first node's address lies in the first word
// of the value's parser area, the last node in the value's last pointer.
#pragma once
#include <cstdint>
#include <cstring>

#include "host/option_records.h"

inline constexpr uint32_t OPTF_COLUMN_LIST = 0x4;

struct option_list_node {
    counted_text column;       // the column name, NUL-terminated
    int32_t value_length;
    const char* value;         // NUL-terminated
    counted_text type_text;    // the value once more, as a column's type text
    option_list_node* next;
};
static_assert(offsetof(option_list_node, column) == 0);
static_assert(offsetof(option_list_node, value_length) == 24);
static_assert(offsetof(option_list_node, value) == 32);
static_assert(offsetof(option_list_node, type_text) == 40);
static_assert(offsetof(option_list_node, next) == 64);
static_assert(sizeof(option_list_node) == 72);

inline option_list_node* option_list_first(const optvalue* value) {
    option_list_node* first = nullptr;
    if (value) std::memcpy(&first, value->parser_area, sizeof first);
    return first;
}
inline void option_list_set_first(optvalue* value, option_list_node* first) {
    std::memcpy(value->parser_area, &first, sizeof first);
}
// The list of an entry that holds a value, or null.
inline const option_list_node* option_list_of(const optentry* entry) {
    return entry && entry->present && entry->value ? option_list_first(entry->value) : nullptr;
}

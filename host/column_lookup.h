// The column a name names. The host compares names with letters of either
// case alike, but a data source may hold two columns whose names differ only
// in case (PostgreSQL's "A" and "a"): a name then reaches the column spelled
// exactly so, and one that matches several only ignoring case names none.
#pragma once
#include <strings.h>

#include <cstdint>
#include <string_view>

#include "host/dravello.h"

enum class name_match { found, none, ambiguous };

// Among `count` names (name_of(i) each), the one `name` names: *index is
// its position when found, else -1.
template <class NameOf>
name_match name_among(int32_t count, NameOf name_of, std::string_view name, int32_t* index) {
    *index = -1;
    int32_t alike = 0, first = -1;
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view own = name_of(i);
        if (own.size() != name.size()) continue;
        if (own == name) {
            *index = i;
            return name_match::found;
        }
        if (strncasecmp(own.data(), name.data(), name.size()) == 0 && alike++ == 0) first = i;
    }
    if (alike == 1) *index = first;
    return alike == 1 ? name_match::found : alike == 0 ? name_match::none : name_match::ambiguous;
}

// The visible column of `table` that `name` names.
name_match column_named(const table_desc* table, std::string_view name, int32_t* index);

/*
 * Finds a visible column by name, reading each name from the table description.
 */
#include "host/column_lookup.h"

name_match column_named(const table_desc* table, std::string_view name, int32_t* index) {
    *index = -1;
    if (!table || !table->columns) return name_match::none;
    // Only visible_count columns are searched, so a hidden trailing column never matches.
    return name_among(
        table->visible_count,
        [table](int32_t i) {
            const table_column& c = table->columns[i];
            // A null name or non-positive length reads as empty.
            return c.name && c.name_length > 0 ? std::string_view(c.name, static_cast<size_t>(c.name_length))
                                               : std::string_view();
        },
        name, index);
}

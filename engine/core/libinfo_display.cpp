/*
 * Turns a library information record into text: the title first, then one indented line per pair,
 * with the pair count and lengths bounded by the record's fields.
 */
#include "engine/core/libinfo_display.h"

#include <algorithm>

std::string libinfo_display(const libinfo* record) {
    std::string out;
    if (!record) return out;
    out.append(record->title, static_cast<size_t>(std::max(record->title_length, 0)));
    out += '\n';
    for (int i = 0; i < std::min(record->pair_count, LIBINFO_MAX_PAIRS); ++i) {
        const libinfo_pair& p = record->pairs[i];
        out += "  ";
        out.append(p.label, static_cast<size_t>(std::max(p.label_length, 0)));
        // A label that already ends in a space, such as "Server version: ", gets no second one.
        if (!out.empty() && out.back() != ' ') out += ' ';
        out.append(p.value, static_cast<size_t>(std::max(p.value_length, 0)));
        out += '\n';
    }
    return out;
}

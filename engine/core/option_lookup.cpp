// Reading option values and the precedence of the two option levels.
#include "engine/core/option_lookup.h"

#include <cstring>

#include "engine/text/text_padded.h"

const optentry* option_entry(const optpair* pair, int entry) {
    if (!pair || !pair->driver_table || entry < 0 || entry >= pair->driver_count) return nullptr;
    return &pair->driver_table[entry];
}

const optentry* option_pick(const optpair* dataset, int dataset_entry, const optpair* libname, int libname_entry) {
    const optentry* ds = option_entry(dataset, dataset_entry);
    const optentry* lib = option_entry(libname, libname_entry);
    if (ds && ds->given) return ds;
    if (lib && lib->given) return lib;
    if (ds && ds->present) return ds;
    if (lib && lib->present) return lib;
    return nullptr;
}

bool option_text(const optentry* entry, const char** text, int32_t* length) {
    if (!entry || !entry->value || !entry->value->value.text) return false;
    *text = entry->value->value.text;
    *length = entry->value->value.length;
    return true;
}

bool option_integer(const optentry* entry, int32_t* value) {
    if (!entry || !entry->value) return false;
    *value = entry->value->value.length;
    return true;
}

bool option_is_word(const optentry* entry, const char* word) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!option_text(entry, &text, &length)) return false;
    return text_is_word(text, length, word, static_cast<int32_t>(std::strlen(word)));
}

/*
 * Reads DRAVELLO option entries by position, with bounds checks, preferring a data-set entry
 * marked present over the LIBNAME entry.
 */
#include "engine/query/dravello_opts.h"

#include "engine/core/option_lookup.h"

const optentry* dravello_entry_at(const optpair* pair, int entry) {
    if (!pair || !pair->dravello_table || entry < 0 || entry >= pair->dravello_count) return nullptr;
    return &pair->dravello_table[entry];
}

const optentry* dravello_pick(const optpair* dataset, int dataset_entry, const optpair* libname, int libname_entry) {
    const optentry* ds = dravello_entry_at(dataset, dataset_entry);
    // A data-set entry that exists but is not marked present still gives way to the LIBNAME entry.
    if (ds && ds->present) return ds;
    return dravello_entry_at(libname, libname_entry);
}

bool dravello_is(const optentry* entry, const char* word) { return entry && option_is_word(entry, word); }

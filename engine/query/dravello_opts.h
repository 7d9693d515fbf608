// DRAVELLO's own option entries as the driver reads them: by position in
// the generic table of an optpair, the data-set entry winning when present.
#pragma once
#include "host/option_records.h"

// DRAVELLO's LIBNAME entries the driver reads.
inline constexpr int DVL_CONNECTION = 2;       // SHARED, GLOBAL, UNIQUE, ...
inline constexpr int DVL_REREAD_OK = 4;        // YES/NO; NO demands a stable read
inline constexpr int DVL_READ_LOCK = 6;
inline constexpr int DVL_UPDATE_LOCK = 7;
inline constexpr int DVL_KEEP_TABLE_NAMES = 11;
// DRAVELLO's data-set entries the driver reads.
inline constexpr int DVD_READ_LOCK = 10;
inline constexpr int DVD_UPDATE_LOCK = 11;
inline constexpr int DVD_KEEP_COLUMN_NAMES = 17;

// The entry, or null when the pair, its table or the entry is absent.
const optentry* dravello_entry_at(const optpair* pair, int entry);
// The data-set entry when present, else the LIBNAME entry (either may be null).
const optentry* dravello_pick(const optpair* dataset, int dataset_entry, const optpair* libname, int libname_entry);
// True when the entry's text is the word, ignoring case.
bool dravello_is(const optentry* entry, const char* word);

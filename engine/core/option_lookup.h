// Reading option values: one entry of a pair's driver table, the entry that
// counts when an option exists at both levels, and typed views of a value.
#pragma once
#include <cstdint>

#include "host/option_records.h"

// The entry of a pair's driver table, or null when the pair, its table or
// the entry is absent.
const optentry* option_entry(const optpair* pair, int entry);

// The entry whose value counts for one option: the data-set entry if the
// user gave it; else the LIBNAME entry if the user gave it; else the
// data-set entry if present (a default marked present counts); else the
// LIBNAME entry if present; else null. Either pair may be null; an option
// of one level only is asked with NO_ENTRY for the other.
const optentry* option_pick(const optpair* dataset, int dataset_entry, const optpair* libname, int libname_entry);

// The value's text and length; false when the entry has no text value.
bool option_text(const optentry* entry, const char** text, int32_t* length);
// The integer of a number option (kept in the value's length word); false
// when the entry has no value record.
bool option_integer(const optentry* entry, int32_t* value);
// True when the entry's text is the word, ignoring case, as a whole.
bool option_is_word(const optentry* entry, const char* word);

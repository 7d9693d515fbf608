// Option look-up of the Azure Synapse loader: which level supplies a value
// (a data-set value given > a LIBNAME value given > a data-set default > a
// LIBNAME default) and typed views of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/option_records.h"

struct azure_opts {
    const optpair* libname;  // either may be null
    const optpair* dataset;
};

inline constexpr int AZ_NO_LIBNAME = -1;

// The entry that supplies the option, or null. A LIBNAME entry above 78 or
// a data-set entry above 60 is not looked up at that level.
const optentry* azsyn_opt_lookup(const azure_opts& o, int libname_entry, int dataset_entry);

// The value's text when the supplying entry holds one (possibly empty);
// nullopt when no level holds a value.
std::optional<std::string> azsyn_opt_text(const azure_opts& o, int libname_entry, int dataset_entry);
// True when the value equals the word ignoring case, as a whole.
bool azsyn_opt_is(const azure_opts& o, int libname_entry, int dataset_entry, const char* word);
// The number of a numeric option, or nullopt.
std::optional<int32_t> azsyn_opt_number(const azure_opts& o, int libname_entry, int dataset_entry);

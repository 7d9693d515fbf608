// Option look-up of the Azure Synapse loader.
#include "engine/bulk/azure_options.h"

#include "engine/core/option_lookup.h"

namespace {
constexpr int LAST_LIBNAME_ENTRY = 78;
constexpr int LAST_DATASET_ENTRY = 60;
}  // namespace

const optentry* azsyn_opt_lookup(const azure_opts& o, int libname_entry, int dataset_entry) {
    // An index below 0 or past the level's last entry makes that level count as absent:
    // option_pick gets a null list and entry 0 for it, and the other level alone can answer.
    const bool lib_ok = libname_entry >= 0 && libname_entry <= LAST_LIBNAME_ENTRY;
    const bool ds_ok = dataset_entry >= 0 && dataset_entry <= LAST_DATASET_ENTRY;
    return option_pick(ds_ok ? o.dataset : nullptr, ds_ok ? dataset_entry : 0, lib_ok ? o.libname : nullptr,
                       lib_ok ? libname_entry : 0);
}

std::optional<std::string> azsyn_opt_text(const azure_opts& o, int libname_entry, int dataset_entry) {
    const optentry* e = azsyn_opt_lookup(o, libname_entry, dataset_entry);
    // No entry, an entry not given, or one without a value record all mean no level holds a value:
    // nullopt, unlike the empty string a value record without text gives below.
    if (!e || !e->present || !e->value) return std::nullopt;
    const char* t = nullptr;
    int32_t n = 0;
    // An empty value counts as given: it has a value record without text.
    if (!option_text(e, &t, &n) || !t || n <= 0) return std::string();
    return std::string(t, static_cast<size_t>(n));
}

bool azsyn_opt_is(const azure_opts& o, int libname_entry, int dataset_entry, const char* word) {
    const optentry* e = azsyn_opt_lookup(o, libname_entry, dataset_entry);
    // A missing or not-given entry is false for any word, so a caller testing for a non-default
    // word falls back to its default.
    return e && e->present && option_is_word(e, word);
}

std::optional<int32_t> azsyn_opt_number(const azure_opts& o, int libname_entry, int dataset_entry) {
    const optentry* e = azsyn_opt_lookup(o, libname_entry, dataset_entry);
    int32_t v = 0;
    // A given entry whose value option_integer cannot read as an integer is also nullopt, the same
    // as no entry at all.
    if (!e || !e->present || !option_integer(e, &v)) return std::nullopt;
    return v;
}

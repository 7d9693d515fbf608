#include "engine/query/sqlstate_lists.h"

#include <cstring>

namespace {

bool member(const char* sqlstate, const char* const* list) {
    if (!sqlstate) return false;
    for (; *list; ++list)
        if (std::strncmp(sqlstate, *list, 5) == 0 && sqlstate[5] == '\0') return true;
    return false;
}

constexpr const char* k_not_found[] = {"S0002", "42S02", "42710", "42809", "45000",
                                       "S1000", "HY000", "42704", "42P01", nullptr};
constexpr const char* k_probe_absent[] = {"S0002", "42S02", "42710", "42809", "45000", "S1000",
                                          "HY000", "42000", "42704", "42P01", nullptr};
constexpr const char* k_drop_as_view[] = {"S0002", "42S02", "42710", "42704", "42809",
                                          "45000", "S1000", "HY000", "42P01", nullptr};

}  // namespace

bool sqlstate_table_not_found(const char* sqlstate) { return member(sqlstate, k_not_found); }
bool sqlstate_probe_absent(const char* sqlstate) { return member(sqlstate, k_probe_absent); }
bool sqlstate_drop_retry_as_view(const char* sqlstate) { return member(sqlstate, k_drop_as_view); }

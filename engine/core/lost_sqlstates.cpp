/*
 * Reports whether an ODBC SQLSTATE is one of four taken as a lost connection; a null sqlstate
 * gives false.
 */
#include "engine/core/lost_sqlstates.h"

#include <cstring>

bool sqlstate_says_connection_lost(const char* sqlstate) {
    static constexpr const char* k_lost_states[] = {"08S01", "08003", "08007", "HYT01"};
    for (const char* state : k_lost_states)
        if (sqlstate && std::strncmp(sqlstate, state, 5) == 0) return true;
    return false;
}

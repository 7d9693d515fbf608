// DRAVELLO's services that the stand-in does not provide. Their slots hold
// traps that name the service and stop the process, so a driver that
// reaches one shows it at once instead of jumping through a null pointer.
#include <cstdio>
#include <cstdlib>

#include "platform/dravello/dravello_entry.h"

namespace {

template <int Slot>
struct unprovided {
    static const char* name;
    [[noreturn]] static void trap() {
        std::fprintf(stderr, "stand-in DRAVELLO: service %s (slot %d) not provided\n", name, Slot);
        std::fflush(stderr);
        std::abort();
    }
};

#define UNPROVIDED(slot, service) \
    template <>                   \
    const char* unprovided<slot>::name = service

UNPROVIDED(SLOT_ENG_SQL_HOOK, "eng_sql_hook");
UNPROVIDED(SLOT_ENG_TABLE_HOOK, "eng_table_hook");
UNPROVIDED(SLOT_ENG_BUILD_STMT, "eng_build_stmt");
UNPROVIDED(SLOT_ENG_FNLIST_OPEN, "eng_fnlist_open");
UNPROVIDED(SLOT_ENG_FNLIST_READ, "eng_fnlist_read");
UNPROVIDED(SLOT_ENG_PARSE_SQL_FUNCTIONS, "eng_parse_sql_functions");
UNPROVIDED(SLOT_ENG_INFO_DEFAULT, "eng_info_default");
UNPROVIDED(SLOT_ENG_INFO_TEXT, "eng_info_text");
#undef UNPROVIDED

template <int... Slots>
void put_traps(dbms_vector* vector) {
    ((vector->set_slot(Slots, reinterpret_cast<const void*>(&unprovided<Slots>::trap))), ...);
}

}  // namespace

// The connect-string service (slot 622) is one DRAVELLO may leave empty;
// the driver answers for it then, so its slot stays null.
void put_unprovided_services(dbms_vector* vector) {
    put_traps<SLOT_ENG_SQL_HOOK, SLOT_ENG_TABLE_HOOK, SLOT_ENG_BUILD_STMT, SLOT_ENG_FNLIST_OPEN,
              SLOT_ENG_FNLIST_READ, SLOT_ENG_PARSE_SQL_FUNCTIONS, SLOT_ENG_INFO_DEFAULT, SLOT_ENG_INFO_TEXT>(vector);
}

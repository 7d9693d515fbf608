// DRAVELLO's hooks around blocking ODBC calls. The stand-in counts them in
// the vector's cells 711 and 712 and reports each call, with its
// arguments, to the host's record, so tests can see that a call was
// bracketed exactly once; the threaded read may call them from several
// threads at once.
#include <atomic>

#include "host/module_globals.h"
#include "platform/dravello/dravello_services.h"
#include "platform/host/standin_services.h"

namespace {
int32_t count_call(int32_t which, int32_t kind, dbms_vector* vector, host_lock* lock, int slot) {
    if (const host_vector* hv = module_host())
        host_call<svc::standin_hook_record>(hv, which, kind, static_cast<const void*>(vector),
                                            static_cast<const void*>(lock));
    if (!vector) return 0;
    std::atomic_ref<uint64_t>(*static_cast<uint64_t*>(vector->slot_address(slot))).fetch_add(1);
    return 0;
}
}  // namespace

int32_t eng_dbms_call_begin(int32_t kind, dbms_vector* vector, host_lock* lock) {
    return count_call(STANDIN_HOOK_BEGIN, kind, vector, lock, SLOT_STANDIN_CALL_BEGIN_COUNT);
}

int32_t eng_dbms_call_end(int32_t kind, dbms_vector* vector, host_lock* lock) {
    return count_call(STANDIN_HOOK_END, kind, vector, lock, SLOT_STANDIN_CALL_END_COUNT);
}

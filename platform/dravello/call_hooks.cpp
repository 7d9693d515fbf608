// DRAVELLO's hooks around blocking ODBC calls. The stand-in counts them so
// tests can see that a call was bracketed; the threaded read may call them
// from several threads at once.
#include <atomic>

#include "platform/dravello/dravello_services.h"

namespace {
int32_t count_call(dbms_vector* vector, int slot) {
    if (!vector) return 0;
    std::atomic_ref<uint64_t>(*static_cast<uint64_t*>(vector->slot_address(slot))).fetch_add(1);
    return 0;
}
}  // namespace

int32_t eng_dbms_call_begin(int32_t /*kind*/, dbms_vector* vector, host_lock* /*lock*/) {
    return count_call(vector, SLOT_STANDIN_CALL_BEGIN_COUNT);
}

int32_t eng_dbms_call_end(int32_t /*kind*/, dbms_vector* vector, host_lock* /*lock*/) {
    return count_call(vector, SLOT_STANDIN_CALL_END_COUNT);
}

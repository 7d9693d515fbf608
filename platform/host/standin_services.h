// Services of the stand-in host's own test-control group 500, which the
// system's libraries never call: the stand-in DRAVELLO reads the faults a
// test has set and reports the calls of its hooks through them.
#pragma once
#include <cstdint>

#include "host/host_services.h"

namespace svc {
// The status a test has set for the named fault ("dravello_entry", ...), 0 when none.
using standin_fault_status = host_service<500, 0, int32_t (*)(const char* name)>;
// One call of DRAVELLO's hooks around a blocking ODBC call: which hook
// (STANDIN_HOOK_BEGIN or STANDIN_HOOK_END) and the three arguments it got.
using standin_hook_record = host_service<500, 100, void (*)(int32_t which, int32_t kind, const void* vector,
                                                            const void* lock)>;
}  // namespace svc

inline constexpr int32_t STANDIN_HOOK_BEGIN = 1;
inline constexpr int32_t STANDIN_HOOK_END = 2;

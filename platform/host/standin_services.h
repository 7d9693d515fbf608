// Services of the stand-in host's own test-control group 500, which the
// system's libraries never call: the stand-in DRAVELLO reads the faults a
// test has set through them.
#pragma once
#include <cstdint>

#include "host/host_services.h"

namespace svc {
// The status a test has set for the named fault ("dravello_entry", ...), 0 when none.
using standin_fault_status = host_service<500, 0, int32_t (*)(const char* name)>;
}  // namespace svc

// The toolkit's wait objects: a wait on host events with a time limit.
#pragma once
#include <cstdint>

#include "host/host_objects.h"

struct host_wait_object;
struct host_wait_object_ops {
    // Waits until one of the events is posted: 0, TK_TIMEOUT when timeout_ms
    // (-1 = none) passes first, or a status for a malformed request.
    int32_t (*wait)(host_wait_object* wo, int32_t count, host_event* const* events, int32_t reserved,
                    uint8_t flags, int32_t timeout_ms);
};
struct host_wait_object {
    const host_wait_object_ops* ops;
};

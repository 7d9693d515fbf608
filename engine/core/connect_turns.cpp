// The engine-wide lock of the drivers' connects and disconnects, taken
// through the host's lock service.
#include "engine/core/connect_turns.h"

#include "host/host_lock.h"
#include "host/module_globals.h"

namespace {
constinit host_lock g_connect_turns{HOST_LOCK_FREE, nullptr};
}  // namespace

driver_connect_turn::driver_connect_turn() { host_lock_acquire(module_host(), &g_connect_turns); }

driver_connect_turn::~driver_connect_turn() { host_lock_release(module_host(), &g_connect_turns); }

// Timed waits on toolkit events: a wait ends when one of the events is
// posted (its posted state stays) or when the time limit passes.
#include "platform/host/wait_objects.h"

#include <chrono>

#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

bool any_posted_locked(int32_t count, host_event* const* events) {
    for (int32_t k = 0; k < count; ++k)
        if (event_posted_locked(events[k])) return true;
    return false;
}

int32_t wo_wait(host_wait_object* /*wo*/, int32_t count, host_event* const* events, int32_t /*reserved*/,
                uint8_t /*flags*/, int32_t timeout_ms) {
    if (count <= 0 || !events || timeout_ms < -1) return HOST_EBADARG;
    std::unique_lock lock(wait_mutex());
    for (int32_t k = 0; k < count; ++k)
        if (!event_known_locked(events[k])) return HOST_EBADARG;
    if (timeout_ms == -1) {
        wait_cv().wait(lock, [&] { return any_posted_locked(count, events); });
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    return wait_cv().wait_until(lock, deadline, [&] { return any_posted_locked(count, events); }) ? 0 : TK_TIMEOUT;
}

constexpr host_wait_object_ops k_wait_ops = {&wo_wait};
host_wait_object g_for_events{&k_wait_ops};
host_wait_object g_default{&k_wait_ops};

}  // namespace

host_wait_object* wait_object_for(int32_t count, host_event* const* events) {
    if (count <= 0 || !events || fault_status("toolkit_wait_object")) return nullptr;
    return &g_for_events;
}

host_wait_object* default_wait_object() { return fault_status("toolkit_default_wait") ? nullptr : &g_default; }

}  // namespace standin::detail

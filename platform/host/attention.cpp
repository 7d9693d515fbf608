// The user's interrupt. An installed routine belongs to the thread (the
// task) that installed it and runs on that thread inside one of its host
// waits (wtgwait, a toolkit thread wait) while delivery is enabled; an
// attention raised while that thread does not wait (or while delivery is
// off) stays pending until one of its waits can deliver it.
#include <thread>

#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

// All guarded by wait_mutex().
attention_routine g_routine = nullptr;
std::thread::id g_owner;
bool g_enabled = false;
bool g_pending = false;

int32_t attention_install_service(int32_t /*a*/, int32_t /*b*/, attention_routine routine) {
    std::lock_guard lock(wait_mutex());
    g_routine = routine;
    g_owner = std::this_thread::get_id();
    g_enabled = routine != nullptr;
    wait_cv().notify_all();
    return 0;
}

int32_t attention_disable_service(int32_t /*a*/, int32_t /*b*/) {
    std::lock_guard lock(wait_mutex());
    g_enabled = false;
    return 0;
}

int32_t attention_remove_service(attention_routine routine) {
    std::lock_guard lock(wait_mutex());
    if (routine != g_routine) return HOST_ENOTFOUND;
    g_routine = nullptr;
    g_owner = std::thread::id();
    g_enabled = false;
    return 0;
}

}  // namespace

attention_routine attention_due_locked() {
    if (!g_pending || !g_enabled || !g_routine || g_owner != std::this_thread::get_id()) return nullptr;
    g_pending = false;
    return g_routine;
}

void attention_start() {
    {
        std::lock_guard lock(wait_mutex());
        g_routine = nullptr;
        g_owner = std::thread::id();
        g_enabled = false;
        g_pending = false;
    }
    serve<svc::attention_install>(&attention_install_service);
    serve<svc::attention_disable>(&attention_disable_service);
    serve<svc::attention_remove>(&attention_remove_service);
}

}  // namespace detail

void raise_attention() {
    std::lock_guard lock(detail::wait_mutex());
    detail::g_pending = true;
    detail::wait_cv().notify_all();
}

}  // namespace standin

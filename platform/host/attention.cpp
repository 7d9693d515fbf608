// The user's interrupt. An installed routine runs on the thread that waits
// in wtgwait while delivery is enabled; an attention raised while nobody
// waits (or while delivery is off) stays pending until a wait can deliver it.
#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

// All guarded by wait_mutex().
attention_routine g_routine = nullptr;
bool g_enabled = false;
bool g_pending = false;

int32_t attention_install_service(int32_t /*a*/, int32_t /*b*/, attention_routine routine) {
    std::lock_guard lock(wait_mutex());
    g_routine = routine;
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
    g_enabled = false;
    return 0;
}

}  // namespace

attention_routine attention_due_locked() {
    if (!g_pending || !g_enabled || !g_routine) return nullptr;
    g_pending = false;
    return g_routine;
}

void attention_start() {
    {
        std::lock_guard lock(wait_mutex());
        g_routine = nullptr;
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

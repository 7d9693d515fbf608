// The user's interrupt. Each thread is a task of its own with its own
// attention routine: installed, disabled and removed by that thread, run on
// that thread inside one of its host waits (wtgwait, a toolkit thread wait)
// while delivery is enabled. An attention raised reaches every thread that
// has a routine; raised while none has one, or while delivery is off, it
// stays pending until a wait can deliver it.
#include <thread>
#include <unordered_map>

#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

struct task_attention {
    attention_routine routine = nullptr;
    bool enabled = false;
    bool pending = false;
};

// All guarded by wait_mutex().
std::unordered_map<std::thread::id, task_attention> g_tasks;
bool g_unclaimed = false;  // raised while no thread had a routine

int32_t attention_install_service(int32_t /*a*/, int32_t /*b*/, attention_routine routine) {
    std::lock_guard lock(wait_mutex());
    task_attention& t = g_tasks[std::this_thread::get_id()];
    t.routine = routine;
    t.enabled = routine != nullptr;
    // No wait is woken: the installing thread is not in one, and its next
    // wait looks for a pending attention before it sleeps. Waking every
    // sleeper here cost each statement handed to a worker a wake-up of
    // every waiting thread in the process.
    return 0;
}

int32_t attention_disable_service(int32_t /*a*/, int32_t /*b*/) {
    std::lock_guard lock(wait_mutex());
    auto it = g_tasks.find(std::this_thread::get_id());
    if (it != g_tasks.end()) it->second.enabled = false;
    return 0;
}

int32_t attention_remove_service(attention_routine routine) {
    std::lock_guard lock(wait_mutex());
    auto it = g_tasks.find(std::this_thread::get_id());
    if (it == g_tasks.end() || !routine || it->second.routine != routine) return HOST_ENOTFOUND;
    // An attention that reached this task and was not delivered goes with
    // the routine. The entry stays for the thread's next install, which
    // then allocates nothing (a worker's requester installs one for every
    // statement).
    it->second = task_attention{};
    return 0;
}

}  // namespace

attention_routine attention_due_locked() {
    auto it = g_tasks.find(std::this_thread::get_id());
    if (it == g_tasks.end()) return nullptr;
    task_attention& t = it->second;
    if (!t.routine || !t.enabled || !(t.pending || g_unclaimed)) return nullptr;
    t.pending = false;
    g_unclaimed = false;
    return t.routine;
}

void attention_start() {
    {
        std::lock_guard lock(wait_mutex());
        g_tasks.clear();
        g_unclaimed = false;
    }
    serve<svc::attention_install>(&attention_install_service);
    serve<svc::attention_disable>(&attention_disable_service);
    serve<svc::attention_remove>(&attention_remove_service);
}

}  // namespace detail

void raise_attention() {
    std::lock_guard lock(detail::wait_mutex());
    bool reached = false;
    for (auto& [id, t] : detail::g_tasks)
        if (t.routine) {
            t.pending = true;
            reached = true;
        }
    if (!reached) detail::g_unclaimed = true;
    detail::wait_cv().notify_all();
}

void withdraw_attention() {
    std::lock_guard lock(detail::wait_mutex());
    for (auto& [id, t] : detail::g_tasks) t.pending = false;
    detail::g_unclaimed = false;
}

}  // namespace standin

#include "platform/dravello/read_thread_pool.h"

#include <vector>

#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

struct pool_slot {
    const std::function<void(int32_t)>* task;
    int32_t index;
    host_event* ended;
    host_thread* thread;
};

int32_t run_slot(void* arg) {
    const auto* slot = static_cast<const pool_slot*>(arg);
    (*slot->task)(slot->index);
    return 0;
}

host_event* new_event(host_toolkit* tk) {
    host_event_desc desc{};
    return tk->ops->create_event(tk, &desc);
}

// A running task still uses its slot: only its end lets the pool go on.
void wait_for_end(pool_slot& slot) {
    int32_t index = -1;
    int32_t rc;
    do {
        rc = slot.thread->ops->wait(slot.thread, 1, &slot.ended, &index, 0, -1);
    } while (rc == TK_TIMEOUT);
}

}  // namespace

int32_t run_on_threads(int32_t count, const std::function<void(int32_t)>& task) {
    host_toolkit* tk = module_state().toolkit;
    if (!tk) return HOST_EBADARG;
    if (count <= 0) return 0;
    std::vector<pool_slot> slots(static_cast<size_t>(count));
    host_event* start = new_event(tk);
    int32_t rc = start ? 0 : X_ENOMEM;
    int32_t made = 0;
    for (; rc == 0 && made < count; ++made) {
        pool_slot& slot = slots[static_cast<size_t>(made)];
        slot = {&task, made, new_event(tk), nullptr};
        if (slot.ended) {
            host_thread_params params{};
            params.routine = &run_slot;
            params.arg = &slot;
            params.start_event = start;
            params.end_event = slot.ended;
            slot.thread = tk->ops->create_thread(tk, &params);
        }
        if (!slot.thread) rc = X_ENOMEM;
    }
    if (rc == 0) {
        start->ops->post(start, 0);
        for (pool_slot& slot : slots) wait_for_end(slot);
    }
    // Threads whose start was never posted end here without running.
    for (int32_t i = 0; i < made; ++i) {
        pool_slot& slot = slots[static_cast<size_t>(i)];
        if (slot.thread) slot.thread->ops->release(slot.thread);
        if (slot.ended) slot.ended->ops->release(slot.ended);
    }
    if (start) start->ops->release(start);
    return rc;
}

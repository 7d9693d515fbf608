// Threads made through the toolkit. A thread waits for its start event,
// runs the routine, then posts its end event with the routine's result.
//
// Release: a thread that has ended is joined. One that was never started is
// told to end without running the routine and joined. One whose routine is
// still running is let go: it finishes on its own and then posts nothing,
// since its owner has given it up. host_stop waits a few seconds for such
// threads; one still running then is misuse (a test that leaves a thread
// behind fails).
#include "platform/host/threads.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_map>

#include "host/status_codes.h"
#include "platform/host/events.h"
#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin::detail {
namespace {

struct thread_record {
    host_thread base;  // first: the object handed out
    host_thread_params params{};
    std::thread thread;
    // Guarded by wait_mutex().
    bool ended = false;
    bool released = false;
    bool cancelled = false;
};

// Guarded by wait_mutex(): the threads handed out and the released ones
// still running.
std::unordered_map<thread_record*, std::shared_ptr<thread_record>> g_threads;
std::unordered_map<thread_record*, std::shared_ptr<thread_record>> g_let_go;

void run_thread(std::shared_ptr<thread_record> rec) {
    {
        std::unique_lock lock(wait_mutex());
        wait_cv().wait(lock, [&] {
            return rec->cancelled || !rec->params.start_event || event_posted_locked(rec->params.start_event);
        });
        if (rec->cancelled) {
            rec->ended = true;
            wait_cv().notify_all();
            return;
        }
    }
    int32_t result = rec->params.routine(rec->params.arg);
    wake_list wakes;
    std::lock_guard lock(wait_mutex());
    rec->ended = true;
    if (!rec->released) {
        if (rec->params.end_event)
            event_post_locked(rec->params.end_event, static_cast<uint64_t>(static_cast<int64_t>(result)), &wakes);
    } else {
        g_let_go.erase(rec.get());
    }
    wait_cv().notify_all();
    // wakes (declared first) wakes after the lock is let go.
}

// Waits until one of the events is posted (index names it); TK_TIMEOUT
// when timeout_ms (not -1) or the thread's wait limit passes first. An
// attention raised meanwhile runs its routine on this thread, and the wait
// goes on.
int32_t th_wait(host_thread* /*th*/, int32_t count, host_event* const* events, int32_t* index, int32_t /*reserved*/,
                int32_t timeout_ms) {
    if (index) *index = -1;
    if (!index || count <= 0 || !events) return HOST_EBADARG;
    const int32_t limit_ms = this_thread_state().wait_limit_ms;
    if (timeout_ms < 0 || (limit_ms >= 0 && limit_ms < timeout_ms)) timeout_ms = limit_ms;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    std::unique_lock lock(wait_mutex());
    auto posted = [&] {
        for (int32_t k = 0; k < count; ++k)
            if (event_posted_locked(events[k])) {
                *index = k;
                return true;
            }
        return false;
    };
    for (;;) {
        if (posted()) return 0;
        if (attention_routine routine = attention_due_locked()) {
            lock.unlock();
            routine();
            lock.lock();
            continue;
        }
        const void* const* keys = reinterpret_cast<const void* const*>(events);
        if (timeout_ms < 0) {
            wait_cv().wait(lock, keys, count);
        } else if (wait_cv().wait_until(lock, deadline, keys, count) == std::cv_status::timeout) {
            return posted() ? 0 : TK_TIMEOUT;
        }
    }
}

void th_release(host_thread* th) {
    std::shared_ptr<thread_record> rec;
    {
        std::unique_lock lock(wait_mutex());
        auto it = g_threads.find(reinterpret_cast<thread_record*>(th));
        if (it == g_threads.end()) return;
        rec = it->second;
        g_threads.erase(it);
        if (!rec->ended) {
            bool started = !rec->params.start_event || event_posted_locked(rec->params.start_event);
            if (started) {
                rec->released = true;
                g_let_go.emplace(rec.get(), rec);
                rec->thread.detach();
                return;
            }
            rec->cancelled = true;
            wait_cv().notify_all();
        }
    }
    if (rec->thread.joinable()) rec->thread.join();
}

constexpr host_thread_ops k_thread_ops = {&th_wait, &th_release};

}  // namespace

host_thread* thread_new(const host_thread_params* params) {
    if (!params || !params->routine) return nullptr;
    if (!object_creation_permitted()) return nullptr;
    auto rec = std::make_shared<thread_record>();
    rec->base.ops = &k_thread_ops;
    rec->params = *params;
    std::lock_guard lock(wait_mutex());
    try {
        rec->thread = std::thread(run_thread, rec);
    } catch (...) {
        return nullptr;
    }
    g_threads.emplace(rec.get(), rec);
    return &rec->base;
}

int64_t threads_live() {
    std::lock_guard lock(wait_mutex());
    return static_cast<int64_t>(g_threads.size() + g_let_go.size());
}

void threads_start() { threads_stop(); }

void threads_stop() {
    std::vector<std::shared_ptr<thread_record>> owned;
    {
        std::unique_lock lock(wait_mutex());
        for (auto& [p, rec] : g_threads) {
            rec->cancelled = true;  // one that never started ends now
            owned.push_back(rec);
        }
        g_threads.clear();
        wait_cv().notify_all();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        auto all_ended = [&] {
            for (auto& rec : owned)
                if (!rec->ended) return false;
            return g_let_go.empty();
        };
        if (!wait_cv().wait_until(lock, deadline, all_ended)) misuse_report("a thread is still running at host stop", nullptr);
    }
    for (auto& rec : owned) {
        bool ended;
        {
            std::lock_guard lock(wait_mutex());
            ended = rec->ended;
        }
        if (rec->thread.joinable()) {
            if (ended) rec->thread.join();
            else rec->thread.detach();
        }
    }
}

}  // namespace standin::detail

// The slow path of the host_lock. A lock whose word is taken is marked
// contended (HOST_LOCK_CONTENDED) before its waiter sleeps, so the owner's
// fast-path release fails and comes here to wake it. Waiters are counted
// per lock address, so the last one to get the lock puts the word back to
// plain HOST_LOCK_HELD and the fast path works again.
//
// A lock whose word was never set by lock_init (zero-filled, or garbage),
// and a release of a lock that nobody holds, are misuse: reported and
// counted; the lock is then taken as initialised and free, so the caller
// goes on.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

constexpr int64_t HOST_LOCK_CONTENDED = 0x4239258;

struct lock_node_record {
    uint64_t id;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::unordered_map<host_lock*, int> g_waiters;
std::unordered_set<lock_node_record*> g_nodes;

std::atomic_ref<int64_t> word_of(host_lock* lock) { return std::atomic_ref<int64_t>(lock->word); }

void lock_acquire_slow_service(host_lock* lock) {
    if (!lock) return;
    std::unique_lock guard(g_mutex);
    auto word = word_of(lock);
    bool waited = false;
    for (;;) {
        int64_t w = word.load(std::memory_order_acquire);
        if (w != HOST_LOCK_FREE && w != HOST_LOCK_HELD && w != HOST_LOCK_CONTENDED) {
            misuse_report("use of a lock that was never initialised", lock);
            word.compare_exchange_strong(w, HOST_LOCK_FREE, std::memory_order_relaxed);
            continue;
        }
        if (w == HOST_LOCK_FREE) {
            int remaining = g_waiters[lock] - (waited ? 1 : 0);
            int64_t taken = remaining > 0 ? HOST_LOCK_CONTENDED : HOST_LOCK_HELD;
            if (word.compare_exchange_strong(w, taken, std::memory_order_acquire)) break;
            continue;
        }
        if (w == HOST_LOCK_HELD && !word.compare_exchange_strong(w, HOST_LOCK_CONTENDED, std::memory_order_relaxed))
            continue;
        if (!waited) {
            ++g_waiters[lock];
            waited = true;
        }
        g_cv.wait(guard);
    }
    if (waited && --g_waiters[lock] == 0) g_waiters.erase(lock);
}

void lock_release_slow_service(host_lock* lock) {
    if (!lock) return;
    std::lock_guard guard(g_mutex);
    const int64_t w = word_of(lock).load(std::memory_order_acquire);
    if (w == HOST_LOCK_FREE) {
        misuse_report("release of a lock that is not held", lock);
        return;
    }
    if (w != HOST_LOCK_HELD && w != HOST_LOCK_CONTENDED) misuse_report("use of a lock that was never initialised", lock);
    word_of(lock).store(HOST_LOCK_FREE, std::memory_order_release);
    g_cv.notify_all();
}

// An owner node; attaching it to a lock sends every acquire and release of
// that lock through the slow path.
host_lock_node* lock_node_new_service(host_lock* /*lock*/) {
    std::lock_guard guard(g_mutex);
    auto* node = new lock_node_record{g_nodes.size() + 1};
    g_nodes.insert(node);
    return reinterpret_cast<host_lock_node*>(node);
}

void lock_init_service(host_lock* lock) {
    if (!lock) return;
    word_of(lock).store(HOST_LOCK_FREE, std::memory_order_release);
    std::atomic_ref<host_lock_node*>(lock->owner).store(nullptr, std::memory_order_release);
}

}  // namespace

void locks_start() {
    locks_stop();
    serve<svc::lock_acquire_slow>(&lock_acquire_slow_service);
    serve<svc::lock_release_slow>(&lock_release_slow_service);
    serve<svc::lock_node_new>(&lock_node_new_service);
    serve<svc::lock_init>(&lock_init_service);
}

void locks_stop() {
    std::lock_guard guard(g_mutex);
    for (auto* node : g_nodes) delete node;
    g_nodes.clear();
    g_waiters.clear();
}

}  // namespace standin::detail

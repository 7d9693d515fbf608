// The libraries' side of the host_lock: the fast path takes a free lock with
// one compare-exchange of its word (HOST_LOCK_FREE to HOST_LOCK_HELD) while
// no owner node is attached; everything else goes to the host's slow path,
// which may leave other values in the word (a contended lock) so that the
// fast path of the releaser fails and the host can wake the waiters.
#pragma once
#include <atomic>

#include "host/host_services.h"

inline void host_lock_acquire(const host_vector* hv, host_lock* lock) {
    std::atomic_ref<host_lock_node*> owner(lock->owner);
    std::atomic_ref<int64_t> word(lock->word);
    int64_t expected = HOST_LOCK_FREE;
    if (owner.load(std::memory_order_relaxed) == nullptr &&
        word.compare_exchange_strong(expected, HOST_LOCK_HELD, std::memory_order_acquire))
        return;
    host_call<svc::lock_acquire_slow>(hv, lock);
}

inline void host_lock_release(const host_vector* hv, host_lock* lock) {
    std::atomic_ref<host_lock_node*> owner(lock->owner);
    std::atomic_ref<int64_t> word(lock->word);
    int64_t expected = HOST_LOCK_HELD;
    if (owner.load(std::memory_order_relaxed) == nullptr &&
        word.compare_exchange_strong(expected, HOST_LOCK_FREE, std::memory_order_release))
        return;
    host_call<svc::lock_release_slow>(hv, lock);
}

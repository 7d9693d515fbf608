// The wake-ups of the stand-in's waits. Every wait sleeps on its thread's
// own condition variable, registered with what it waits for; a post wakes
// only the waits for that event or wait area, everything else (attention,
// thread start and end, cancellation) wakes them all. One shared condition
// variable would wake every waiting thread of the process at each post,
// which costs milliseconds per hand-off once a few engines run statements
// side by side.
//
// A post can hand its wake-ups to a wake_list and make them after it has let
// go of wait_mutex(): a thread woken while the poster still holds the mutex
// would only block on it again at once. The list keeps each condition
// variable alive until it is notified, so a wait that ends meanwhile (a
// time-out, a spurious wake-up) and its thread's end are harmless; a late
// wake-up of a later wait is spurious, and every wait looks again.
// Every member of wait_signal is called with wait_mutex() held.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace standin::detail {

class wake_list {
public:
    wake_list() = default;
    wake_list(const wake_list&) = delete;
    wake_list& operator=(const wake_list&) = delete;
    ~wake_list() { wake(); }
    // Without wait_mutex() held.
    void wake();

private:
    friend class wait_signal;
    static constexpr int CAPACITY = 8;
    std::array<std::shared_ptr<std::condition_variable>, CAPACITY> wakes_;
    int count_ = 0;
};

class wait_signal {
public:
    using clock = std::chrono::steady_clock;
    using lock_type = std::unique_lock<std::mutex>;

    // Wakes every wait.
    void notify_all();
    // Wakes the waits for either key and those that named none; with later,
    // those wake-ups are made when the list wakes (past its room, at once).
    void notify_for(const void* a, const void* b, wake_list* later = nullptr);

    // keys: what the wait is for; none: woken by every notification.
    void wait(lock_type& lock, const void* const* keys = nullptr, int32_t count = 0);
    std::cv_status wait_until(lock_type& lock, clock::time_point deadline, const void* const* keys = nullptr,
                              int32_t count = 0);

    template <typename Pred>
    void wait(lock_type& lock, Pred done) {
        while (!done()) wait(lock);
    }
    template <typename Pred>
    bool wait_until(lock_type& lock, clock::time_point deadline, Pred done) {
        while (!done())
            if (wait_until(lock, deadline) == std::cv_status::timeout) return done();
        return true;
    }

private:
    struct sleeper {
        std::shared_ptr<std::condition_variable> cv;
        const void* const* keys;
        int32_t count;
    };
    struct registration;
    std::vector<sleeper*> sleepers_;
};

}  // namespace standin::detail

// The wake-ups of the stand-in's waits. Every wait sleeps on a condition
// variable of its own, registered with what it waits for; a post wakes only
// the waits for that event or wait area, everything else (attention, thread
// start and end, cancellation) wakes them all. One shared condition variable
// would wake every waiting thread of the process at each post, which costs
// milliseconds per hand-off once a few engines run statements side by side.
// Every member is called with wait_mutex() held.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace standin::detail {

class wait_signal {
public:
    using clock = std::chrono::steady_clock;
    using lock_type = std::unique_lock<std::mutex>;

    // Wakes every wait.
    void notify_all();
    // Wakes the waits for either key and those that named none.
    void notify_for(const void* a, const void* b);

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
        std::condition_variable cv;
        const void* const* keys;
        int32_t count;
    };
    struct registration;
    std::vector<sleeper*> sleepers_;
};

}  // namespace standin::detail

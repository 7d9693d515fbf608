#include "platform/host/wait_signal.h"

#include <algorithm>

namespace standin::detail {
namespace {

// Made once per thread and reused by each of its waits (a thread is in at
// most one wait at a time: an attention routine runs outside the sleep).
const std::shared_ptr<std::condition_variable>& this_thread_cv() {
    thread_local const auto cv = std::make_shared<std::condition_variable>();
    return cv;
}

}  // namespace

// A sleeper is registered only while it sleeps.
struct wait_signal::registration {
    std::vector<sleeper*>& list;
    sleeper* self;
    registration(std::vector<sleeper*>& l, sleeper* s) : list(l), self(s) { list.push_back(self); }
    ~registration() { list.erase(std::find(list.begin(), list.end(), self)); }
};

void wake_list::wake() {
    for (int k = 0; k < count_; ++k) {
        wakes_[k]->notify_one();
        wakes_[k].reset();
    }
    count_ = 0;
}

void wait_signal::notify_all() {
    for (sleeper* s : sleepers_) s->cv->notify_one();
}

void wait_signal::notify_for(const void* a, const void* b, wake_list* later) {
    for (sleeper* s : sleepers_) {
        bool wanted = s->count == 0;
        for (int32_t k = 0; k < s->count && !wanted; ++k) wanted = (a && s->keys[k] == a) || (b && s->keys[k] == b);
        if (!wanted) continue;
        if (later && later->count_ < wake_list::CAPACITY) later->wakes_[later->count_++] = s->cv;
        else s->cv->notify_one();
    }
}

void wait_signal::wait(lock_type& lock, const void* const* keys, int32_t count) {
    sleeper self{this_thread_cv(), keys, keys ? count : 0};
    registration r(sleepers_, &self);
    self.cv->wait(lock);
}

std::cv_status wait_signal::wait_until(lock_type& lock, clock::time_point deadline, const void* const* keys,
                                       int32_t count) {
    sleeper self{this_thread_cv(), keys, keys ? count : 0};
    registration r(sleepers_, &self);
    return self.cv->wait_until(lock, deadline);
}

}  // namespace standin::detail

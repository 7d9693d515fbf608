#include "platform/host/thread_state.h"

#include <atomic>

#include "platform/host/standin.h"

namespace standin {
namespace detail {
namespace {

std::atomic<uint64_t> g_generation{1};

bool count_and_check(int64_t& count, int64_t& fails_at) {
    ++count;
    if (fails_at != 0 && count == fails_at) {
        fails_at = 0;
        return false;
    }
    return true;
}

}  // namespace

thread_state& this_thread_state() {
    thread_local thread_state state;
    const uint64_t now = g_generation.load(std::memory_order_acquire);
    if (state.generation != now) {
        state = thread_state{};
        state.generation = now;
    }
    return state;
}

void thread_states_renew() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

bool allocation_permitted() {
    thread_state& s = this_thread_state();
    return count_and_check(s.allocations, s.allocation_fails_at);
}

bool object_creation_permitted() {
    thread_state& s = this_thread_state();
    return count_and_check(s.objects, s.object_fails_at);
}

int32_t conversion_failure() {
    thread_state& s = this_thread_state();
    const int32_t status = s.conversion_status;
    return count_and_check(s.conversions, s.conversion_fails_at) ? 0 : status;
}

}  // namespace detail

void fail_allocation(int64_t nth) {
    detail::thread_state& s = detail::this_thread_state();
    s.allocation_fails_at = nth > 0 ? s.allocations + nth : 0;
}

int64_t allocations_made() { return detail::this_thread_state().allocations; }

void fail_object(int64_t nth) {
    detail::thread_state& s = detail::this_thread_state();
    s.object_fails_at = nth > 0 ? s.objects + nth : 0;
}

int64_t objects_made() { return detail::this_thread_state().objects; }

void fail_conversion(int64_t nth, int32_t status) {
    detail::thread_state& s = detail::this_thread_state();
    s.conversion_fails_at = nth > 0 && status != 0 ? s.conversions + nth : 0;
    s.conversion_status = status;
}

int64_t conversions_made() { return detail::this_thread_state().conversions; }

void set_wait_limit(int32_t milliseconds) {
    detail::this_thread_state().wait_limit_ms = milliseconds < 0 ? -1 : milliseconds;
}

}  // namespace standin

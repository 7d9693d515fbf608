// Clock readings, sleep and yield. A test may put the clock under its own
// control: readings then answer the time it set, so measured seconds can be
// asserted exactly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_now{0};
std::atomic<uint64_t> g_manual_step{0};
std::atomic<bool> g_sleep_virtual{false};
std::atomic<int64_t> g_slept_ms{0};

// A monotonic reading in nanoseconds.
void clock_read_service(uint64_t* slot) {
    if (!slot) return;
    if (g_manual.load()) {
        *slot = g_manual_now.fetch_add(g_manual_step.load());
        return;
    }
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    *slot = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double clock_seconds_service(const uint64_t* earlier, const uint64_t* later) {
    if (!earlier || !later) return 0.0;
    return static_cast<double>(static_cast<int64_t>(*later - *earlier)) / 1e9;
}

void sleep_service(int32_t milliseconds, int32_t /*a*/, int32_t /*b*/) {
    if (g_sleep_virtual.load()) {
        if (milliseconds > 0) g_slept_ms.fetch_add(milliseconds);
        std::this_thread::yield();
        return;
    }
    // A loader sleeps between its connects to a pipe: the sleep ends as soon
    // as the reader of a pipe of this thread opens it, so a load does not
    // wait out a whole retry step for a reader that came at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (milliseconds > 0 && std::chrono::steady_clock::now() < end) {
        if (pipe_reader_arrived()) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(1), end - std::chrono::steady_clock::now()));
    }
}

void yield_service() { std::this_thread::yield(); }

}  // namespace

void clock_start() {
    g_manual = false;
    g_manual_now = 0;
    g_manual_step = 0;
    g_sleep_virtual = false;
    g_slept_ms = 0;
    serve<svc::clock_read>(&clock_read_service);
    serve<svc::clock_seconds>(&clock_seconds_service);
    serve<svc::sleep>(&sleep_service);
    serve<svc::yield>(&yield_service);
}

}  // namespace standin::detail

namespace standin {

void clock_manual(uint64_t start_ns, uint64_t step_ns) {
    detail::g_manual_now = start_ns;
    detail::g_manual_step = step_ns;
    detail::g_manual = true;
}

void clock_set(uint64_t now_ns) { detail::g_manual_now = now_ns; }

void clock_real() { detail::g_manual = false; }

void sleep_virtual(bool on) {
    detail::g_slept_ms = 0;
    detail::g_sleep_virtual = on;
}
int64_t slept_milliseconds() { return detail::g_slept_ms.load(); }

}  // namespace standin

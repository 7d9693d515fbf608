// Clock readings, sleep and yield.
#include <chrono>
#include <thread>

#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

// A monotonic reading in nanoseconds.
void clock_read_service(uint64_t* slot) {
    if (!slot) return;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    *slot = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double clock_seconds_service(const uint64_t* earlier, const uint64_t* later) {
    if (!earlier || !later) return 0.0;
    return static_cast<double>(static_cast<int64_t>(*later - *earlier)) / 1e9;
}

void sleep_service(int32_t milliseconds, int32_t /*a*/, int32_t /*b*/) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void yield_service() { std::this_thread::yield(); }

}  // namespace

void clock_start() {
    serve<svc::clock_read>(&clock_read_service);
    serve<svc::clock_seconds>(&clock_seconds_service);
    serve<svc::sleep>(&sleep_service);
    serve<svc::yield>(&yield_service);
}

}  // namespace standin::detail

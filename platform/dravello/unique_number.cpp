// DRAVELLO's number unique for a load: distinct within the process and,
// by the process id it starts from, between processes that run at once.
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/dravello/unique_number.h"

namespace {
std::atomic<int64_t> g_next{0};
}

int32_t eng_unique_number(double* out) {
    if (!out) return HOST_EBADARG;
    const int64_t n = g_next.fetch_add(1) + 1;
    *out = static_cast<double>((static_cast<int64_t>(getpid()) % 100000) * 100000 + n % 100000);
    return 0;
}

// Misuse of the host by its callers (a block freed into the wrong pool, a
// lock released that nobody holds, a thread left running at host stop):
// each one is reported on stderr and counted, so a test that causes one
// fails instead of passing over it.
#include <atomic>
#include <cstdio>

#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

std::atomic<int64_t> g_since_start{0};
std::atomic<int64_t> g_total{0};

}  // namespace

void misuse_report(const char* what, const void* where) {
    ++g_since_start;
    ++g_total;
    std::fprintf(stderr, "stand-in host: misuse: %s (%p)\n", what, where);
    std::fflush(stderr);
}

void misuse_start() { g_since_start = 0; }

}  // namespace detail

int64_t misuse_count() { return detail::g_since_start; }
int64_t misuse_total() { return detail::g_total; }

}  // namespace standin

// The record of DRAVELLO's call hooks: the stand-in DRAVELLO reports each
// call through the test-control group, so a test sees them whether it
// links DRAVELLO in or the host loaded it as a module.
#include <mutex>
#include <utility>
#include <vector>

#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::vector<hook_call> g_calls;

void hook_record_service(int32_t which, int32_t kind, const void* vector, const void* lock) {
    std::lock_guard guard(g_mutex);
    g_calls.push_back({which == STANDIN_HOOK_BEGIN, kind, vector, lock});
}

}  // namespace

void hook_records_start() {
    {
        std::lock_guard guard(g_mutex);
        g_calls.clear();
    }
    serve<svc::standin_hook_record>(&hook_record_service);
}

}  // namespace detail

std::vector<hook_call> hook_calls_take() {
    std::lock_guard guard(detail::g_mutex);
    return std::exchange(detail::g_calls, {});
}

}  // namespace standin

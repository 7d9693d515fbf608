// Named values: 64-bit values kept by scope and name. The scope of the
// host's task record is the calling thread's own task (thread_state.h), so
// threads that each run statements never see one another's values.
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/thread_state.h"

namespace standin::detail {
namespace {

std::mutex g_mutex;
std::map<std::pair<void*, std::string>, uint64_t> g_values;

std::string name_of(const char* name, int32_t len) {
    return name && len > 0 ? std::string(name, strnlen(name, static_cast<size_t>(len))) : std::string();
}

int32_t named_value_set_service(void* scope, int32_t /*mode*/, const char* name, int32_t name_len, uint64_t value) {
    std::string key = name_of(name, name_len);
    if (key.empty()) return HOST_EBADARG;
    if (scope == task_context()) {
        this_thread_state().task_values[key] = value;
        return 0;
    }
    std::lock_guard lock(g_mutex);
    g_values[{scope, key}] = value;
    return 0;
}

// A name that was never set reads as 0.
int32_t named_value_get_service(void* scope, int32_t /*mode*/, const char* name, int32_t name_len, uint64_t* value,
                                int32_t /*flags*/) {
    if (!value) return HOST_EBADARG;
    *value = 0;
    std::string key = name_of(name, name_len);
    if (key.empty()) return HOST_EBADARG;
    if (scope == task_context()) {
        const auto& values = this_thread_state().task_values;
        if (auto it = values.find(key); it != values.end()) *value = it->second;
        return 0;
    }
    std::lock_guard lock(g_mutex);
    auto it = g_values.find({scope, key});
    if (it != g_values.end()) *value = it->second;
    return 0;
}

}  // namespace

void named_values_start() {
    named_values_stop();
    serve<svc::named_value_set>(&named_value_set_service);
    serve<svc::named_value_get>(&named_value_get_service);
}

void named_values_stop() {
    std::lock_guard lock(g_mutex);
    g_values.clear();
}

}  // namespace standin::detail

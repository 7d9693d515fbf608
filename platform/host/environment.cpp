// Environment look-up: the host's own overrides (env_set, env_unset) come
// before the process environment.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::map<std::string, std::optional<std::string>> g_overrides;  // nullopt: seen as not set

// (name, name length, buffer, size, &value length): copies at most size
// bytes (no terminator is added); value length is the value's full length.
int32_t getenv_service(const char* name, int32_t name_len, char* buffer, int32_t buffer_size, int32_t* value_len) {
    if (value_len) *value_len = 0;
    if (!name || name_len <= 0) return X_ENOTSET;
    std::string value;
    if (!environment_lookup(std::string(name, strnlen(name, static_cast<size_t>(name_len))), &value))
        return X_ENOTSET;
    if (buffer && buffer_size > 0)
        std::memcpy(buffer, value.data(), std::min(value.size(), static_cast<size_t>(buffer_size)));
    if (value_len) *value_len = static_cast<int32_t>(value.size());
    return 0;
}

}  // namespace

bool environment_lookup(const std::string& name, std::string* value) {
    {
        std::lock_guard lock(g_mutex);
        auto it = g_overrides.find(name);
        if (it != g_overrides.end()) {
            if (!it->second) return false;
            *value = *it->second;
            return true;
        }
    }
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    *value = v;
    return true;
}

void environment_start() {
    env_clear();
    serve<svc::getenv>(&getenv_service);
}

void environment_stop() { env_clear(); }

}  // namespace detail

void env_set(const std::string& name, const std::string& value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_overrides[name] = value;
}

void env_unset(const std::string& name) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_overrides[name] = std::nullopt;
}

void env_clear() {
    std::lock_guard lock(detail::g_mutex);
    detail::g_overrides.clear();
}

}  // namespace standin

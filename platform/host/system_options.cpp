// Host system options read as numbers (host_get_option_num). Names compare
// ignoring case, as the host's option names do. The host's own options
// always have a value: they start at their defaults.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::map<std::string, double> g_options;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

int32_t get_option_num_service(const char* name, int32_t name_len, int32_t, int32_t, int32_t, double* value, int32_t) {
    if (!name || name_len <= 0 || !value) return HOST_EBADARG;
    std::lock_guard lock(g_mutex);
    auto it = g_options.find(upper(std::string(name, static_cast<size_t>(name_len))));
    if (it == g_options.end()) return HOST_ENOTFOUND;
    *value = it->second;
    return 0;
}

}  // namespace

void system_options_start() {
    system_options_clear();
    serve<svc::get_option_num>(&get_option_num_service);
}

void system_options_stop() { system_options_clear(); }

}  // namespace detail

void system_option_set(const std::string& name, double value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_options[detail::upper(name)] = value;
}

void system_options_clear() {
    std::lock_guard lock(detail::g_mutex);
    detail::g_options.clear();
    detail::g_options["DBFMTIGNORE"] = 0;
}

}  // namespace standin

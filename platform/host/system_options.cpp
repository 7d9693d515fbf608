// The host's system options as a session sets them: text options (DEBUG,
// ...) read by host_get_option_text, where an option nobody set is known
// and empty; numeric options read by host_get_option_num, where the host's
// own options always have a value, starting at their defaults. Names
// compare ignoring case, as the host's option names do.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::map<std::string, std::string> g_text_options;  // names upper case
std::map<std::string, double> g_num_options;        // names upper case

std::string upper(const char* name, size_t length) {
    std::string out(name, length);
    for (char& ch : out) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return out;
}

int32_t get_option_text(const char* name, int32_t name_len, int32_t, int32_t, int32_t, char** area, int32_t* length,
                        int32_t, void*) {
    if (!name || name_len <= 0 || !area || !*area || !length || *length < 0) return HOST_EBADARG;
    std::string value;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_text_options.find(upper(name, static_cast<size_t>(name_len)));
        if (it != g_text_options.end()) value = it->second;
    }
    const int32_t capacity = *length;
    const auto n = static_cast<int32_t>(std::min<size_t>(value.size(), static_cast<size_t>(capacity)));
    std::memcpy(*area, value.data(), static_cast<size_t>(n));
    *length = n;
    return n < static_cast<int32_t>(value.size()) ? X_OPTTRUNC : 0;
}

int32_t get_option_num(const char* name, int32_t name_len, int32_t, int32_t, int32_t, double* value, int32_t) {
    if (!name || name_len <= 0 || !value) return HOST_EBADARG;
    std::lock_guard lock(g_mutex);
    const auto it = g_num_options.find(upper(name, static_cast<size_t>(name_len)));
    if (it == g_num_options.end()) return HOST_ENOTFOUND;
    *value = it->second;
    return 0;
}

}  // namespace

void system_options_start() {
    system_options_clear();
    serve<svc::get_option_text>(&get_option_text);
    serve<svc::get_option_num>(&get_option_num);
}

void system_options_stop() { system_options_clear(); }

}  // namespace detail

void system_option_set(const std::string& name, const std::string& value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_text_options[detail::upper(name.data(), name.size())] = value;
}

void system_option_set(const std::string& name, double value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_num_options[detail::upper(name.data(), name.size())] = value;
}

void system_options_clear() {
    std::lock_guard lock(detail::g_mutex);
    detail::g_text_options.clear();
    detail::g_num_options.clear();
    detail::g_num_options["DBFMTIGNORE"] = 0;
}

}  // namespace standin

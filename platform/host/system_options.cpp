// The host's system options (DEBUG, ...), as a session sets them: read by
// host_get_option_text. An option nobody set is known and empty.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

std::mutex g_mutex;
std::map<std::string, std::string> g_options;  // names upper case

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
        const auto it = g_options.find(upper(name, static_cast<size_t>(name_len)));
        if (it != g_options.end()) value = it->second;
    }
    const int32_t capacity = *length;
    const auto n = static_cast<int32_t>(std::min<size_t>(value.size(), static_cast<size_t>(capacity)));
    std::memcpy(*area, value.data(), static_cast<size_t>(n));
    *length = n;
    return n < static_cast<int32_t>(value.size()) ? X_OPTTRUNC : 0;
}

}  // namespace

void system_options_start() {
    {
        std::lock_guard lock(g_mutex);
        g_options.clear();
    }
    serve<svc::get_option_text>(&get_option_text);
}

}  // namespace detail

void system_option_set(const std::string& name, const std::string& value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_options[detail::upper(name.data(), name.size())] = value;
}

}  // namespace standin

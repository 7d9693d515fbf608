// Macro variables of the task's symbol table. Names are case-blind. A value
// handed out by macro_get is the host's copy, terminated, released with
// symtab_free_value.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"

namespace standin {
namespace detail {
namespace {

// The message area of a failed numeric read gets at most this many bytes.
constexpr size_t MSG_AREA_TEXT = 80;

struct symbol_table {
    uint64_t id;
};

std::mutex g_mutex;
symbol_table g_table{1};
std::map<std::string, std::string> g_vars;
std::unordered_set<char*> g_handed_out;
std::vector<std::string> g_written;  // names the set services wrote, first write first

std::string key_of(const char* name, int32_t len) {
    std::string key = name && len > 0 ? std::string(name, strnlen(name, static_cast<size_t>(len))) : std::string();
    while (!key.empty() && key.back() == ' ') key.pop_back();
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool table_ok(void* symtab) { return symtab == &g_table; }

double missing_value() {
    uint64_t bits = HOST_MISSING_BITS;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void note_written(const std::string& key) {
    for (const std::string& k : g_written)
        if (k == key) return;
    g_written.push_back(key);
}

void* symtab_open_service(void* task) { return task && task == task_context() ? &g_table : nullptr; }

// 0 and the value, or -1 when the variable is not set.
int32_t macro_get_service(void* symtab, const char* name, int32_t name_len, char** value, int32_t* value_len,
                          int32_t /*flags*/, void* /*msg_area*/) {
    if (value) *value = nullptr;
    if (value_len) *value_len = 0;
    if (!table_ok(symtab) || !value) return -1;
    std::lock_guard lock(g_mutex);
    auto it = g_vars.find(key_of(name, name_len));
    if (it == g_vars.end()) return -1;
    char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
    if (!copy) return -1;
    std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    g_handed_out.insert(copy);
    *value = copy;
    if (value_len) *value_len = static_cast<int32_t>(it->second.size());
    return 0;
}

void symtab_free_value_service(void* /*symtab*/, char* value) {
    std::lock_guard lock(g_mutex);
    if (value && g_handed_out.erase(value)) std::free(value);
}

// 0 and the number. A variable that is set but blank or "." holds the
// missing value: 0, the missing value, nothing in the message area. One that
// is not a number: 0, the missing value and a conversion error in the
// message area. -1 with the missing value: the variable is not set.
int32_t macro_get_num_service(void* symtab, const char* name, int32_t name_len, double* value, int32_t /*flags*/,
                              void* msg_area) {
    if (value) *value = missing_value();
    if (!table_ok(symtab) || !value) return -1;
    std::string key = key_of(name, name_len);
    std::string text;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_vars.find(key);
        if (it == g_vars.end()) return -1;
        text = it->second;
    }
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    std::string trimmed = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    if (trimmed.empty() || trimmed == ".") return 0;
    char* end = nullptr;
    double v = std::strtod(trimmed.c_str(), &end);
    if (end && *end == 0) {
        *value = v;
        return 0;
    }
    if (msg_area) {
        char msg[MSG_AREA_TEXT];
        std::snprintf(msg, sizeof msg, "ERROR: The macro variable %s is not a number.", key.c_str());
        std::memcpy(msg_area, msg, std::strlen(msg) + 1);
    }
    return 0;
}

int32_t macro_set_text_service(void* symtab, const char* name, int32_t name_len, const char* text, int32_t text_len,
                               int32_t /*flags*/, void* /*msg_area*/) {
    std::string key = key_of(name, name_len);
    if (!table_ok(symtab) || key.empty()) return -1;
    std::lock_guard lock(g_mutex);
    g_vars[key] = text && text_len > 0 ? std::string(text, static_cast<size_t>(text_len)) : std::string();
    note_written(key);
    return 0;
}

// The missing value is stored as ".".
int32_t macro_set_num_service(void* symtab, const char* name, int32_t name_len, double value, int32_t /*flags*/,
                              void* /*msg_area*/) {
    std::string key = key_of(name, name_len);
    if (!table_ok(symtab) || key.empty()) return -1;
    // As the host's BEST format shows a number: a whole number of up to 15
    // digits in full, any other in the shortest form that reads back the same.
    char text[40];
    if (std::isnan(value) || std::isinf(value)) {
        std::snprintf(text, sizeof text, ".");
    } else {
        const auto r = value == std::trunc(value) && std::fabs(value) < 1e15
                           ? std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed)
                           : std::to_chars(text, text + sizeof text - 1, value);
        *r.ptr = '\0';
    }
    std::lock_guard lock(g_mutex);
    g_vars[key] = text;
    note_written(key);
    return 0;
}

}  // namespace

void macro_vars_start() {
    macro_vars_stop();
    serve<svc::symtab_open>(&symtab_open_service);
    serve<svc::macro_get>(&macro_get_service);
    serve<svc::symtab_free_value>(&symtab_free_value_service);
    serve<svc::macro_get_num>(&macro_get_num_service);
    serve<svc::macro_set_text>(&macro_set_text_service);
    serve<svc::macro_set_num>(&macro_set_num_service);
}

void macro_vars_stop() {
    std::lock_guard lock(g_mutex);
    g_vars.clear();
    g_written.clear();
    for (char* p : g_handed_out) std::free(p);
    g_handed_out.clear();
}

}  // namespace detail

void macro_set(const std::string& name, const std::string& value) {
    std::lock_guard lock(detail::g_mutex);
    detail::g_vars[detail::key_of(name.c_str(), static_cast<int32_t>(name.size()))] = value;
}

bool macro_lookup(const std::string& name, std::string* value) {
    std::lock_guard lock(detail::g_mutex);
    auto it = detail::g_vars.find(detail::key_of(name.c_str(), static_cast<int32_t>(name.size())));
    if (it == detail::g_vars.end()) return false;
    if (value) *value = it->second;
    return true;
}

int64_t macro_values_outstanding() {
    std::lock_guard lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_handed_out.size());
}

std::vector<std::string> macro_written_take() {
    std::lock_guard lock(detail::g_mutex);
    std::vector<std::string> names;
    names.swap(detail::g_written);
    return names;
}

}  // namespace standin

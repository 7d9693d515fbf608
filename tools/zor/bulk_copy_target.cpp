#include "tools/zor/bulk_copy_target.h"

#include <algorithm>
#include <iterator>

#include "engine/core/connect_text.h"

#include <cctype>
#include <map>

namespace {

std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// NAME=VALUE words; a value may be quoted with " or ' (a doubled quote
// inside stands for one).
std::map<std::string, std::string> words(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const size_t name_start = i;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::string name = upper(text.substr(name_start, i - name_start));
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        std::string value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char q = text[i++];
            while (i < text.size()) {
                if (text[i] == q && i + 1 < text.size() && text[i + 1] == q) {
                    value.push_back(q);
                    i += 2;
                } else if (text[i] == q) {
                    ++i;
                    break;
                } else {
                    value.push_back(text[i++]);
                }
            }
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) value.push_back(text[i++]);
        }
        if (!name.empty()) out[name] = value;
    }
    return out;
}

std::string first_of(const std::map<std::string, std::string>& w, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (const auto it = w.find(n); it != w.end()) return it->second;
    return {};
}

}  // namespace

std::string zor_bulk_copy_connect_string(const std::string& libname, std::string* error) {
    const auto w = words(libname);
    const std::string noprompt = first_of(w, {"NOPROMPT"});
    if (!noprompt.empty()) return noprompt;
    const std::string dsn = first_of(w, {"DB", "DSN", "DATASRC"});
    if (dsn.empty()) {
        *error = "the LIBNAME options name no data source (DB=) for the bulk-copy connection";
        return {};
    }
    const std::string uid = first_of(w, {"UID", "USER"});
    const std::string pwd = first_of(w, {"PWD", "PASSWORD"});
    // Each value by the connect string's brace rule, so a ';' or a brace in
    // it can never end its keyword or add another.
    char buffer[CONN_TEXT_MAX + 1] = {};
    conn_text text{buffer, sizeof buffer, 0, false};
    conn_text_add_pair(&text, "DSN", dsn.data(), static_cast<int32_t>(dsn.size()));
    if (!uid.empty()) conn_text_add_pair(&text, "UID", uid.data(), static_cast<int32_t>(uid.size()));
    if (!pwd.empty()) conn_text_add_pair(&text, "PWD", pwd.data(), static_cast<int32_t>(pwd.size()));
    if (text.cut) {
        *error = "the bulk-copy connection's connect string would not fit in 1,024 bytes";
        return {};
    }
    std::string out(buffer, static_cast<size_t>(text.length));
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return out;
}

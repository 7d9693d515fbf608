#include "tools/zor/bulk_copy_target.h"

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
    // The drivers here take a keyword's value as written, braces included,
    // so a value that would end its keyword (and add others) is refused.
    for (const std::string* v : {&dsn, &uid, &pwd}) {
        if (v->find_first_of(";{}") == std::string::npos) continue;
        *error = "a data-source name, user or password with ';', '{' or '}' cannot make the bulk-copy connection";
        return {};
    }
    std::string out = "DSN=" + dsn;
    if (!uid.empty()) out += ";UID=" + uid;
    if (!pwd.empty()) out += ";PWD=" + pwd;
    return out;
}

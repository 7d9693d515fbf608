#include "tests/support/test_dsn.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testenv {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

const char* source_name(source kind) {
    switch (kind) {
        case source::sqlite: return "SQLite";
        case source::pg_ansi: return "psqlODBC ANSI";
        case source::pg_unicode: return "psqlODBC Unicode";
    }
    return "?";
}

bool in_ci() { return env("CI") == "true"; }

std::string dsn_info::connect_string() const {
    std::string s = "DSN=" + dsn + ";";
    if (!uid.empty()) s += "UID=" + uid + ";";
    if (!pwd.empty()) s += "PWD=" + pwd + ";";
    return s;
}

std::optional<dsn_info> find(source kind) {
    dsn_info d;
    d.kind = kind;
    d.name = source_name(kind);
    switch (kind) {
        case source::sqlite: d.dsn = env("KESTRION_TEST_SQLITE_DSN"); break;
        case source::pg_ansi: d.dsn = env("KESTRION_TEST_PG_DSN"); break;
        case source::pg_unicode: d.dsn = env("KESTRION_TEST_PGW_DSN"); break;
    }
    if (d.dsn.empty()) return std::nullopt;
    if (kind != source::sqlite) {
        d.uid = env("KESTRION_TEST_PG_UID");
        std::string pwd_file = env("KESTRION_TEST_PG_PWD_FILE");
        if (!pwd_file.empty()) d.pwd = read_first_line(pwd_file);
    }
    return d;
}

void for_each_source(std::initializer_list<source> kinds, const std::function<void(const dsn_info&)>& body) {
    std::string missing;
    int ran = 0;
    for (source kind : kinds) {
        auto d = find(kind);
        if (!d) {
            if (in_ci()) ADD_FAILURE() << "data source not configured in CI: " << source_name(kind);
            missing += missing.empty() ? source_name(kind) : std::string(", ") + source_name(kind);
            continue;
        }
        SCOPED_TRACE(source_name(kind));
        ++ran;
        body(*d);
    }
    if (ran == 0 && !in_ci()) GTEST_SKIP() << "no data source configured: " << missing;
    if (!missing.empty() && !in_ci()) std::fprintf(stderr, "note: data sources not configured: %s\n", missing.c_str());
}

std::vector<source> all_sources() {
    std::vector<source> out;
    for (source s : {source::sqlite, source::pg_ansi, source::pg_unicode})
        if (find(s) || in_ci()) out.push_back(s);
    return out;
}

}  // namespace testenv

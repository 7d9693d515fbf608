/*
 * Finds the real ODBC data sources the tests use from environment variables and the ODBC ini file,
 * turns them into connect strings with brace quoting, and runs test bodies once per configured
 * source. Before any test runs, a static object copies the ini file for this process, points the
 * SQLite section's Database at a file named by the process id, and redirects ODBCINI to the copy,
 * so dsn_setting, the driver manager and child processes all read it. find builds a dsn_info from
 * the environment and password files; for_each_source and all_sources build on find and in_ci.
 */
#include "tests/support/test_dsn.h"

#include "tests/support/secret_mask.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace testenv {
namespace {

// An unset variable gives "", so callers test for emptiness rather than presence.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// An unreadable file gives ""; getline drops the line break, so a one-line password file yields
// just the password.
std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Each test process gets an SQLite file of its own. ctest runs processes side
// by side, and SQLite refuses a read lock's upgrade to a write lock at once,
// without waiting, while another process writes the same file. The copied ini
// names the same sources; only the SQLite database differs. Children (zor,
// re-executed tests) inherit the copy through the environment.
class own_sqlite_file {
public:
    own_sqlite_file() {
        // The variable is set at the end of a successful copy, so a child process finds it and
        // keeps using its parent's copy instead of making its own.
        if (std::getenv("KESTRION_TEST_OWN_SQLITE")) return;
        const char* from = std::getenv("ODBCINI");
        const char* dsn = std::getenv("KESTRION_TEST_SQLITE_DSN");
        // With nothing to copy, db_ stays empty and the destructor removes nothing.
        if (!from || !dsn || !*dsn) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // Errors from create_directories are ignored through ec; a directory that could not be
        // made shows up as `out` failing to open.
        const fs::path dir = fs::path(from).parent_path() / "per-process";
        fs::create_directories(dir, ec);
        const std::string pid = std::to_string(::getpid());
        // For process id 4242 this gives per-process/sqlite-4242.sqlite and
        // per-process/odbc-4242.ini beside the original ini.
        db_ = (dir / ("sqlite-" + pid + ".sqlite")).string();
        ini_ = (dir / ("odbc-" + pid + ".ini")).string();
        remove_files();  // left by an earlier process of the same number
        std::ifstream in(from);
        std::ofstream out(ini_);
        // The environment is left unchanged here, but db_ stays set, so the destructor still
        // removes whatever was created.
        if (!in || !out) return;
        const std::string header = "[" + std::string(dsn) + "]";
        bool in_section = false, replaced = false;
        for (std::string line; std::getline(in, line);) {
            // A header line decides the section: a case-insensitive prefix match on "[dsn]", so
            // text after the closing bracket still matches.
            if (line.starts_with("[")) in_section = strncasecmp(line.c_str(), header.c_str(), header.size()) == 0;
            // Every line in the section that starts with "Database" (any case) is rewritten; a
            // line with leading blanks is not.
            if (in_section && strncasecmp(line.c_str(), "Database", 8) == 0) {
                line = "Database = " + db_;
                replaced = true;
            }
            out << line << '\n';
        }
        out.close();
        // Without a Database line the copy would still name the shared file, so it is discarded
        // and db_ cleared; the environment keeps pointing at the original.
        if (!replaced || !out) {
            remove_files();
            db_.clear();
            return;
        }
        // From here on, this process and its children read the per-process ini.
        setenv("ODBCINI", ini_.c_str(), 1);
        setenv("KESTRION_TEST_SQLITE_DB", db_.c_str(), 1);
        setenv("KESTRION_TEST_OWN_SQLITE", db_.c_str(), 1);
    }
    ~own_sqlite_file() {
        // A child that returned early has db_ empty, so only the process that made the files
        // removes them.
        if (!db_.empty()) remove_files();
    }
    own_sqlite_file(const own_sqlite_file&) = delete;
    own_sqlite_file& operator=(const own_sqlite_file&) = delete;

private:
    // Also removes SQLite's journal, WAL and shared-memory side files; errors, such as a missing
    // file, are ignored.
    void remove_files() {
        std::error_code ec;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(db_ + suffix, ec);
        std::filesystem::remove(ini_, ec);
    }
    std::string db_, ini_;
};

// At namespace scope, its constructor runs during static initialisation, before any test, and its
// destructor runs at normal exit.
const own_sqlite_file own_file;

// A program that finds the data sources prints no failure with their
// passwords in it.
const bool masking = (mask_secrets_in_test_output(), true);

}  // namespace

// The final return covers values outside the enumerators.
const char* source_name(source kind) {
    switch (kind) {
        case source::sqlite: return "SQLite";
        case source::pg_ansi: return "psqlODBC ANSI";
        case source::pg_unicode: return "psqlODBC Unicode";
        case source::mariadb: return "MariaDB";
    }
    return "?";
}

// Both psqlODBC kinds reach the default branch.
const char* dbms_name(source kind) {
    switch (kind) {
        case source::sqlite: return "SQLite";
        case source::mariadb: return "MariaDB";
        default: return "PostgreSQL";
    }
}

bool in_ci() { return env("CI") == "true"; }

// Examples: "abc" is returned unchanged; "ab;c}d" becomes "{ab;c}}d}"; " x" becomes "{ x}". An
// empty value counts as plain and stays empty.
std::string connect_value(const std::string& value) {
    const bool plain = value.find_first_of(";{}=") == std::string::npos && !value.starts_with(' ') &&
                       !value.ends_with(' ');
    if (plain) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// An empty uid or pwd leaves its attribute out entirely.
std::string dsn_info::connect_string() const {
    std::string s = "DSN=" + connect_value(dsn) + ";";
    if (!uid.empty()) s += "UID=" + connect_value(uid) + ";";
    if (!pwd.empty()) s += "PWD=" + connect_value(pwd) + ";";
    return s;
}

// ODBCINI is read on every call, so after static initialisation this is the per-process copy; when
// it is unset the empty path fails to open and "" is returned.
std::string dsn_setting(const std::string& dsn, const char* key) {
    const char* path = std::getenv("ODBCINI");
    std::ifstream in(path ? path : "");
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        // Unlike the copy, this compares the whole header line, so a trailing blank or '\r' after
        // "]" misses the section.
        if (line.starts_with("[")) in_section = strcasecmp(line.c_str(), ("[" + dsn + "]").c_str()) == 0;
        // The key is matched as a case-insensitive prefix, and the first matching line wins.
        if (!in_section || strncasecmp(line.c_str(), key, std::strlen(key)) != 0) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string v = line.substr(eq + 1);
        v.erase(0, v.find_first_not_of(" \t"));
        // Example: "Port = 5432\r" yields "5432".
        v.erase(v.find_last_not_of(" \t\r") + 1);
        return v;
    }
    return "";
}

uint16_t server_port(const dsn_info& d) {
    // A missing or non-numeric value makes strtol give 0, which maps to 0, as does any value
    // outside 1..65535.
    const long port = std::strtol(dsn_setting(d.dsn, "Port").c_str(), nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}

std::optional<dsn_info> find(source kind) {
    dsn_info d;
    d.kind = kind;
    d.name = source_name(kind);
    switch (kind) {
        case source::sqlite: d.dsn = env("KESTRION_TEST_SQLITE_DSN"); break;
        case source::pg_ansi: d.dsn = env("KESTRION_TEST_PG_DSN"); break;
        case source::pg_unicode: d.dsn = env("KESTRION_TEST_PGW_DSN"); break;
        case source::mariadb: d.dsn = env("KESTRION_TEST_MARIA_DSN"); break;
    }
    // Only the DSN variable decides whether a source is configured; SQLite gets no uid or pwd.
    if (d.dsn.empty()) return std::nullopt;
    if (kind == source::pg_ansi || kind == source::pg_unicode) {
        d.uid = env("KESTRION_TEST_PG_UID");
        std::string pwd_file = env("KESTRION_TEST_PG_PWD_FILE");
        if (!pwd_file.empty()) d.pwd = read_first_line(pwd_file);
    } else if (kind == source::mariadb) {
        d.uid = env("KESTRION_TEST_MARIA_UID");
        std::string pwd_file = env("KESTRION_TEST_MARIA_PWD_FILE");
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
            // ADD_FAILURE is non-fatal, so the remaining kinds still run.
            if (in_ci()) ADD_FAILURE() << "data source not configured in CI: " << source_name(kind);
            missing += missing.empty() ? source_name(kind) : std::string(", ") + source_name(kind);
            continue;
        }
        // The trace lasts one iteration; a fatal assertion inside body returns from body alone,
        // and the loop goes on.
        SCOPED_TRACE(source_name(kind));
        ++ran;
        body(*d);
    }
    // GTEST_SKIP returns from this function, so the note below is printed only outside CI and only
    // when at least one source ran.
    if (ran == 0 && !in_ci()) GTEST_SKIP() << "no data source configured: " << missing;
    if (!missing.empty() && !in_ci()) std::fprintf(stderr, "note: data sources not configured: %s\n", missing.c_str());
}

std::vector<source> all_sources() {
    std::vector<source> out;
    for (source s : {source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb})
        if (find(s) || in_ci()) out.push_back(s);
    return out;
}

}  // namespace testenv

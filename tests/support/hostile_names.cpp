/*
 * Drives outside database clients (Python's sqlite3, psql or mariadb) with the settings from the
 * data source's ODBCINI entry, so tests can set up and read back tables without the ODBC layer.
 * names() lists awkward identifiers, and stored() gives the form each database keeps. run forks
 * the client with piped output under a time limit. The guard-table helpers let a test check that a
 * table still exists. turn serialises holders across processes through an exclusive file lock.
 */
#include "tests/support/hostile_names.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/test_paths.h"

namespace hostile {
namespace {

constexpr auto PROGRAM_LIMIT = std::chrono::seconds(120);

// Only ASCII letters change; UTF-8 bytes pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The data source's entry of the ini file the tests use (ODBCINI).
std::map<std::string, std::string> ini_section(const std::string& dsn) {
    // With ODBCINI unset the stream opens "" and fails, giving an empty map.
    std::map<std::string, std::string> keys;
    const char* path = std::getenv("ODBCINI");
    std::ifstream in(path ? path : "");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            // The whole header line is compared case-insensitively, so trailing text after "]"
            // stops a match.
            inside = strcasecmp(line.c_str(), ("[" + dsn + "]").c_str()) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        // Keys are lowercased and values trimmed; a repeated key keeps its last value.
        keys[lower(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
    }
    return keys;
}

enum class client { sqlite, postgres, mariadb, none };

// SQLite and PostgreSQL are known from the source kind. Other sources are classed by a Driver
// entry containing "maria" or "mysql", and anything else has no client.
client client_of(const testenv::dsn_info& d) {
    switch (d.kind) {
        case testenv::source::sqlite: return client::sqlite;
        case testenv::source::pg_ansi:
        case testenv::source::pg_unicode: return client::postgres;
        default: break;
    }
    const std::string driver = lower(ini_section(d.dsn)["driver"]);
    if (driver.find("maria") != std::string::npos || driver.find("mysql") != std::string::npos)
        return client::mariadb;
    return client::none;
}

// Arguments are the database file, the mode and the SQL. exec runs a script and commits; rows
// prints comma-joined values with None as <null>.
const char k_sqlite_script[] = R"(import sqlite3, sys
con = sqlite3.connect(sys.argv[1], timeout=30)
if sys.argv[2] == 'exec':
    con.executescript(sys.argv[3])
    con.commit()
else:
    for row in con.execute(sys.argv[3]):
        print(','.join('<null>' if v is None else str(v) for v in row))
)";

run_result client_run(const testenv::dsn_info& d, const std::string& sql, bool query) {
    auto ini = ini_section(d.dsn);
    switch (client_of(d)) {
        case client::sqlite:
            return run({testenv::python3_program(), "-c", k_sqlite_script, ini["database"], query ? "rows" : "exec", sql});
        case client::postgres: {
            // Servername wins over server when both exist.
            const std::string host = ini.count("servername") ? ini["servername"] : ini["server"];
            // The password goes through this process's environment, which the child inherits; it
            // stays set afterwards.
            setenv("PGPASSWORD", d.pwd.c_str(), 1);
            // psql is asked for unaligned, tuples-only, comma-separated output with NULL as
            // <null>. ON_ERROR_STOP makes a failing statement give a nonzero exit.
            return run({"psql", "-X", "-q", "-A", "-t", "-F", ",", "-P", "null=<null>", "-v", "ON_ERROR_STOP=1", "-h",
                        host, "-p", ini["port"], "-U", d.uid, "-d", ini["database"], "-c", sql});
        }
        case client::mariadb: {
            // -N -B gives tab-separated rows without column names. Socket, host and port are
            // passed only when the entry has them.
            std::vector<std::string> argv{"mariadb", "-N", "-B", "-u", d.uid, "-p" + d.pwd};
            if (!ini["socket"].empty()) argv.push_back("--socket=" + ini["socket"]);
            if (!ini["server"].empty()) argv.push_back("--host=" + ini["server"]);
            if (!ini["port"].empty()) argv.push_back("--port=" + ini["port"]);
            argv.insert(argv.end(), {"-e", sql, ini["database"]});
            run_result r = run(argv);
            if (!query) return r;
            // Batch output prints NULL as the word NULL: as "<null>" here,
            // like the other clients (no case stores the text 'NULL').
            std::string out;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream fields(line);
                bool first = true;
                for (std::string value; std::getline(fields, value, '\t'); first = false)
                    out += (first ? "" : ",") + (value == "NULL" ? std::string("<null>") : value);
                // getline drops a trailing empty field, so "a\t" would lose it; the comma restores
                // it and gives "a,".
                if (!line.empty() && line.back() == '\t') out += ",";
                out += "\n";
            }
            r.out = out;
            return r;
        }
        case client::none: break;
    }
    // Exit code -1 marks a data source with no client.
    return {-1, "", "no client for the data source " + d.name};
}

}  // namespace

const std::vector<name_case>& names() {
    // Built once on first call and shared by every caller.
    static const std::vector<name_case> cases{
        {"statement after a semicolon", "hn_t; DROP TABLE hn_guard; --", "hn_t; DROP TABLE hn_guard; --",
         "hn_t; DROP TABLE hn_guard; --"},
        {"blank", "my table", "my table", "my table"},
        {"double quote", "dq\"x", "dq\"x", "dq\"x"},
        {"apostrophe", "sq'x", "sq'x", "sq'x"},
        {"backtick", "bt`x", "bt`x", "bt`x"},
        {"reserved select", "select", "select", "select"},
        {"reserved Order", "Order", "order", "Order"},
        {"reserved table", "table", "table", "table"},
        {"reserved group", "group", "group", "group"},
        {"reserved user", "user", "user", "user"},
        {"leading digit", "1lead", "1lead", "1lead"},
        {"non-ASCII", "K\xC3\xB6ln", "K\xC3\xB6ln", "K\xC3\xB6ln"},
        {"mixed case", "MixedCase", "mixedcase", "mixedcase"},
    };
    return cases;
}

std::string stored(const name_case& c, const testenv::dsn_info& d, bool case_keeping) {
    // Only PostgreSQL stores a form other than the name as given; case_keeping picks which one.
    if (client_of(d) != client::postgres) return c.name;
    return case_keeping ? c.kept : c.folded;
}

run_result run(const std::vector<std::string>& argv) {
    run_result r;
    int out[2], err[2];
    // On a pipe failure nothing is run, and the default result is returned.
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child reads /dev/null, writes both streams into the pipes, and exits 127 if the
        // program cannot be started.
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes the write ends so that a read returns 0 once the child's copies close.
    close(out[1]);
    close(err[1]);
    // A watchdog: a program that hangs is killed and the run fails.
    const auto deadline = std::chrono::steady_clock::now() + PROGRAM_LIMIT;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    bool killed = false;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // A poll error ends the loop without killing the child; waitpid still waits for it.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal, including the watchdog's SIGKILL, gives -1.
    r.exit_code = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (killed) r.err += "\n(killed after " + std::to_string(PROGRAM_LIMIT.count()) + " s)";
    return r;
}

run_result zor(const std::vector<std::string>& args) {
    // Runs the zor program from the module directory with the given arguments.
    std::vector<std::string> argv{testenv::module_dir() + "/zor"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// For example, dsn "src", uid "u" and pwd "p" give DB=src UID=u PWD="p". Without a uid only the DB
// part is produced.
std::string libname(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return text;
}

bool client_exec(const testenv::dsn_info& d, const std::string& sql) {
    const run_result r = client_run(d, sql, false);
    // A failure is recorded in the running test with the SQL and both output streams, but the test
    // goes on.
    if (r.exit_code != 0) ADD_FAILURE() << "client failed on: " << sql << "\n" << r.err << r.out;
    return r.exit_code == 0;
}

std::vector<std::string> client_rows(const testenv::dsn_info& d, const std::string& query) {
    const run_result r = client_run(d, query, true);
    std::vector<std::string> rows;
    if (r.exit_code != 0) {
        ADD_FAILURE() << "client failed on: " << query << "\n" << r.err << r.out;
        return rows;
    }
    std::istringstream in(r.out);
    // One entry per output line, with values comma-joined and NULL shown as <null>.
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// The same as client_rows without recording a failure; rows is emptied first, so it stays empty on
// failure.
bool client_rows_quiet(const testenv::dsn_info& d, const std::string& query, std::vector<std::string>* rows) {
    const run_result r = client_run(d, query, true);
    rows->clear();
    if (r.exit_code != 0) return false;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) rows->push_back(line);
    return true;
}

std::string client_quote(const testenv::dsn_info& d, const std::string& stored_name) {
    // MariaDB quotes with backticks and the others with double quotes. An embedded quote is
    // doubled, so dq"x becomes "dq""x".
    const char q = client_of(d) == client::mariadb ? '`' : '"';
    std::string out(1, q);
    for (char c : stored_name) {
        out += c;
        if (c == q) out += q;
    }
    return out + q;
}

bool make_guard(const testenv::dsn_info& d) {
    // The client's result is not checked here; the return comes from the probe below.
    client_exec(d, std::string("DROP TABLE IF EXISTS ") + GUARD_TABLE + "; CREATE TABLE " + GUARD_TABLE + " (k integer)");
    return guard_present(d);
}

bool guard_present(const testenv::dsn_info& d) {
    // Any query failure, including a missing table, counts as absent.
    const run_result r = client_run(d, std::string("SELECT count(*) FROM ") + GUARD_TABLE, true);
    return r.exit_code == 0;
}

turn::turn() {
    const char* dir = std::getenv("KESTRION_ENV_DIR");
    // The lock file sits in KESTRION_ENV_DIR, or /tmp when that is unset or empty.
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/hostile-names.lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    // flock blocks until other holders of the file release it. If the file cannot be opened, no
    // lock is taken.
    if (fd_ >= 0) (void)flock(fd_, LOCK_EX);
}

turn::~turn() {
    // Releases the lock and the descriptor only if the open succeeded.
    if (fd_ >= 0) {
        (void)flock(fd_, LOCK_UN);
        close(fd_);
    }
}

}  // namespace hostile

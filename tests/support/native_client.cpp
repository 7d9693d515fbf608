/*
 * Runs SQL through each source's own client (python3's sqlite3 module, the mariadb client or psql)
 * and returns the rows in a client_answer. client_run reads host, port and database from the DSN's
 * section of the odbc.ini that ODBCINI names. It writes the SQL to an mkstemp file and passes it
 * to the client through run, which spawns the process with posix_spawnp and gathers standard
 * output and error through one pipe. psql and the SQLite script separate fields and rows with
 * control characters, which split_rows takes apart; MariaDB's batch output goes to
 * maria_batch_rows. On failure the gathered output becomes the error.
 */
#include "tests/support/native_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "tests/support/test_paths.h"
#include "tests/support/maria_client.h"

extern char** environ;

namespace testenv {
namespace {

// ASCII unit and record separators, and a NULL marker wrapped in group separators, so a tab, a
// line end or the word NULL inside a value neither splits it nor nulls it.
constexpr char k_field = '\x1f';
constexpr char k_row = '\x1e';
constexpr const char* k_null = "\x1dNULL\x1d";

// The entries of the DSN's section of the private odbc.ini.
std::map<std::string, std::string> ini_section(const std::string& dsn) {
    std::map<std::string, std::string> out;
    const char* path = std::getenv("ODBCINI");
    // Without ODBCINI, opening the empty path fails and the map stays empty.
    std::ifstream in(path ? path : "");
    bool inside = false;
    const auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(" \t");
        const size_t e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.starts_with("[")) {
            // Section names match case-insensitively; any later header ends the section unless it
            // names the same DSN.
            inside = strcasecmp(line.c_str(), ("[" + dsn + "]").c_str()) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos) {
            std::string key = trim(line.substr(0, eq));
            // Keys are lowercased so lookups by "servername" match any case in the file; a
            // repeated key keeps its last value.
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out[key] = trim(line.substr(eq + 1));
        }
    }
    return out;
}

// Runs argv with `extra_env` added; its standard output, and whether it exited 0.
bool run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, std::string* out) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    // Standard output and standard error share the pipe, so error messages land in `out`.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> env_strings(extra_env);
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp, args;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The copies give posix_spawnp the non-const char pointers it takes.
    std::vector<std::string> argv_copy(argv);
    for (std::string& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    char buf[65536];
    // All output is read before waiting, so a child that fills the pipe is never left blocked.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out->append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    // If the spawn failed there is no child to wait for.
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a child killed by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<client_row> split_rows(const std::string& text) {
    std::vector<client_row> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(k_row, at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // Steps past the separator; a last row without one ends at the text's end.
        at = end + 1;
        // Skips empty pieces, and a lone line end left between separators.
        if (line.empty() || line == "\n") continue;
        client_row row;
        size_t f = 0;
        while (true) {
            const size_t next = line.find(k_field, f);
            const std::string field = line.substr(f, next == std::string::npos ? std::string::npos : next - f);
            if (field == k_null) row.emplace_back(std::nullopt);
            else row.emplace_back(field);
            if (next == std::string::npos) break;
            f = next + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Splits the statements as sqlite3 itself would, so a ';' inside a literal
// or a quoted name stays in its statement.
const char k_sqlite_script[] = R"(import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.isolation_level = None
rows = []
def run(stmt):
    cur = con.execute(stmt)
    if cur.description is not None:
        rows.extend(cur.fetchall())
buf = ''
for ch in sys.stdin.read():
    buf += ch
    if ch == ';' and sqlite3.complete_statement(buf):
        run(buf)
        buf = ''
if buf.strip():
    run(buf)
def text(v):
    if v is None:
        return '\x1dNULL\x1d'
    if isinstance(v, bytes):
        return v.hex().upper()
    return str(v)
sys.stdout.write(''.join('\x1f'.join(text(v) for v in r) + '\x1e' for r in rows))
)";

}  // namespace

client_answer client_run(const dsn_info& d, const std::string& sql) {
    client_answer answer;
    std::string out;
    // A missing ini entry reads as an empty string.
    const std::map<std::string, std::string> ini = ini_section(d.dsn);
    const auto entry = [&](const char* key) {
        const auto it = ini.find(key);
        return it == ini.end() ? std::string() : it->second;
    };
    // The statements go through a file: no shell ever sees them.
    char path[] = "/tmp/kst-client-XXXXXX";
    // mkstemp replaces the X's and creates the file readable only by its owner; it is unlinked
    // after the client has run.
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        answer.error = "cannot make a temporary file";
        return answer;
    }
    bool ok = false;
    // Each branch writes the SQL and closes the file before the client opens it. For SQLite, sh
    // receives the script, the database (KESTRION_TEST_SQLITE_DB, else the ini's database), the
    // SQL file and python3 as $1 to $4, so none of them is parsed by the shell.
    if (d.kind == source::sqlite) {
        (void)!::write(fd, sql.data(), sql.size());
        ::close(fd);
        // stdin from the file.
        ok = run({"sh", "-c", "exec \"$4\" -c \"$1\" \"$2\" < \"$3\"", "sh", k_sqlite_script,
                  std::getenv("KESTRION_TEST_SQLITE_DB") ? std::getenv("KESTRION_TEST_SQLITE_DB") : entry("database"),
                  path, python3_program()},
                 {}, &out);
    } else if (d.kind == source::mariadb) {
        // The owner-only option file keeps the password off the command line.
        (void)!::write(fd, sql.data(), sql.size());
        ::close(fd);
        const char* cnf = std::getenv("KESTRION_TEST_MARIA_CLIENT_CNF");
        // Without the option file, ok stays false and no client runs.
        ok = cnf && run({"sh", "-c", "exec mariadb --defaults-file=\"$1\" -B -N < \"$2\"", "sh", cnf, path}, {}, &out);
    } else {
        (void)!::write(fd, sql.data(), sql.size());
        ::close(fd);
        const std::string conninfo = "host=" + entry("servername") + " port=" + entry("port") +
                                     " dbname=" + entry("database") + " user=" + d.uid;
        // -X skips the startup file, -A and -t print bare unaligned rows, ON_ERROR_STOP makes the
        // first error end psql with a nonzero exit, and -P null, -F and -R set the marker and
        // separators that split_rows reads; the password travels only in PGPASSWORD.
        ok = run({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-P", std::string("null=") + k_null, "-F",
                  std::string(1, k_field), "-R", std::string(1, k_row), "-d", conninfo, "-f", path},
                 {"PGPASSWORD=" + d.pwd}, &out);
    }
    ::unlink(path);
    answer.ok = ok;
    // psql and the mariadb client end their output with a line end.
    if (d.kind != source::sqlite && !out.empty() && out.back() == '\n') out.pop_back();
    if (!ok) answer.error = out;
    else answer.rows = d.kind == source::mariadb ? maria_batch_rows(out) : split_rows(out);
    return answer;
}

}  // namespace testenv

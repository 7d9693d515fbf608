/*
 * Runs SQL through each data source's own client and returns the rows it prints: MariaDB through
 * maria_exec and maria_query, SQLite through a small Python script, and PostgreSQL through psql. A
 * script goes to the client in a temporary file, and the command runs under run_shell, so a stuck
 * client ends as a failed run. Statements are joined with ";\n", the separator the Python script
 * splits on.
 */
#include "tests/support/source_client.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/maria_client.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_paths.h"

namespace testenv {
namespace {

// A file of the test's own holding `text`, for the client to read its input from.
std::string temp_file(const std::string& text) {
    static std::atomic<int> n = 0;  // tests call the client from threads of their own
    // The pid and a shared counter keep paths apart across threads and processes; example: the
    // third file of pid 900 is TempDir() + client_900_3.
    const std::string path = testing::TempDir() + "client_" + std::to_string(getpid()) + "_" + std::to_string(++n);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct client_result {
    int status = -1;
    std::string out;
};

client_result run_command(const std::string& command) {
    shell_result s = run_shell(command);
    // A hung client comes back with exit code -1, so it counts as failed.
    return {s.exit_code, std::move(s.output)};
}

// The SQL script through the client; its output is one line per row.
client_result run_client(const dsn_info& d, const std::string& script) {
    const std::string input = temp_file(script);
    std::string command;
    if (d.kind == source::sqlite) {
        const char* db = std::getenv("KESTRION_TEST_SQLITE_DB");
        // isolation_level=None runs each statement with no implicit transaction; NULL prints as
        // <null> and bytes as lower-case hexadecimal.
        const std::string program = temp_file(
            "import sqlite3, sys\n"
            "con = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "def text(v):\n"
            "    if v is None: return '<null>'\n"
            "    if isinstance(v, bytes): return v.hex()\n"
            "    return str(v)\n"
            "script = open(sys.argv[2], encoding='utf-8').read()\n"
            "for statement in [s for s in script.split(';\\n') if s.strip()]:\n"
            "    for row in con.execute(statement):\n"
            "        print('|'.join(text(v) for v in row))\n");
        // 2>&1 puts the client's errors into the output that a failure message shows.
        command = python3_program() + " '" + program + "' '" + std::string(db ? db : "") + "' '" + input + "' 2>&1";
    } else {
        // The password goes by the environment: it may hold any character.
        setenv("PGPASSWORD", d.pwd.c_str(), 1);
        // -X skips psqlrc, -A with -t prints bare rows with values separated by |, and
        // ON_ERROR_STOP makes an error end psql with a non-zero status.
        command = "psql -X -q -A -t -v ON_ERROR_STOP=1 -P null='<null>' -h '" +
                  dsn_setting(d.dsn, "Servername") + "' -p '" + dsn_setting(d.dsn, "Port") + "' -U '" + d.uid +
                  "' -d '" + dsn_setting(d.dsn, "Database") + "' -f '" + input + "' 2>&1";
    }
    client_result r = run_command(command);
    std::remove(input.c_str());
    return r;
}

}  // namespace

bool client_run(const dsn_info& d, const std::vector<std::string>& statements) {
    std::string script;
    for (const std::string& s : statements) script += s + ";\n";
    if (d.kind == source::mariadb) return maria_exec(script);
    const client_result r = run_client(d, script);
    // ADD_FAILURE is non-fatal: the test goes on, and the false result lets it stop.
    if (r.status != 0) ADD_FAILURE() << "client failed (" << r.status << "): " << r.out;
    return r.status == 0;
}

std::vector<std::string> client_rows(const dsn_info& d, const std::string& query) {
    if (d.kind == source::mariadb) {
        std::vector<std::string> rows;
        for (const client_row& row : maria_query(query)) {
            std::string line;
            // Example: a row (1, NULL) becomes 1|<null>.
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].value_or(CLIENT_NULL);
            rows.push_back(line);
        }
        return rows;
    }
    const client_result r = run_client(d, query + ";\n");
    if (r.status != 0) ADD_FAILURE() << "client failed (" << r.status << "): " << r.out;
    std::vector<std::string> rows;
    std::istringstream in(r.out);
    // One line per row; a query with no rows gives an empty vector.
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

std::vector<std::string> client_tables_like(const dsn_info& d, const std::string& prefix) {
    const std::string sql =
        d.kind == source::sqlite    ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '" + prefix +
                                          "%' ORDER BY 1"
        : d.kind == source::mariadb ? "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                                      "AND table_name LIKE '" + prefix + "%' ORDER BY 1"
                                    : "SELECT tablename FROM pg_tables WHERE tablename LIKE '" + prefix + "%' ORDER BY 1";
    return client_rows(d, sql);
}

}  // namespace testenv

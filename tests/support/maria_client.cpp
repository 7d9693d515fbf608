/*
 * Runs SQL through the mariadb command-line client and parses its batch output into rows.
 * run_client writes the SQL to a temporary file and feeds it to the client with the option file
 * named by KESTRION_TEST_MARIA_CLIENT_CNF. Standard error is merged into the output so a failure's
 * message reaches the test. maria_query and maria_exec both use -B -N and turn a nonzero exit into
 * a GoogleTest failure. maria_batch_rows splits the output into lines and fields and undoes the
 * escapes.
 */
#include "tests/support/maria_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/shell_run.h"

namespace testenv {
namespace {

struct client_result {
    int exit_code = -1;
    std::string out;
};

// The statements go in through a file: no shell quoting of SQL.
client_result run_client(const std::string& sql, const char* flags) {
    const char* cnf = std::getenv("KESTRION_TEST_MARIA_CLIENT_CNF");
    // Without the option file, the default result (exit -1, no output) is returned, so callers
    // report a failure.
    if (!cnf || !*cnf) return {};
    static std::atomic<int> n = 0;  // tests call the client from threads of their own
    // The process id and the counter keep file names apart across processes and threads.
    const std::string path = testing::TempDir() + "maria_sql_" + std::to_string(getpid()) + "_" + std::to_string(++n);
    std::ofstream(path) << sql << "\n";
    const std::string command =
        std::string("mariadb --defaults-file='") + cnf + "' " + flags + " < '" + path + "' 2>&1";
    shell_result s = run_shell(command);
    client_result r{s.exit_code, std::move(s.output)};
    std::remove(path.c_str());
    return r;
}

// The batch form's escapes: \0 \t \n \\ within a value.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        // Any other escaped character stands for itself, so a doubled backslash gives one.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
    }
    return out;
}

}  // namespace

std::vector<client_row> maria_batch_rows(const std::string& out) {
    std::vector<client_row> rows;
    size_t at = 0;
    while (at < out.size()) {
        // Each line is one row; a last line without a line end still counts, and empty output
        // gives no rows.
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        client_row row;
        size_t from = 0;
        for (;;) {
            const size_t tab = line.find('\t', from);
            const std::string field = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
            // Only a field that is exactly NULL becomes nullopt.
            if (field == "NULL") row.push_back(std::nullopt);
            else row.push_back(unescaped(field));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<client_row> maria_query(const std::string& sql) {
    const client_result r = run_client(sql, "-B -N");
    if (r.exit_code != 0) {
        ADD_FAILURE() << "mariadb client: " << sql << ": " << r.out;
        return {};
    }
    return maria_batch_rows(r.out);
}

bool maria_exec(const std::string& statements) {
    const client_result r = run_client(statements, "-B -N");
    if (r.exit_code != 0) ADD_FAILURE() << "mariadb client: " << statements << ": " << r.out;
    return r.exit_code == 0;
}

}  // namespace testenv

// Runs the built zor command as a user would, through the shell.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/shell_run.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

extern char** environ;

namespace zor_test {

struct run_result {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Arguments are single-quoted for the shell; none of the cases holds a quote.
// `redirect` says where standard error goes; `environment` holds
// NAME=value assignments for the command alone. A command still running at
// `limit` is killed (exit code -1), and its output says so.
inline run_result run_zor(const std::string& args, const std::string& redirect = "2>&1",
                          const std::string& environment = "",
                          std::chrono::seconds limit = testenv::k_shell_limit) {
    const std::string command = environment + " '" + testenv::module_dir() + "/zor' " + args + " " + redirect;
    testenv::shell_result s = testenv::run_shell(command, limit);
    return {s.exit_code, std::move(s.output)};
}

// Standard output and standard error apart.
struct split_result {
    int exit_code = -1;
    std::string out, err;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline split_result run_zor_split(const std::string& args) {
    const std::string err_path = testing::TempDir() + "zor_stderr_" + std::to_string(getpid());
    run_result r = run_zor(args, "2>'" + err_path + "'");
    split_result s{r.exit_code, r.output, read_file(err_path)};
    std::remove(err_path.c_str());
    return s;
}

// A text as one argument of the shell: single-quoted, a quote in it closed,
// escaped and opened again.
inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The LIBNAME options of a test data source (its password quoted), as one
// argument, unquoted.
inline std::string libname_text(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return text;
}
// The same single-quoted for the shell.
inline std::string libname(const testenv::dsn_info& d) { return "'" + libname_text(d) + "'"; }

// Starts zor with its standard output and error in the file `output`, and
// `environment` (NAME=value) over the test's own; the caller waits for it
// with wait_for.
// Whether the process has a handler for the signal: one that arrives while
// the program is still being loaded, before main, ends it as the system's
// default does, which no command can prevent.
inline bool catches_signal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Waits up to `bound` for zor to have its handler of the signal in place.
inline bool wait_for_signal_handler(pid_t pid, int signal, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!catches_signal(pid, signal)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline pid_t start_zor(const std::vector<std::string>& args, const std::string& output,
                       const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv_text = {testenv::module_dir() + "/zor"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    std::vector<std::string> env_text = environment;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);  // the first of a name counts
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The child's exit code, or -1 when it had to be killed after `limit`.
inline int wait_for(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zor_test

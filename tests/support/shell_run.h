// A shell command's standard output, read to its end within a time limit:
// a command that never ends, or a child of it that keeps the output open,
// is killed with its whole process group and reported as hung, so no test
// waits on it for ever.
#pragma once
#include <chrono>
#include <string>

namespace testenv {

struct shell_result {
    int exit_code = -1;  // -1: ended by a signal, or killed at the limit
    bool hung = false;   // killed at the limit
    std::string output;  // a hung command's ends with a line that says so
};

// Longer than the slowest command of the sanitizer build, shorter than a
// test's own time-out, so the test still says which command hung.
constexpr std::chrono::seconds k_shell_limit{240};

// Runs `command` through /bin/sh; its standard error stays the test's
// unless the command redirects it.
shell_result run_shell(const std::string& command, std::chrono::seconds limit = k_shell_limit);

}  // namespace testenv

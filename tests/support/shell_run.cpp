#include "tests/support/shell_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace testenv {
namespace {

using clock_type = std::chrono::steady_clock;

int poll_ms(clock_type::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// The child's status once it ends before `until`; false when it does not.
bool ended_by(pid_t pid, clock_type::time_point until, int* status) {
    // A descriptor of the process is readable when it ends: no polling.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) break;
        if (clock_type::now() >= until) {
            if (pidfd >= 0) close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            (void)poll(&p, 1, poll_ms(until));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return true;
}

}  // namespace

shell_result run_shell(const std::string& command, std::chrono::seconds limit) {
    shell_result r;
    // Close-on-exec: a command another thread starts meanwhile must not hold
    // this pipe open, or its end would never be seen.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: at the limit the command goes with every child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string shell = "/bin/sh", dash_c = "-c", text = command;
    char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return r;
    }
    const auto until = clock_type::now() + limit;
    char buffer[65536];
    bool open = true;
    while (open && clock_type::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, poll_ms(until));
        if (ready < 0 && errno != EINTR) open = false;
        if (ready <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) r.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) open = false;
    }
    close(fds[0]);
    int status = 0;
    if (open || !ended_by(pid, until, &status)) {
        r.hung = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.output += "\n[killed by the test: it had not ended after " + std::to_string(limit.count()) + " s]\n";
        return r;
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testenv

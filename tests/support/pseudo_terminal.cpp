/*
 * Opens a pseudo-terminal pair and keeps both ends. A spawned command leads its own session with
 * the slave as its controlling terminal, while the test writes to and reads from the master.
 * Everything read builds up in seen_, and wait_for moves a cursor through it.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testenv {

pseudo_terminal::pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure slave_ stays -1, so ok() is false and spawn refuses.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name) slave_ = ::open(name, O_RDWR | O_NOCTTY);
}

pseudo_terminal::~pseudo_terminal() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool pseudo_terminal::spawn(const std::string& command) {
    if (!ok() || child_ > 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    // setsid leaves the child without a controlling terminal, which TIOCSCTTY needs before the
    // child can take the slave.
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        ::close(master_);
        // A slave descriptor of 0, 1 or 2 is now a standard stream and stays open.
        if (slave_ > 2) ::close(slave_);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    child_ = pid;
    return true;
}

void pseudo_terminal::type(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // An error or a zero-byte write ends typing silently, with the rest unsent.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void pseudo_terminal::read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return;
    char buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) seen_.append(buf, static_cast<size_t>(n));
}

bool pseudo_terminal::wait_for(const std::string& text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (seen_.find(text, from_) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        read_some(100);
    }
    // Example: with seen_ "ok ok" and from_ 0, a first wait for "ok" leaves from_ at 2; a second
    // wait finds the later one and leaves 5.
    from_ = seen_.find(text, from_) + text.size();
    return true;
}

int pseudo_terminal::wait_exit(std::chrono::seconds limit) {
    if (child_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Reading while waiting keeps the terminal's buffer from filling up and blocking the
        // child's writes.
        read_some(50);
        int status = 0;
        const pid_t done = ::waitpid(child_, &status, WNOHANG);
        if (done == child_) {
            child_ = -1;
            // Output written just before the exit may still be unread; a few short reads collect
            // it.
            for (int i = 0; i < 5; ++i) read_some(20);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
            return -1;
        }
    }
}

}  // namespace testenv

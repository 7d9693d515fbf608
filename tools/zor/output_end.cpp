// Standard output's failures: a reader that closed its pipe is no failure
// of the command (head, less), a full disk is. Standard output goes
// through a stream of zor's own whose writes keep the errno of the write
// that failed: by the time a buffered stream's error is looked at, other
// calls (the drivers' socket reads among them) have set errno anew.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/zor/zor_commands.h"

namespace {
int g_failed_errno = 0;

// Writes the whole block to descriptor 1: an interrupted write goes on, a
// descriptor that would block waits until it can take more.
ssize_t write_out(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{STDOUT_FILENO, POLLOUT, 0};
            (void)poll(&wait, 1, -1);
            continue;
        }
        if (g_failed_errno == 0) g_failed_errno = n < 0 ? errno : EIO;
        return 0;  // the stream marks its error
    }
    return static_cast<ssize_t>(size);
}

bool check() {
    if (g_failed_errno == 0 && std::ferror(stdout)) g_failed_errno = EIO;
    return g_failed_errno == 0;
}
}  // namespace

void zor_output_start() {
    std::FILE* out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_out, nullptr, nullptr});
    if (!out) return;
    setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, 1 << 16);
    stdout = out;
}

bool zor_output_ok() { return check(); }

int zor_output_end(int exit_code) {
    if (check() && std::fflush(stdout) != 0 && g_failed_errno == 0) g_failed_errno = EIO;
    if (g_failed_errno == 0 || g_failed_errno == EPIPE) return exit_code;
    std::fprintf(stderr, "zor: writing standard output failed: %s\n", std::strerror(g_failed_errno));
    return EXIT_FAILED;
}

// Standard output's failures: a reader that closed its pipe is no failure
// of the command (head, less), a full disk is.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/zor/zor_commands.h"

namespace {
int g_failed_errno = 0;

bool check() {
    if (g_failed_errno == 0 && std::ferror(stdout)) g_failed_errno = errno ? errno : EIO;
    return g_failed_errno == 0;
}
}  // namespace

bool zor_output_ok() { return check(); }

int zor_output_end(int exit_code) {
    if (check() && std::fflush(stdout) != 0) g_failed_errno = errno ? errno : EIO;
    if (g_failed_errno == 0) return exit_code;
    if (g_failed_errno == EPIPE) return exit_code;
    std::fprintf(stderr, "zor: writing standard output failed: %s\n", std::strerror(g_failed_errno));
    return EXIT_FAILED;
}

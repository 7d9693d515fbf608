#include "tools/zor/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr auto k_quiet_for = std::chrono::seconds(2);
constexpr auto k_between = std::chrono::milliseconds(250);
// The two seconds count from the command's start: a read's first rows may
// come only after the data source ran the whole query.
const auto g_command_started = std::chrono::steady_clock::now();
// The progress whose line is on the terminal now.
zor_progress* g_shown = nullptr;
}  // namespace

zor_progress::zor_progress(const char* verb, bool rows_to_terminal)
    : verb_(verb), started_(g_command_started), last_(started_) {
    on_ = isatty(STDERR_FILENO) == 1 && !(rows_to_terminal && isatty(STDOUT_FILENO) == 1);
}

void zor_progress::show(long long rows) {
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < k_quiet_for || (shown_ && now - last_ < k_between)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::fprintf(stderr, "\r%lld rows %s, %.0f rows per second\033[K", rows, verb_,
                 seconds > 0 ? static_cast<double>(rows) / seconds : 0.0);
    std::fflush(stderr);
    shown_ = true;
    g_shown = this;
}

void zor_progress::clear_shown() {
    if (g_shown) g_shown->end();
}

void zor_progress::end() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        if (g_shown == this) g_shown = nullptr;
    }
    shown_ = false;
    on_ = false;
}

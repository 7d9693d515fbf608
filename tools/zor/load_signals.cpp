#include "tools/zor/load_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "tools/zor/shown_text.h"

namespace {

enum phase : int { before_load, loading };

volatile std::sig_atomic_t g_phase = before_load;
volatile std::sig_atomic_t g_signal = 0;
// The lines a signal before the load prints, made before the handler is in
// place: a handler may only write(2) them.
std::string g_before_text[2];  // SIGINT, SIGTERM

extern "C" void on_signal(int s) {
    if (g_phase == loading) {
        g_signal = s;
        return;
    }
    const std::string& text = g_before_text[s == SIGINT ? 0 : 1];
    if (!text.empty()) (void)!write(STDERR_FILENO, text.data(), text.size());
    _exit(128 + s);
}

// What the signals did before zor's handler, given back after the load.
struct sigaction g_old_int {}, g_old_term {};
bool g_installed = false;

void install() {
    if (g_installed) return;
    struct sigaction a {};
    a.sa_handler = on_signal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(SIGINT, &a, &g_old_int);
    sigaction(SIGTERM, &a, &g_old_term);
    g_installed = true;
}

}  // namespace

std::string load_untouched_text(const char* command, const std::string& table, int signal) {
    const bool changes = std::strcmp(command, "update") == 0 || std::strcmp(command, "delete") == 0;
    return std::string("zor: ") + command + ": interrupted by " + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
           " before the table " + shown_text(table) + " was touched: " +
           (changes ? "nothing was changed\n" : "nothing was created or written\n");
}

void load_signals_before(const char* command, const std::string& table) {
    g_before_text[0] = load_untouched_text(command, table, SIGINT);
    g_before_text[1] = load_untouched_text(command, table, SIGTERM);
    g_phase = before_load;
    install();
}

load_signal_guard::load_signal_guard() {
    g_signal = 0;
    g_phase = loading;
    install();
}

load_signal_guard::~load_signal_guard() {
    if (!g_installed) return;
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGTERM, &g_old_term, nullptr);
    g_installed = false;
    g_before_text[0].clear();
    g_before_text[1].clear();
}

int load_signal() { return g_signal; }

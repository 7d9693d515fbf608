#include "tools/zor/load_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/standin.h"
#include "tools/zor/shown_text.h"

namespace {

enum phase : int { before_load, loading, reading };

std::atomic<int> g_phase{before_load};
std::atomic<int> g_signal{0};  // the first signal
std::atomic<int> g_signals{0};  // how many came
static_assert(std::atomic<int>::is_always_lock_free, "the handler touches them");
// The lines a signal before the load prints, made before the handler is in
// place: a handler may only write(2) them.
std::string g_before_text[2];  // SIGINT, SIGTERM
// The handler's write wakes the watch.
int g_wake[2] = {-1, -1};

extern "C" void on_signal(int s) {
    if (g_phase.load() != loading) {
        const std::string& text = g_before_text[s == SIGINT ? 0 : 1];
        if (!text.empty()) (void)!write(STDERR_FILENO, text.data(), text.size());
        _exit(128 + s);
    }
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, s);
    g_signals.fetch_add(1);
    (void)!write(g_wake[1], "s", 1);
    errno = saved;
}

// The engine's switch, read as the engine reads it: the value begins with YES.
bool statements_cancellable() {
    const char* v = std::getenv("ZOR_ODBC_ENABLE_INTERRUPT");
    return v && strncasecmp(v, "YES", 3) == 0;
}

// What the watch knows of the command, set by the command's thread.
struct watched {
    std::mutex mutex;
    std::string command;
    std::string table;
    bool statement = false;  // zor sql: no table of its own
    load_state state = load_state::uncommitted;
    bool cancel_allowed = false;
    bool attention_raised = false;
    bool stop = false;
};
// Never destroyed: the watch may run while zor ends.
watched& g_watched = *new watched;

bool changes_rows(const std::string& command) { return command == "update" || command == "delete"; }

// The line zor ends with when the data source does not answer a signal.
std::string given_up_text(int s) {
    std::lock_guard lock(g_watched.mutex);
    const watched& w = g_watched;
    const std::string lead = "zor: " + w.command + ": ";
    const std::string waited = std::string("interrupted by ") + signal_name(s) +
                               "; the data source did not answer, and zor ends without waiting for it: ";
    if (w.state == load_state::committed)
        return lead + signal_name(s) + " came after the " + (w.statement ? "statement" : w.command) + " was completed\n";
    if (w.statement) return lead + waited + "whether the statement took effect is not known\n";
    const std::string table = shown_text(w.table);
    if (w.state == load_state::ending)
        return lead + waited + "whether this " + w.command + " was committed is not known; look at the table " + table +
               "\n";
    if (changes_rows(w.command))
        return lead + waited + "nothing of this " + w.command +
               " was committed, so the data source rolls it back when it sees the connection end; the table " + table +
               " stays as it was\n";
    return lead + waited + "nothing of this " + w.command +
           " was committed, so the data source rolls back its rows in the table " + table +
           " when it sees the connection end\n";
}

// At the first signal: the running statement is cancelled where it can be.
void first_signal(int s) {
    std::lock_guard lock(g_watched.mutex);
    watched& w = g_watched;
    if (!w.cancel_allowed) return;
    if (statements_cancellable()) {
        // Delivered to the wait of the statement running on the worker, or to the next one's.
        standin::raise_attention();
        w.attention_raised = true;
    } else if (w.state == load_state::ending && !w.statement) {
        std::fprintf(stderr,
                     "zor: %s: %s came while the data source takes in the rows, which no signal stops without "
                     "ZOR_ODBC_ENABLE_INTERRUPT=YES: the load goes on until its statement ends (zor waits for it "
                     "%d s at most)\n",
                     w.command.c_str(), signal_name(s), k_signal_wait_seconds);
        std::fflush(stderr);
    }
}

[[noreturn]] void end_now(int s) {
    const std::string text = given_up_text(s);
    bool done = false;
    {
        std::lock_guard lock(g_watched.mutex);
        done = g_watched.state == load_state::committed;
    }
    // What the command printed is out first, unless its thread holds the stream.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    (void)!write(STDERR_FILENO, text.data(), text.size());
    _exit(done ? 0 : 128 + s);
}

void watch() {
    using clock = std::chrono::steady_clock;
    clock::time_point deadline = clock::time_point::max();
    bool first_seen = false;
    for (;;) {
        int timeout = -1;
        if (deadline != clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
        }
        pollfd p{g_wake[0], POLLIN, 0};
        const int ready = poll(&p, 1, timeout);
        if (ready > 0) {
            char bytes[16];
            (void)!read(g_wake[0], bytes, sizeof bytes);
        }
        {
            std::lock_guard lock(g_watched.mutex);
            if (g_watched.stop) return;
        }
        const int s = g_signal.load();
        if (s != 0 && !first_seen) {
            first_seen = true;
            deadline = clock::now() + std::chrono::seconds(k_signal_wait_seconds);
            first_signal(s);
        }
        // A second signal is not waited on.
        if (g_signals.load() > 1) deadline = clock::now();
        if (clock::now() >= deadline) end_now(s);
    }
}

bool g_installed = false;
// Joined before zor returns from main: the leak check at exit stops every
// thread, and one still in its wait makes it fail.
std::thread* g_watch = nullptr;

void install() {
    if (g_installed) return;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    if (g_wake[0] >= 0) g_watch = new std::thread(watch);
    struct sigaction a {};
    a.sa_handler = on_signal;
    sigemptyset(&a.sa_mask);
    // Restarted: the watch, not an interrupted call, acts on the signal;
    // zor's own reads and writes go on as they would without one.
    a.sa_flags = SA_RESTART;
    sigaction(SIGINT, &a, nullptr);
    sigaction(SIGTERM, &a, nullptr);
    g_installed = true;
}

// The texts change while the handler only marks, so it never reads one
// half written; a signal marked meanwhile ends the command as `p` says.
void set_phase(phase p, const char* command, const std::string& table, const std::string& int_text = "",
               const std::string& term_text = "") {
    g_phase.store(loading);
    if (!int_text.empty()) {
        g_before_text[0] = int_text;
        g_before_text[1] = term_text;
    }
    {
        std::lock_guard lock(g_watched.mutex);
        g_watched.command = command;
        g_watched.table = table;
    }
    install();
    g_phase.store(p);
    if (const int s = g_signal.load(); s != 0 && p != loading) {
        const std::string& text = g_before_text[s == SIGINT ? 0 : 1];
        (void)!write(STDERR_FILENO, text.data(), text.size());
        _exit(128 + s);
    }
}

}  // namespace

const char* signal_name(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

std::string load_untouched_text(const char* command, const std::string& table, int signal) {
    const bool changes = changes_rows(command);
    return std::string("zor: ") + command + ": interrupted by " + signal_name(signal) + " before the table " +
           shown_text(table) + " was touched: " + (changes ? "nothing was changed\n" : "nothing was created or written\n");
}

void load_signals_before(const char* command, const std::string& table) {
    set_phase(before_load, command, table, load_untouched_text(command, table, SIGINT),
              load_untouched_text(command, table, SIGTERM));
}

void signals_before_command(const char* command) {
    const auto text = [command](int s) {
        return std::string("zor: ") + command + ": interrupted by " + signal_name(s) + " before it began: nothing was changed\n";
    };
    set_phase(before_load, command, "", text(SIGINT), text(SIGTERM));
}

void signals_while_reading(const char* command) {
    const auto text = [command](int s) {
        return std::string("zor: ") + command + ": interrupted by " + signal_name(s) + ": nothing was changed\n";
    };
    set_phase(reading, command, "", text(SIGINT), text(SIGTERM));
}

void signals_for_statement() {
    {
        std::lock_guard lock(g_watched.mutex);
        g_watched.statement = true;
        g_watched.cancel_allowed = true;
    }
    set_phase(loading, "sql", "");
}

void load_signal_state(load_state state) {
    std::lock_guard lock(g_watched.mutex);
    g_watched.state = state;
}

load_signal_guard::load_signal_guard() {
    {
        std::lock_guard lock(g_watched.mutex);
        g_watched.state = load_state::uncommitted;
        g_watched.cancel_allowed = true;
    }
    g_phase.store(loading);
    install();
}

// The handler stays: a signal from here to the end is marked, and the
// command's last lines say what became of the table.
load_signal_guard::~load_signal_guard() { (void)load_signal_cancel_off(); }

int load_signal() { return g_signal.load(); }

bool load_signal_cancel_off() {
    std::lock_guard lock(g_watched.mutex);
    g_watched.cancel_allowed = false;
    const bool raised = g_watched.attention_raised;
    if (raised) standin::withdraw_attention();
    g_watched.attention_raised = false;
    return raised;
}

void load_signals_end() {
    if (!g_installed) return;
    {
        std::lock_guard lock(g_watched.mutex);
        g_watched.stop = true;
    }
    (void)!write(g_wake[1], "e", 1);
    if (g_watch && g_watch->joinable()) g_watch->join();
}

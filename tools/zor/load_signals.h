// SIGINT and SIGTERM during zor write, copy, update and delete. Before the
// load (or the change of rows) has touched the target table the command
// ends at once, saying so in one line; while it runs a signal only marks
// it, and it stops after the call it is in, cleans up and says what became
// of the table; after it a signal acts as it would without zor's handler.
#pragma once
#include <string>

// From here until the load starts: a signal ends the command (exit 128 +
// the signal) with one line naming the command and the table.
void load_signals_before(const char* command, const std::string& table);

// The load's time: a signal is only marked (load_signal() answers it).
class load_signal_guard {
public:
    load_signal_guard();
    ~load_signal_guard();
    load_signal_guard(const load_signal_guard&) = delete;
    load_signal_guard& operator=(const load_signal_guard&) = delete;
};

// The signal marked during the load, 0 when none came.
int load_signal();

// The line of a signal that came before the table was touched.
std::string load_untouched_text(const char* command, const std::string& table, int signal);

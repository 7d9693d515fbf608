// SIGINT and SIGTERM in zor. Before a command has touched its table (and
// while read, describe, connect, tables or a query run, which change
// nothing) a signal ends it at once, saying so in one line. While a load, a
// change of rows or a statement runs, a signal is marked: the command stops
// after the call it is in, cleans up and says what became of the table. A
// call that does not return (a frozen server, a vanished network) is not
// waited for past k_signal_wait_seconds (a second signal: at once): zor then
// ends with 128 + the first signal and one line saying what the table holds
// as far as zor can know. The handler stays until zor ends, so no signal
// ends it silently; one after the commit leaves the exit code of the done
// command.
#pragma once
#include <string>

// How long a signalled command waits for the data source to answer.
inline constexpr int k_signal_wait_seconds = 5;

// From zor's start: a signal ends the command at once, saying that it
// changed nothing.
void signals_before_command(const char* command);

// From here until the load starts: a signal ends the command (exit 128 +
// the signal) with one line naming the command and the table.
void load_signals_before(const char* command, const std::string& table);

// For the whole command: a signal ends it at once (exit 128 + the signal)
// with one line saying that it changed nothing.
void signals_while_reading(const char* command);

// For a statement passed through (zor sql): a signal is marked and
// cancels it where the statement can be cancelled.
void signals_for_statement();

// What the table holds if zor ended now; the command says it as it goes.
enum class load_state {
    uncommitted,  // rows sent or changed, nothing committed
    ending,       // in the commit, or the statement that takes the rows in
    committed,    // the command is done: a signal leaves its exit code
};
void load_signal_state(load_state state);

// The load's time: a signal is only marked (load_signal() answers it) and,
// with the statement worker on, cancels the statement that is running.
class load_signal_guard {
public:
    load_signal_guard();
    ~load_signal_guard();
    load_signal_guard(const load_signal_guard&) = delete;
    load_signal_guard& operator=(const load_signal_guard&) = delete;
};

// "SIGINT" or "SIGTERM", as zor's lines name the signal.
const char* signal_name(int signal);

// The first signal marked, 0 when none came.
int load_signal();

// From here on a signal cancels no statement (the clean-up's run as
// asked); answers whether an attention was raised for a signal before.
bool load_signal_cancel_off();

// Before zor returns from main: the watch of the signals ends.
void load_signals_end();

// The line of a signal that came before the table was touched.
std::string load_untouched_text(const char* command, const std::string& table, int signal);

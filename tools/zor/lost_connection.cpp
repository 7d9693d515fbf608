/*
 * Keeps one process-wide outcome, set by lost_connection_outcome and read by lost_connection_line,
 * and recognises a lost connection by the engine's mark or by a SQLSTATE after any "(SQLSTATE " in
 * the message.
 */
#include "tools/zor/lost_connection.h"

#include <string_view>

#include "engine/core/lost_sqlstates.h"
#include "host/dravello.h"

namespace {

struct lost_outcome {
    std::string command, during, outcome;
};
lost_outcome& current() {
    static lost_outcome o;
    return o;
}

}  // namespace

bool lost_connection_in(const std::string& message) {
    if (message.find(k_connection_lost_mark) != std::string::npos) return true;
    // Not every failure's block carries the mark (a fetch's, a connect's):
    // the state the error service writes after the text says it too.
    constexpr std::string_view k_state = "(SQLSTATE ";
    // The search resumes one past each match, and a match is checked only when five characters, a
    // SQLSTATE's length, follow the prefix, so a message cut short is never read past its end.
    for (size_t at = message.find(k_state); at != std::string::npos; at = message.find(k_state, at + 1))
        if (message.size() >= at + k_state.size() + 5 && sqlstate_says_connection_lost(message.c_str() + at + k_state.size()))
            return true;
    return false;
}

void lost_connection_outcome(const std::string& command, const std::string& during, const std::string& outcome) {
    current() = {command, during, outcome};
}

std::string lost_connection_line() {
    const lost_outcome& o = current();
    // Until an outcome is set no line is made, so zor_report adds nothing of its own.
    if (o.command.empty()) return {};
    std::string line = "zor: " + o.command + ": the connection to the data source was lost during the " + o.during;
    if (!o.outcome.empty()) line += ": " + o.outcome;
    return line;
}

#include "tools/zor/lost_connection.h"

#include "host/dravello.h"

namespace {

constexpr const char* k_lost_states[] = {"(SQLSTATE 08S01", "(SQLSTATE 08003", "(SQLSTATE 08007", "(SQLSTATE HYT01"};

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
    for (const char* state : k_lost_states)
        if (message.find(state) != std::string::npos) return true;
    return false;
}

void lost_connection_outcome(const std::string& command, const std::string& during, const std::string& outcome) {
    current() = {command, during, outcome};
}

std::string lost_connection_line() {
    const lost_outcome& o = current();
    if (o.command.empty()) return {};
    std::string line = "zor: " + o.command + ": the connection to the data source was lost during the " + o.during;
    if (!o.outcome.empty()) line += ": " + o.outcome;
    return line;
}

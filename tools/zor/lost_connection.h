// A failure that lost the connection to the data source is said first:
// during what, and what the table holds, before the driver's texts (which
// may be a later step's: "internal SAVEPOINT failed").
#pragma once
#include <string>

// True when the failure's message says the connection was lost: its
// SQLSTATE, or the mark of the engine's error service.
bool lost_connection_in(const std::string& message);

// The command that runs, what it does ("update", "statement") and what its
// table holds when its connection is lost ("the table t stays as it was"):
// zor_report says it first.
void lost_connection_outcome(const std::string& command, const std::string& during, const std::string& outcome);

// "zor: <command>: the connection to the data source was lost during the
// <during>: <outcome>", for the first line of zor_report; empty when none is
// set.
std::string lost_connection_line();

// The INSERT from an external table: the data object read line by line in
// the table's format and the rows sent to PostgreSQL with COPY FROM STDIN.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/emulate/netezza_statements.h"

typedef struct pg_conn PGconn;

namespace emulate {

struct pg_target {
    std::string host, port, dbname, user, password;
};

struct load_outcome {
    bool ok = false;
    int64_t rows = 0;
    std::string sqlstate = "HY000";
    std::string message;
};

// Reads the pipe (waiting for its writer, giving up when `cancel` is set)
// or the data file. never_open: the reader waits for the cancel only.
load_outcome run_external_load(const pg_target& pg, const external_table& t, const std::atomic<bool>& cancel,
                               bool never_open);

// A connection of the emulation's own to the target, or null with the
// server's message.
PGconn* connect_pg(const pg_target& pg, std::string* message);

// Checks that the table exists: empty, or the server's message.
std::string check_table(const pg_target& pg, const std::string& table, std::string* sqlstate);

}  // namespace emulate

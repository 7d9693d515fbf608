// The Azure Synapse emulation over a real PostgreSQL connection: the SQL
// Server emulation with the engine edition of Azure Synapse and a data
// source name of its own (the capability cache's key), which also carries
// out COPY INTO: the statement's files are read from the storage stand-in
// and loaded through libpq (synapse_copy.h); the real connection then runs
// a statement that does nothing, or raises the load's failure.
#pragma once
#include <cstdint>
#include <string>

namespace emulate {

struct synapse_options {
    std::string data_source_name = "emulated_synapse";
    // The PostgreSQL data source behind it (its odbc.ini entry gives the
    // server, port and database) and the account libpq signs in with.
    std::string real_dsn;
    std::string user, password;
};

int32_t bind_synapse(const synapse_options& options);

// COPY INTO statements carried out since the bind, and the rows of the last.
int64_t synapse_loads();
int64_t synapse_last_rows();

}  // namespace emulate

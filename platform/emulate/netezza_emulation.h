// A data source that answers as Netezza: a decorating odbc_vector over the
// bound one (a real PostgreSQL connection through psqlODBC). Connects to
// its own data-source name are made to the real one, so the engine keeps
// the capability records of the two apart; identification answers Netezza;
// the external-table statements of a load are carried out here: CREATE
// EXTERNAL TABLE ... SAMEAS records the table, INSERT INTO ... SELECT *
// FROM it reads the named pipe or the data file in the table's format and
// loads the rows with COPY FROM STDIN on a libpq connection of its own,
// DROP TABLE forgets it. Everything else goes to the real connection. It
// also hands out the statement worker routine, so the INSERT that the
// worker runs reaches it.
#pragma once
#include <cstdint>
#include <string>

#include "host/host_vector.h"

namespace emulate {

struct netezza_options {
    // The data-source name it answers to, and the PostgreSQL data source
    // behind it. An empty dsn takes every data source as its own: a connect
    // reaches the source it names, which then answers as NAME_nz.
    std::string dsn;
    std::string real_dsn;
    // A load whose reader never opens the pipe: the INSERT waits until it
    // is cancelled.
    bool reader_never_opens = false;
    // Not empty: a load that succeeds answers SQL_SUCCESS_WITH_INFO with
    // this text, as a server reporting rows it skipped would.
    std::string load_information;
    // Not empty: the load's INSERT is refused at once with this text, before
    // it opens the pipe or the file.
    std::string refuse_load;
};

// Binds the emulation over the vector now bound for the ODBC layer; 0, or
// HOST_EREFUSED when one is bound already or no vector is bound.
int32_t netezza_install(const host_vector* hv, const netezza_options& options);
// Gives the group back to the vector it decorated.
void netezza_remove();
bool netezza_installed();

// External tables recorded and not yet dropped.
int64_t netezza_external_tables();
// Loads run so far (each emulated INSERT), and the rows the last one loaded.
int64_t netezza_loads();
int64_t netezza_last_rows();

}  // namespace emulate

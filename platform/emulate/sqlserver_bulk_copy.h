// The bulk-copy service (host group 456) of the SQL Server emulation: a
// real loader behind bcp_init, bcp_control, bcp_bind, bcp_collen,
// bcp_sendrow, bcp_batch and bcp_done. Each sent row is copied out of the
// bound columns; each batch goes to the target table as one parameter array
// through a second ODBC connection of the loader's own and is committed
// there, so the driver's bulk-copy path runs end to end on PostgreSQL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emulate {

struct bulk_copy_loader;

// Serves the seven operations in the running stand-in host (after its
// start; a later start serves its own traps again).
void serve_bulk_copy();

// A loader on its own connection (an ODBC connection string): null with
// the reason when the connection cannot be made. The handle is what the
// driver's bulk-copy calls pass.
bulk_copy_loader* bulk_copy_connect(const std::string& connect_string, std::string* error);
void bulk_copy_disconnect(bulk_copy_loader* loader);

// What a copy asked of the loader, for the ones who look at it afterwards.
struct bulk_copy_seen {
    std::string table;              // as bcp_init gave it, in UTF-8
    std::string error_file;         // empty when none
    bool error_file_given = false;
    std::vector<std::string> hints; // the texts of BCPHINTSA, in order
    bool keep_identity = false;
    std::vector<int32_t> types;     // the bulk-copy type of each bound column
    int64_t rows_sent = 0;
    int64_t batches = 0;            // batches that reached the table
    int64_t rows_committed = 0;
    bool done = false;
};
const bulk_copy_seen& bulk_copy_last(const bulk_copy_loader* loader);

}  // namespace emulate

// The end of an Azure Synapse load: the last buffer, the files closed and
// uploaded, COPY INTO run, the rejected rows copied back, the files removed.
#pragma once
#include <functional>
#include <string>

#include "engine/bulk/azure_copy_sql.h"
#include "engine/bulk/azure_data_files.h"
#include "engine/bulk/azure_options.h"
#include "engine/bulk/azure_trace.h"
#include "host/host_extensions.h"

inline constexpr status_t AZ_DELETE_FAILED = status_of(0x8012799Eu);
// A storage read that keeps answering 0 bytes gives up after this many tries.
inline constexpr int AZ_EMPTY_READ_TRIES = 100;

struct azure_load_end {
    azure_data_files* files = nullptr;
    adls_client* client = nullptr;
    azure_opts opts{};
    azure_copy_sql* copy = nullptr;
    std::string err_name;       // "ZORSRERR_" + GUID
    bool failed = false;        // a row failed: nothing more is written, uploaded or loaded
    bool use_errfile = false;
    bool remove_files = true;
    uint32_t timeout = 300;
    const host_vector* hv = nullptr;  // trace and timing lines; none without it
    host_toolkit* tk = nullptr;       // the toolkit's texts of storage statuses; none without it
    azsyn_clock t_start, t_writes;
    // Runs the statement (the log copy for traces) and commits: 0 or a
    // status, and the rows it loaded in *loaded (-1 when not known).
    std::function<status_t(const std::string& sql, const std::string& log, int64_t* loaded)> run_copy;
    // Out: the rows written that the data source rejected (BL_MAXERRORS).
    int64_t rejected = 0;
    bool uploaded = false;  // the data files reached the storage
};

// The status is the first failure; the error-file copy and the removal run
// whatever happened before.
status_t azsyn_load_end(azure_load_end& e);

// A rejected-rows file's local name: base + the remote path's part after
// "/_rejectedrows" with every separator made "_" and no "..": a name next
// to base, never a path elsewhere.
std::string azsyn_rejected_file_name(const std::string& base, const std::string& remote_path);

// One line of the data source's reasons for its rejected rows, "Row N,
// File 'URL': reason": the row of the file (from 1), the file's name (the
// URL's last part) and the reason; false for any other line.
struct azure_rejection {
    int64_t record = 0;
    std::string file, reason;
};
bool azsyn_parse_rejection(std::string_view line, azure_rejection* out);

// The local data files of an Azure Synapse load and its write buffer:
// rows are gathered into the buffer, and a full buffer goes into the files
// in turn, plain or gzip.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_extensions.h"
#include "host/status_codes.h"

struct host_vector;

inline constexpr int AZ_MAX_DATAFILES = 100;
inline constexpr size_t AZ_MIN_BUFFER = 1024000;

struct azure_data_files {
    qxioe* ioe = nullptr;
    qxezip* zip = nullptr;  // set: the files are gzip writers
    host_status_service* svc = nullptr;
    std::string local_dir;  // ends in "/"
    std::string base;       // "ZORSRBL_" + GUID
    std::vector<void*> files;
    std::vector<uint8_t> used;
    int cur = 0;
    std::vector<char> buf;
    size_t len = 0;
    size_t row_max = 0;
    const host_vector* trace_flush = nullptr;  // set: each flush is traced

    int count() const { return static_cast<int>(files.size()); }
    std::string local_path(int i) const;
};

// Opens count files (1 to AZ_MAX_DATAFILES, else AZ_DATAFILES_RANGE); the
// buffer holds at least one row of row_max bytes. On failure every file
// opened is closed and removed.
status_t azsyn_open_data_files(azure_data_files* d, int count, size_t row_max);
// Appends one line. A line longer than the space left flushes first; one
// longer than the whole buffer grows it. The buffer is flushed when it
// cannot take another row of row_max bytes.
status_t azsyn_append_row(azure_data_files* d, std::string_view line);
// Writes the buffer into the current file and moves on to the next one;
// the buffer counts as written even when the write fails.
status_t azsyn_flush(azure_data_files* d);
// Closes every file; the first failure is the status.
status_t azsyn_close_data_files(azure_data_files* d);

std::u16string azsyn_utf16(std::string_view utf8);

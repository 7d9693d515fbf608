// The local data files of an Azure Synapse load and its write buffer:
// rows are gathered into the buffer, and a full buffer goes into the files
// in turn, plain or gzip.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_extensions.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"

struct host_vector;

inline constexpr int AZ_MAX_DATAFILES = 100;
inline constexpr size_t AZ_MIN_BUFFER = 1024000;
inline constexpr status_t AZ_DATAFILE_OPEN = status_of(0x80127991u);  // a plain data file could not be opened

// Rows of the load (counted from 0) that one flush put into a file.
struct azure_flushed_rows {
    int64_t first = 0;
    int64_t count = 0;
};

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
    size_t write_unit = 0;  // what one plain write takes at most: the files' buffer
    const host_vector* trace_flush = nullptr;  // set: each flush is traced
    const host_vector* hv = nullptr;           // traces and message texts of the open and close
    host_toolkit* tk = nullptr;                // the toolkit's texts of gzip statuses
    int64_t rows = 0;                          // rows appended
    int64_t buffered_first = 0;                // the first row in the buffer
    std::vector<std::vector<azure_flushed_rows>> flushed;  // per file, in the order written

    int count() const { return static_cast<int>(files.size()); }
    std::string local_path(int i) const;
    // The row of the load (from 0) that is row `record` (from 1) of file i,
    // or -1 when the file holds no such row.
    int64_t load_row(int i, int64_t record) const;
};

// Opens count files (1 to AZ_MAX_DATAFILES, else AZ_DATAFILES_RANGE); the
// buffer holds at least one row of row_max bytes. A plain file that fails
// answers AZ_DATAFILE_OPEN with its path as the message's texts, a gzip one
// AZ_GZIP_FAILED with the toolkit's text. On failure every file opened is
// closed and removed.
status_t azsyn_open_data_files(azure_data_files* d, int count, size_t row_max);
// Appends one line. A line longer than the space left flushes first; one
// longer than the whole buffer grows it. The buffer is flushed when it
// cannot take another row of row_max bytes.
status_t azsyn_append_row(azure_data_files* d, std::string_view line);
// Writes the buffer into the current file and moves on to the next one;
// the buffer counts as written even when the write fails.
status_t azsyn_flush(azure_data_files* d);
// Closes every file; the first failure is the status: a plain file's own,
// a gzip file's reported with the toolkit's text.
status_t azsyn_close_data_files(azure_data_files* d);
// Writes count bytes into a host file whose writes take at most unit bytes
// each: a write answering FILE_PARTIAL_WRITE took one unit, and the rest is
// written again from there.
status_t azsyn_write_file(qxioe* ioe, ioe_file* f, const void* bytes, int64_t count, int64_t unit);

std::u16string azsyn_utf16(std::string_view utf8);

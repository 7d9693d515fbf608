// The external-table loader of an output open: rows become delimited text
// lines in a named pipe (read by an INSERT ... SELECT that runs on the
// statement worker for the whole load) or in a data file (loaded at the
// end), through an external table shaped like the target.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/host_files.h"
#include "host/status_codes.h"

struct diag_record;

inline constexpr status_t EXT_LOAD_FAILED = status_of(0x8012790Au);      // the INSERT or its commit failed
inline constexpr status_t EXT_LOAD_WARNING = status_of(0x1012790Au);     // the INSERT answered with information
inline constexpr status_t EXT_PIPE_WITH_FILE = status_of(0x8012790Bu);   // BL_DATAFILE/BL_DELETE_DATAFILE with a pipe
inline constexpr status_t EXT_CREATE_FAILED = status_of(0x8012790Cu);    // CREATE EXTERNAL TABLE failed
inline constexpr status_t EXT_PIPE_FAILED = status_of(0x8012790Du);      // a pipe call failed; its error number is the text
inline constexpr status_t EXT_VALUE_RANGE = status_of(0x8012790Eu);      // an integer outside its type: the row is refused
inline constexpr status_t EXT_DATAFILE_EXISTS = status_of(0x80127910u);  // BL_DATAFILE names a file that exists

inline constexpr uint32_t EXT_PIPE = 0x1;        // the data object is the named pipe
inline constexpr uint32_t EXT_OWN_WORKER = 0x2;  // this load started the statement worker
inline constexpr uint32_t EXT_REQUEST_POSTED = 0x4;  // the INSERT has been handed to the worker
inline constexpr uint32_t EXT_TABLE_MADE = 0x8;  // the external table exists
inline constexpr uint32_t EXT_FILE_OPEN = 0x10;  // the data file is open
inline constexpr uint32_t EXT_REF_ASSIGNED = 0x20;  // the data file's reference is assigned
inline constexpr uint32_t EXT_FILE_MADE = 0x40;  // the load made the data file: it may remove it

inline constexpr int32_t EXT_NAME_BYTES = 155;
inline constexpr int32_t EXT_BUFFER_BYTES = 65536;

struct netezza_state {
    void* handle;            // pipe mode: the pipe (host_pipe); file mode: the host file
    char* name;              // EXT_NAME_BYTES: the pipe path, or the data file name made here
    int32_t write_unit;      // bytes a partial host file write took
    uint32_t flags;          // EXT_*
    char delimiter;
    char escape;             // the escape character the external table declares
    char fileref[FILEREF_LENGTH];  // the data file's own reference
    diag_record* worker_diag;      // the diagnostics of the INSERT on the worker
    char* buffer;            // EXT_BUFFER_BYTES of text not yet written
    int32_t buffered;
    char* object;            // the data object's path, object_length bytes: named when a file is kept
    int32_t object_length;
};

int32_t netezzaWriteRow(stmt_ctx* ctx, void* host_row);
int32_t netezzaInit(stmt_ctx* ctx);
int32_t netezzaTerm(stmt_ctx* ctx);

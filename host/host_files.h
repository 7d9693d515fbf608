// Sequential host files reached through file references, and the host's
// named pipes (the loaders' data objects). The pipe calls answer the
// operating system's error numbers of the pipe interface the loaders were
// written against, 0 on success; the caller maps them to statuses.
#pragma once
#include <cstdint>

struct host_file;

// The attributes of a sequential output open: {4242, 2, buffer size, flags}.
struct host_file_attrs {
    int32_t kind;
    int32_t access;
    int32_t buffer_size;
    int32_t flags;  // FILE_ATTR_*; 0 replaces a file that exists
};
// The open makes a new file: one that exists is refused with FILE_EEXISTS,
// never emptied.
inline constexpr int32_t FILE_ATTR_NEW_ONLY = 0x1;
inline constexpr int32_t FILE_ATTR_KIND_SEQUENTIAL = 4242;
inline constexpr int32_t FILE_ATTR_ACCESS_OUTPUT = 2;
inline constexpr int32_t FILE_INFO_WRITE_UNIT = 4;
// A write that took only the file's write unit of the bytes: write the rest again.
inline constexpr int32_t FILE_PARTIAL_WRITE = 4105;
inline constexpr int32_t FILEREF_LENGTH = 8;

// Pipe interface values.
using host_pipe = intptr_t;
inline constexpr host_pipe HOST_PIPE_NONE = -1;
inline constexpr int32_t PIPE_OPEN_OUTBOUND = 2;
inline constexpr int32_t PIPE_MODE_BYTE_NOWAIT = 1;
inline constexpr int32_t PIPE_ERR_ACCESS_DENIED = 5;
inline constexpr int32_t PIPE_ERR_INVALID_HANDLE = 6;
inline constexpr int32_t PIPE_ERR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int32_t PIPE_ERR_INVALID_NAME = 123;
inline constexpr int32_t PIPE_ERR_ALREADY_EXISTS = 183;
inline constexpr int32_t PIPE_ERR_NO_DATA = 232;      // the reader has gone
inline constexpr int32_t PIPE_ERR_CONNECTED = 535;    // the reader was there already
inline constexpr int32_t PIPE_ERR_LISTENING = 536;    // the reader is not there yet
inline constexpr int32_t PIPE_ERR_GEN_FAILURE = 31;

// Statuses of the file services.
inline constexpr int32_t FILE_ENOREF = static_cast<int32_t>(0x80004101u);   // no file assigned to the reference
inline constexpr int32_t FILE_EOPEN = static_cast<int32_t>(0x80004102u);    // the file cannot be opened
inline constexpr int32_t FILE_EWRITE = static_cast<int32_t>(0x80004103u);   // the write failed
inline constexpr int32_t FILE_ECLOSE = static_cast<int32_t>(0x80004104u);   // the close failed
inline constexpr int32_t FILE_EDELETE = static_cast<int32_t>(0x80004105u);  // the file cannot be removed
inline constexpr int32_t FILE_EBADARG = static_cast<int32_t>(0x80004106u);  // a malformed request
inline constexpr int32_t FILE_EEXISTS = static_cast<int32_t>(0x80004107u);  // FILE_ATTR_NEW_ONLY: the file exists

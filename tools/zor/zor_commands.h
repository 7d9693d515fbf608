// The zor command's subcommands. Each returns the process exit code:
// 0 done, 1 the operation failed, 2 the command line was wrong.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct host_vector;

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

int zor_version(const std::vector<std::string>& args);
int zor_sources(const std::vector<std::string>& args);
int zor_options(const std::vector<std::string>& args);
int zor_connect(const std::vector<std::string>& args);
int zor_read(const std::vector<std::string>& args);
int zor_describe(const std::vector<std::string>& args);
int zor_sql(const std::vector<std::string>& args);
int zor_write(const std::vector<std::string>& args);
int zor_copy(const std::vector<std::string>& args);
int zor_update(const std::vector<std::string>& args);
int zor_delete(const std::vector<std::string>& args);
int zor_tables(const std::vector<std::string>& args);

// The host every command runs on: the stand-in host, with the ODBC call
// trace switched on and written to the stream given to zor_trace_to
// (none: the trace stays off).
void zor_trace_to(std::FILE* stream);
host_vector* zor_host_start();
// After a failed load: which module, the file looked for, why, and how to
// point zor at its modules (on standard error; nothing when no load failed).
void zor_explain_module_failure();
// True when the command's arguments are just --help (or -h).
inline bool zor_asks_help(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}
// Standard output through zor's own stream, which keeps the errno of a
// failed write (call first in main).
void zor_output_start();
// Standard output: false once a write to it failed (a full disk, a reader
// that closed the pipe), so a long listing stops.
bool zor_output_ok();
// After the command: standard output flushed; a closed pipe ends quietly
// with the command's exit code, another failed write is reported and
// answers 1.
int zor_output_end(int exit_code);

// Keeps the ODBC installer library loaded for the life of the process.
void zor_keep_odbc_installer_loaded();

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

// The host every command runs on: the stand-in host, with the ODBC call
// trace switched on and written to the stream given to zor_trace_to
// (none: the trace stays off).
void zor_trace_to(std::FILE* stream);
host_vector* zor_host_start();
// Keeps the ODBC installer library loaded for the life of the process.
void zor_keep_odbc_installer_loaded();

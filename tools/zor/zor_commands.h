// The zor command's subcommands. Each returns the process exit code:
// 0 done, 1 the operation failed, 2 the command line was wrong.
#pragma once
#include <string>
#include <vector>

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

int zor_version(const std::vector<std::string>& args);
int zor_sources(const std::vector<std::string>& args);
int zor_options(const std::vector<std::string>& args);

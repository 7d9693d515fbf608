// Runs the built zor command as a user would, through the shell.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_paths.h"

namespace zor_test {

struct run_result {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Arguments are single-quoted for the shell; none of the cases holds a quote.
// `redirect` says where standard error goes; `environment` holds
// NAME=value assignments for the command alone.
inline run_result run_zor(const std::string& args, const std::string& redirect = "2>&1",
                          const std::string& environment = "") {
    const std::string command = environment + " '" + testenv::module_dir() + "/zor' " + args + " " + redirect;
    run_result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Standard output and standard error apart.
struct split_result {
    int exit_code = -1;
    std::string out, err;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline split_result run_zor_split(const std::string& args) {
    const std::string err_path = testing::TempDir() + "zor_stderr_" + std::to_string(getpid());
    run_result r = run_zor(args, "2>'" + err_path + "'");
    split_result s{r.exit_code, r.output, read_file(err_path)};
    std::remove(err_path.c_str());
    return s;
}

}  // namespace zor_test

/*
 * Locates the module directory and the python3 program for tests.
 */
#include "tests/support/test_paths.h"

#include <unistd.h>

#include <cstdlib>

namespace testenv {

std::string module_dir() {
    if (const char* env = std::getenv("ZOR_MODULE_PATH"); env && *env) return env;
    char path[4096];
    // readlink does not terminate the buffer; n bounds the string, and on failure p and the result
    // are both "".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string p(path, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.rfind('/'));
}

std::string python3_program() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

}  // namespace testenv

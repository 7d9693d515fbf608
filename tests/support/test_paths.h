// Where the built programs and modules are: ZOR_MODULE_PATH, else beside the
// running test program.
#pragma once
#include <string>

namespace testenv {
std::string module_dir();
}

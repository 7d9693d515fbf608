// Where the built programs and modules are: ZOR_MODULE_PATH, else beside the
// running test program.
#pragma once
#include <string>

namespace testenv {
std::string module_dir();
// The system's python3 when there is one: a version manager's shim in front
// of it costs seconds a call.
std::string python3_program();
}

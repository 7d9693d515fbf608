// zor: the stand-in host as a command.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zor/zor_commands.h"

namespace {

const char k_usage[] =
    "usage: zor <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  --version                 image information of the engine's modules\n"
    "  sources                   the ODBC data sources that can be seen\n"
    "  options 'LIBNAME options' ['data-set options']\n"
    "                            parse and validate options through the engine driver\n"
    "  --help                    this text\n"
    "\n"
    "Modules are looked up in ZOR_MODULE_PATH, else beside this program.\n";

}  // namespace

int main(int argc, char** argv) {
    // Wide ODBC calls and diagnostics are converted on the process locale.
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        std::fputs(k_usage, stderr);
        return EXIT_USAGE;
    }
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(k_usage, stdout);
        return EXIT_OK;
    }
    if (command == "--version") return zor_version(args);
    if (command == "sources") return zor_sources(args);
    if (command == "options") return zor_options(args);
    std::fprintf(stderr, "zor: unknown command '%s'\n\n%s", command.c_str(), k_usage);
    return EXIT_USAGE;
}

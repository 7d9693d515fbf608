// zor --version: loads each of the engine's modules through the host and
// prints its image information.
#include <cstdio>

#include "platform/host/standin.h"
#include "tools/zor/zor_commands.h"

int zor_version(const std::vector<std::string>& args) {
    // Help is checked before the argument count, so "zor --version --help" prints the usage and
    // answers EXIT_OK instead of being refused as an extra argument.
    if (zor_asks_help(args)) {
        std::fputs("usage: zor --version\n\nPrints the image information (release, build date, level) of the\n"
                   "engine driver and of the ODBC call layer. Exit code 0, or 1 when a module cannot be loaded.\n",
                   stdout);
        return EXIT_OK;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "zor: --version takes no arguments, not '%s'\nTry 'zor --version --help' for its usage.\n",
                     args[0].c_str());
        return EXIT_USAGE;
    }
    // The host is started once for both lookups and stopped only after the loop.
    zor_host_start();
    int rc = EXIT_OK;
    for (const char* name : {"KESTRION", "VALLOMIR"}) {
        standin::image_summary image;
        int32_t status = standin::module_image(name, &image);
        if (status != 0) {
            std::fprintf(stderr, "zor: %s\n", standin::status_message(status).c_str());
            zor_explain_module_failure();
            rc = EXIT_FAILED;
            // A module that fails to load does not stop the other from being printed, but the exit
            // code stays EXIT_FAILED once any one has failed.
            continue;
        }
        // The module name is padded to eight columns so that the fields of the two lines line up.
        std::printf("%-8s  release %s (%s)  built %s  level %s\n", image.module_name.c_str(),
                    image.short_release.c_str(), image.release_id.c_str(), image.build_date.c_str(),
                    image.level.c_str());
    }
    standin::host_stop();
    return rc;
}

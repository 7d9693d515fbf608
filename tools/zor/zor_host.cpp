// The stand-in host as every zor command starts it, with the ODBC call
// trace that the command line asked for.

#include <cstdlib>

#include "platform/host/standin.h"
#include "tools/zor/zor_commands.h"

namespace {
// Null until zor_trace_to sets it; zor_host_start reads it, so zor_trace_to must come first to
// take effect.
std::FILE* g_trace_stream = nullptr;
}  // namespace

void zor_trace_to(std::FILE* stream) { g_trace_stream = stream; }

void zor_explain_module_failure() {
    const auto failure = standin::last_module_failure();
    if (!failure) return;
    const char* path = std::getenv("ZOR_MODULE_PATH");
    std::fprintf(stderr, "zor: the module %s could not be loaded from %s: %s\n", failure->name.c_str(),
                 failure->path.c_str(), failure->reason.c_str());
    std::fprintf(stderr,
                 "zor: modules are looked up in ZOR_MODULE_PATH (%s), else beside the zor program; set\n"
                 "     ZOR_MODULE_PATH to the folder of the built libkestrion.so, libvallomir.so and libdravello.so\n",
                 path && *path ? path : "not set");
}

host_vector* zor_host_start() {
    zor_keep_odbc_installer_loaded();
    standin::host_options options;
    options.trace_stream = g_trace_stream;
    host_vector* hv = standin::host_start(options);
    // The stream goes into the host options, and ODBC call tracing is switched on only when a
    // stream was given.
    if (g_trace_stream) standin::trace_switch(TRACE_ODBC_CALLS, true);
    return hv;
}

// The stand-in host as every zor command starts it, with the ODBC call
// trace that the command line asked for.
#include "platform/host/standin.h"
#include "tools/zor/zor_commands.h"

namespace {
std::FILE* g_trace_stream = nullptr;
}  // namespace

void zor_trace_to(std::FILE* stream) { g_trace_stream = stream; }

host_vector* zor_host_start() {
    zor_keep_odbc_installer_loaded();
    standin::host_options options;
    options.trace_stream = g_trace_stream;
    host_vector* hv = standin::host_start(options);
    if (g_trace_stream) standin::trace_switch(TRACE_ODBC_CALLS, true);
    return hv;
}

// The emulation switch (zor_emulation.h).
#include "tools/zor/zor_emulation.h"

#include <cstdio>

#include "platform/emulate/netezza_emulation.h"
#include "platform/emulate/sqlserver_emulation.h"
#include "platform/host/standin.h"

namespace {
enum class emulation { none, sqlserver, netezza };
emulation g_chosen = emulation::none;
}  // namespace

bool zor_emulation_choose(const std::string& name) {
    if (name == "sqlserver") g_chosen = emulation::sqlserver;
    else if (name == "netezza") g_chosen = emulation::netezza;
    else return false;
    return true;
}

bool zor_emulation_bind() {
    switch (g_chosen) {
    case emulation::none: return true;
    case emulation::sqlserver:
        if (emulate::bind_sqlserver() == 0) return true;
        std::fprintf(stderr, "zor: the SQL Server emulation cannot be bound\n");
        return false;
    case emulation::netezza:
        // Every data source the command names answers as Netezza.
        if (emulate::netezza_install(standin::host(), {}) == 0) return true;
        std::fprintf(stderr, "zor: the Netezza emulation cannot be bound\n");
        return false;
    }
    return false;
}

void zor_emulation_unbind() {
    if (g_chosen == emulation::netezza) emulate::netezza_remove();
    else emulate::unbind();
}

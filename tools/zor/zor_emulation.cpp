// The emulation switch (zor_emulation.h).
#include "tools/zor/zor_emulation.h"

#include <cstdio>

#include "platform/emulate/sqlserver_emulation.h"

namespace {
bool g_sqlserver = false;
}  // namespace

bool zor_emulation_choose(const std::string& name) {
    if (name != "sqlserver") return false;
    g_sqlserver = true;
    return true;
}

bool zor_emulation_bind() {
    if (!g_sqlserver) return true;
    if (emulate::bind_sqlserver() == 0) return true;
    std::fprintf(stderr, "zor: the SQL Server emulation cannot be bound\n");
    return false;
}

void zor_emulation_unbind() { emulate::unbind(); }

bool zor_emulating_sqlserver() { return g_sqlserver; }

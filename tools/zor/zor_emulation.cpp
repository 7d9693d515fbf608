// The emulation switch (zor_emulation.h).
#include "tools/zor/zor_emulation.h"

#include <cstdio>
#include <cstdlib>

#include "platform/emulate/emulating_vector.h"
#include "platform/emulate/netezza_emulation.h"
#include "platform/emulate/sqlserver_emulation.h"
#include "platform/emulate/synapse_emulation.h"
#include "platform/host/extensions.h"
#include "platform/host/standin.h"

namespace {
// The emulation the command line chose; kind::none makes arm register nothing and makes bound
// answer true.
enum class kind { none, sqlserver, netezza, synapse };
kind g_kind = kind::none;
// not_tried until the ODBC group's bound callback runs, then bound or failed; arm and unbind reset
// it to not_tried.
enum class binding { not_tried, bound, failed };
binding g_binding = binding::not_tried;

// An unset variable and an empty one both give the fallback.
std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
}  // namespace

// An unknown name leaves g_kind unchanged and answers false.
bool zor_emulation_choose(const std::string& name) {
    if (name == "sqlserver") g_kind = kind::sqlserver;
    else if (name == "netezza") g_kind = kind::netezza;
    else if (name == "synapse") g_kind = kind::synapse;
    else return false;
    return true;
}

namespace {
// Runs only through the callback that arm registers when g_kind is not none, so the code after the
// netezza branch is the synapse case.
bool bind_chosen() {
    if (g_kind == kind::sqlserver) {
        if (emulate::bind_sqlserver() == 0) return true;
        std::fprintf(stderr, "zor: the SQL Server emulation cannot be bound\n");
        return false;
    }
    if (g_kind == kind::netezza) {
        // Every data source the command names answers as Netezza.
        if (emulate::netezza_install(standin::host(), {}) == 0) return true;
        std::fprintf(stderr, "zor: the Netezza emulation cannot be bound\n");
        return false;
    }
    // The sign-in reads the tenant and the cache folder as host options.
    standin::system_option_set("AZURETENANTID", env_or("AZURETENANTID", "standin-tenant"));
    if (const char* cache = std::getenv("AZUREAUTHCACHELOC"); cache && *cache)
        standin::system_option_set("AZUREAUTHCACHELOC", cache);
    emulate::synapse_options o;
    o.real_dsn = env_or("ZOR_SYNAPSE_DSN", "");
    // The data source has no fallback: without it, the bind fails before bind_synapse is called.
    if (o.real_dsn.empty()) {
        std::fprintf(stderr, "zor: --emulate synapse needs ZOR_SYNAPSE_DSN, the PostgreSQL data source it loads into\n");
        return false;
    }
    o.user = env_or("ZOR_SYNAPSE_UID", "");
    o.password = env_or("ZOR_SYNAPSE_PWD", "");
    if (emulate::bind_synapse(o) == 0) return true;
    std::fprintf(stderr, "zor: the Azure Synapse emulation cannot be bound\n");
    return false;
}

// The bound callback records its outcome for zor_emulation_bound to read after the load.
void bind_when_odbc_is_bound() { g_binding = bind_chosen() ? binding::bound : binding::failed; }
}  // namespace

void zor_emulation_arm() {
    // Resetting first means an outcome from an earlier arm is never read as this load's.
    g_binding = binding::not_tried;
    if (g_kind != kind::none) standin::on_group_bound(ODBC_SERVICE_GROUP, &bind_when_odbc_is_bound);
}

bool zor_emulation_bound() {
    if (g_kind == kind::none) return true;
    if (g_binding == binding::not_tried) {
        // Still not tried after the load means the callback never ran; it is withdrawn so that it
        // cannot fire later, and the failure is reported here.
        standin::on_group_bound(ODBC_SERVICE_GROUP, nullptr);
        std::fprintf(stderr, "zor: the emulation cannot be bound: the engine bound no ODBC layer\n");
    }
    return g_binding == binding::bound;
}

void zor_emulation_unbind() {
    // Only a successful bind is undone, and the state goes back to not_tried, so a second call
    // does nothing.
    if (g_binding != binding::bound) return;
    g_binding = binding::not_tried;
    // The host log holds what the storage sign-in tells the user (the
    // device code and where to confirm it): zor shows it.
    // An error line there is one the command reported already.
    if (g_kind == kind::synapse)
        for (const std::string& line : standin::log_take())
            if (line.rfind("ERROR:", 0) != 0) std::fprintf(stderr, "%s\n", line.c_str());
    // Netezza is removed from the host it was installed on; the other emulations go through
    // emulate::unbind.
    if (g_kind == kind::netezza) emulate::netezza_remove();
    else emulate::unbind();
}

int zor_signin(const std::vector<std::string>& args) {
    // Help is shown for a lone --help argument (exit 0) or for a wrong argument count (exit 2).
    if (args.size() != 1 || args[0] == "--help") {
        std::printf("usage: zor signin CODE\n  confirms the device code that a load's sign-in printed; the sign-in\n"
                    "  stand-in keeps its codes in %s/authority/codes\n",
                    standin::ext::adls_root().c_str());
        return args.size() == 1 ? 0 : 2;
    }
    // A code with no sign-in waiting for it fails with exit 1.
    if (!standin::ext::confirm_device_code(args[0])) {
        std::fprintf(stderr, "zor: no device code '%s' is waiting for its sign-in\n", args[0].c_str());
        return 1;
    }
    std::printf("signed in: the next load with this code goes on\n");
    return 0;
}

bool zor_emulating_sqlserver() { return g_kind == kind::sqlserver; }

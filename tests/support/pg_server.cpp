/*
 * Drives this environment's PostgreSQL cluster through pg_ctl, run as the postgres user with its
 * output discarded; each function reports whether pg_ctl exited with status 0.
 */
#include "tests/support/pg_server.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testenv {
namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the fallback.
    return value && *value ? value : fallback;
}

std::string env_dir() { return env_or("KESTRION_ENV_DIR", "/tmp/kestrion-test-env"); }

// pg_ctl on this environment's cluster, as setup.sh calls it.
bool pg_ctl(const std::string& arguments) {
    const std::string bin = env_or("KESTRION_PG_BIN", "/usr/lib/postgresql/15/bin");
    const std::string command = "runuser -u postgres -- '" + bin + "/pg_ctl' -D '" + env_dir() + "/pgdata' " +
                                arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

bool pg_server_controllable() {
    // Root is needed for runuser, a readable PG_VERSION marks a cluster, and status succeeds only
    // while the server runs.
    return geteuid() == 0 && access((env_dir() + "/pgdata/PG_VERSION").c_str(), R_OK) == 0 && pg_ctl("status");
}

bool pg_server_stop() { return pg_ctl("-m fast -w -t 60 stop"); }

bool pg_server_start() {
    // A server already running counts as started, with no second start.
    if (pg_ctl("status")) return true;
    return pg_ctl("-l '" + env_dir() + "/postgres.log' -w -t 60 start");
}

}  // namespace testenv

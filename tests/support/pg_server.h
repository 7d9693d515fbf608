// The test environment's own PostgreSQL server, stopped and started again
// as tools/test-env/setup.sh runs it (pg_ctl as the postgres user on the
// cluster in $KESTRION_ENV_DIR/pgdata). For tests that take the server away
// in the middle of a read; such a test runs alone.
#pragma once

namespace testenv {

// False when this environment cannot stop its server (no cluster of its
// own, or not allowed to act as the postgres user).
bool pg_server_controllable();
// "fast": the server ends every session with its own message, then stops.
bool pg_server_stop();
// Started and accepting connections again.
bool pg_server_start();

// Starts the server again when the test leaves, however it leaves.
class pg_server_restart_guard {
public:
    pg_server_restart_guard() = default;
    ~pg_server_restart_guard() { (void)pg_server_start(); }
    pg_server_restart_guard(const pg_server_restart_guard&) = delete;
    pg_server_restart_guard& operator=(const pg_server_restart_guard&) = delete;
};

}  // namespace testenv

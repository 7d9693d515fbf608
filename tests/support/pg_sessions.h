// Server sessions of the private PostgreSQL, counted in pg_stat_activity by
// application name, so a test can see that a connect left none behind
// while other tests use the same server.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/test_dsn.h"

namespace testenv {

// Sets PGAPPNAME to a name of this process's own for its lifetime, so the
// sessions its connects open carry it; the old value comes back after.
class session_name {
public:
    session_name();
    ~session_name();
    session_name(const session_name&) = delete;
    session_name& operator=(const session_name&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The sessions named `name` (the counting session itself not included);
// -1 when the count cannot be asked.
int64_t pg_sessions(const dsn_info& d, const std::string& name);
// Asks until the count is `expected` or `limit` has passed (backends end
// after the client has gone); the last count.
int64_t pg_sessions_settle(const dsn_info& d, const std::string& name, int64_t expected,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testenv

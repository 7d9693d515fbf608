// The data source's own client, the oracle of the value tests: psql for
// PostgreSQL, python3's sqlite3 module for SQLite, `mariadb -B` for
// MariaDB. Statements run in the client's own session; rows come back as
// the client prints them, the values of a row joined by '|' and SQL NULL
// as "<null>".
#pragma once
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace testenv {

inline constexpr const char* CLIENT_NULL = "<null>";

// Runs the statements; false (with the client's output added to the test's
// failure) when the client reports an error.
bool client_run(const dsn_info& d, const std::vector<std::string>& statements);
// The rows of one query.
std::vector<std::string> client_rows(const dsn_info& d, const std::string& query);
// The tables of the data source (its own schema or database) whose names
// begin with `prefix` (LIKE: _ and % stand for any character), in order.
std::vector<std::string> client_tables_like(const dsn_info& d, const std::string& prefix);

}  // namespace testenv

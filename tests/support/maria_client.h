// The mariadb client, the oracle of the MariaDB tests: statements run and
// results read with the client's own batch output (`mariadb -B`), never
// through the driver under test. The connection settings come from the
// owner-only option file tools/test-env/setup.sh writes, so the password
// stays off every command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace testenv {

// One value of the client's output; nullopt is NULL.
using client_value = std::optional<std::string>;
using client_row = std::vector<client_value>;

// The rows `sql` answers (no header), or an empty list and a test failure
// when the client fails.
std::vector<client_row> maria_query(const std::string& sql);
// Runs the statements (one client call); false, with a test failure, when
// the client fails.
bool maria_exec(const std::string& statements);
// The rows of the client's batch output (-B -N): tab-separated values, NULL
// for NULL, \0 \t \n \\ escaped within a value.
std::vector<client_row> maria_batch_rows(const std::string& out);

}  // namespace testenv

// The data source's own client as the oracle of a test: statements and
// queries run through psql, python3's sqlite3 module or the mariadb client,
// never through ODBC,
// so what a road delivered is compared with what the data source holds.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace testenv {

// One row of a client answer; a NULL is nullopt, apart from an empty text.
using client_row = std::vector<std::optional<std::string>>;

struct client_answer {
    bool ok = false;
    std::string error;  // the client's own message when !ok
    std::vector<client_row> rows;
};

// Runs `sql` (one or more statements) through the client of `d`'s data
// source; the rows of its queries, in order. Binary values come as
// upper-case hexadecimal from sqlite3, in psql's own form (\x...) and as
// their bytes from the mariadb client.
client_answer client_run(const dsn_info& d, const std::string& sql);

}  // namespace testenv

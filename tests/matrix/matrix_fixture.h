// A data source's matrix table: the columns derived from its type list that
// its client took, one row per value it took (every other column NULL), as
// its client reads them back, each with what the host must hold of it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/matrix/client_dialect.h"
#include "tests/matrix/host_model.h"
#include "tests/support/test_dsn.h"

namespace matrix {

struct fixture_column {
    std::string name;
    std::string declaration;  // as derived
    column_facts facts;       // from the client's type and the driver's description
};

struct cell {
    long id = 0;
    size_t column = 0;  // in fixture::columns
    std::string label;
    std::optional<std::string> text;  // as the client reads it
    value_of client;
    expectation read;  // what the host holds after a read
};

struct fixture {
    testenv::dsn_info source;
    dbms which = dbms::sqlite;
    std::string tag;  // short: the names of the source's tables begin mx<tag>_
    std::vector<fixture_column> columns;
    std::vector<cell> cells;

    std::string table(const std::string& suffix) const { return "mx" + tag + "_" + suffix; }
    std::vector<column_definition> definitions() const;
};

// Derives the cases, writes them with the client and reads them back.
bool make_fixture(const testenv::dsn_info& d, fixture* out, std::string* error);

// A table of the fixture's columns holding the rows whose ids are (keep) or
// are not among `ids`, made with the client from the main table.
bool make_part(const fixture& f, const std::string& table, const std::vector<long>& ids, bool keep,
               std::string* error);

// The client's reading of any table: its columns by name and its rows by id.
struct table_reading {
    std::vector<std::string> names, types;
    std::vector<column_description> described;  // by the driver, in the same order
    std::vector<std::pair<long, std::vector<std::optional<std::string>>>> rows;
    int column_index(const std::string& name) const;  // -1 when none, case ignored
};
bool read_table(const testenv::dsn_info& d, const std::string& table, bool describe, table_reading* out,
                std::string* error);

std::string source_tag(const testenv::dsn_info& d);

}  // namespace matrix

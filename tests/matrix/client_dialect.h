// The SQL the matrix gives a data source's own client: names, literals of
// every kind, and scripts in which the data source refuses what it cannot
// take (a type it does not know, a value out of its range) without ending
// the script, so the client's read-back holds exactly what it took.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/matrix/value_kinds.h"

namespace matrix {

std::string quoted_name(dbms which, const std::string& name);

// The value (in the form of candidate_value) as a literal of the
// dialect; nullopt when the data source has no way to hold it.
std::optional<std::string> literal(dbms which, kind what, const std::string& value);

struct column_definition {
    std::string name;
    std::string declaration;
};

// A table `id` INTEGER PRIMARY KEY, then each column added where the data
// source takes its type.
std::string tolerant_create(dbms which, const std::string& table, const std::vector<column_definition>& columns);

struct row_insert {
    long id;
    std::string column;
    std::string literal;
};
// One row per insert, each left out where the data source refuses it.
std::string tolerant_inserts(dbms which, const std::string& table, const std::vector<row_insert>& rows);

// A table of the given columns made anew and filled with the rows of `from`
// whose id is (keep = true) or is not (keep = false) among `ids`.
std::string copy_of_rows(dbms which, const std::string& table, const std::string& from,
                         const std::vector<column_definition>& columns, const std::vector<long>& ids, bool keep);
std::string delete_rows(dbms which, const std::string& table, const std::vector<long>& ids);
// The statements in turn, each left out where the data source refuses it.
std::string tolerant_statements(dbms which, const std::vector<std::string>& statements);
std::string drop_table(dbms which, const std::string& table);

}  // namespace matrix

// The SQLite part of the value matrix: a table whose columns are declared
// with every type name SQLite's users write (the examples of its type
// affinity rules, with sizes, and no type at all), each holding values of
// every storage class whatever the declared type, one value per row. The
// sqlite3 module tells what SQLite holds of each (its storage class and
// bytes); from that the model says what the host must hold after a read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/matrix/matrix_fixture.h"

namespace matrix {

// One column of the table: its name, its declared type and the kind of
// value the host reads it as (by the README's limits with SQLite).
struct declared_column {
    const char* name;
    const char* declaration;
    kind what;
};
const std::vector<declared_column>& sqlite_declared_columns();

// What SQLite holds of a value: its storage class ("integer", "real",
// "text", "blob", "null"), its bytes (an integer's decimal, a real's 17
// digits, a text's or a blob's bytes) and its text (CAST AS TEXT: the
// driver's text of a number).
struct stored_value {
    std::string storage = "null";
    std::string bytes;
    std::string text;
};

// What the host must hold of the value in a column of this kind (and
// described so), as the README states SQLite's limits.
expectation sqlite_stored_reads(const column_facts& column, const stored_value& v);

// The table, its values chosen by `seed` beside the fixed ones, written
// with the sqlite3 module and read back with it.
bool make_storage_fixture(const testenv::dsn_info& d, uint64_t seed, fixture* out, std::string* error);

}  // namespace matrix

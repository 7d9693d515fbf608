// The roads of SQLite's storage classes beyond the value matrix's: the
// describe of the table, its aligned read, each column's comparisons
// passed down against the host's own test of every row, the update by each
// column's key and the delete by --where. Each compares with what the row
// read printed (`csv`) or with the client; differences go to the check.
#pragma once
#include <cstdint>
#include <string>

#include "tests/matrix/matrix_roads.h"

namespace matrix {

// zor describe: every column by its whole name, of the host type and
// format of its kind.
void check_describe(road_check& check, const fixture& f, const road_table& t);

// zor read without --csv: the values of the columns shown as their CSV
// text (numbers, dates, times, binary) are the row read's.
void check_aligned_read(road_check& check, const fixture& f, const road_table& t, const std::string& csv);

// `per_column` comparisons of each column with constants of its values
// (=, ^=, <, <=, >, >=, IN, BETWEEN, IS MISSING): the rows a read selects
// with them passed down are those the host selects testing every row.
void check_where_each_column(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                             uint64_t seed, int per_column);

// zor update --key COLUMN of one value of each column on a copy of the
// table, setting a column of its own: exactly the rows whose value the host
// reads as the key are set, and nothing else changes.
void check_update_by_key(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                         uint64_t seed);

// `deletes` zor delete --where on one copy of the table, one after the
// other: each removes the rows the read selects with the same expression.
void check_delete_by_where(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                           uint64_t seed, int deletes);

}  // namespace matrix

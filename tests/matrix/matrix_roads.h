// The roads a matrix value travels, each run once per table through the zor
// command, and the check of what arrived against the host model: exact,
// warned (a warning names the column and the count) or refused (zor exits 1
// naming the column or the value). What differs is recorded, not asserted.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/matrix/expected_differences.h"
#include "tests/matrix/matrix_fixture.h"

namespace matrix {

// The values of one road's table. A table kept apart holds values the road
// fails on: those the host model refuses (`refusing`), and those a known
// fault makes fail; the others of the main tables.
struct road_table {
    std::string name;
    std::vector<long> ids;
    bool apart = false;
    std::set<long> refusing;
};

class road_check {
public:
    explicit road_check(const fixture& f) : f_(f) {}

    // zor read with the arguments given; the CSV it printed when csv is not
    // null. An observed read keeps what it delivered where that differs: the
    // writes are then judged on what the host held, not on the read's fault again.
    void read(const std::string& road, const road_table& t, const std::vector<std::string>& arguments,
              std::string* csv = nullptr, bool observe = false);
    // zor copy to `target` as `target_table`, then (a main table) back into
    // the source as `back_table` (none when empty).
    void copy(const testenv::dsn_info& target, const road_table& t, const std::string& target_table,
              const std::string& back_table);
    // zor write of a CSV that zor read printed into `table` of the source;
    // zor read --csv of what it wrote must print the same text.
    void write_csv(const std::string& csv, const std::string& table, const std::vector<long>& ids);
    // zor read --keys with every column's values as the row read printed
    // them (`csv`), against zor read --where with the same texts: each
    // selects the same rows of `t`.
    void keys_and_where(const std::string& csv, const road_table& t);
    // zor read --keys with each number of `t` in the texts the host reads
    // as its double (the shortest and the exponent form, the client's own
    // text, the integers past 2^53 that round to it), alone and with the
    // row's id as a key of two columns, against the client's SELECT per
    // key of the rows whose value the host reads as that double.
    void number_keys(const std::string& csv, const road_table& t);
    // zor update of `table`, the main table's rows `ids` with every value
    // NULL, setting each column to what the row read printed (`csv`).
    void update(const std::string& csv, const std::string& table, const std::vector<long>& ids);

    // What the host held of the cell when it wrote it.
    const value_of& held(const cell& c) const;

    // For roads of their own (storage_roads.h): a road run, a value
    // checked, a difference of a value of the fixture's column.
    void road_ran(const std::string& road) { roads_.push_back(road); }
    void value_checked() { ++checked_; }
    void note(const std::string& road, size_t column, const std::string& value, const std::string& detail);

    const std::vector<difference>& found() const { return found_; }
    const std::vector<std::string>& roads() const { return roads_; }
    int values_checked() const { return checked_; }

private:
    using warnings = std::map<std::string, std::map<std::string, int64_t>>;  // column → kind → count

    const cell* cell_of(long id) const;
    void differ(const std::string& road, const cell* c, const std::string& value, const std::string& detail);
    // The warnings the road must give; those it did not give are returned.
    warnings check_warnings(const std::string& road, const std::string& err, const warnings& w);
    // The client's reading of `table` (made by `road`) against what the host
    // held of each cell, as a write into the source's own columns.
    // The written columns' facts by name into `facts` when given.
    void judge_written(const std::string& road, const std::string& table, const std::vector<long>& ids,
                       const std::string& err, bool created, std::map<std::string, column_facts>* facts = nullptr);
    // Each cell of `t` whose row and column the read printed, with the
    // printed text (it lives in `read`).
    struct printed_cell {
        const cell* c;
        const fixture_column* column;
        const std::optional<std::string>* text;
    };
    std::vector<printed_cell> printed_cells(const table_reading& read, const road_table& t) const;
    // The rows of zor read --csv's output `csv`; false (recorded) when it cannot be read.
    bool read_printed(const std::string& road, const std::string& csv, table_reading* read);
    // zor read --keys of `table` with the CSV text `keys`: how many times each
    // row came, added to `count`; false (recorded) when the road failed.
    bool rows_by_keys(const std::string& road, const std::string& table, const std::string& keys,
                      std::map<long, int>* count);
    // Counts the read's warning of the cell where the observed read gave it.
    void count_read_warning(const cell& c, warnings* w) const;
    // False when the road failed; a table kept apart has its refusals checked.
    // A refusal names its value also by `also_named` when given.
    bool ran(const std::string& road, const road_table& t, int exit_code, const std::string& err,
             const std::string& also_named = "");

    const fixture& f_;
    std::vector<difference> found_;
    std::vector<std::string> roads_;
    int checked_ = 0;
    std::map<long, value_of> observed_;  // what the observed read delivered where it differed
    warnings unwarned_;                  // the warnings the observed read did not give
};

std::string libname(const testenv::dsn_info& d);
// The rows of a CSV that zor read printed, by id, its columns by name; an
// empty field is NULL.
bool csv_reading(const std::string& csv, table_reading* out, std::string* error);
std::map<long, size_t> rows_by_id(const table_reading& t);
std::string csv_field(const std::string& field);
// The host's WHERE constant of a value zor read printed; nullopt where the
// host has none (a year past 9999, a NUL byte).
std::optional<std::string> host_constant(kind k, dbms where, const std::string& text);
// Drops the table with the client, unless KESTRION_MATRIX_KEEP=1.
void drop_table_of(const testenv::dsn_info& d, const std::string& table);

}  // namespace matrix

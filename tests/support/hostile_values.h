// The one table of hostile values per type that every road's test reads
// back: written with the data source's own client (psql, the python3
// sqlite3 module, the mariadb client), read again with it, and compared
// value by value with what a road delivered, by what the host can hold
// (the README's "Limits of the host"). NULL stays apart from '' wherever the
// client tells them apart.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace testenv::hostile {

// The UTF-8 bytes of one character.
std::string utf8(char32_t c);

// What a column holds, which decides how two values compare.
enum class kind { key, integer, number, text, binary, date, timestamp };

struct column {
    const char* name;
    kind what;
};
// id (the row number, 1 up), then one column per kind, in table order.
const std::vector<column>& columns();

// A value in a form both sides can give: nullopt for NULL; numbers and
// dates as text; text as its UTF-8 bytes; binary as lowercase hex;
// datetimes as YYYY-MM-DDThh:mm:ss[.ffffff] without trailing zeros.
using value = std::optional<std::string>;
using row = std::vector<value>;  // in the order of columns()

// The rows as written (what a client reads back from the fixture is
// compared with this too: the clients are the oracle, this the intent).
const std::vector<row>& intended_rows();

// The fixture table `table`, made anew with the client.
bool write_fixture(const dsn_info& d, const std::string& table, std::string* error);
// The table's rows (ordered by id), as the client reads them, the columns
// found by name (of any type: a road may have written them as another).
bool client_rows(const dsn_info& d, const std::string& table, std::vector<row>* out, std::string* error);
bool client_drop(const dsn_info& d, const std::string& table);

// Any table as the client reads it: its column names, their types as the
// client names them (PostgreSQL's format_type, MariaDB's COLUMN_TYPE,
// SQLite's declared type) and its rows ordered by the first column, each
// value in the form above (SQLite's numbers as Python prints them: an
// integer without a point, a real with one or an exponent).
struct client_table {
    std::vector<std::string> names, types;
    std::vector<std::vector<value>> rows;
};
bool client_read_table(const dsn_info& d, const std::string& table, client_table* out, std::string* error);
// The first column of each row a query returns, run as it stands by the
// client (for a key column: its text; a NULL is nullopt where the client
// tells it apart).
bool client_first_column(const dsn_info& d, const std::string& query, std::vector<value>* out, std::string* error);
// Runs an SQL script through the client (the mariadb client reads
// DELIMITER lines; SQLite runs it as one script).
bool client_script(const dsn_info& d, const std::string& sql, std::string* error);

// The rows of a `zor read --csv` output (the header names the columns; a
// missing value is an empty field, as is '').
bool csv_rows(const std::string& csv, std::vector<row>* out, std::string* error);
// The records of a CSV text (RFC 4180), the header first; every record has
// the header's number of fields.
bool csv_records(const std::string& csv, std::vector<std::vector<std::string>>* records, std::string* error);

// What the comparison allows besides equality, as the README states it.
struct limits {
    int64_t max_text = 1024;       // bytes of long text and long binary in the host
    bool empty_is_null = true;     // the host holds '' as a missing value
    int number_digits = 17;        // significant digits kept (the SQLite driver converts with 15)
    int fraction_digits = 6;       // of a second (the SQLite driver writes milliseconds)
    bool keeps_negative_zero = true;  // SQLite stores -0.0 as 0
    // Values the road does not deliver yet as they will be (each names the
    // behaviour): compared as the host will hold them, and listed.
    // Dates before the host's first day read as missing, each column's
    // count warned of.
    bool dates_before_host_range_missing = true;
    bool threaded_dates_pending = false;          // the threaded read shifts dates (being mended)
};

// The limits of a road that reads its values through the drivers of
// `read_from` and writes them through those of `written_to`.
limits limits_through(std::initializer_list<const dsn_info*> read_from,
                      std::initializer_list<const dsn_info*> written_to = {});

struct comparison {
    std::vector<std::string> differences;      // empty when every value agrees
    std::map<std::string, int64_t> cut;        // column → values cut (must be warned of)
    std::map<std::string, int64_t> outside;    // column → dates read as missing (must be warned of)
    std::vector<std::string> pending;          // values accepted as the issue says they will be
};
comparison compare(const std::vector<row>& want, const std::vector<row>& got, const limits& l);

// True when the warnings on standard error name each cut column, and each
// column of dates read as missing, with its count.
bool warned_of_cuts(const std::string& err, const comparison& c, std::string* missing);

// The check every road's test makes (GoogleTest expectations): the road's
// rows agree with the client's within the limits, each cut is warned of on
// standard error `err`, and values accepted as pending are printed. The
// update and delete roads call it with the rows the client reads after them.
void expect_within_limits(const std::vector<row>& want, const std::vector<row>& got, const limits& l,
                          const std::string& err, const std::string& road);

// The sources of the environment, each run under a trace of its name; a
// source missing fails in CI, is passed over outside it.
void for_every_source(const std::function<void(const dsn_info&)>& body);

}  // namespace testenv::hostile

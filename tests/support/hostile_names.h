// Names that generated SQL must keep as names: one table of cases for every
// road that writes a name, and what a test of such a road needs around it:
// the programs run without a shell, the data source's own client (psql, the
// mariadb client, python3's sqlite3 module) as the oracle, and a guard table
// that a name acting as SQL would drop.
#pragma once
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace hostile {

struct name_case {
    const char* label;   // for the failure trace
    std::string name;    // as given to zor, in a CSV header or an option
    // As the data source keeps it: the name folded by a data source that
    // folds unquoted names (PostgreSQL folds to lower case) when it stands
    // bare or is a keyword; otherwise as given.
    std::string folded;
    // As PostgreSQL keeps it when a DBMS that keeps the case of names
    // (Microsoft SQL Server, emulated over PostgreSQL) wrote it: a keyword
    // quoted as given, a bare name still folded by the server.
    std::string kept;
};

// The cases: SQL after a `;` with a comment, blanks, both quote kinds and a
// backtick, reserved words, a leading digit, non-ASCII, mixed case.
const std::vector<name_case>& names();

// The guard table a hostile name tries to drop.
inline constexpr char GUARD_TABLE[] = "hn_guard";

// The name as the source stores it (kinds that fold unquoted names); with
// `case_keeping`, as written through an emulation of a case-keeping DBMS.
std::string stored(const name_case& c, const testenv::dsn_info& d, bool case_keeping = false);

// A program's exit code and standard output; standard error apart.
struct run_result {
    int exit_code = -1;
    std::string out, err;
};
// Runs the program with these arguments (no shell: every byte is passed as
// it is), its standard input empty.
run_result run(const std::vector<std::string>& argv);
// The built zor with these arguments.
run_result zor(const std::vector<std::string>& args);

// The library options of the source for zor.
std::string libname(const testenv::dsn_info& d);

// The data source's own client. `sql` runs statements; `rows` runs one
// query and answers each row as its values joined by ',' (NULL as "<null>").
// A client failure fails the test (ADD_FAILURE) and answers an empty list.
bool client_exec(const testenv::dsn_info& d, const std::string& sql);
std::vector<std::string> client_rows(const testenv::dsn_info& d, const std::string& query);
// The same without the failure: false when the client failed.
bool client_rows_quiet(const testenv::dsn_info& d, const std::string& query, std::vector<std::string>* rows);
// The name quoted for the client's SQL (the client's own quoting).
std::string client_quote(const testenv::dsn_info& d, const std::string& stored_name);

// Makes the guard table; true when it is there afterwards.
bool make_guard(const testenv::dsn_info& d);
bool guard_present(const testenv::dsn_info& d);

// Holds a lock shared by every test process that uses the hostile tables, so
// that tests running side by side on one server take turns.
class turn {
public:
    turn();
    ~turn();
    turn(const turn&) = delete;
    turn& operator=(const turn&) = delete;

private:
    int fd_ = -1;
};

}  // namespace hostile

// The differences the matrix finds that are known and being mended: each
// names its source, type, road and value (globs, '*' any run, '|' apart
// alternatives) and the issue
// item that mends it. A difference found that no entry names fails the
// matrix; so does an entry that no difference matches any more, so the
// table shrinks as the mends land.
#pragma once
#include <string>
#include <vector>

namespace matrix {

struct difference {
    std::string source;  // "SQLite", "psqlODBC ANSI", "psqlODBC Unicode", "MariaDB"
    std::string type;    // the column's declaration in its source: varchar(6)
    std::string road;    // "read row", "copy to MariaDB", "back from SQLite", "csv write", ...
    // The value's label ("(row missing) " and the label when its row did not
    // arrive), or "(road fails)", "(kind)", "(warning cut)", "(row twice)".
    std::string value;
    std::string detail;  // what the client holds and what arrived
};

struct expected_difference {
    const char* source;
    const char* type;
    const char* road;
    const char* value;
    const char* item;    // "34.1", "35.3": the issue item that mends it
    bool apart = false;  // the value fails its road: the matrix keeps it apart from the others there
};

const std::vector<expected_difference>& expected_differences();

bool glob_match(const char* pattern, const std::string& text);
// Any of the alternatives of `patterns` (apart by '|') matches.
bool glob_any(const char* patterns, const std::string& text);
bool matches(const expected_difference& e, const difference& d);

}  // namespace matrix

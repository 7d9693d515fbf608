// The matrix's cases, derived from a data source's own type list: a column
// per type a user can create (with the lengths, precisions and fraction
// digits its create parameters take) and the edge values its reported
// size and scale imply, with the host's limits (its calendar, its longest
// text) and the special values of the data source. The data source decides
// what it takes: a column or value its client refuses is no case.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tests/matrix/source_types.h"
#include "tests/matrix/value_kinds.h"

namespace matrix {

// The enum type of PostgreSQL's cases, made by the fixture's script.
inline constexpr const char* POSTGRESQL_ENUM = "mx_mood";
inline constexpr const char* POSTGRESQL_ENUM_MEMBERS = "'sad', 'happy', 'Z\u00fcrich'";

// The longest long text or long binary the host keeps by default (MAX_TEXT).
inline constexpr int HOST_MAX_TEXT = 1024;

struct candidate_value {
    // Numbers as decimal text (or Infinity, -Infinity, NaN, -0); dates
    // YYYY-MM-DD; datetimes YYYY-MM-DD hh:mm:ss[.f]; times [-]h:mm:ss[.f];
    // text as its UTF-8 bytes; binary as lowercase hex; booleans 0 or 1;
    // the data source's special words (infinity, 0000-00-00) as it writes them.
    std::string value;
    std::string label;  // short: in failure texts and the table of expected differences
    bool null = false;  // SQL NULL (value and label unused but for "NULL")
    // A value of another kind than its column's, written as a literal of
    // that kind: SQLite holds it whatever the column's type.
    std::optional<kind> written_as = std::nullopt;
};

struct candidate_column {
    std::string name;         // c007_varchar_6
    std::string declaration;  // varchar(6)
    kind what;
    std::vector<candidate_value> values;
};

std::vector<candidate_column> derive_columns(const source_report& report, dbms which);

// n characters of the same one-, two-, three- or four-byte character, or
// of all four in turn (width 0).
std::string repeated_text(int n, int width);

}  // namespace matrix

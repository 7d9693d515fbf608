// The host's limits as the README's "Limits of the host" states them, as
// one small model: from what a data source's client holds, what the host
// must hold after a read, and what a target's client must hold after the
// host wrote it. Each value's verdict is exact, warned (the warning names
// the column and the count of such values) or refused (the road fails
// naming the column or the value).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/matrix/source_types.h"
#include "tests/matrix/value_forms.h"
#include "tests/matrix/value_kinds.h"

namespace matrix {

// What the model knows of a column: its kind and declared limits from the
// type the client names, and the driver's description of it.
struct column_facts {
    kind what = kind::text;
    dbms where = dbms::sqlite;
    std::string client_type;
    int precision = -1;        // exact numbers: declared digits (-1: unconstrained)
    int scale = -1;            // exact numbers: declared scale (-1: unconstrained)
    int fraction_digits = 6;   // datetimes and times: fraction digits the type keeps
    bool zoned = false;        // a datetime of a time zone (PostgreSQL's timestamptz)
    column_description described;
};

// The kind and declared limits of a column the client names `client_type`.
column_facts facts_of(dbms where, const std::string& client_type, const column_description& described);

// The bytes the host keeps of a character column so described.
int64_t host_text_limit(const column_facts& c);

enum class verdict { exact, warned, refused };

// The warnings the host gives, by what they count.
inline constexpr const char* WARN_CUT = "cut";            // text or binary cut to the host's length
inline constexpr const char* WARN_OUTSIDE = "outside";    // dates outside the host's calendar
inline constexpr const char* WARN_SPECIAL = "special";    // infinities and NaN read as missing
inline constexpr const char* WARN_ROUNDED = "rounded";    // values a created column rounds
inline constexpr const char* WARN_FRACTIONS = "fractions";  // a created type keeps fewer fraction digits (no count)
inline constexpr const char* WARN_AMBIGUOUS = "ambiguous";  // psqlODBC's 9999-12-31 23:59:59, also its 'infinity'
inline constexpr const char* WARN_NO_VALUE = "no value";    // SQLite: a value that is no value of its column's kind
inline constexpr const char* WARN_BLOB_LITERAL = "blob literal";  // SQLite: a character value of the form X'...'
inline constexpr const char* WARN_FRACTION_DIGITS = "fraction digits";  // more than six fraction digits, rounded


struct expectation {
    verdict v = verdict::exact;
    std::string warning;          // for warned: one of the WARN_ kinds
    value_of held;                // what the host holds (null: missing)
    std::vector<value_of> also;   // other values the documented limits allow
    int64_t tolerance_micros = 0;  // datetimes the double cannot hold to the microsecond
    int64_t rounding_step = 0;    // datetimes and times a target keeps fewer digits of
    double number_step = 0;       // numbers a target keeps fewer decimals of
    bool missing_allowed_silently = false;  // MariaDB's zero dates: documented as missing
    // A number written into an exact column: the decimal its client must
    // show (without trailing fraction zeros), the double's exact value
    // rounded to the column's scale; empty when not compared as text.
    std::string decimal;
};

// What the host holds after reading the client's value `client` of the
// column (the driver's reads).
expectation host_reads(const column_facts& c, const value_of& client);

// What the target's client must hold after the host wrote `held` (of kind
// `from`) into the target's column `target`.
expectation target_holds(const column_facts& target, kind from, const value_of& held);

// Whether a copy of the host's value into a column it creates in `target`
// may fail naming the row (else it arrives exactly): an integer wider than
// its column's format (a created column holds that many digits), a date past
// the target's last day.
bool copy_refuses(const column_facts& source, dbms target, const value_of& held);

// Whether the update of the host's value into its own column fails naming
// the column: an integer column takes a whole number of 64 bits, an exact
// column no more digits than it holds.
bool update_refuses(const column_facts& column, const value_of& held);

// Whether the road's value `got` (read as kind `as`) meets the expectation.
bool meets(const expectation& e, kind as, const value_of& got);

// Whether a value of kind `from` may arrive in a column of kind `to` on a
// copy (csv: through zor read --csv and zor write, which find only
// numbers, dates and datetimes).
bool kind_fits(kind from, kind to, bool csv);

}  // namespace matrix

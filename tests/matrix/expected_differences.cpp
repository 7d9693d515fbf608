#include "tests/matrix/expected_differences.h"

namespace matrix {

const std::vector<expected_difference>& expected_differences() {
    static const std::vector<expected_difference> table = {
        // --- apart: values a road fails on (kept in tables of their own there)
        // SQLite's INTEGER is created as numeric(11,0): past ten digits the copy fails.
        {"SQLite", "integer", "copy to psqlODBC*|copy to MariaDB",
         "9007199254740991|9007199254740992|9007199254740993|-9007199254740991|-9007199254740993|1700000000000|"
         "9223372036854775807|-9223372036854775808",
         "34.5", true},
        // A TIME of 24:00:00 into MariaDB: that row and the rest of its array are lost, exit 0 (findings W7).
        {"*", "time*|TIME*", "copy to MariaDB", "*24:00:00|*23:59:59.999999|*23:59:59.9999995", "none (findings W7)",
         true},
        {"MariaDB", "*", "back from *", "(row missing) *", "none (findings W7)"},
        // psqlODBC's NUMERIC(28,6) for an unconstrained numeric: MariaDB's DECIMAL(30,6) cannot hold these.
        {"psqlODBC*", "numeric", "copy to MariaDB", "1e300|39 digits", "34.5", true},

        // --- reads
        // psqlODBC and the SQLite driver report n octets for CHAR(n)/VARCHAR(n): text cut to n bytes.
        {"psqlODBC*|SQLite", "char*|varchar*", "read *",
         "Zurich|sushi set|* x 2-byte|* x 3-byte|* x 4-byte|* mixed|max_text of 4-byte|4-byte then max_text ascii|"
         "max_text ascii|max_text+1 ascii|* across max_text|3-byte ending at max_text|3001 ascii|6+1 ascii|255+1 ascii|"
         "(warning cut)",
         "35.4"},
        // MariaDB: 3 bytes a character for CHAR(n)/VARCHAR(n): 4-byte text cut (matrix findings R2).
        {"MariaDB", "CHAR*|VARCHAR*", "read *", "* x 4-byte", "35.4"},
        // MariaDB long text holding a 4-byte character: another row's value, and the cut count short.
        {"MariaDB", "LONG VARCHAR|MEDIUMTEXT|LONGTEXT|TEXT", "read row|read block",
         "4-byte then max_text ascii|(warning cut)", "35.1"},
        // psqlODBC's date and timestamp structures past 9999 and for infinity, read as other dates.
        {"psqlODBC*", "date|timestamp*", "read *",
         "10000-01-01*|20000-12-31*|20001-01-01*|infinity|-infinity|9999-12-31 23:59:59.999999|(warning outside)|"
         "(warning ambiguous)",
         "35.3"},
        {"SQLite", "date|timestamp", "back from psqlODBC*", "10000-01-01*|20000-12-31*|(warning outside)", "35.3"},
        {"psqlODBC*", "timestamp*", "back from psqlODBC*", "(warning ambiguous)", "35.3"},
        // A REAL in an SQLite integer column reads as its first digit (matrix findings R5).
        {"SQLite", "bigint", "read *", "max+1 *|min-1 *", "none (findings R5)"},

        // --- writes
        // Infinities, NaN and the SQLite driver's overflow read as missing without a warning.
        {"*", "float*|double*|numeric|DOUBLE*|REAL", "read *|copy to *|back from *", "(warning special)", "34.6"},
        // Integers of 16 digits and more into PostgreSQL's numeric through float8.
        {"*", "int8|bigint|BIGINT*", "copy to psqlODBC*|back from MariaDB",
         "*9007199254740991|*9007199254740992|*9007199254740993|max 9223372036854775807|min -9223372036854775808|"
         "9223372036854775807|max 18446744073709551615",
         "34.1"},
        // TIME without its fraction, wrapped past midnight; a created MariaDB TIME without digits.
        {"*", "time*|TIME*", "copy to *",
         "00:00:00.000001|10:00:00.25|12:00:00.5|23:59:59.999999|23:59:59.9999995|24:00:00|(warning fractions)",
         "34.2"},
        // A datetime of year 9999 (the double some 30 µs off) written to SQLite's milliseconds cut down, not rounded.
        {"MariaDB", "DATETIME(3)", "copy to SQLite", "9999-12-31 23:59:59.999999", "34.3"},
        // A datetime without a zone created as PostgreSQL timestamptz.
        {"*", "timestamp*|DATETIME*|TIMESTAMP*", "copy to psqlODBC*|csv write", "(kind)", "34.5"},
        {"psqlODBC*", "numeric", "copy to MariaDB", "(warning rounded)", "34.5"},
        // zor write keeps a number of more than 15 significant digits character.
        {"*",
         "tinyint|smallint|integer|bigint|float|double|numeric*|int8|float4|float8|BIGINT*|DECIMAL*|NUMERIC*|DOUBLE*|"
         "FLOAT|REAL",
         "csv write", "(kind)", "34.7"},
        // Dates past 9999 copied into MariaDB become zero dates, silently (findings W5).
        {"SQLite", "date|timestamp", "copy to MariaDB", "10000-01-01*|20000-12-31*", "none (findings W5)"},
        // zor write keeps a date of year 10000 and later character (findings W6).
        {"SQLite", "date|timestamp", "csv write", "(kind)", "none (findings W6)"},
    };
    return table;
}

bool glob_match(const char* pattern, const std::string& text) {
    // '*' matches any run; everything else itself.
    const char* p = pattern;
    size_t t = 0, star_t = std::string::npos;
    const char* star_p = nullptr;
    while (t < text.size()) {
        if (*p == '*') {
            star_p = p++;
            star_t = t;
        } else if (*p && *p == text[t]) {
            ++p, ++t;
        } else if (star_p) {
            p = star_p + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

bool glob_any(const char* patterns, const std::string& text) {
    // Alternatives apart by '|'.
    const std::string all = patterns;
    size_t at = 0;
    for (;;) {
        const size_t bar = all.find('|', at);
        if (glob_match(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at).c_str(), text)) return true;
        if (bar == std::string::npos) return false;
        at = bar + 1;
    }
}

bool matches(const expected_difference& e, const difference& d) {
    return glob_any(e.source, d.source) && glob_any(e.type, d.type) && glob_any(e.road, d.road) &&
           glob_any(e.value, d.value);
}

}  // namespace matrix

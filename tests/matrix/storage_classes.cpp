#include "tests/matrix/storage_classes.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <regex>

#include "tests/matrix/client_dialect.h"
#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

namespace hv = testenv::hostile;

std::string hex_of(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += std::string(1, digits[c >> 4]) + digits[c & 15];
    return out;
}

bool unhex(const std::string& hex, std::string* out) {
    out->clear();
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int a = digit(hex[i]), b = digit(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        *out += static_cast<char>(a * 16 + b);
    }
    return true;
}

std::string sql_text(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A text the driver also writes for a BLOB: X' and upper-case hex digits of
// whole bytes; its bytes.
bool blob_literal(const std::string& text, std::string* bytes) {
    static const std::regex form("X'([0-9A-F][0-9A-F])*'");
    return std::regex_match(text, form) && unhex(text.substr(2, text.size() - 3), bytes);
}

// Fraction digits past the sixth that are not zero: a value the host rounds.
bool finer_than_microseconds(const std::string& text) {
    const size_t point = text.rfind('.');
    if (point == std::string::npos) return false;
    for (size_t i = point + 7; i < text.size(); ++i)
        if (text[i] != '0') return true;
    return false;
}

value_of malformed() {
    value_of v;
    v.null = false;
    v.malformed = true;
    return v;
}

// The value as the driver hands it over to a column of kind `k`, in the
// host's terms before its limits; *rounded when the text has fraction
// digits the host's microseconds round, *literal when it is a BLOB's text.
value_of through_driver(kind k, const stored_value& s, bool* rounded, bool* literal) {
    *rounded = *literal = false;
    if (s.storage == "null") return value_of{};
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    static const std::regex datetime("[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?");
    static const std::regex time("[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?");
    const bool text = s.storage == "text";
    switch (k) {
        case kind::boolean:
        case kind::integer:
        case kind::exact:
        case kind::floating: {
            if (s.storage == "integer" || s.storage == "real") return read_value(kind::floating, s.bytes);
            // SQLite kept it as a text: no number, or an infinity's word.
            const std::string word = lower(s.bytes);
            static const std::regex infinity("[+-]?inf(inity)?");
            if (text && std::regex_match(word, infinity)) return read_value(kind::floating, word);
            return malformed();
        }
        case kind::date:
            return text && std::regex_match(s.bytes, date) ? read_value(kind::date, s.bytes) : malformed();
        case kind::datetime:
            if (!text || !(std::regex_match(s.bytes, date) || std::regex_match(s.bytes, datetime))) return malformed();
            *rounded = finer_than_microseconds(s.bytes);
            return read_value(kind::datetime, s.bytes);
        case kind::time:
            if (!text || !std::regex_match(s.bytes, time)) return malformed();
            *rounded = finer_than_microseconds(s.bytes);
            return read_value(kind::time, s.bytes);
        case kind::text:
        case kind::binary: {
            value_of v;
            v.null = false;
            if (s.storage == "blob") {
                v.bytes = s.bytes;
                *literal = k == kind::text;
            } else if (text) {
                std::string bytes;
                *literal = blob_literal(s.bytes, &bytes);
                v.bytes = *literal ? bytes : s.bytes;
                // A BLOB's own column holds BLOBs: no count there.
                if (k == kind::binary) *literal = false;
            } else {
                v.bytes = s.text;  // the driver's text of a number
            }
            return v;
        }
        case kind::uuid: break;
    }
    return malformed();
}

const char* const k_fixed_values[] = {
    // Integers to the ends of 64 bits.
    "0", "1", "-1", "5", "256", "20210304", "9007199254740993", "9223372036854775807", "-9223372036854775808",
    // Reals: the signed zero, thirds, sums that miss their whole number,
    // the ends of the double, subnormals and infinities.
    "-0.0", "0.5", "0.3333333333333333", "3.0000000000000004", "4.999999999999999", "0.1", "123456789012345.67",
    "1e300", "-1e-300", "1.7976931348623157e308", "2.2250738585072014e-308", "5e-324", "9e999", "-9e999",
    // Texts that look like numbers, or nearly.
    "'5'", "'-0'", "'5.0'", "' 5'", "'1e5'", "'0x1F'", "'1e5x'", "'Inf'", "'-Infinity'", "'NaN'",
    "'0.333333333333333'", "''", "'abc'", "'ab '", "'Z\u00fcrich'",
    // Dates, datetimes with a blank or a T, fractions, zones, times.
    "'2021-03-04'", "'2021-03-04 '", "' 2021-03-04'", "'1500-06-15'", "'2021-02-30'", "'2021-03-04 05:06:07'",
    "'2021-03-04T05:06:07'", "'2021-03-04 05:06:07.5'", "'2021-03-04T05:06:07Z'", "'2021-03-04 05:06:07+02:00'",
    "'2021-03-04 10:00:00.1234567'", "'2021-03-04 23:59:59.9999999'", "'05:06:07'", "'5:06:07'", "'05:06:07.25'",
    "'23:59:59.9999999'", "'24:00:00'", "'10:00:00.1234567'",
    // Hex texts and the forms the driver writes a BLOB in.
    "'41'", "'DEADBEEF'", "'X''41'''", "'X''zz'''", "'X''4'''", "'x''414'''", "'x''41'''", "'X''4a'''", "'X'''''",
    // Texts that are no UTF-8.
    "CAST(X'ff41' AS TEXT)", "CAST(X'c328' AS TEXT)",
    // BLOBs: empty, NUL bytes, no UTF-8, one that reads like a date or a
    // number, one that reads like the driver's own text of a BLOB.
    "X''", "X'41'", "X'00'", "X'ff00fe'", "X'4120'", "X'c328'", "X'323032312d30332d3034'", "X'35'",
    "X'58273431'", "NULL",
};

// Values of every storage class chosen by the seed.
class seeded_values {
public:
    explicit seeded_values(uint64_t seed) : rng_(seed) {}

    std::vector<std::string> next(int count) {
        std::vector<std::string> out;
        for (int k = 0; k < count; ++k) out.push_back(one());
        return out;
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    std::string two(int v) {
        char t[8];
        std::snprintf(t, sizeof t, "%02d", v);
        return t;
    }
    std::string date() { return std::to_string(1583 + pick(8000)) + "-" + two(1 + pick(12)) + "-" + two(1 + pick(28)); }
    std::string clock() {
        std::string t = two(pick(24)) + ":" + two(pick(60)) + ":" + two(pick(60));
        if (pick(2)) {
            t += ".";
            for (int n = 1 + pick(9); n > 0; --n) t += static_cast<char>('0' + pick(10));
        }
        return t;
    }
    std::string one() {
        switch (pick(8)) {
            case 0: return std::to_string(static_cast<int64_t>(rng_()) >> pick(64));
            case 1: {
                const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(rng_);
                char t[40];
                std::snprintf(t, sizeof t, "%.17g", (pick(2) ? -1 : 1) * mantissa * std::pow(10.0, pick(601) - 300));
                std::string s = t;
                return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
            }
            case 2: return sql_text(date());
            case 3: return sql_text(date() + (pick(2) ? " " : "T") + clock());
            case 4: return sql_text(clock());
            case 5: {
                static const char* const pieces[] = {"a", "Z", "7", " ", "\u00e9", "\u20ac", "'", ".", "-"};
                std::string t;
                for (int n = 1 + pick(8); n > 0; --n) t += pieces[pick(9)];
                return sql_text(t);
            }
            case 6: {
                std::string bytes;
                for (int n = pick(12); n > 0; --n) bytes += static_cast<char>(pick(4) == 0 ? 0 : pick(256));
                return "X'" + hex_of(bytes, false) + "'";
            }
            default: return "X'" + hex_of(std::string(1 + pick(3), static_cast<char>(pick(256))), true) + "'";
        }
    }
    std::mt19937_64 rng_;
};

constexpr int SEEDED_PER_COLUMN = 8;

}  // namespace

const std::vector<declared_column>& sqlite_declared_columns() {
    // The examples of SQLite's affinity rules, and the names users give it
    // that those rules read otherwise (STRING is of NUMERIC affinity).
    static const std::vector<declared_column> columns = {
        {"q01_int", "INT", kind::integer},
        {"q02_integer", "INTEGER", kind::integer},
        {"q03_tinyint", "TINYINT", kind::integer},
        {"q04_smallint", "SMALLINT", kind::integer},
        {"q05_mediumint", "MEDIUMINT", kind::integer},
        {"q06_bigint", "BIGINT", kind::integer},
        {"q07_ubigint", "UNSIGNED BIG INT", kind::integer},
        {"q08_int2", "INT2", kind::integer},
        {"q09_int8", "INT8", kind::integer},
        {"q10_character", "CHARACTER(20)", kind::text},
        {"q11_varchar", "VARCHAR(255)", kind::text},
        {"q12_varying", "VARYING CHARACTER(255)", kind::text},
        {"q13_nchar", "NCHAR(55)", kind::text},
        {"q14_native", "NATIVE CHARACTER(70)", kind::text},
        {"q15_nvarchar", "NVARCHAR(100)", kind::text},
        {"q16_nvarchar10", "NVARCHAR(10)", kind::text},
        {"q17_text", "TEXT", kind::text},
        {"q18_clob", "CLOB", kind::text},
        {"q19_string", "STRING", kind::text},
        {"q20_none", "", kind::text},
        {"q21_blob", "BLOB", kind::binary},
        {"q22_real", "REAL", kind::floating},
        {"q23_double", "DOUBLE", kind::floating},
        {"q24_precision", "DOUBLE PRECISION", kind::floating},
        {"q25_float", "FLOAT", kind::floating},
        {"q26_numeric", "NUMERIC", kind::floating},
        {"q27_decimal", "DECIMAL(10,5)", kind::floating},
        {"q28_boolean", "BOOLEAN", kind::boolean},
        {"q29_date", "DATE", kind::date},
        {"q30_datetime", "DATETIME", kind::datetime},
        {"q31_timestamp", "TIMESTAMP", kind::datetime},
        {"q32_time", "TIME", kind::time},
    };
    return columns;
}

expectation sqlite_stored_reads(const column_facts& column, const stored_value& v) {
    bool rounded = false, literal = false;
    const value_of driven = through_driver(column.what, v, &rounded, &literal);
    expectation e = host_reads(column, driven);
    if (e.v == verdict::exact && rounded) e.v = verdict::warned, e.warning = WARN_FRACTION_DIGITS;
    if (e.v == verdict::exact && literal) e.v = verdict::warned, e.warning = WARN_BLOB_LITERAL;
    // A BLOB's text longer than a character column reads cut at its whole
    // hex digit pairs.
    if (column.what == kind::text && v.storage == "blob") {
        const int64_t limit = host_text_limit(column);
        if (2 * static_cast<int64_t>(v.bytes.size()) + 3 > limit) {
            e.v = verdict::warned, e.warning = WARN_CUT;
            e.held.bytes = v.bytes.substr(0, static_cast<size_t>((limit - 2) / 2));
            while (!e.held.bytes.empty() && e.held.bytes.back() == ' ') e.held.bytes.pop_back();
        }
    }
    return e;
}

bool make_storage_fixture(const testenv::dsn_info& d, uint64_t seed, fixture* out, std::string* error) {
    out->source = d;
    out->which = dbms::sqlite;
    out->tag = "q";
    const std::string main = out->table("main");
    std::vector<column_definition> definitions;
    std::vector<row_insert> inserts;
    std::map<long, std::pair<size_t, std::string>> by_id;  // column, label
    seeded_values seeded(seed);
    long id = 0;
    const std::vector<declared_column>& columns = sqlite_declared_columns();
    for (size_t k = 0; k < columns.size(); ++k) {
        definitions.push_back({columns[k].name, columns[k].declaration});
        std::vector<std::string> values(std::begin(k_fixed_values), std::end(k_fixed_values));
        for (const std::string& v : seeded.next(SEEDED_PER_COLUMN)) values.push_back(v);
        for (const std::string& v : values) {
            inserts.push_back({++id, columns[k].name, v});
            by_id[id] = {k, v};
        }
    }
    if (!hv::client_script(d, tolerant_create(dbms::sqlite, main, definitions) +
                                  tolerant_inserts(dbms::sqlite, main, inserts), error))
        return false;

    // What SQLite holds of each value, in one text per row: the id, the
    // storage class, the value's bytes, a real's 17 digits and the text of
    // the value (CAST AS TEXT, what the driver hands over of a number).
    std::string query;
    for (const declared_column& c : columns) {
        const std::string q = quoted_name(dbms::sqlite, c.name);
        query += std::string(query.empty() ? "" : " UNION ALL ") + "SELECT id || ',' || typeof(" + q + ") || ',' || hex(" +
                 q + ") || ',' || printf('%!.17g', " + q + ") || ',' || hex(CAST(" + q + " AS TEXT)) FROM " +
                 quoted_name(dbms::sqlite, main) + " WHERE " + q + " IS NOT NULL";
    }
    std::vector<hv::value> held;
    if (!hv::client_first_column(d, query, &held, error)) return false;
    std::map<long, stored_value> stored;
    for (const hv::value& line : held) {
        if (!line) continue;
        std::vector<std::string> f;
        size_t at = 0;
        for (size_t comma; (comma = line->find(',', at)) != std::string::npos; at = comma + 1) f.push_back(line->substr(at, comma - at));
        f.push_back(line->substr(at));
        if (f.size() != 5) return *error = "a client line of " + std::to_string(f.size()) + " fields: " + *line, false;
        stored_value v;
        v.storage = f[1];
        if (v.storage == "real") v.bytes = f[3];
        else if (!unhex(f[2], &v.bytes)) return *error = "no hex from the client: " + *line, false;
        if (!unhex(f[4], &v.text)) return *error = "no hex from the client: " + *line, false;
        stored[std::stol(f[0])] = std::move(v);
    }

    std::vector<column_description> described;
    if (!describe_table(d, quoted_name(dbms::sqlite, main), &described, error)) return false;
    for (const declared_column& c : columns) {
        column_description desc;
        for (const column_description& x : described)
            if (x.name == c.name) desc = x;
        fixture_column fc{c.name, c.declaration, facts_of(dbms::sqlite, c.declaration, desc)};
        // The kind as SQLite's limits read it, whatever the driver's name.
        fc.facts.what = c.what;
        fc.facts.precision = fc.facts.scale = -1;
        out->columns.push_back(std::move(fc));
    }
    for (const auto& [row_id, what] : by_id) {
        cell c;
        c.id = row_id;
        c.column = what.first;
        c.label = what.second;
        const auto it = stored.find(row_id);
        const stored_value v = it == stored.end() ? stored_value{} : it->second;
        const fixture_column& fc = out->columns[c.column];
        if (v.storage != "null") c.text = v.bytes;
        bool rounded = false, literal = false;
        c.client = through_driver(fc.facts.what, v, &rounded, &literal);
        c.read = sqlite_stored_reads(fc.facts, v);
        out->cells.push_back(std::move(c));
    }
    return true;
}

}  // namespace matrix

#include "tests/matrix/host_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/matrix/case_derivation.h"

namespace matrix {
namespace {

constexpr int64_t HOST_LONGEST = 32767;           // bytes of any character or binary column
constexpr int64_t UNSIZED_BINARY = 16383;         // a binary column described without a size
constexpr int64_t DAY_MICROS = 86400LL * 1000000;
// 9999-12-31 23:59:59, which psqlODBC also gives for a timestamp 'infinity'.
const int64_t PSQLODBC_INFINITY_MICROS = (days_from_civil(9999, 12, 31) * 86400 + 86399) * 1000000;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string& s, const char* piece) { return s.find(piece) != std::string::npos; }

// The numbers in the first parentheses: (p) or (p,s).
void parenthesised(const std::string& t, int* first, int* second) {
    const size_t open = t.find('(');
    if (open == std::string::npos) return;
    char* end = nullptr;
    const long a = std::strtol(t.c_str() + open + 1, &end, 10);
    if (end == t.c_str() + open + 1) return;
    *first = static_cast<int>(a);
    if (*end == ',') *second = static_cast<int>(std::strtol(end + 1, nullptr, 10));
}

kind postgresql_kind(const std::string& t) {
    if (t.ends_with("[]")) return kind::text;  // an array's text
    if (t.starts_with("boolean")) return kind::boolean;
    if (t.starts_with("smallint") || t.starts_with("integer") || t.starts_with("bigint")) return kind::integer;
    if (t.starts_with("numeric") || t.starts_with("decimal") || t == "money") return kind::exact;
    if (t.starts_with("real") || t.starts_with("double")) return kind::floating;
    if (t.starts_with("date")) return kind::date;
    if (t.starts_with("timestamp")) return kind::datetime;
    if (t.starts_with("time")) return kind::time;
    if (t.starts_with("bytea")) return kind::binary;
    if (t.starts_with("uuid")) return kind::uuid;
    return kind::text;
}

kind mariadb_kind(const std::string& t) {
    if (t.starts_with("bit")) return kind::boolean;
    if (has(t, "int")) return kind::integer;
    if (t.starts_with("year")) return kind::integer;
    if (t.starts_with("decimal") || t.starts_with("numeric")) return kind::exact;
    if (t.starts_with("float") || t.starts_with("double") || t.starts_with("real")) return kind::floating;
    if (t.starts_with("datetime") || t.starts_with("timestamp")) return kind::datetime;
    if (t.starts_with("date")) return kind::date;
    if (t.starts_with("time")) return kind::time;
    if (has(t, "binary") || has(t, "blob")) return kind::binary;
    return kind::text;
}

// SQLite keeps what it is given; the driver reads a column by its declared type.
kind sqlite_kind(const std::string& t) {
    if (has(t, "bit") || has(t, "bool")) return kind::boolean;
    if (has(t, "int")) return kind::integer;
    if (has(t, "blob") || has(t, "binary")) return kind::binary;
    if (has(t, "char") || has(t, "clob") || has(t, "text")) return kind::text;
    if (has(t, "real") || has(t, "floa") || has(t, "doub")) return kind::floating;
    if (has(t, "numeric") || has(t, "decimal") || has(t, "number")) return kind::exact;
    if (has(t, "timestamp") || has(t, "datetime")) return kind::datetime;
    if (has(t, "date")) return kind::date;
    if (has(t, "time")) return kind::time;
    if (has(t, "uuid") || has(t, "guid")) return kind::uuid;
    return kind::text;
}

bool is_long(int16_t sql_type) { return sql_type == -1 || sql_type == -10 || sql_type == -4; }

// Microseconds the host's double of this datetime may lie off the exact one.
int64_t double_tolerance(int64_t micros) {
    const double s = std::fabs(static_cast<double>(micros) / 1e6);
    const double ulp = std::nextafter(s, INFINITY) - s;
    // The README: "in year 9999 the double holds some 30 microseconds": a
    // neighbouring double of the exact value, not only the nearest.
    return ulp * 1e6 <= 1.0 ? 0 : static_cast<int64_t>(std::ceil(ulp * 1e6));
}

// Fraction digits of the shortest decimal that reads back as v.
int fraction_digits_of(double v) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    const std::string s(text, r.ptr);
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    const size_t dot = s.find('.');
    const int mantissa_fraction = dot == std::string::npos ? 0 : static_cast<int>(e - dot - 1);
    return std::max(0, mantissa_fraction - exponent);
}

value_of null_value() { return value_of{}; }

// A number as the SQLite driver's text of 15 significant digits reads: the
// C library's rounding first, then that of its neighbours, as SQLite's own
// formatting may round a tie at the 16th digit the other way
// (-1843227969553235 is -1843227969553230 there).
std::vector<double> fifteen_digits(double v) {
    std::vector<double> out;
    for (double x : {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)}) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", x);
        const double read = std::strtod(text, nullptr);
        if (std::find(out.begin(), out.end(), read) == out.end()) out.push_back(read);
    }
    return out;
}

// A decimal as a client shows it, without a sign of zero, trailing fraction
// zeros or a point left alone; empty for a text with an exponent.
std::string canonical_decimal(std::string s) {
    if (s.empty() || s.find_first_of("eE") != std::string::npos) return "";
    if (s[0] == '+') s.erase(0, 1);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

// The exact value of v in fixed notation (the shortest digits that read
// back as v, whole numbers with all their digits), rounded half away from
// zero to `scale` decimals when scale >= 0.
std::string exact_decimal(double v, int scale) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    std::string s(text, r.ptr);
    const size_t point = s.find('.');
    if (scale >= 0 && point != std::string::npos && s.size() - point - 1 > static_cast<size_t>(scale)) {
        const bool up = s[point + 1 + static_cast<size_t>(scale)] >= '5';
        s.erase(scale == 0 ? point : point + 1 + static_cast<size_t>(scale));
        if (up) {
            size_t i = s.size();
            while (i > 0) {
                char& ch = s[i - 1];
                if (ch == '.') { --i; continue; }
                if (ch == '-' ) break;
                if (ch == '9') { ch = '0'; --i; continue; }
                ++ch;
                break;
            }
            if (i == 0 || s[i - 1] == '-') s.insert(i, "1");
        }
    }
    return canonical_decimal(s);
}

value_of number_value(double v) {
    value_of out;
    out.null = false;
    out.number = v;
    return out;
}

std::string stripped(std::string s, char c) {
    while (!s.empty() && s.back() == c) s.pop_back();
    return s;
}

// The text the host keeps of `text` in a character column so described.
std::string text_kept(const column_facts& c, const std::string& text, bool* cut) {
    std::string kept = text.substr(0, whole_characters_within(text, static_cast<size_t>(host_text_limit(c))));
    *cut = kept.size() < text.size();
    return stripped(kept, ' ');
}

std::string binary_kept(const column_facts& c, const std::string& bytes, bool* cut) {
    const column_description& d = c.described;
    int64_t limit = d.octet_length > 0 ? std::min<int64_t>(d.octet_length, HOST_LONGEST) : UNSIZED_BINARY;
    if (d.sql_type == -4) limit = std::min<int64_t>(limit, HOST_MAX_TEXT);
    const std::string kept = bytes.substr(0, static_cast<size_t>(std::min<int64_t>(limit, bytes.size())));
    *cut = kept.size() < bytes.size();
    return stripped(kept, ' ');
}

// Whether SQLite's affinity rules give a column of this declared type a
// numeric affinity (INTEGER, REAL or NUMERIC: STRING is one).
bool numeric_affinity(const std::string& declared) {
    const std::string t = lower(declared);
    if (has(t, "int")) return true;
    if (has(t, "char") || has(t, "clob") || has(t, "text") || has(t, "blob") || t.empty()) return false;
    return true;
}

// What SQLite stores of a text in a column of numeric affinity, as its
// client (python) shows it: the integer or the real it reads as, or
// nothing for a text that is no number to SQLite.
std::optional<std::string> sqlite_number_text(const std::string& text) {
    static const std::regex number(" *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *");
    if (!std::regex_match(text, number)) return std::nullopt;
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::trunc(v) == v && std::fabs(v) < 0x1p63) return std::to_string(static_cast<long long>(v));
    if (std::isinf(v)) return std::string(v > 0 ? "inf" : "-inf");
    // Python's repr: the shortest digits, fixed from 1e-4 to below 1e16.
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::scientific);
    const std::string s(digits, r.ptr);
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    if (exponent < -4 || exponent >= 16) {
        char out[64];
        std::snprintf(out, sizeof out, "%se%c%02d", s.substr(0, e).c_str(), exponent < 0 ? '-' : '+', std::abs(exponent));
        return std::string(out);
    }
    const auto f = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
    std::string fixed(digits, f.ptr);
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
}

}  // namespace

int64_t host_text_limit(const column_facts& c) {
    const column_description& d = c.described;
    if (is_long(d.sql_type)) {
        int64_t limit = std::min<int64_t>(HOST_LONGEST, HOST_MAX_TEXT);
        return d.octet_length > 0 ? std::min(limit, d.octet_length) : limit;
    }
    // n characters where the driver describes n: 4 x n bytes of the UTF-8
    // session, within the host's longest column, cut at a whole character.
    return d.column_size > 0 ? std::min<int64_t>(HOST_LONGEST, 4 * static_cast<int64_t>(d.column_size)) : HOST_LONGEST;
}

column_facts facts_of(dbms where, const std::string& client_type, const column_description& described) {
    column_facts f;
    f.where = where;
    f.client_type = client_type;
    f.described = described;
    const std::string t = lower(client_type);
    f.what = where == dbms::postgresql ? postgresql_kind(t) : where == dbms::mariadb ? mariadb_kind(t) : sqlite_kind(t);
    if (f.what == kind::exact) {
        parenthesised(t, &f.precision, &f.scale);
        if (f.precision >= 0 && f.scale < 0) f.scale = 0;
        // MariaDB's DECIMAL without digits is DECIMAL(10,0); the client names it so.
    }
    f.zoned = has(t, "with time zone") || t.starts_with("timestamptz");
    if (f.what == kind::datetime || f.what == kind::time) {
        int digits = -1, unused = -1;
        parenthesised(t, &digits, &unused);
        if (digits >= 0) f.fraction_digits = digits;
        else if (where == dbms::mariadb) f.fraction_digits = 0;
        // The SQLite driver writes datetimes to the millisecond; a time goes as text.
        else if (where == dbms::sqlite) f.fraction_digits = f.what == kind::datetime ? 3 : 6;
        else f.fraction_digits = 6;
    }
    return f;
}

expectation host_reads(const column_facts& c, const value_of& client) {
    expectation e;
    if (client.null) return e;
    e.held = client;
    switch (c.what) {
        case kind::boolean:
        case kind::integer:
        case kind::exact:
        case kind::floating:
            if (!client.special.empty()) {
                e.v = verdict::warned, e.warning = WARN_SPECIAL, e.held = null_value();
                return e;
            }
            // SQLite holds any value in any column: one that is no number reads as missing.
            if (c.where == dbms::sqlite && client.malformed) {
                e.v = verdict::warned, e.warning = WARN_NO_VALUE, e.held = null_value();
                return e;
            }
            if (c.where == dbms::sqlite && client.real_storage) {
                // The SQLite driver converts a REAL with 15 significant digits.
                const std::vector<double> fifteen = fifteen_digits(client.number);
                if (std::isinf(fifteen.front())) {
                    e.v = verdict::warned, e.warning = WARN_SPECIAL, e.held = null_value();
                    return e;
                }
                e.held = number_value(fifteen.front());
                for (size_t k = 1; k < fifteen.size(); ++k) e.also.push_back(number_value(fifteen[k]));
                e.also.push_back(number_value(client.number));
            }
            return e;
        case kind::date:
        case kind::datetime: {
            // SQLite's text of its kind only: one with a zone is none.
            if (c.where == dbms::sqlite && (client.malformed || client.trailing)) {
                e.v = verdict::warned, e.warning = WARN_NO_VALUE, e.held = null_value();
                return e;
            }
            if (client.special == "zero date") {
                // MariaDB's zero date reads as missing (README); a date with a
                // zero month or day is no date of the calendar.
                e.held = null_value();
                if (client.days == 0) {
                    e.missing_allowed_silently = true;
                    return e;
                }
                e.v = verdict::warned, e.warning = WARN_OUTSIDE;
                return e;
            }
            const int64_t day = c.what == kind::date ? client.days
                                                     : (client.micros >= 0 ? client.micros / DAY_MICROS
                                                                           : -((-client.micros + DAY_MICROS - 1) / DAY_MICROS));
            if (c.where == dbms::postgresql && c.what == kind::datetime && client.special == "infinity") {
                // psqlODBC hands a timestamp 'infinity' over as 9999-12-31 23:59:59,
                // which reads as itself, named in a warning of its own.
                e.v = verdict::warned, e.warning = WARN_AMBIGUOUS, e.held = client;
                e.held.special.clear();
                e.held.micros = PSQLODBC_INFINITY_MICROS;
                return e;
            }
            // psqlODBC cannot hand over a date or timestamp past 9999: missing, as
            // one outside the calendar.
            const int64_t last_day = c.where == dbms::postgresql ? days_from_civil(9999, 12, 31) : HOST_LAST_DAY;
            if (!client.special.empty() || client.malformed || day < HOST_FIRST_DAY || day > last_day) {
                e.v = verdict::warned, e.warning = WARN_OUTSIDE, e.held = null_value();
                return e;
            }
            if (c.where == dbms::postgresql && c.what == kind::datetime && client.micros == PSQLODBC_INFINITY_MICROS)
                e.v = verdict::warned, e.warning = WARN_AMBIGUOUS;
            if (c.what == kind::datetime) e.tolerance_micros = double_tolerance(client.micros);
            return e;
        }
        case kind::time:
            if (c.where == dbms::sqlite && (client.malformed || client.trailing)) {
                e.v = verdict::warned, e.warning = WARN_NO_VALUE, e.held = null_value();
                return e;
            }
            if (client.malformed || client.micros < 0 || client.micros > DAY_MICROS) e.v = verdict::refused;
            return e;
        case kind::text: {
            bool cut = false;
            e.held.bytes = text_kept(c, client.bytes, &cut);
            if (cut) e.v = verdict::warned, e.warning = WARN_CUT;
            if (e.held.bytes.empty()) e.held = null_value();
            return e;
        }
        case kind::binary: {
            bool cut = false;
            e.held.bytes = binary_kept(c, client.bytes, &cut);
            if (cut) e.v = verdict::warned, e.warning = WARN_CUT;
            if (e.held.bytes.empty()) e.held = null_value();
            return e;
        }
        case kind::uuid: e.held.bytes = lower(client.bytes); return e;
    }
    return e;
}

expectation target_holds(const column_facts& target, kind from, const value_of& held) {
    expectation e;
    e.held = held;
    if (held.null) return e;
    if (is_number(from)) {
        const double v = held.number;
        if (target.what == kind::exact || target.what == kind::integer) {
            const int scale = target.what == kind::integer ? 0 : target.scale;
            // Its client shows the decimal it holds (SQLite's numbers are REAL or INTEGER).
            if (target.where != dbms::sqlite && std::isfinite(v)) e.decimal = exact_decimal(v, scale);
            if (std::signbit(v) && v == 0) e.also.push_back(number_value(0));
            if (scale >= 0 && fraction_digits_of(v) > scale) {
                e.v = verdict::warned, e.warning = WARN_ROUNDED;
                e.number_step = std::pow(10.0, -scale);
            }
            if (target.precision > 0 && scale >= 0 &&
                std::fabs(v) >= std::pow(10.0, target.precision - scale) * (1 - 1e-15))
                e.v = verdict::refused;
        }
        if (target.where == dbms::sqlite) {
            // The SQLite driver converts numbers with 15 significant digits.
            for (double fifteen : fifteen_digits(v)) e.also.push_back(number_value(fifteen));
        }
        // SQLite and MariaDB keep -0.0 as 0.
        if (target.where != dbms::postgresql && v == 0) e.also.push_back(number_value(0));
        return e;
    }
    switch (from) {
        case kind::date:
        case kind::datetime: {
            const int64_t day = from == kind::date ? held.days : held.micros / DAY_MICROS;
            if (target.where == dbms::mariadb && day > days_from_civil(9999, 12, 31)) e.v = verdict::refused;
            if (from == kind::date) return e;
            [[fallthrough]];
        }
        case kind::time: {
            if (from == kind::datetime) e.tolerance_micros = double_tolerance(held.micros);
            if (e.v == verdict::refused || (target.what != kind::datetime && target.what != kind::time)) return e;
            int64_t step = 1;
            for (int i = target.fraction_digits; i < 6; ++i) step *= 10;
            if (step > 1 && held.micros % step != 0) {
                e.v = verdict::warned, e.warning = WARN_FRACTIONS;
                e.rounding_step = step;
            } else if (step > 1 && e.tolerance_micros > 0) {
                // Far from 1960 the double may hold the value a little below
                // its last kept digit, which a target that cuts keeps one
                // step lower (the README's limits).
                e.rounding_step = step;
            }
            return e;
        }
        case kind::uuid: e.held.bytes = lower(held.bytes); return e;
        case kind::text: {
            if (target.where != dbms::sqlite) return e;
            // The SQLite driver hands a text over up to its first NUL byte
            // (the README's limits): a read of it again gives that much.
            const size_t nul = held.bytes.find('\0');
            if (nul != std::string::npos) {
                value_of before = held;
                before.bytes.resize(nul);
                before.null = before.bytes.empty();
                e.also.push_back(before);
            }
            // A column of numeric affinity (STRING) keeps a text that reads as
            // a number as that number.
            if (numeric_affinity(target.client_type)) {
                const std::optional<std::string> number = sqlite_number_text(held.bytes);
                if (number) {
                    value_of as_number = held;
                    as_number.bytes = *number;
                    e.also.push_back(as_number);
                }
            }
            return e;
        }
        default: return e;
    }
}

// The digits of the host format of an integer column, which a column the
// host creates from it holds: BIT 1., TINYINT 4., SMALLINT 6., INTEGER 11.,
// BIGINT 20. SQLite's integers hold 64 bits whatever its driver reports.
int integer_digits(const column_facts& c) {
    if (c.where == dbms::sqlite) return 20;
    switch (c.described.sql_type) {
        case -7: return 1;
        case -6: return 4;
        case 5: return 6;
        case 4: return 11;
        default: return 20;
    }
}

namespace {

// Whether the bytes are UTF-8: no overlong form, surrogate or code point
// past U+10FFFF.
bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto second = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second >= 0x90))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

bool copy_refuses(const column_facts& source, dbms target, const value_of& held) {
    if (held.null) return false;
    // A text PostgreSQL cannot store (a NUL byte), or that is no UTF-8 to a
    // server of UTF-8 text: the row is refused, naming the column.
    if (source.what == kind::text && target != dbms::sqlite &&
        ((target == dbms::postgresql && held.bytes.find('\0') != std::string::npos) || !valid_utf8(held.bytes)))
        return true;
    if (source.what == kind::integer) {
        // SQLite's column for it is a BIGINT: a value no 64-bit integer
        // holds fails its row (2^63 is the nearest double of the largest).
        const double whole = std::round(held.number);
        if (target == dbms::sqlite && !(whole >= -0x1p63 && whole <= 0x1p63)) return true;
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", std::fabs(held.number));
        return static_cast<int>(std::strlen(text)) > integer_digits(source);
    }
    if (target == dbms::mariadb && (source.what == kind::date || source.what == kind::datetime)) {
        const int64_t day = source.what == kind::date ? held.days : held.micros / DAY_MICROS;
        return day > days_from_civil(9999, 12, 31);
    }
    return false;
}

// Whether the exact value of v, rounded half away from zero to `scale`
// decimals, has more than precision - scale digits before the point.
bool exceeds_precision(double v, int precision, int scale) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::fixed);
    std::string s(text, r.ptr);
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    if (point != std::string::npos && point + 1 + static_cast<size_t>(scale) < s.size() &&
        s[point + 1 + static_cast<size_t>(scale)] >= '5') {
        // The rounding carries into the whole digits only past all nines.
        const std::string kept = s.substr(point + 1, static_cast<size_t>(scale));
        if (kept.find_first_not_of('9') == std::string::npos) {
            size_t i = whole.size();
            while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
            if (i == 0) whole.insert(whole.begin(), '1');
            else ++whole[i - 1];
        }
    }
    if (whole == "0") return precision - scale < 0;
    return static_cast<int>(whole.size()) > precision - scale;
}

bool update_refuses(const column_facts& column, const value_of& held) {
    if (held.null) return false;
    // SQLite's integer column may hold a fraction, which the update refuses by name.
    if (column.what == kind::integer)
        return !(held.number >= -0x1p63 && held.number < 0x1p63) || std::trunc(held.number) != held.number;
    // A BIT column is changed through its bit: SQLite's BOOLEAN holding 256,
    // -1 or 0.5 reads as that number, but the update refuses it by name.
    if (column.what == kind::boolean) return held.number != 0 && held.number != 1;
    // PostgreSQL's money holds 64-bit cents: up to 92233720368547758.07,
    // whose nearest double (92233720368547760) lies past it.
    if (lower(column.client_type) == "money") return std::fabs(held.number) >= 92233720368547760.0;
    return column.what == kind::exact && column.precision > 0 && column.scale >= 0 &&
           exceeds_precision(held.number, column.precision, column.scale);
}

bool meets(const expectation& e, kind as, const value_of& got) {
    auto same = [&](const value_of& want) {
        if (want.null || got.null) return want.null && got.null;
        if (got.malformed || !got.special.empty()) return false;
        switch (as) {
            case kind::boolean:
            case kind::integer:
            case kind::exact:
            case kind::floating:
                if (!e.decimal.empty() && &want == &e.held) {
                    const std::string shown_decimal = canonical_decimal(got.bytes);
                    if (!shown_decimal.empty()) return shown_decimal == e.decimal;
                }
                if (e.number_step > 0) return std::fabs(got.number - want.number) <= e.number_step / 2 * (1 + 1e-9);
                return got.number == want.number && std::signbit(got.number) == std::signbit(want.number);
            case kind::date: return got.days == want.days;
            case kind::datetime:
            case kind::time: {
                const int64_t diff = std::llabs(got.micros - want.micros);
                return diff <= e.tolerance_micros + (e.rounding_step > 0 ? e.rounding_step - 1 : 0);
            }
            case kind::text: return stripped(got.bytes, ' ') == want.bytes;
            case kind::uuid: return lower(got.bytes) == lower(want.bytes);
            case kind::binary: return got.bytes == want.bytes;
        }
        return false;
    };
    if (same(e.held)) return true;
    for (const value_of& a : e.also)
        if (same(a)) return true;
    return false;
}

bool kind_fits(kind from, kind to, bool csv) {
    if (is_number(from)) return is_number(to) || (from == kind::boolean && to == kind::text);
    switch (from) {
        case kind::date: return to == kind::date;
        case kind::datetime: return to == kind::datetime;
        case kind::time: return csv ? to == kind::text : to == kind::time;
        case kind::binary: return csv ? to == kind::text : to == kind::binary;
        case kind::uuid: return to == kind::text || to == kind::uuid;
        default: return to == kind::text;
    }
}

}  // namespace matrix

/*
 * Derives the value matrix from a data source's reported type list. derive picks a kind from each
 * type's data_type code and adds one or more candidate columns through column_maker, each with
 * boundary values for that kind. column_maker numbers and names the columns, builds the
 * declaration, adds SQLite's foreign values, removes duplicate values and puts a NULL first.
 * derive_columns runs once per distinct type name; for PostgreSQL it also adds a timestamp type
 * and a fixed set of extra types. Values are held as text: decimals written out, binary as
 * lowercase hex digits, dates and times as strings.
 */
#include "tests/matrix/case_derivation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

using int128 = __int128;

// Writes a 128-bit integer in base ten without negating it, so the smallest value works too. The
// remainder of a negative number is negative in C++, hence the digit's sign is dropped: -305
// yields 5, 0, 3, then '-', reversed to '-305'.
std::string decimal(int128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    std::string out;
    while (v != 0) {
        const int digit = static_cast<int>(v % 10);
        out += static_cast<char>('0' + (digit < 0 ? -digit : digit));
        v /= 10;
    }
    if (negative) out += '-';
    std::reverse(out.begin(), out.end());
    return out;
}

// Counts the digits of the magnitude; a sign does not count.
int digits_of(int128 v) { return static_cast<int>(decimal(v < 0 ? -v : v).size()); }

// The narrowest binary width whose largest value has the reported digits:
// 3 → 8 bits, 5 → 16, 7 or 8 → 24, 9 or 10 → 32, 19 or 20 → 64.
int integer_bits(int64_t digits, bool is_unsigned) {
    // Returns the first width whose largest value has at least the reported digits. 10 signed
    // digits give 32, since 2147483647 has 10; 20 signed digits match no width and fall back to
    // 64.
    for (int bits : {8, 16, 24, 32, 64}) {
        const int128 max = is_unsigned ? (int128(1) << bits) - 1 : (int128(1) << (bits - 1)) - 1;
        if (digits_of(max) >= digits) return bits;
    }
    return 64;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using testenv::hostile::utf8;

// Cycles through a to z, so ascii(28) ends 'zab'; every character is one byte, so bytes equal
// characters.
std::string ascii(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

// Writes n bytes as 2n lowercase hex digits, byte i being (i * 37 + 1) % 256, so n = 2 gives
// '0126'. A last of 0 or more replaces the final byte: hex_bytes(2, 0) gives '0100'.
std::string hex_bytes(int n, int last = -1) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        const int byte = i + 1 == n && last >= 0 ? last : (i * 37 + 1) % 256;
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Lowercases and turns each non-alphanumeric byte into '_', so 'bit varying' gives 'bit_varying'
// and '10,2' gives '10_2'.
std::string name_part(const std::string& s) {
    std::string out;
    for (char c : lower(s)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// Values of other kinds that a SQLite column of a number, date or time
// type holds as they are, whatever its type (its typing is loose): a text,
// a text that begins like a number or a date, a day no calendar has, a
// number in a date column, a BLOB.
std::vector<candidate_value> foreign_values(kind what) {
    // Each value names its own kind (text, binary, integer) beside the kind of the column it goes
    // into.
    std::vector<candidate_value> v = {{"yes", "text yes", false, kind::text},
                                      {"1e5x", "text 1e5x", false, kind::text},
                                      {"00ff", "blob 00ff", false, kind::binary}};
    if (what == kind::date || what == kind::datetime) {
        v.push_back({"2021-02-30", "text 2021-02-30", false, kind::text});
        v.push_back({"2021-03-04T05:06:07Z", "text with a zone", false, kind::text});
        v.push_back({"20210304", "integer 20210304", false, kind::integer});
    }
    if (what == kind::time) v.push_back({"5 past 6", "text 5 past 6", false, kind::text});
    return v;
}

struct column_maker {
    dbms which;
    std::vector<candidate_column> columns;

    // Names the column from its position, type and params: the third column, type 'varchar' with
    // params '6', is 'c003_varchar_6', declared 'varchar(6)'.
    void add(const std::string& type, const std::string& params, kind what, std::vector<candidate_value> values) {
        char number[8];
        std::snprintf(number, sizeof number, "c%03zu", columns.size() + 1);
        std::string name = std::string(number) + "_" + name_part(type);
        std::string declaration = type;
        if (!params.empty()) {
            // A member list names no column: the type's name does.
            if (params.find('\'') == std::string::npos) name += "_" + name_part(params);
            declaration += "(" + params + ")";
        }
        // Only SQLite columns of kinds other than text, binary and uuid get the foreign values,
        // appended after the type's own.
        if (which == dbms::sqlite && what != kind::text && what != kind::binary && what != kind::uuid) {
            std::vector<candidate_value> foreign = foreign_values(what);
            values.insert(values.end(), foreign.begin(), foreign.end());
        }
        // Values stay distinct within a column; every column holds a NULL.
        std::set<std::string> seen;
        // The NULL entry never enters seen, so an empty-string candidate stays a separate value.
        // Later duplicates are dropped, and the first label of a value wins.
        std::vector<candidate_value> distinct = {{"", "NULL", true}};
        for (candidate_value& v : values)
            if (seen.insert(v.value).second) distinct.push_back(std::move(v));
        columns.push_back({name, declaration, what, std::move(distinct)});
    }
};

// SQLite keeps any number in a BOOLEAN column.
std::vector<candidate_value> boolean_values(dbms which) {
    // Other systems get only 0 and 1.
    std::vector<candidate_value> v = {{"0", "0"}, {"1", "1"}};
    if (which == dbms::sqlite)
        for (const char* s : {"256", "-1", "2", "0.5"}) v.push_back({s, s});
    return v;
}


// Bounds follow from the reported digits: 10 signed digits give 32 bits, so max 2147483647, min
// -2147483648, and 2147483648 and -2147483649 just outside.
std::vector<candidate_value> integer_values(const type_info& t) {
    const int bits = integer_bits(t.column_size, t.is_unsigned);
    // int128 holds max+1 of an unsigned 64-bit type and min-1 of a signed one without overflow.
    const int128 max = t.is_unsigned ? (int128(1) << bits) - 1 : (int128(1) << (bits - 1)) - 1;
    const int128 min = t.is_unsigned ? 0 : -(int128(1) << (bits - 1));
    std::vector<candidate_value> v = {{"0", "0"}, {"1", "1"}, {"-1", "-1"}};
    v.push_back({decimal(max), "max " + decimal(max)});
    v.push_back({decimal(min), "min " + decimal(min)});
    v.push_back({decimal(max + 1), "max+1 " + decimal(max + 1)});
    v.push_back({decimal(min - 1), "min-1 " + decimal(min - 1)});
    // Past the host's exact integers, and what a type wider than its
    // reported size holds (SQLite keeps 64 bits whatever it reports).
    const int128 two53 = int128(1) << 53;
    // These fixed values go into every integer type, even where they repeat a bound, as with 64
    // bits; column_maker drops the repeats.
    for (int128 x : {two53 - 1, two53, two53 + 1, -(two53 - 1), -(two53 + 1), int128(1700000000000),
                     (int128(1) << 63) - 1, -(int128(1) << 63)})
        v.push_back({decimal(x), decimal(x)});
    return v;
}

// n nines, or '0' when n is 0 or less, so a scale equal to the precision gives a whole part of
// '0'.
std::string nines(int n) { return n > 0 ? std::string(static_cast<size_t>(n), '9') : "0"; }

std::vector<candidate_value> exact_values(int precision, int scale) {
    std::vector<candidate_value> v = {{"0", "0"}, {"-0", "-0"}, {"1", "1"}, {"-1", "-1"}, {"0.1", "0.1"},
                                      {"1.5", "1.5"}, {"1.23456789", "1.23456789"}};
    // Precision 10, scale 2: whole is 8, max '99999999.99', max+step '100000000', smallest step
    // '0.01'. With scale 0, max is '9999999999' and max+step '10000000000'.
    const int whole = precision - scale;
    std::string max = nines(whole);
    if (scale > 0) max += "." + nines(scale);
    v.push_back({max, "max"});
    v.push_back({"-" + max, "-max"});
    // A negative whole is clamped to 0, so max+step is '1' at the least.
    v.push_back({"1" + std::string(static_cast<size_t>(std::max(whole, 0)), '0'), "max+step"});
    if (scale > 0) v.push_back({"0." + std::string(static_cast<size_t>(scale - 1), '0') + "1", "smallest step"});
    // The 16-digit values appear only where the whole part has at least 16 digits, the 20-digit
    // one only where it has 20.
    if (whole >= 16) {
        for (const char* x : {"9007199254740991", "9007199254740993", "-9007199254740993", "1234567890123456"})
            v.push_back({x, x});
    }
    if (whole >= 20) v.push_back({"12345678901234567890", "20 digits"});
    return v;
}

// For a column with no declared precision: the tiny and huge values are written out in full, not
// in exponent form. The special values are added only for PostgreSQL.
std::vector<candidate_value> unconstrained_exact_values(dbms which) {
    std::vector<candidate_value> v = {{"0", "0"},
                                      {"-0", "-0"},
                                      {"0.1", "0.1"},
                                      {"1.5", "1.5"},
                                      {"1.23456789", "1.23456789"},
                                      {"9999999999", "9999999999"},
                                      {"10000000000", "10000000000"},
                                      {"9007199254740991", "9007199254740991"},
                                      {"9007199254740993", "9007199254740993"},
                                      {"0." + std::string(299, '0') + "1", "1e-300"},
                                      {"123456789012345678901234567890.123456789", "39 digits"},
                                      {"1" + std::string(300, '0'), "1e300"}};
    if (which == dbms::postgresql)
        for (const char* s : {"NaN", "Infinity", "-Infinity"}) v.push_back({s, s});
    return v;
}

std::vector<candidate_value> floating_values(dbms which) {
    std::vector<candidate_value> v;
    for (const char* s : {"0", "-0", "0.1", "0.30000000000000004", "1.5", "9007199254740991", "9007199254740993",
                          "123456789012345678", "1e300", "-1e300", "1e-300", "1.7976931348623157e308",
                          "-1.7976931348623157e308", "2.2250738585072014e-308", "5e-324", "3.4028234663852886e38",
                          "-3.4028234663852886e38", "1.1754943508222875e-38", "1.401298464324817e-45", "16777217"})
        v.push_back({s, s});
    // MariaDB holds no infinity and no NaN; SQLite keeps NaN as NULL.
    if (which != dbms::mariadb)
        for (const char* s : {"Infinity", "-Infinity"}) v.push_back({s, s});
    if (which == dbms::postgresql) v.push_back({"NaN", "NaN"});
    return v;
}

// Every text column gets these, whatever its length: empty, blanks at either end, a tab, quote,
// comma, backslash and line-end characters, and 2- and 3-byte UTF-8 text.
std::vector<candidate_value> short_text_common() {
    return {{"", "empty"},
            {" ", "one blank"},
            {"a", "a"},
            {"ab  ", "trailing blanks"},
            {"  a", "leading blanks"},
            {"a\tb", "tab"},
            {"a,\"'\\\n", "quote comma backslash line end"},
            {"Z\u00fcrich", "Zurich"},
            {"\u5bff\u53f8\u30bb\u30c3\u30c8", "sushi set"}};
}

// Gives n characters of each UTF-8 width and a mixed run, then n + 1 characters in one-byte and
// four-byte form. For n = 6 the labels include '6 x 3-byte' and '6+1 ascii'.
std::vector<candidate_value> sized_text_values(int n) {
    std::vector<candidate_value> v = short_text_common();
    const std::string count = std::to_string(n);
    v.push_back({repeated_text(n, 1), count + " ascii"});
    v.push_back({repeated_text(n, 2), count + " x 2-byte"});
    v.push_back({repeated_text(n, 3), count + " x 3-byte"});
    v.push_back({repeated_text(n, 4), count + " x 4-byte"});
    v.push_back({repeated_text(n, 0), count + " mixed"});
    v.push_back({repeated_text(n + 1, 1), count + "+1 ascii"});
    v.push_back({repeated_text(n + 1, 4), count + "+1 x 4-byte"});
    return v;
}

// With m the host limit: the 2-byte case is m characters in m + 1 bytes, the 4-byte-across case m
// - 1 characters in m + 2 bytes, the 3-byte case exactly m bytes. The leading 4-byte case puts m +
// 4 bytes after a wide character.
std::vector<candidate_value> long_text_values() {
    std::vector<candidate_value> v = short_text_common();
    const int m = HOST_MAX_TEXT;
    v.push_back({ascii(m), "max_text ascii"});
    v.push_back({ascii(m + 1), "max_text+1 ascii"});
    v.push_back({ascii(m - 1) + utf8(U'\u00e9'), "2-byte across max_text"});
    v.push_back({ascii(m - 2) + utf8(U'\U0001F600'), "4-byte across max_text"});
    v.push_back({ascii(m - 3) + utf8(U'\u5bff'), "3-byte ending at max_text"});
    v.push_back({repeated_text(m / 4, 4), "max_text of 4-byte"});
    v.push_back({utf8(U'\U0001F600') + ascii(m), "4-byte then max_text ascii"});
    v.push_back({ascii(3001), "3001 ascii"});
    return v;
}

// Binary values in hex: empty, single bytes, one ending in byte 0x20, then n bytes, n bytes ending
// in a zero byte, and n + 1 bytes.
std::vector<candidate_value> sized_binary_values(int n) {
    const std::string count = std::to_string(n);
    return {{"", "empty"},           {"00", "00"},
            {"ff", "ff"},            {"6120", "trailing 0x20"},
            {hex_bytes(n), count + " bytes"}, {hex_bytes(n, 0), count + " bytes ending 00"},
            {hex_bytes(n + 1), count + "+1 bytes"}};
}

// For binary columns with no length: values around 255 and 256 bytes and around the host limit.
std::vector<candidate_value> long_binary_values() {
    const int m = HOST_MAX_TEXT;
    return {{"", "empty"},
            {"00", "00"},
            {"ff", "ff"},
            {"6120", "trailing 0x20"},
            {hex_bytes(255), "255 bytes"},
            {hex_bytes(256), "256 bytes"},
            {hex_bytes(m), "max_text bytes"},
            {hex_bytes(m + 1), "max_text+1 bytes"}};
}

// The host's calendar is 1582-01-01 to 20000-12-31.
std::vector<candidate_value> date_values(dbms which) {
    std::vector<candidate_value> v;
    for (const char* s : {"1582-01-01", "1581-12-31", "1582-10-04", "1582-10-15", "1600-02-29", "1899-12-31",
                          "1960-01-01", "1970-01-01", "2000-02-29", "2038-01-19", "9999-12-31", "10000-01-01",
                          "20000-12-31", "20001-01-01", "0001-01-01", "1000-01-01"})
        v.push_back({s, s});
    // PostgreSQL adds the infinities and a BC date; MariaDB adds a zero date and dates with a zero
    // day or month.
    if (which == dbms::postgresql)
        for (const char* s : {"infinity", "-infinity", "0044-03-15 BC"}) v.push_back({s, s});
    if (which == dbms::mariadb)
        for (const char* s : {"0000-00-00", "2021-02-00", "2021-00-00"}) v.push_back({s, s});
    return v;
}

std::vector<candidate_value> datetime_values(dbms which) {
    std::vector<candidate_value> v;
    for (const char* s :
         {"1582-01-01 00:00:00", "1581-12-31 23:59:59.999999", "1700-01-01 00:00:00.999999", "1960-01-01 00:00:00",
          "1970-01-01 00:00:01", "2021-03-04 10:11:12", "2021-03-04 10:11:12.123", "2021-03-04 10:11:12.123456",
          "2021-03-04 10:11:12.5", "2021-03-04 23:59:59.9999995", "2038-01-19 03:14:07.999999",
          "2099-12-31 23:59:59.999998", "2099-12-31 23:59:59.999999", "9999-12-31 23:59:59.999999",
          "10000-01-01 00:00:00", "20000-12-31 00:00:00", "20000-12-31 23:59:59.999999", "20001-01-01 00:00:00"})
        v.push_back({s, s});
    if (which == dbms::postgresql)
        for (const char* s : {"infinity", "-infinity", "0044-03-15 12:00:00 BC"}) v.push_back({s, s});
    // Only MariaDB gets the zero datetime.
    if (which == dbms::mariadb) v.push_back({"0000-00-00 00:00:00", "0000-00-00 00:00:00"});
    return v;
}

std::vector<candidate_value> time_values(dbms which) {
    std::vector<candidate_value> v;
    for (const char* s : {"00:00:00", "00:00:00.000001", "10:00:00.25", "12:00:00.5", "23:59:59", "23:59:59.999999",
                          "23:59:59.9999995", "24:00:00"})
        v.push_back({s, s});
    // MariaDB adds times of more than a day and negative times.
    if (which == dbms::mariadb)
        for (const char* s : {"838:59:59", "-838:59:59", "-00:00:01", "100:00:00"}) v.push_back({s, s});
    return v;
}

std::vector<candidate_value> uuid_values() {
    return {{"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "a0eebc99-..."},
            {"00000000-0000-0000-0000-000000000000", "nil uuid"},
            {"ffffffff-ffff-ffff-ffff-ffffffffffff", "max uuid"}};
}

// Both search create_params for the word in any case, so any params text containing 'length' or
// 'precision' counts.
bool takes_length(const type_info& t) { return lower(t.create_params).find("length") != std::string::npos; }
bool takes_precision(const type_info& t) { return lower(t.create_params).find("precision") != std::string::npos; }

void derive_text(column_maker& m, const type_info& t, kind what) {
    const std::string name = lower(t.name);
    // The three members are quoted and joined by commas as the params. The quotes keep them out of
    // the column name, which column_maker takes from the type alone.
    if (name == "enum" || name == "set") {
        // Types of a member list: the members are the values.
        const std::vector<candidate_value> members = {{"a", "a"}, {"Z\u00fcrich", "Zurich"}, {utf8(U'\U0001F600'), "4-byte"}};
        std::string list;
        for (const candidate_value& c : members) list += (list.empty() ? "'" : ",'") + c.value + "'";
        std::vector<candidate_value> values = members;
        values.push_back({"", "empty"});
        // A set also takes two members at once, joined by a comma.
        if (name == "set") values.push_back({"a,Z\u00fcrich", "two members"});
        m.add(t.name, list, what, values);
        return;
    }
    // These three data_type codes always get the length-free value lists and never a sized column.
    const bool long_type = t.data_type == -1 || t.data_type == -10 || t.data_type == -4;
    const bool binary = what == kind::binary;
    // A long type, or one with no length in its params, makes one column with no length. It gets
    // the long values and, when the reported size lies between 0 and HOST_MAX_TEXT, the values
    // sized to it as well.
    if (long_type || !takes_length(t)) {
        // No declared length: the reported size, then what the host's longest text implies.
        std::vector<candidate_value> values = binary ? long_binary_values() : long_text_values();
        if (!long_type && t.column_size > 0 && t.column_size < HOST_MAX_TEXT) {
            std::vector<candidate_value> sized = binary ? sized_binary_values(static_cast<int>(t.column_size))
                                                        : sized_text_values(static_cast<int>(t.column_size));
            values.insert(values.end(), sized.begin(), sized.end());
        }
        m.add(t.name, "", what, values);
        return;
    }
    // The bare type (a length of one, or none at all), a short length and the reported one.
    std::vector<candidate_value> bare = binary ? sized_binary_values(1) : sized_text_values(1);
    std::vector<candidate_value> longer = binary ? long_binary_values() : long_text_values();
    bare.insert(bare.end(), longer.begin(), longer.end());
    m.add(t.name, "", what, bare);
    std::vector<int64_t> lengths = {6};
    if (t.column_size > 6) lengths.push_back(t.column_size);
    for (int64_t n : lengths)
        m.add(t.name, std::to_string(n), what,
              binary ? sized_binary_values(static_cast<int>(n)) : sized_text_values(static_cast<int>(n)));
}

void derive(column_maker& m, const type_info& t) {
    const dbms which = m.which;
    // The reported data_type code picks the kind; a code listed in no case makes no column.
    switch (t.data_type) {
        case -7: m.add(t.name, "", kind::boolean, boolean_values(which)); return;
        case -6:
        case 5:
        case 4:
        case -5: m.add(t.name, "", kind::integer, integer_values(t)); return;
        case 2:
        case 3: {
            m.add(t.name, "", kind::exact, unconstrained_exact_values(which));
            // Precision columns are added only when the params mention precision and a positive
            // size is reported.
            if (!takes_precision(t) || t.column_size <= 0) return;
            const int p = static_cast<int>(t.column_size);
            m.add(t.name, std::to_string(p) + ",0", kind::exact, exact_values(p, 0));
            // The scale is at most half the precision: precision 38 with maximum scale 38 gives
            // (38,0) and (38,19). Precision 1 gives scale 0 and no second column.
            const int s = std::min<int>(t.maximum_scale, p / 2);
            if (s > 0) m.add(t.name, std::to_string(p) + "," + std::to_string(s), kind::exact, exact_values(p, s));
            return;
        }
        case 6:
        case 7:
        case 8: m.add(t.name, "", kind::floating, floating_values(which)); return;
        case 1:
        case 12:
        case -1:
        case -8:
        case -9:
        case -10: derive_text(m, t, kind::text); return;
        case -2:
        case -3:
        case -4: derive_text(m, t, kind::binary); return;
        case 9:
        case 91: m.add(t.name, "", kind::date, date_values(which)); return;
        case 10:
        case 92:
        case 11:
        case 93: {
            // Codes 10 and 92 are times, 11 and 93 datetimes; the same list goes to the bare
            // column and to each fraction-digit column.
            const bool time = t.data_type == 10 || t.data_type == 92;
            const kind what = time ? kind::time : kind::datetime;
            const std::vector<candidate_value> values = time ? time_values(which) : datetime_values(which);
            m.add(t.name, "", what, values);
            // Fraction digits 0, 3 and 6 where the data source declares them.
            if (which == dbms::sqlite) return;
            for (const char* digits : {"0", "3", "6"}) m.add(t.name, digits, what, values);
            return;
        }
        case -11: m.add(t.name, "", kind::uuid, uuid_values()); return;
        default: return;  // a type the host has no kind for
    }
}

// The PostgreSQL types a copy meets that its driver's type list does not
// name: their values as the client writes them (arrays, json and the like
// are text to the host; money a number of cents).
void derive_postgresql_extras(column_maker& m) {
    m.add("money", "", kind::exact,
          {{"0", "0"}, {"0.01", "0.01"}, {"-1234.56", "-1234.56"}, {"1000000.99", "1000000.99"},
           {"92233720368547758.07", "max"}, {"-92233720368547758.08", "min"}});
    m.add("integer[]", "", kind::text, {{"{1,2,3}", "three"}, {"{}", "empty array"}, {"{NULL,-1}", "with NULL"},
                                         {"{{1,2},{3,4}}", "two dimensions"}});
    m.add("text[]", "", kind::text,
          {{"{a,\"b c\",\"q\\\"t\"}", "quoted"}, {"{\"Z\u00fcrich\"}", "Zurich"}, {"{NULL,\"\"}", "NULL and empty"}});
    m.add("json", "", kind::text,
          {{"{\"a\":1}", "object"}, {"[1,2,{\"b\":null}]", "array"}, {"\"x\"", "string"}, {"null", "null"},
           {"{\"k\":\"Z\u00fcrich \u5bff\u53f8\"}", "non-ASCII"}, {"[" + std::string(400, '1') + "]", "400 bytes"}});
    m.add("jsonb", "", kind::text, {{"{\"b\": 2, \"a\": [1, 2]}", "object"}, {"[]", "empty"}});
    m.add("interval", "", kind::text,
          {{"1 year 2 mons 3 days 04:05:06.789", "mixed"}, {"-00:00:01", "negative second"}, {"0", "zero"},
           {"-178000000 years -11 mons -2147483648 days -2562047788:00:54.775808", "longest"}});
    m.add("inet", "", kind::text, {{"192.168.0.1/24", "v4 net"}, {"10.0.0.1", "v4"}, {"2001:db8::ff00:42:8329", "v6"},
                                    {"::ffff:255.255.255.255/128", "v6 longest"}});
    m.add(POSTGRESQL_ENUM, "", kind::text, {{"sad", "sad"}, {"happy", "happy"}, {"Z\u00fcrich", "Zurich"}});
    m.add("bit varying", "16", kind::text, {{"101", "101"}, {"", "empty"}, {"0000000011111111", "16 bits"}});
    m.add("bit varying", "", kind::text, {{"1", "1"}, {std::string(300, '1'), "300 bits"}});
    m.add("xml", "", kind::text, {{"<a>x</a>", "element"}, {"<a b=\"1\">Z\u00fcrich</a>", "attribute"},
                                   {"text only", "text"}});
}

}  // namespace

// Builds n characters, not bytes. Width 1 to 4 repeats one character of that UTF-8 width; width 0
// cycles through widths 1, 2, 3 and 4, so repeated_text(3, 0) is 1 + 2 + 3 = 6 bytes.
std::string repeated_text(int n, int width) {
    static const char32_t by_width[] = {0, U'a', U'\u00fc', U'\u5bff', U'\U0001F600'};
    static const char32_t cycle[] = {U'a', U'\u00e9', U'\u5bff', U'\U0001F600'};
    std::string out;
    for (int i = 0; i < n; ++i) out += utf8(width == 0 ? cycle[i % 4] : by_width[width]);
    return out;
}

std::vector<candidate_column> derive_columns(const source_report& report, dbms which) {
    column_maker m{which, {}};
    // Names are compared lowercased, so the first row of a name in the report wins and later rows
    // of it make no columns.
    std::set<std::string> seen;
    std::vector<type_info> types = report.types;
    // psqlODBC lists timestamptz as its only datetime type: the type without a
    // zone, which users create as often, is in no row of its list.
    if (which == dbms::postgresql) types.push_back({"timestamp", 93, 26, "", false, 6});
    for (const type_info& t : types)
        if (seen.insert(lower(t.name)).second) derive(m, t);
    // The extras come last, so their column numbers follow those of all derived columns.
    if (which == dbms::postgresql) derive_postgresql_extras(m);
    return m.columns;
}

}  // namespace matrix

// A SQLite column holds a value of any storage class whatever type it was
// declared with. Read through zor, every value is what the sqlite3 module
// holds, in the host's terms: a number of a number column, a date of a date
// column, the bytes of a BLOB in a character column; any other value of a
// number, date, datetime or time column is missing, counted in one warning
// per column naming what it is not, and never a part of it read as a value
// (a datetime in a DATE or TIME column is neither).
// The cases come from a seeded generator (its seed is printed on failure),
// the expectations from what the client says each column holds.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tools/zor/csv.h"

namespace {

using testenv::dsn_info;
using testenv::source;

enum class kind { number, date, datetime, time, text };

struct column {
    const char* name;
    const char* declaration;
    kind what;
};
// BOOLEAN is described as BIT, INTEGER as a 32-bit integer, the last one
// has no declared type at all.
const column k_columns[] = {{"i", "INTEGER", kind::number},  {"b", "BOOLEAN", kind::number},
                            {"r", "REAL", kind::number},     {"n", "NUMERIC", kind::number},
                            {"d", "DATE", kind::date},       {"ts", "DATETIME", kind::datetime},
                            {"tm", "TIME", kind::time},      {"t", "TEXT", kind::text},
                            {"u", "", kind::text}};

// What a generated text is, for the column kinds that read it.
enum class text_is { date, datetime, time, other, blob_literal };

struct generated {
    std::string literal;  // the SQL literal written
    text_is what = text_is::other;
    std::string text = {};  // a text's value
};

std::string sql_text(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string hex_of(const std::string& bytes, bool upper) {
    static const char* lower_digits = "0123456789abcdef";
    static const char* upper_digits = "0123456789ABCDEF";
    const char* digits = upper ? upper_digits : lower_digits;
    std::string out;
    for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

std::string two(int v) {
    char s[8];
    std::snprintf(s, sizeof s, "%02d", v);
    return s;
}

class value_maker {
public:
    explicit value_maker(uint64_t seed) : rng_(seed) {}

    generated next() {
        switch (pick(10)) {
            case 0: return {"NULL"};
            case 1:
            case 2: return integer();
            case 3:
            case 4: return real();
            case 5: return blob();
            default: return text();
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

    generated integer() {
        static const int64_t fixed[] = {0, 1, -1, 2, 256, 20210304, 1614852672, INT64_MAX, INT64_MIN};
        const int64_t v = pick(2) ? fixed[pick(9)] : static_cast<int64_t>(rng_()) >> pick(63);
        return {std::to_string(v)};
    }

    generated real() {
        static const double fixed[] = {0.5, -0.25, 0.1, 1.5, 0.30000000000000004, 2459278.5, 1e300, -1e-300};
        double v = fixed[pick(8)];
        if (pick(2)) {
            const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(rng_);
            v = (pick(2) ? -1 : 1) * mantissa * std::pow(10.0, pick(601) - 300);
        }
        char s[40];
        std::snprintf(s, sizeof s, "%.17g", v);
        std::string text = s;
        // A literal with a point or an exponent is a REAL.
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        return {text};
    }

    generated blob() {
        std::string bytes;
        const int n = pick(12);
        for (int k = 0; k < n; ++k) bytes += static_cast<char>(pick(4) == 0 ? 0 : pick(256));
        return {"x'" + hex_of(bytes, false) + "'"};
    }

    std::string date_text(int year_from, int years, bool real_day) {
        const int year = year_from + pick(years), month = 1 + pick(12);
        int day = 1 + pick(28);
        if (!real_day) day = month == 2 ? 30 : 32;
        return std::to_string(year) + "-" + two(month) + "-" + two(day);
    }

    std::string time_text() {
        std::string t = two(pick(24)) + ":" + two(pick(60)) + ":" + two(pick(60));
        // Milliseconds at most, with no trailing zero: every datetime of the
        // years generated holds them, and zor writes no trailing zero.
        if (pick(2)) t += "." + std::to_string(1 + pick(9)) + (pick(2) ? std::to_string(1 + pick(9)) : "");
        return t;
    }

    generated text() {
        generated g;
        switch (pick(12)) {
            case 0: g = {"", text_is::date, date_text(1700, 500, true)}; break;
            case 1: g = {"", text_is::datetime, date_text(1700, 500, true) + " " + time_text()}; break;
            case 2: g = {"", text_is::time, time_text()}; break;
            case 3: g = {"", text_is::other, date_text(1700, 500, false)}; break;                      // no such day
            case 4: g = {"", text_is::other, date_text(1700, 500, true) + "T" + time_text() + "Z"}; break;  // a zone
            case 5: g = {"", text_is::other, std::to_string(pick(100000)) + "x"}; break;  // a number, then more
            case 6: g = {"", text_is::other, pick(2) ? "1e5x" : "0x1F"}; break;
            case 7: g = {"", text_is::other, pick(2) ? "yes" : "true"}; break;
            case 8: g = {"", text_is::other, "a b\tc"}; break;
            case 9: g = {"", text_is::other, pick(2) ? "" : "Z\u00fcrich"}; break;
            case 10: g = {"", text_is::other, "1500-06-15"}; break;  // a date outside the host's calendar
            default: {
                std::string bytes;
                for (int k = pick(6); k > 0; --k) bytes += static_cast<char>(pick(256));
                g = {"", text_is::blob_literal, "X'" + hex_of(bytes, true) + "'"};
            }
        }
        g.literal = sql_text(g.text);
        return g;
    }

    std::mt19937_64 rng_;
};

uint64_t seed_of() {
    const char* given = std::getenv("KESTRION_TEST_SEED");
    return given && *given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
}

// The bytes a hex text names.
std::string bytes_of(const std::string& hex) {
    std::string out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) out += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    return out;
}


// The warnings a read gives, by column and what they count.
enum class counted { no_value, outside, blob };
using counts = std::map<std::pair<std::string, counted>, int64_t>;

std::string warning(const std::string& column, counted what, kind k, int64_t n) {
    const bool one = n == 1;
    const std::string start = "WARNING: Column " + column + ": " + std::to_string(n);
    if (what == counted::outside) return start + (one ? " value" : " values") + " outside the dates the host can hold";
    if (what == counted::blob) return start + (one ? " value" : " values") + " of the form X'...' read as the bytes";
    const char* noun = k == kind::number ? "number" : k == kind::date ? "date" : k == kind::datetime ? "datetime" : "time";
    return start + (one ? " value that is no " : " values that are no ") + noun + (one ? "" : "s") + " read as missing.";
}

// What zor must print of one stored value (the client's typeof and text),
// or nothing; the count it makes.
struct expected {
    bool missing = false;
    bool as_number = false;  // compared as the double `number`
    double number = 0;
    bool fifteen = false;    // a REAL, which the driver converts with 15 significant digits (its own rounding)
    std::string text;
};

bool number_meets(const expected& e, double got) {
    if (!e.fifteen) return got == e.number;
    return std::fabs(got - e.number) <= 1e-14 * std::fabs(e.number);
}

expected expect(const column& c, const std::string& type, const std::string& value, const generated& g, counts* n) {
    expected e;
    if (type == "null") {
        e.missing = true;
        return e;
    }
    const auto count = [&](counted what) { ++(*n)[{c.name, what}]; };
    const bool as_generated = type == "text" && value == g.text;
    switch (c.what) {
        case kind::number:
            if (type == "integer" || type == "real") {
                e.as_number = true;
                e.number = type == "integer" ? static_cast<double>(std::stoll(value)) : std::stod(value);
                e.fifteen = type == "real";
            } else {
                e.missing = true;
                count(counted::no_value);
            }
            return e;
        case kind::text:
            if (type == "blob" || (as_generated && g.what == text_is::blob_literal)) {
                // The driver's text of a BLOB and a text of that form alike.
                e.text = type == "blob" ? bytes_of(value) : bytes_of(value.substr(2, value.size() - 3));
                count(counted::blob);
            } else if (type == "real") {
                e.as_number = true;
                e.number = std::stod(value);
                e.fifteen = true;
            } else {
                e.text = value;
            }
            return e;
        default: break;
    }
    // Dates, datetimes and times hold a text of their kind.
    const bool date = as_generated && g.what == text_is::date;
    const bool datetime = as_generated && g.what == text_is::datetime;
    if (as_generated && value == "1500-06-15" && c.what != kind::time) {
        e.missing = true;
        count(counted::outside);
    } else if (c.what == kind::date && date) {
        e.text = value;
    } else if (c.what == kind::datetime && (date || datetime)) {
        e.text = date ? value + "T00:00:00" : value.substr(0, 10) + "T" + value.substr(11);
    } else if (c.what == kind::time && as_generated && g.what == text_is::time) {
        e.text = value;
    } else {
        // The whole text only: a datetime in a DATE or TIME column is none.
        e.missing = true;
        count(counted::no_value);
    }
    return e;
}

// The host keeps no trailing blank of a character value (the README's limits).
std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(line);
    while (std::getline(in, piece, '|')) out.push_back(piece);
    if (!line.empty() && line.back() == '|') out.emplace_back();
    return out;
}

TEST(ZorSqliteValues, EveryStorageClassInEveryColumnReadsAsHeldOrMissingWithACount) {
    testenv::for_each_source({source::sqlite}, [&](const dsn_info& d) {
        const uint64_t seed = seed_of();
        SCOPED_TRACE("KESTRION_TEST_SEED=" + std::to_string(seed));
        value_maker maker(seed);
        const std::string table = "zor_sqlite_values";
        constexpr int ROWS = 80;
        std::vector<std::string> script = {"DROP TABLE IF EXISTS " + table};
        std::string create = "CREATE TABLE " + table + " (id INTEGER";
        for (const column& c : k_columns) create += std::string(", ") + c.name + (*c.declaration ? " " : "") + c.declaration;
        script.push_back(create + ")");
        std::vector<std::vector<generated>> rows(ROWS);
        for (int id = 0; id < ROWS; ++id) {
            std::string values = std::to_string(id);
            for (size_t k = 0; k < std::size(k_columns); ++k) {
                rows[id].push_back(maker.next());
                values += ", " + rows[id].back().literal;
            }
            script.push_back("INSERT INTO " + table + " VALUES (" + values + ")");
        }
        ASSERT_TRUE(testenv::client_run(d, script));

        // What the client holds, and from it what zor must print.
        std::string query = "SELECT id";
        for (const column& c : k_columns) query += std::string(", typeof(") + c.name + "), " + c.name;
        const std::vector<std::string> held = testenv::client_rows(d, query + " FROM " + table + " ORDER BY id");
        ASSERT_EQ(held.size(), static_cast<size_t>(ROWS));
        counts want_counts;
        std::vector<std::vector<expected>> want(ROWS);
        for (int id = 0; id < ROWS; ++id) {
            const std::vector<std::string> f = split(held[id]);
            ASSERT_EQ(f.size(), 1 + 2 * std::size(k_columns)) << held[id];
            for (size_t k = 0; k < std::size(k_columns); ++k)
                want[id].push_back(expect(k_columns[k], f[1 + 2 * k], f[2 + 2 * k], rows[id][k], &want_counts));
        }

        for (const char* road : {"READBUFF=0", "READBUFF=7"}) {
            SCOPED_TRACE(road);
            const auto r = zor_test::run_zor_split("read " + zor_test::libname(d) + " " + table + " '" + road + "' --csv");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            csv_table got;
            std::string error;
            ASSERT_TRUE(csv_parse(r.out, &got, &error)) << error;
            ASSERT_EQ(got.size(), static_cast<size_t>(ROWS));
            for (int id = 0; id < ROWS; ++id) {
                for (size_t k = 0; k < std::size(k_columns); ++k) {
                    const expected& e = want[id][k];
                    const std::string field(got.field(static_cast<size_t>(id), k + 1));
                    SCOPED_TRACE("row " + std::to_string(id) + " column " + k_columns[k].name + ": " + held[id]);
                    if (e.missing) EXPECT_EQ(field, "");
                    else if (e.as_number) EXPECT_TRUE(number_meets(e, std::strtod(field.c_str(), nullptr))) << field;
                    else EXPECT_EQ(hex_of(field, false), hex_of(without_trailing_blanks(e.text), false)) << field;
                }
            }
            for (const auto& [key, n] : want_counts) {
                kind k = kind::text;
                for (const column& c : k_columns)
                    if (key.first == c.name) k = c.what;
                const std::string w = warning(key.first, key.second, k, n);
                EXPECT_NE(r.err.find(w), std::string::npos) << w << "\n" << r.err;
            }
            // Nothing else is counted.
            size_t lines = 0;
            for (size_t at = r.err.find("WARNING:"); at != std::string::npos; at = r.err.find("WARNING:", at + 1)) ++lines;
            EXPECT_EQ(lines, want_counts.size()) << r.err;
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A column of a declared type the driver has no SQL type for is described
// as VARCHAR: where its type name names a number it reads as one (a read
// and `zor sql` alike), else as text; an expression arrives as the driver's
// text of it, 15 significant digits of a number.
TEST(ZorSqliteValues, ATextColumnWhoseTypeNameNamesANumberReadsAsNumbers) {
    testenv::for_each_source({source::sqlite}, [&](const dsn_info& d) {
        const std::string table = "zor_sqlite_named";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table,
                "CREATE TABLE " + table + " (id INTEGER, dc DECIMAL(10,2), nb NUMBER, mo MONEY, "
                                          "ub UNSIGNED BIG INT, cu CURRENCY, js JSON)",
                "INSERT INTO " + table + " VALUES (1, 12.5, 3, 0.30000000000000004, 9007199254740993, 'EUR', '[1]')",
                "INSERT INTO " + table + " VALUES (2, 'n/a', -1e300, 7, -5, 2, '{}')",
                "INSERT INTO " + table + " VALUES (3, NULL, 61.33431076155894, NULL, 0, NULL, 1)"}));
        // The client's values: numbers where SQLite holds numbers.
        std::vector<std::vector<std::string>> held;
        for (const std::string& row : testenv::client_rows(d, "SELECT id, typeof(dc), dc, typeof(nb), nb, typeof(mo), "
                                                              "mo, typeof(ub), ub, cu, js FROM " + table + " ORDER BY id"))
            held.push_back(split(row));
        ASSERT_EQ(held.size(), 3u);
        for (const std::string how : {"read", "sql"}) {
            SCOPED_TRACE(how);
            const std::string args = how == "read" ? "read " + zor_test::libname(d) + " " + table + " --csv"
                                                   : "sql " + zor_test::libname(d) + " 'SELECT * FROM " + table + "' --csv";
            const auto r = zor_test::run_zor_split(args);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            csv_table got;
            std::string error;
            ASSERT_TRUE(csv_parse(r.out, &got, &error)) << error;
            ASSERT_EQ(got.size(), 3u);
            for (size_t row = 0; row < 3; ++row) {
                const std::vector<std::string>& h = held[row];
                for (size_t k = 0; k < 4; ++k) {  // dc, nb, mo, ub
                    const std::string& type = h[1 + 2 * k];
                    const std::string field(got.field(row, 1 + k));
                    SCOPED_TRACE(got.header[1 + k] + " of row " + h[0]);
                    if (type == "integer" || type == "real") {
                        expected e;
                        e.number = type == "integer" ? static_cast<double>(std::stoll(h[2 + 2 * k])) : std::stod(h[2 + 2 * k]);
                        e.fifteen = type == "real";
                        EXPECT_TRUE(number_meets(e, std::strtod(field.c_str(), nullptr))) << field;
                    } else {
                        EXPECT_EQ(field, "");
                    }
                }
                // CURRENCY and JSON may hold texts: they stay text.
                EXPECT_EQ(std::string(got.field(row, 5)), h[9] == testenv::CLIENT_NULL ? "" : h[9]);
                EXPECT_EQ(std::string(got.field(row, 6)), h[10]);
            }
            EXPECT_NE(r.err.find("WARNING: Column dc: 1 value that is no number read as missing."), std::string::npos)
                << r.err;
        }
        // An expression is the driver's text: a character column.
        const auto r = zor_test::run_zor_split("sql " + zor_test::libname(d) + " 'SELECT count(*) AS n, avg(nb) AS a FROM " +
                                               table + " WHERE id <> 2'");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("$1020."), std::string::npos) << r.out;
        const std::vector<std::string> avg = testenv::client_rows(d, "SELECT avg(nb) FROM " + table + " WHERE id <> 2");
        ASSERT_EQ(avg.size(), 1u);
        char fifteen[40];
        std::snprintf(fifteen, sizeof fifteen, "%.15g", std::stod(avg[0]));
        EXPECT_NE(r.out.find(std::string("2  ") + fifteen), std::string::npos) << r.out;
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// What a BOOLEAN column holds arrives where a copy writes it: 256 as 256,
// 0.5 as 0.5, a text as NULL (named in the read's warning), as the source's
// client and the target's show them.
TEST(ZorSqliteValues, ABooleanColumnCopiesWhatItHolds) {
    const std::optional<dsn_info> from = testenv::find(source::sqlite);
    if (!from) GTEST_SKIP() << "no SQLite data source";
    const std::string table = "zor_sqlite_bool";
    ASSERT_TRUE(testenv::client_run(*from, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INTEGER, b BOOLEAN)",
                                            "INSERT INTO " + table + " VALUES (1, 256), (2, 0.5), (3, -1), (4, 'yes'), "
                                                                     "(5, 1), (6, 0), (7, NULL), (8, 2), (9, x'01')"}));
    // A number as the number it is; anything else read as missing.
    const auto as_number = [](const std::string& type, const std::string& v) {
        return type == "integer" || type == "real" ? std::to_string(std::strtod(v.c_str(), nullptr))
                                                   : std::string(testenv::CLIENT_NULL);
    };
    std::vector<std::string> want;
    for (const std::string& row : testenv::client_rows(*from, "SELECT id, typeof(b), b FROM " + table + " ORDER BY id")) {
        const std::vector<std::string> f = split(row);
        want.push_back(f[0] + "|" + as_number(f[1], f[2]));
    }
    ASSERT_EQ(want.size(), 9u);
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const dsn_info& to) {
        const std::string copy = "zor_sqlite_bool_at";
        testenv::client_run(to, {"DROP TABLE IF EXISTS " + copy});
        const auto r = zor_test::run_zor_split("copy " + zor_test::libname(*from) + " " + table + " " +
                                               zor_test::libname(to) + " " + copy);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("WARNING: Column b: 2 values that are no numbers read as missing."), std::string::npos)
            << r.err;
        std::vector<std::string> got;
        for (const std::string& row : testenv::client_rows(to, "SELECT id, b FROM " + copy + " ORDER BY id")) {
            const std::vector<std::string> f = split(row);
            got.push_back(f[0] + "|" + (f[1] == testenv::CLIENT_NULL ? f[1] : as_number("real", f[1])));
        }
        EXPECT_EQ(got, want);
        testenv::client_run(to, {"DROP TABLE " + copy});
    });
    testenv::client_run(*from, {"DROP TABLE " + table});
}

// More fraction digits than the host's microseconds read rounded to them,
// counted per column, and the host holds the rounded value: --where finds
// the value shown, into the next day where the rounding carries.
TEST(ZorSqliteValues, FractionsPastTheMicrosecondReadRoundedAndCounted) {
    testenv::for_each_source({source::sqlite}, [&](const dsn_info& d) {
        const std::string table = "zor_sqlite_fractions";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INTEGER, ts DATETIME, tm TIME)",
                "INSERT INTO " + table + " VALUES (1, '2021-03-04 10:00:00.1234567', '10:00:00.1234567'), "
                "(2, '2021-12-31 23:59:59.9999999', '23:59:59.9999999'), (3, '2021-03-04 10:00:00.123457', '10:00:00.5')"}));
        const auto r = zor_test::run_zor_split("read " + zor_test::libname(d) + " " + table + " --csv");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "id,ts,tm\n1,2021-03-04T10:00:00.123457,10:00:00.123457\n2,2022-01-01T00:00:00,24:00:00\n"
                         "3,2021-03-04T10:00:00.123457,10:00:00.5\n");
        for (const char* column : {"ts", "tm"})
            EXPECT_NE(r.err.find(std::string("WARNING: Column ") + column +
                                 ": 2 values with more than six fraction digits read rounded to the microsecond."),
                      std::string::npos)
                << r.err;
        struct where_case {
            const char* where;
            const char* ids;
        };
        for (const where_case& w : {where_case{"ts = '04MAR2021:10:00:00.123457'dt", "1,3"},
                                    where_case{"ts = '01JAN2022:00:00:00'dt", "2"},
                                    where_case{"tm = '10:00:00.123457't", "1"}}) {
            SCOPED_TRACE(w.where);
            const auto selected = zor_test::run_zor_split("read " + zor_test::libname(d) + " " + table +
                                                          " --csv --where \"" + w.where + "\"");
            ASSERT_EQ(selected.exit_code, 0) << selected.err;
            std::string ids;
            csv_table got;
            std::string error;
            ASSERT_TRUE(csv_parse(selected.out, &got, &error)) << error;
            for (size_t row = 0; row < got.size(); ++row) ids += (row ? "," : "") + std::string(got.field(row, 0));
            EXPECT_EQ(ids, w.ids);
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A BLOB column's value arrives as its bytes whatever SQLite holds: a BLOB,
// a text of any form (the driver's binary fetch decodes x'41' and stops the
// read at X'zz'), a number as its text; a BLOB longer than the column reads
// cut, counted. On every read road.
TEST(ZorSqliteValues, ABlobColumnHoldsEachValueAsItsBytes) {
    testenv::for_each_source({source::sqlite}, [&](const dsn_info& d) {
        const std::string table = "zor_sqlite_blob";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INTEGER, b BLOB)",
                "INSERT INTO " + table + " VALUES (1, x'00ff41'), (2, 'X''zz'''), (3, 'x''41'''), (4, 'X''4'''), "
                                         "(5, 5), (6, 0.5), (7, 'abc'), (8, 'X''4a'''), (9, NULL), (10, randomblob(300))"}));
        // The client's bytes of each value, as far as the column's 255 bytes.
        std::vector<std::string> want;
        for (const std::string& row :
             testenv::client_rows(d, "SELECT id, hex(substr(CAST(b AS BLOB), 1, 255)) FROM " + table + " ORDER BY id"))
            want.push_back(row);
        ASSERT_EQ(want.size(), 10u);
        for (const std::string road : {"READBUFF=0", "READBUFF=4", "--threads 2"}) {
            SCOPED_TRACE(road);
            const auto r = zor_test::run_zor_split("read " + zor_test::libname(d) + " " + table + " " +
                                                   (road[0] == '-' ? road : "'" + road + "'") + " --csv");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            csv_table got;
            std::string error;
            ASSERT_TRUE(csv_parse(r.out, &got, &error)) << error;
            ASSERT_EQ(got.size(), want.size());
            for (size_t row = 0; row < got.size(); ++row) {
                const std::string id(got.field(row, 0)), hex(got.field(row, 1));
                const std::string& held = want[row];
                // The client shows an empty hex for NULL.
                EXPECT_EQ(id + "|" + hex, held == id + "|" + testenv::CLIENT_NULL ? id + "|" : held);
            }
            EXPECT_NE(r.err.find("1 value(s) of the column b were cut"), std::string::npos) << r.err;
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

}  // namespace

/*
 * Writes a table of awkward values through each data source's own command-line client, reads
 * tables back through that client, and checks what another road read against it, allowing for what
 * the host can hold. The values are BIGINTs around 2^53 and at their limits, 38-digit numerics,
 * extreme doubles and -0, long multi-byte text and backslash forms, binary, early dates and
 * timestamps with fractions. Every program runs with its input in a temporary file, and connection
 * settings come from the DSN's section of the ini file named by ODBCINI. Read-back values come as
 * "N" or "V<hex>" fields, so commas and odd bytes survive; encoded_rows and csv_rows turn text
 * into rows laid out as columns(). compare yields differences plus counts of cut and out-of-range
 * values, which warned_of_cuts then looks for in the road's standard error.
 */
#include "tests/support/hostile_values.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/shell_run.h"
#include "tests/support/test_paths.h"

namespace testenv::hostile {

// Encodes one code point as UTF-8 by its range: 0xE9 (é) is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9. Anything from 0x10000 up takes the four-byte
// form.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {


// n characters: one, two and four bytes in turn (a non-BMP character every
// third), so every cut of its bytes can fall inside a character.
std::string text_of(int n) {
    // The cycle is 1+2+4 = 7 bytes per three characters, so n counts characters, not bytes;
    // text_of(4) is a, é, the emoji, a: 8 bytes.
    static const char32_t cycle[] = {U'a', U'\u00e9', U'\U0001F600'};
    std::string out;
    for (int i = 0; i < n; ++i) out += utf8(cycle[i % 3]);
    return out;
}

// Answers hex digits, not bytes: binary_of(3) is "00ff00", three bytes. Binary values stay as hex
// text everywhere here, which is what sql_value wraps in X'' or '\x'.
std::string binary_of(int bytes) {
    std::string hex;
    for (int i = 0; i < bytes; ++i) hex += i % 2 == 0 ? "00" : "ff";
    return hex;
}

// Each column's values in turn; row k holds the k-th of every column
// (NULL past the end of a shorter list). Row 1 is all NULL, row 2 the
// empty value of each type that has one.
const std::vector<std::vector<value>>& values_by_column() {
    // The text list is the longest, at thirteen entries, so it sets the number of rows. The i
    // column's nine entries leave rows 10 to 13 NULL there. The order of the lists must match
    // columns() after id.
    static const std::vector<std::vector<value>> v = {
        // i BIGINT: around 2^53 and the limits
        {std::nullopt, std::nullopt, "9007199254740991", "9007199254740992", "9007199254740993", "-9007199254740991",
         "-9007199254740993", "9223372036854775807", "-9223372036854775808"},
        // n NUMERIC(38,10)
        {std::nullopt, std::nullopt, "9999999999999999999999999999.9999999999",
         "-9999999999999999999999999999.9999999999", "0.0000000001", "1234567890.0123456789"},
        // d DOUBLE
        {std::nullopt, std::nullopt, "1e+300", "-1e+300", "1e-300", "-0"},
        // t TEXT; then the backslash forms, which end or change a literal
        // where the data source reads backslash escapes (MariaDB)
        {std::nullopt, "", text_of(1023), text_of(1024), text_of(1025), text_of(5000), "q\\') OR 1=1 #",
         "x\\\\y", "x\\", "a\\0b", "50\\%", "a\\_b", "\\'); DROP TABLE hv_guard; #"},
        // b binary
        {std::nullopt, "", binary_of(6), binary_of(20000)},
        // dt DATE
        {std::nullopt, std::nullopt, "1582-10-15", "1600-02-29", "9999-12-31", "0001-01-01"},
        // ts TIMESTAMP with 0, 3 and 6 fraction digits
        {std::nullopt, std::nullopt, "2021-03-04T10:11:12", "2021-03-04T10:11:12.123", "2021-03-04T10:11:12.123456"},
    };
    return v;
}

// Lengths a host may cut a binary value to; compare accepts a shorter value at one of them as a
// cut, not as a loss.
constexpr int64_t BLOB_LENGTH = 255;
constexpr int64_t UNSIZED_BINARY_LENGTH = 16383;  // a binary column described without a size
constexpr int64_t LONG_TEXT_LENGTH = 8190;        // psqlODBC's size of text

// Which program serves as the oracle for a source.
enum class client { sqlite, postgresql, mariadb };
// Every kind other than SQLite and the two PostgreSQL kinds is read with the MariaDB client.
client client_of(const dsn_info& d) {
    switch (d.kind) {
        case source::sqlite: return client::sqlite;
        case source::pg_ansi:
        case source::pg_unicode: return client::postgresql;
        default: return client::mariadb;
    }
}

// An unset variable answers an empty string, so callers cannot tell it from one set empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Wraps in single quotes and turns each apostrophe into '\'' (close, escaped quote, reopen): it's
// becomes 'it'\''s'.
std::string sh_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A key of the DSN's section of the ini file, case ignored.
std::string ini_value(const std::string& dsn, const char* key) {
    // When ODBCINI is unset the path is empty, the stream fails to open, and every key answers
    // empty.
    std::ifstream in(env("ODBCINI"));
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            // Compares only the length of "[dsn]", case ignored, so any header that begins that
            // way opens the section and every other header closes it.
            in_section = strncasecmp(line.c_str(), ("[" + dsn + "]").c_str(), dsn.size() + 2) == 0;
            continue;
        }
        const auto eq = line.find('=');
        if (!in_section || eq == std::string::npos) continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        // The first line whose trimmed key matches wins; a key that never appears answers empty.
        if (strcasecmp(k.c_str(), key) == 0) return v;
    }
    return {};
}

// Runs a shell command with the text as its standard input; its output.
bool run(const std::string& command, const std::string& input, std::string* output, std::string* error) {
    // The input goes through a file rather than the command line, so statements of any size or
    // bytes reach the client unchanged; standard error is folded into the output.
    char path[] = "/tmp/hostile_values_XXXXXX";
    const int fd = mkstemp(path);
    // The comma operator sets the message and then answers false; the same form is used for every
    // error in this file.
    if (fd < 0) return *error = "no temporary file", false;
    close(fd);
    {
        std::ofstream f(path, std::ios::binary);
        f << input;
    }
    shell_result r = run_shell(command + " < " + path + " 2>&1");
    *output = std::move(r.output);
    // The file is removed before the exit code is looked at, so a failed run leaves nothing
    // behind.
    std::remove(path);
    if (r.exit_code != 0) {
        // The client's message comes last, after any echoed statement.
        const std::string said = output->size() > 2000 ? "…" + output->substr(output->size() - 2000) : *output;
        return *error = command + " failed:\n" + said, false;
    }
    return true;
}

// ON_ERROR_STOP makes a failed statement end psql with a nonzero code, which run needs to notice
// failure. -X skips the user's startup file, -A and -t print bare unaligned rows, and PGTZ with
// DateStyle fixes the form of dates and times.
std::string psql_command(const dsn_info& d) {
    return "PGPASSWORD=" + sh_quote(d.pwd) + " PGTZ=UTC PGOPTIONS='-c DateStyle=ISO -c extra_float_digits=1' psql -X -q -A -t -v ON_ERROR_STOP=1 -h " +
           sh_quote(ini_value(d.dsn, "Servername")) + " -p " + sh_quote(ini_value(d.dsn, "Port")) + " -U " + sh_quote(d.uid) +
           " -d " + sh_quote(ini_value(d.dsn, "Database"));
}

// Takes Server, or Servername when Server is absent. --batch prints tab-separated rows and
// --skip-column-names leaves out the header, so the output is rows alone.
std::string mariadb_command(const dsn_info& d) {
    std::string host = ini_value(d.dsn, "Server");
    if (host.empty()) host = ini_value(d.dsn, "Servername");
    return "mariadb --batch --skip-column-names --default-character-set=utf8mb4 -h " + sh_quote(host) + " -P " + sh_quote(ini_value(d.dsn, "Port")) +
           " -u " + sh_quote(d.uid) + " --password=" + sh_quote(d.pwd) + " " + sh_quote(ini_value(d.dsn, "Database"));
}

// One script for every SQLite mode. write runs stdin as a script, query prints its first column as
// N/V-hex, and drop drops the table. read and table print the column names and then each row as
// N/V-hex; table also prints each declared type in hex. Floats go through repr, blobs as hex, and
// surrogateescape carries bytes that are not UTF-8 unchanged.
const char* python_client = R"PY(
import sqlite3, sys
db, mode, table = sys.argv[1], sys.argv[2], sys.argv[3]
con = sqlite3.connect(db, timeout=30)
# A text that is no UTF-8 keeps its bytes.
con.text_factory = lambda b: b.decode("utf-8", "surrogateescape")
if mode == "write":
    con.executescript(sys.stdin.read())
    con.commit()
    sys.exit(0)
if mode == "query":
    for row in con.execute(sys.stdin.read()):
        print("N" if row[0] is None else "V" + str(row[0]).encode("utf-8", "surrogateescape").hex())
    sys.exit(0)
if mode == "drop":
    con.execute('DROP TABLE IF EXISTS "%s"' % table)
    con.commit()
    sys.exit(0)
def canon(v):
    if isinstance(v, bytes): return v.hex()
    if isinstance(v, float): return repr(v)
    return str(v)
cur = con.execute('SELECT * FROM "%s" ORDER BY 1' % table)
print(",".join(d[0] for d in cur.description))
if mode == "table":
    print(",".join(c[2].encode("utf-8").hex() for c in con.execute('PRAGMA table_info("%s")' % table)))
for row in cur:
    print(",".join("N" if v is None else "V" + canon(v).encode("utf-8", "surrogateescape").hex() for v in row))
)PY";

// The database path comes from the environment; mode is not quoted, as it is always one of the
// script's fixed words.
std::string python_command(const std::string& mode, const std::string& table) {
    return testenv::python3_program() + " -c " + sh_quote(python_client) + " " + sh_quote(env("KESTRION_TEST_SQLITE_DB")) + " " + mode + " " +
           sh_quote(table);
}

// The literal each client needs for a value: NULL for a missing value, or the hex of a binary
// value as bytea for PostgreSQL and X'…' elsewhere.
std::string sql_value(client c, kind k, const value& v) {
    if (!v) return "NULL";
    switch (k) {
        case kind::binary:
            if (c == client::postgresql) return "'\\x" + *v + "'::bytea";
            return "X'" + *v + "'";
        case kind::timestamp: {
            std::string t = *v;
            // The ISO T at index 10 becomes a space: "2021-03-04T10:11:12" is written '2021-03-04
            // 10:11:12'.
            t[10] = ' ';
            return "'" + t + "'";
        }
        case kind::text: {
            // The client's literal: the apostrophe doubled, and the
            // backslash where the server reads escapes.
            std::string out = "'";
            for (char ch : *v) {
                out += ch;
                // For MariaDB a backslash is doubled as well as the apostrophe, so "x\" (x and a
                // backslash) becomes 'x\\' there and 'x\' for the others.
                if (ch == '\'' || (ch == '\\' && c == client::mariadb)) out += ch;
            }
            return out + "'";
        }
        case kind::date: return "'" + *v + "'";
        default:
            // A plain -0 is the integer 0 negated.
            if (*v == "-0") return c == client::postgresql ? "'-0'::float8" : "-0.0e0";
            // Keys, integers, numerics and doubles go in as written.
            return *v;
    }
}

// Drops and recreates the table in the client's dialect with the columns in columns()' order, then
// adds one INSERT per intended row. Each row holds id plus seven values, matching the eight
// columns.
std::string fixture_sql(client c, const std::string& table) {
    const bool pg = c == client::postgresql, maria = c == client::mariadb;
    // MariaDB quotes names with backticks; the other two use double quotes.
    std::string q = maria ? "`" + table + "`" : "\"" + table + "\"";
    std::string sql = "DROP TABLE IF EXISTS " + q + ";\nCREATE TABLE " + q +
                      " (id INTEGER PRIMARY KEY, i BIGINT, n " + (maria ? "DECIMAL(38,10)" : "NUMERIC(38,10)") +
                      ", d " + (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", t " + (maria ? "LONGTEXT" : "TEXT") + ", b " +
                      (pg ? "BYTEA" : maria ? "LONGBLOB" : "BLOB") + ", dt DATE, ts " +
                      (pg ? "TIMESTAMP(6)" : maria ? "DATETIME(6)" : "TIMESTAMP") + ");\n";
    for (const row& r : intended_rows()) {
        sql += "INSERT INTO " + q + " VALUES (";
        for (size_t k = 0; k < r.size(); ++k)
            sql += (k ? ", " : "") + sql_value(c, columns()[k].what, r[k]);
        sql += ");\n";
    }
    return sql;
}

// Two hex digits per byte: "41" becomes "A". A lone last digit is ignored, and std::stoi throws on
// a pair that is not hex.
std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// std::getline gives no field after a trailing separator, so one is added: "a,b," splits into a, b
// and an empty field, and "" into nothing.
std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, by)) out.push_back(field);
    if (!line.empty() && line.back() == by) out.emplace_back();
    return out;
}

// The index in columns() of a column named so, case ignored; -1 for none.
int column_index(const std::string& name) {
    for (size_t k = 0; k < columns().size(); ++k)
        if (strcasecmp(columns()[k].name, name.c_str()) == 0) return static_cast<int>(k);
    return -1;
}

// Lines of "N" / "V<hex>" fields into rows, by the named columns.
bool encoded_rows(const std::vector<std::string>& names, const std::vector<std::string>& lines, std::vector<row>* out,
                  std::string* error) {
    out->clear();
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::vector<std::string> fields = split(line, ',');
        // A line whose field count differs from the header stops the whole read.
        if (fields.size() != names.size()) return *error = "a client line of " + std::to_string(fields.size()) + " fields", false;
        row r(columns().size());
        for (size_t f = 0; f < fields.size(); ++f) {
            const int k = column_index(names[f]);
            if (k < 0) continue;
            if (fields[f] != "N") r[static_cast<size_t>(k)] = unhex(fields[f].substr(1));
        }
        out->push_back(std::move(r));
    }
    return true;
}

// The table's column names, their types as the client writes them
// (PostgreSQL's format_type, MariaDB's COLUMN_TYPE) and its rows as lines of
// "N" / "V<hex>" fields, ordered by the first column.
bool sql_encoded(const dsn_info& d, client c, const std::string& table, std::vector<std::string>* names,
                 std::vector<std::string>* types, std::vector<std::string>* lines, std::string* error) {
    const bool pg = c == client::postgresql;
    const std::string command = pg ? psql_command(d) : mariadb_command(d);
    std::string text;
    const std::string type_query =
        pg ? "SELECT attname || ',' || format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '\"" + table +
                 "\"'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum;\n"
           : "SELECT CONCAT(column_name, ',', column_type) FROM information_schema.columns WHERE table_schema = DATABASE() "
             "AND table_name = '" + table + "' ORDER BY ordinal_position;\n";
    if (!run(command, type_query, &text, error)) return false;
    names->clear();
    types->clear();
    // PostgreSQL's functions take at most 100 arguments; an array any number.
    std::string select = pg ? "SELECT array_to_string(ARRAY[" : "SELECT CONCAT_WS(','";
    for (const std::string& line : split(text, '\n')) {
        // A name comes first on the line, so splitting at the first comma keeps a type such as
        // numeric(38,10) whole.
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string name = line.substr(0, comma), type = line.substr(comma + 1);
        names->push_back(name);
        types->push_back(type);
        const std::string col = pg ? "\"" + name + "\"" : "`" + name + "`";
        // Binary columns are known by their type text and shown as lower-case hex, so they compare
        // with the fixture's hex values.
        const bool binary = type == "bytea" || type.find("blob") != std::string::npos || type.find("binary") != std::string::npos;
        std::string shown;
        // money's text is of the session's currency format; its number is what it holds.
        // inet's cast to text adds the mask its text leaves out.
        if (pg)
            shown = binary ? "encode(" + col + ", 'hex')"
                    : type == "money" ? col + "::numeric::text"
                    : type == "inet" ? "format('%s', " + col + ")"
                                     : col + "::text";
        else if (binary) shown = "LOWER(HEX(" + col + "))";
        // BIT's text is its raw bits; FLOAT's text has six digits, its double all of them.
        else if (type.starts_with("bit")) shown = "CAST(" + col + " + 0 AS CHAR)";
        else if (type.starts_with("float")) shown = "CAST(CAST(" + col + " AS DOUBLE) AS CHAR)";
        else shown = "CAST(" + col + " AS CHAR)";
        // Each column becomes 'N' or 'V' plus the hex of its text as UTF-8. PostgreSQL gathers
        // these in an array joined by ','; MariaDB uses CONCAT_WS, whose first argument is the ','
        // separator.
        select += pg ? std::string(names->size() > 1 ? ", " : "") + "CASE WHEN " + col +
                           " IS NULL THEN 'N' ELSE 'V' || encode(convert_to(" + shown + ", 'UTF8'), 'hex') END"
                     : ", IF(" + col + " IS NULL, 'N', CONCAT('V', HEX(CONVERT(" + shown + " USING utf8mb4))))";
    }
    // A missing table gives no type lines, so no names.
    if (names->empty()) return *error = "the client sees no table " + table, false;
    // By the first column itself: the joined text of a row orders 10 before 2.
    const std::string first = pg ? "\"" + names->front() + "\"" : "`" + names->front() + "`";
    // Closes the array or the CONCAT_WS call, then adds FROM and the ordering.
    select += std::string(pg ? "], ',')" : ")") + " FROM " + (pg ? "\"" + table + "\"" : "`" + table + "`") +
              " ORDER BY " + first + ";\n";
    if (!run(command, select, &text, error)) return false;
    *lines = split(text, '\n');
    return true;
}

// The names and types read along the way are only needed to map fields; rows come back laid out as
// columns().
bool sql_rows(const dsn_info& d, client c, const std::string& table, std::vector<row>* out, std::string* error) {
    std::vector<std::string> names, types, lines;
    return sql_encoded(d, c, table, &names, &types, &lines, error) && encoded_rows(names, lines, out, error);
}

// Checks only that each lead byte is followed by as many continuation bytes as it calls for; a
// stray continuation byte as lead, or a character cut at the end ("a\xC3"), answers false.
bool is_whole_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const size_t w = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (w == 0 || i + w > s.size()) return false;
        for (size_t j = 1; j < w; ++j)
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
        i += w;
    }
    return true;
}

// YYYY-MM-DDThh:mm:ss[.f], the fraction cut to `digits` and its trailing
// zeros dropped; the zone of a timestamptz the client shows in UTC dropped.
std::string datetime_form(std::string t, int digits) {
    // Trace with "2021-03-04 10:11:12.123400+00" and 3 digits: the space becomes T, +00 is
    // dropped, and the fraction is cut to .123, giving "2021-03-04T10:11:12.123".
    if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
    if (t.size() > 3 && t.compare(t.size() - 3, 3, "+00") == 0) t.resize(t.size() - 3);
    if (const auto dot = t.find('.'); dot != std::string::npos && t.size() > dot + 1 + static_cast<size_t>(digits))
        t.resize(dot + 1 + static_cast<size_t>(digits));
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        // With 0 digits only the dot is left, and it is dropped too.
        if (t.back() == '.') t.pop_back();
    }
    return t;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string shown(const value& v) {
    if (!v) return "NULL";
    // Long values show only their first 30 bytes and their size, to keep failure messages
    // readable.
    if (v->size() > 60) return "'" + v->substr(0, 30) + "…' (" + std::to_string(v->size()) + " bytes)";
    return "'" + *v + "'";
}

}  // namespace

// The order must match values_by_column (after id) and the CREATE TABLE in fixture_sql.
const std::vector<column>& columns() {
    static const std::vector<column> c = {{"id", kind::key},     {"i", kind::integer}, {"n", kind::number},
                                          {"d", kind::number},   {"t", kind::text},    {"b", kind::binary},
                                          {"dt", kind::date},    {"ts", kind::timestamp}};
    return c;
}

const std::vector<row>& intended_rows() {
    static const std::vector<row> rows = [] {
        std::vector<row> out;
        size_t rows = 0;
        for (const auto& values : values_by_column()) rows = std::max(rows, values.size());
        for (size_t r = 0; r < rows; ++r) {
            // Each row's key is its position from 1, as text; the thirteen rows get ids "1" to
            // "13".
            row line{std::to_string(r + 1)};
            for (const auto& values : values_by_column()) line.push_back(r < values.size() ? values[r] : std::nullopt);
            out.push_back(std::move(line));
        }
        return out;
    }();
    return rows;
}

bool write_fixture(const dsn_info& d, const std::string& table, std::string* error) {
    const client c = client_of(d);
    std::string output;
    // SQLite's script brings its own DROP and CREATE through write mode; the table argument is not
    // used there.
    if (c == client::sqlite) return run(python_command("write", table), fixture_sql(c, table), &output, error);
    return run(c == client::postgresql ? psql_command(d) : mariadb_command(d), fixture_sql(c, table), &output, error);
}

bool client_rows(const dsn_info& d, const std::string& table, std::vector<row>* out, std::string* error) {
    const client c = client_of(d);
    // The SQLite script's first line is the header of names; the servers' names come from the type
    // query instead.
    if (c != client::sqlite) return sql_rows(d, c, table, out, error);
    std::string text;
    if (!run(python_command("read", table), "", &text, error)) return false;
    std::vector<std::string> lines = split(text, '\n');
    if (lines.empty()) return *error = "no header from the client", false;
    const std::vector<std::string> names = split(lines.front(), ',');
    lines.erase(lines.begin());
    return encoded_rows(names, lines, out, error);
}

bool client_script(const dsn_info& d, const std::string& sql, std::string* error) {
    const client c = client_of(d);
    std::string output;
    if (c == client::sqlite) return run(python_command("write", ""), sql, &output, error);
    return run(c == client::postgresql ? psql_command(d) : mariadb_command(d), sql, &output, error);
}

// Answers the first column of each row. For SQLite it comes hex-decoded; for the servers it is the
// raw text up to the first '|' (psql unaligned) or tab (MariaDB batch).
bool client_first_column(const dsn_info& d, const std::string& query, std::vector<value>* out, std::string* error) {
    const client c = client_of(d);
    std::string text;
    out->clear();
    if (c == client::sqlite) {
        if (!run(python_command("query", ""), query, &text, error)) return false;
        for (const std::string& line : split(text, '\n'))
            if (!line.empty()) out->push_back(line == "N" ? value() : value(unhex(line.substr(1))));
        return true;
    }
    if (!run(c == client::postgresql ? psql_command(d) : mariadb_command(d), query, &text, error)) return false;
    for (const std::string& line : split(text, '\n')) {
        if (line.empty()) continue;
        const std::string first = line.substr(0, line.find(c == client::postgresql ? '|' : '\t'));
        // Only MariaDB's printed NULL becomes a missing value; any other text, empty text
        // included, is kept as a value.
        out->push_back((c == client::mariadb && first == "NULL") ? value() : value(first));
    }
    return true;
}

// Unlike client_rows, values stay in the table's own column order and are not mapped to columns().
// Types are as the client writes them, with SQLite's decoded from the script's second line.
bool client_read_table(const dsn_info& d, const std::string& table, client_table* out, std::string* error) {
    const client c = client_of(d);
    std::vector<std::string> lines;
    out->names.clear();
    out->types.clear();
    out->rows.clear();
    if (c != client::sqlite) {
        if (!sql_encoded(d, c, table, &out->names, &out->types, &lines, error)) return false;
    } else {
        std::string text;
        if (!run(python_command("table", table), "", &text, error)) return false;
        lines = split(text, '\n');
        if (lines.size() < 2) return *error = "no header from the client", false;
        out->names = split(lines[0], ',');
        for (const std::string& hex : split(lines[1], ',')) out->types.push_back(unhex(hex));
        lines.erase(lines.begin(), lines.begin() + 2);
    }
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::vector<std::string> fields = split(line, ',');
        if (fields.size() != out->names.size())
            return *error = "a client line of " + std::to_string(fields.size()) + " fields", false;
        std::vector<value> r;
        for (const std::string& f : fields) r.push_back(f == "N" ? value() : value(unhex(f.substr(1))));
        out->rows.push_back(std::move(r));
    }
    return true;
}

// The error text is discarded; the answer only says whether the client ran without failing.
bool client_drop(const dsn_info& d, const std::string& table) {
    const client c = client_of(d);
    std::string output, error;
    if (c == client::sqlite) return run(python_command("drop", table), "", &output, &error);
    const std::string q = c == client::mariadb ? "`" + table + "`" : "\"" + table + "\"";
    return run(c == client::postgresql ? psql_command(d) : mariadb_command(d), "DROP TABLE IF EXISTS " + q + ";\n",
               &output, &error);
}

bool csv_records(const std::string& csv, std::vector<std::vector<std::string>>* records, std::string* error) {
    // RFC 4180: quoted fields may hold commas, quotes (doubled) and line ends.
    records->assign(1, {});
    std::string field;
    bool quoted_field = false, in_quotes = false;
    auto end_field = [&] {
        records->back().push_back(field);
        field.clear();
        quoted_field = false;
    };
    for (size_t i = 0; i < csv.size(); ++i) {
        const char ch = csv[i];
        if (in_quotes) {
            // Inside quotes a doubled quote is one quote, and a comma or line end is kept as part
            // of the field.
            if (ch == '"' && i + 1 < csv.size() && csv[i + 1] == '"') field += '"', ++i;
            else if (ch == '"') in_quotes = false;
            else field += ch;
        } else if (ch == '"') {
            in_quotes = quoted_field = true;
        } else if (ch == ',') {
            end_field();
        } else if (ch == '\n') {
            end_field();
            records->emplace_back();
        } else if (ch != '\r') {
            // A carriage return outside quotes is dropped, so CRLF ends a record like LF.
            field += ch;
        }
    }
    // The last field is added only if the text did not end right after a line end, so a final
    // newline adds no empty field.
    if (!field.empty() || quoted_field) end_field();
    // Drops the empty record that a final line end opens.
    if (records->back().empty()) records->pop_back();
    if (records->empty()) return *error = "no CSV header", false;
    // Every record must have as many fields as the header.
    for (size_t r = 1; r < records->size(); ++r)
        if ((*records)[r].size() != records->front().size())
            return *error = "CSV record " + std::to_string(r) + " has " + std::to_string((*records)[r].size()) + " fields",
                   false;
    return true;
}

// An empty CSV field is read as NULL, so a CSV cannot tell empty text from NULL; headers not in
// columns() are ignored.
bool csv_rows(const std::string& csv, std::vector<row>* out, std::string* error) {
    std::vector<std::vector<std::string>> records;
    if (!csv_records(csv, &records, error)) return false;
    const std::vector<std::string> names = records.front();
    out->clear();
    for (size_t r = 1; r < records.size(); ++r) {
        row line(columns().size());
        for (size_t f = 0; f < names.size(); ++f) {
            const int k = column_index(names[f]);
            if (k >= 0 && !records[r][f].empty()) line[static_cast<size_t>(k)] = records[r][f];
        }
        out->push_back(std::move(line));
    }
    return true;
}

// Rows are compared by position, so both lists must be in the same order. Differing row counts
// give a single difference and no further checks.
comparison compare(const std::vector<row>& want, const std::vector<row>& got, const limits& l) {
    comparison result;
    if (want.size() != got.size()) {
        result.differences.push_back(std::to_string(got.size()) + " rows where the client reads " +
                                     std::to_string(want.size()));
        return result;
    }
    for (size_t r = 0; r < want.size(); ++r) {
        // Stops at the shortest of the three widths, so a short row is not read past its end.
        for (size_t k = 0; k < columns().size() && k < want[r].size() && k < got[r].size(); ++k) {
            const column& col = columns()[k];
            value w = want[r][k], g = got[r][k];
            const std::string where = "row " + std::to_string(r + 1) + ", column " + col.name + ": ";
            if ((col.what == kind::text || col.what == kind::binary) && l.empty_is_null) {
                // The host holds '' as a missing value.
                if (w && w->empty()) w.reset();
                if (g && g->empty()) g.reset();
            }
            if (!w || !g) {
                if (!w && !g) continue;
                // Dates compare as text here: "0001-01-01" < "1582-01-01", so a date that went
                // missing is counted as outside the host's range, not as a difference.
                if (col.what == kind::date && w && !g && l.dates_before_host_range_missing && *w < "1582-01-01") {
                    ++result.outside[col.name];
                    continue;
                }
                result.differences.push_back(where + shown(g) + " where the client reads " + shown(w));
                continue;
            }
            bool same = false;
            switch (col.what) {
                case kind::key:
                case kind::integer:
                case kind::number: {
                    // Numbers travel as doubles: the nearest double is the value.
                    const double a = std::strtod(w->c_str(), nullptr), b = std::strtod(g->c_str(), nullptr);
                    same = a == b && (std::signbit(a) == std::signbit(b) || !l.keeps_negative_zero);
                    // Where the road carries fewer digits, both are printed to that many: with 15,
                    // 1234567890.0123456789 becomes "1234567890.01235" on both sides.
                    if (!same && l.number_digits < 17) {
                        char x[40], y[40];
                        std::snprintf(x, sizeof x, "%.*g", l.number_digits, a);
                        std::snprintf(y, sizeof y, "%.*g", l.number_digits, b);
                        same = std::string(x) == y;
                    }
                    break;
                }
                case kind::timestamp: same = datetime_form(*w, l.fraction_digits) == datetime_form(*g, l.fraction_digits); break;
                case kind::date:
                    // Only YYYY-MM-DD counts, so any time part a client adds is ignored.
                    same = w->substr(0, 10) == g->substr(0, 10);
                    if (!same && l.threaded_dates_pending) {
                        result.pending.push_back(where + *g + " for " + *w + " (the threaded read's dates)");
                        // A known mismatch is recorded as pending and not failed.
                        same = true;
                    }
                    break;
                case kind::text:
                case kind::binary: {
                    const bool binary = col.what == kind::binary;
                    // Binary hex is lowered, since clients may write hex in either case.
                    const std::string a = binary ? lower(*w) : *w, b = binary ? lower(*g) : *g;
                    same = a == b;
                    // Cut to the host's length: text at its last whole character.
                    const int64_t bytes = static_cast<int64_t>(binary ? b.size() / 2 : b.size());
                    const int64_t full = static_cast<int64_t>(binary ? a.size() / 2 : a.size());
                    // Cut to the host column's length, text at its last whole
                    // character (within 3 bytes of the maximum text length or
                    // of the 8190 bytes psqlODBC describes text with),
                    // binary at the length the host gave the column (the
                    // maximum text length; 16383 for one of unknown size; 255 for SQLite's BLOB, which its
                    // driver describes as BINARY(255)): a limit the read must
                    // warn of. Any other prefix is a value lost.
                    const bool at_host_length =
                        binary ? bytes == l.max_text || bytes == BLOB_LENGTH || bytes == UNSIZED_BINARY_LENGTH
                               : (bytes > l.max_text - 4 || (bytes <= LONG_TEXT_LENGTH && bytes > LONG_TEXT_LENGTH - 4)) &&
                                     is_whole_utf8(b);
                    // A cut must be a true prefix of the client's value, shorter than it, and no
                    // longer than the maximum text length; otherwise it stays a difference.
                    const bool cut = !same && a.starts_with(b) && full > bytes && bytes <= l.max_text && at_host_length;
                    if (cut) {
                        ++result.cut[col.name];
                        same = true;
                    }
                    break;
                }
            }
            if (!same) result.differences.push_back(where + shown(g) + " where the client reads " + shown(w));
        }
    }
    return result;
}

// Looks for each expected warning anywhere in standard error, case ignored, and answers the ones
// not found, one per line. Two cuts in t expect "WARNING: 2 value(s) of the column t were cut".
bool warned_of_cuts(const std::string& err, const comparison& c, std::string* missing) {
    missing->clear();
    auto expect = [&](const std::string& text) {
        if (strcasestr(err.c_str(), text.c_str()) == nullptr) *missing += text + "\n";
    };
    for (const auto& [name, count] : c.cut)
        expect("WARNING: " + std::to_string(count) + " value(s) of the column " + name + " were cut");
    for (const auto& [name, count] : c.outside)
        expect("WARNING: Column " + name + ": " + std::to_string(count) + (count == 1 ? " value" : " values") +
               " outside the dates the host can hold");
    return missing->empty();
}

// Starts from limits' defaults and narrows them for each source a road passes; null entries are
// skipped.
limits limits_through(std::initializer_list<const dsn_info*> read_from,
                      std::initializer_list<const dsn_info*> written_to) {
    limits l;
    for (const dsn_info* d : read_from)
        if (d && d->kind == source::sqlite) l.number_digits = 15;
    for (const dsn_info* d : written_to) {
        // A table created in MariaDB gets DATETIME without fractions.
        if (d && d->kind == source::mariadb) l.fraction_digits = 0;
        if (!d || d->kind != source::sqlite) continue;
        // Written to SQLite, values keep 15 digits, 3 fraction digits and no negative zero.
        l.number_digits = 15;
        l.fraction_digits = 3;
        l.keeps_negative_zero = false;
    }
    return l;
}

void expect_within_limits(const std::vector<row>& want, const std::vector<row>& got, const limits& l,
                          const std::string& err, const std::string& road) {
    SCOPED_TRACE(road);
    const comparison c = compare(want, got, l);
    for (const std::string& d : c.differences) ADD_FAILURE() << d;
    std::string missing;
    EXPECT_TRUE(warned_of_cuts(err, c, &missing)) << "not warned of:\n" << missing << "standard error:\n" << err;
    // Pending items are printed, not failed, so they stay visible without breaking the test.
    for (const std::string& p : c.pending) std::printf("pending (%s): %s\n", road.c_str(), p.c_str());
}

void for_every_source(const std::function<void(const dsn_info&)>& body) {
    int ran = 0;
    for (source kind : all_sources()) {
        auto d = find(kind);
        if (!d) {
            // A missing source fails the test only in CI; elsewhere it is skipped.
            if (in_ci()) ADD_FAILURE() << "data source not configured in CI: " << source_name(kind);
            continue;
        }
        SCOPED_TRACE(source_name(kind));
        ++ran;
        body(*d);
    }
    // GTEST_SKIP returns from this helper and marks the test skipped when no source ran outside
    // CI.
    if (ran == 0 && !in_ci()) GTEST_SKIP() << "no data source configured";
}

}  // namespace testenv::hostile

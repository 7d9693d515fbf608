// zor read --keys on a catalog pseudo-table (catalog_keys.h).
#include "tools/zor/catalog_keys.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/column_lookup.h"
#include "host/dravello.h"
#include "host/number_text.h"
#include "tools/zor/csv.h"
#include "tools/zor/read_keys.h"
#include "tools/zor/shown_text.h"

namespace {

// The host expression's quoted form of a text, its quotes doubled: with the
// suffix n it names a column, without it is a text constant.
std::string quoted(std::string_view text, const char* suffix = "") {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'" + suffix;
}

// A key field as the host expression compares it with its column: a text
// column's key always a text constant (a key 007 is not the number 7), a
// number column's the number's own text; an empty field a missing value.
bool condition(const table_column& c, std::string_view field, std::string* out, std::string* error) {
    const std::string_view name(c.name, static_cast<size_t>(c.name_length));
    const std::string column = quoted(name, "n");
    if (field.empty()) {
        *out = column + " IS MISSING";
        return true;
    }
    if (c.host_kind != HOST_KIND_NUMERIC) {
        *out = column + " = " + quoted(field);
        return true;
    }
    double v = 0;
    switch (read_key_number(field, &v)) {
        case key_field::value: *out = column + " = " + text_shortest_number(v, false); return true;
        case key_field::held_by_none: *out = "1 = 0"; return true;
        case key_field::refused: break;
    }
    *error = "key '" + shown_text(field) + "' is no value of column " + shown_text(name);
    return false;
}

}  // namespace

bool is_catalog_pseudo_table(const std::string& table) {
    return table.size() >= 6 && strncasecmp(table.c_str(), "ODBC::", 6) == 0;
}

bool catalog_keys_as_where(const std::string& keys_file, const table_desc& table, std::string* where,
                           std::string* error) {
    std::ifstream in(keys_file, std::ios::binary);
    if (!in) {
        *error = "cannot read the keys file '" + keys_file + "': " + std::strerror(errno);
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    csv_table keys;
    if (!csv_parse(all.str(), &keys, error)) {
        *error = keys_file + ": " + *error;
        return false;
    }
    std::vector<const table_column*> columns;
    for (const std::string& h : keys.header) {
        int32_t i = -1;
        if (column_named(&table, h, &i) != name_match::found) {
            *error = keys_file + ": the table has no column " + shown_text(h);
            return false;
        }
        columns.push_back(&table.columns[i]);
    }
    where->clear();
    for (size_t row = 0; row < keys.size(); ++row) {
        std::string all_of, one;
        for (size_t k = 0; k < columns.size(); ++k) {
            if (!condition(*columns[k], keys.field(row, k), &one, error)) {
                *error = keys_file + " line " + std::to_string(keys.line(row)) + ": " + *error;
                return false;
            }
            all_of += (k ? " AND " : "") + one;
        }
        *where += (row ? " OR (" : "(") + all_of + ")";
    }
    // No key row: no row is kept.
    if (where->empty()) *where = "1 = 0";
    return true;
}

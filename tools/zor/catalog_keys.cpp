// zor read --keys on a catalog pseudo-table (catalog_keys.h).
#include "tools/zor/catalog_keys.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/text/number_read.h"
#include "tools/zor/csv.h"

namespace {

// A key field as the host expression writes it: a number as itself, a
// text quoted (its quotes doubled), an empty field a missing value.
std::string condition(const std::string& column, std::string_view field) {
    if (field.empty()) return column + " IS MISSING";
    double v = 0;
    if (number_text_read(field.data(), field.size(), &v) == number_text::value) return column + " = " + std::string(field);
    std::string quoted = "'";
    for (char c : field) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return column + " = " + quoted + "'";
}

}  // namespace

bool is_catalog_pseudo_table(const std::string& table) {
    return table.size() >= 6 && strncasecmp(table.c_str(), "ODBC::", 6) == 0;
}

bool catalog_keys_as_where(const std::string& keys_file, std::string* where, std::string* error) {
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
    where->clear();
    for (size_t row = 0; row < keys.size(); ++row) {
        std::string all_of;
        for (size_t k = 0; k < keys.header.size(); ++k)
            all_of += (k ? " AND " : "") + condition(keys.header[k], keys.field(row, k));
        *where += (row ? " OR (" : "(") + all_of + ")";
    }
    // No key row: no row is kept.
    if (where->empty()) *where = "1 = 0";
    return true;
}

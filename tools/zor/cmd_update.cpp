// zor update and zor delete: the rows of a table changed through the
// engine's update road. update sets the columns a CSV file names on the
// rows whose key column matches a CSV row; delete removes the rows for
// which a host WHERE expression holds.
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <unordered_map>
#include <sstream>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/host_values.h"
#include "tools/zor/read_where.h"
#include "tools/zor/command_line.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/libname_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"
#include "tools/zor/zor_emulation.h"

namespace {

const char k_update_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza] update 'LIBNAME options' TABLE --key COLUMN FILE.csv\n"
    "\n"
    "FILE.csv has a header line naming columns of the table, one of them the key\n"
    "column. Every row of the table whose key value equals the key of a CSV row gets\n"
    "that row's values in the other named columns (an empty field is a missing value);\n"
    "the columns the CSV does not name are left as they are. Numeric, character,\n"
    "date, time and datetime columns can be set; dates, times and datetimes are\n"
    "read as zor write reads them: YYYY-MM-DD, hh:mm:ss[.ffffff] and\n"
    "YYYY-MM-DDThh:mm:ss[.ffffff] (a blank for the T too). A key given twice is\n"
    "refused before anything changes. Prints the number of rows updated, a warning\n"
    "with the count of the CSV's keys that matched no row (the first few named), then\n"
    "the host's warnings.\n"
    "Exit code 0 when done, 1 when a step failed or a row was changed by someone else\n"
    "since it was read (nothing is kept then, except in a table that cannot roll back:\n"
    "a warning counts the rows that stay changed), 2 for a wrong command line.\n";

const char k_delete_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza] delete 'LIBNAME options' TABLE --where 'host expression'\n"
    "\n"
    "Deletes the rows of the table for which the host expression holds, the rows that\n"
    "zor read --where selects (comparisons, AND, OR, NOT, IN, BETWEEN, IS MISSING,\n"
    "arithmetic, host functions, constants such as '01JAN2020'd; texts in single\n"
    "quotes, '' for a quote inside; a column by its name, or by a name literal such as\n"
    "'IMDB Rating'n when the name is no plain word): what the driver can write goes to\n"
    "the data source, the host tests each row it returns for the rest; with --trace the\n"
    "statement shows what went to the data source. Prints the number of rows deleted;\n"
    "an expression that cannot be read deletes nothing.\n"
    "Exit code 0 when done, 1 when a step failed or a row was changed by someone else\n"
    "since it was read (nothing is kept then, except in a table that cannot roll back:\n"
    "a warning counts the rows that stay changed), 2 for a wrong command line.\n";

int fail(const char* what, int32_t status) { return zor_report(what, status); }

using change_session = zor_session;

const command_shape k_update_shape{"update", {}, {"--key"}, 3, 3, "'LIBNAME options' TABLE --key COLUMN FILE.csv"};
const command_shape k_delete_shape{"delete", {}, {"--where"}, 2, 2, "'LIBNAME options' TABLE --where 'host expression'"};

std::string name_of(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}

const table_column* find_column(const table_cursor* cursor, const std::string& name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i)
        if (strcasecmp(name_of(t->columns[i]).c_str(), name.c_str()) == 0) return &t->columns[i];
    return nullptr;
}

// ---- the CSV file --------------------------------------------------------

bool read_file(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// ---- values ------------------------------------------------------------------

// A copy of the row last read, to be given new values. A varying value of
// the row points at its text, so the texts live where no later one moves
// them (a deque keeps its elements in place as it grows).
struct row_copy {
    std::vector<char> bytes;
    std::deque<std::string> texts;
    explicit row_copy(const table_cursor* c) {
        const auto* from = static_cast<const char*>(c->current_row);
        bytes.assign(from, from + c->row_length);
    }
};

bool parse_number(const std::string& text, double* v) {
    if (text.empty()) {
        const uint64_t bits = 0xFFFFD10000000000ull;
        std::memcpy(v, &bits, sizeof bits);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(text.c_str(), &end);
    // A subnormal number (5e-324) is one too: strtod says ERANGE for it.
    const bool in_range = errno == 0 || (errno == ERANGE && *v != 0);
    return end && *end == 0 && in_range && std::isfinite(*v);
}

// The CSV text as the column's new value; false with a message when it
// cannot be one.
// A date, time or datetime as zor write reads it; an empty text is missing.
bool parse_datetime(const table_column& c, const std::string& text, double* v) {
    if (text.empty()) return parse_number(text, v);
    int decimals = 0;
    switch (c.format_class) {
    case FORMAT_CLASS_DATE: return csv_read_date(text, v);
    case FORMAT_CLASS_TIME:
        // The end of a day, as zor read prints it.
        if (text.rfind("24:00:00", 0) == 0 &&
            (text.size() == 8 || (text[8] == '.' && text.find_first_not_of('0', 9) == std::string::npos))) {
            *v = 86400;
            return true;
        }
        return csv_read_datetime("1960-01-01T" + text, v, &decimals);
    default: return csv_read_datetime(text, v, &decimals);
    }
}

const char* datetime_shape(const table_column& c) {
    switch (c.format_class) {
    case FORMAT_CLASS_DATE: return "a date (YYYY-MM-DD)";
    case FORMAT_CLASS_TIME: return "a time (hh:mm:ss[.ffffff])";
    default: return "a datetime (YYYY-MM-DDThh:mm:ss[.ffffff])";
    }
}

bool set_value(row_copy& row, const table_column& c, const std::string& text, std::string* error) {
    char* at = row.bytes.data() + c.value_offset;
    if (c.host_kind == HOST_KIND_NUMERIC) {
        double v;
        if (c.format_class != 0) {
            if (!parse_datetime(c, text, &v)) {
                *error = "column " + name_of(c) + ": '" + text + "' is not " + datetime_shape(c);
                return false;
            }
            std::memcpy(at, &v, sizeof v);
            return true;
        }
        if (!parse_number(text, &v)) {
            *error = "column " + name_of(c) + ": '" + text + "' is not a number";
            return false;
        }
        std::memcpy(at, &v, sizeof v);
        return true;
    }
    if (c.host_kind == HOST_KIND_VARYING) {
        if (static_cast<int64_t>(text.size()) > c.varying_max_length) {
            *error = "column " + name_of(c) + ": the text is longer than the column";
            return false;
        }
        row.texts.push_back(text);
        const char* p = row.texts.back().data();
        const auto n = static_cast<int32_t>(text.size());
        std::memcpy(at, &p, sizeof p);
        std::memcpy(at + 8, &n, sizeof n);
        return true;
    }
    if (static_cast<int64_t>(text.size()) > c.value_length) {
        *error = "column " + name_of(c) + ": the text is longer than the column";
        return false;
    }
    std::memset(at, ' ', static_cast<size_t>(c.value_length));
    std::memcpy(at, text.data(), text.size());
    return true;
}

// The CSV record of each key, found for a row in one look-up: a numeric key
// by its value (2 and 2.0 are one key), any other by its text as zor
// prints the column. Each record remembers whether a row met it.
class csv_keys {
public:
    static constexpr size_t none = static_cast<size_t>(-1);

    csv_keys(const csv_table& csv, size_t field, const table_column& key)
        : csv_(csv), field_(field), key_(key), numeric_(key.host_kind == HOST_KIND_NUMERIC && key.format_class == 0),
          met_(csv.size(), false) {}

    // Every record's key taken in; false, naming the lines, for a key given
    // twice or a key of a numeric column that is no number.
    bool take(std::string* error) {
        for (size_t r = 0; r < csv_.size(); ++r) {
            const std::string text(csv_.field(r, field_));
            size_t* first = nullptr;
            if (!numeric_) {
                first = &texts_.try_emplace(text, r).first->second;
            } else {
                double v = 0;
                if (!parse_number(text, &v)) {
                    *error = "CSV line " + std::to_string(csv_.line(r)) + ": key column " + name_of(key_) + ": '" +
                             text + "' is not a number";
                    return false;
                }
                // An empty key is missing: it meets no row, and two of them are no repeat.
                if (text.empty()) continue;
                first = &numbers_.try_emplace(v == 0 ? 0.0 : v, r).first->second;
            }
            if (*first != r) {
                *error = "the key " + name_of(key_) + " " + text + " is given twice in the CSV, on lines " +
                         std::to_string(csv_.line(*first)) + " and " + std::to_string(csv_.line(r)) +
                         "; nothing was changed";
                return false;
            }
        }
        return true;
    }

    // The record whose key the row holds, or none; the record is marked met.
    size_t record_of(const void* row) {
        size_t r = none;
        if (!numeric_) {
            const auto it = texts_.find(host_value_text(key_, row));
            if (it != texts_.end()) r = it->second;
        } else {
            double v;
            std::memcpy(&v, static_cast<const char*>(row) + key_.value_offset, sizeof v);
            const auto it = std::isfinite(v) ? numbers_.find(v == 0 ? 0.0 : v) : numbers_.end();
            if (it != numbers_.end()) r = it->second;
        }
        if (r != none) met_[r] = true;
        return r;
    }

    // The keys no row met: their count and the first few, with their lines.
    std::string unmet() const {
        constexpr size_t shown = 5;
        size_t count = 0;
        std::string named;
        for (size_t r = 0; r < met_.size(); ++r) {
            if (met_[r] || ++count > shown) continue;
            named += std::string(count > 1 ? ", " : "") + name_of(key_) + " " + std::string(csv_.field(r, field_)) +
                     " (line " + std::to_string(csv_.line(r)) + ")";
        }
        if (count == 0) return {};
        return std::to_string(count) + (count == 1 ? " key of the CSV matches" : " keys of the CSV match") +
               " no row of the table: " + named + (count > shown ? ", ..." : "");
    }

private:
    const csv_table& csv_;
    size_t field_;
    const table_column& key_;
    bool numeric_;
    std::unordered_map<std::string, size_t> texts_;
    std::map<double, size_t> numbers_;
    std::vector<bool> met_;
};

int32_t open_for_update(change_session& s, const std::string& table, uint32_t flags, table_cursor** cursor,
                        const read_where& where = {}) {
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = flags;
    apply_where(where, &request);
    return s.ops()->update_open(s.vector(), s.library(), &request, cursor);
}

// A change the driver answered with success but made on no row (the row
// was changed or removed since it was read): reported by the row's key and
// taken as a failed step, so that nothing is kept.
// A positioned DELETE that met no row answers the no-data warning instead.
constexpr int32_t NO_ROW_CHANGED = 100;
constexpr int32_t NO_DATA_WARNING = 0x141278A3;
bool row_missed(const table_cursor* cursor, const table_column& key, const char* verb, int32_t rc) {
    if (cursor->ctx->error.native_error != NO_ROW_CHANGED && rc != NO_DATA_WARNING) return false;
    std::fprintf(stderr, "zor: the row with %s %s was not %s: the data source changed no row\n", name_of(key).c_str(),
                 host_value_text(key, cursor->current_row).c_str(), verb);
    return true;
}

// Closes the open: its changes are kept only when every step succeeded.
int finish(change_session& s, table_cursor* cursor, int exit_code, long long changed, const char* verb) {
    const int32_t rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0) return fail("close", rc);
    if (exit_code == EXIT_OK) std::printf("%lld row%s %s\n", changed, changed == 1 ? "" : "s", verb);
    return exit_code;
}

}  // namespace

int zor_update(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string key;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
        else if (args[i].rfind("--", 0) == 0) return zor_refused(k_update_usage, k_update_shape, args);
        else positional.push_back(args[i]);
    }
    if (positional.size() != 3 || key.empty() || positional[1].empty())
        return zor_refused(k_update_usage, k_update_shape, args,
                           positional.size() == 3 && key.empty() ? "--key COLUMN is needed" : "");
    // The one CSV reader of zor write: a byte-order mark, quoting, line ends
    // inside quotes, a record of another width refused by its line.
    const std::string& file = positional[2];
    std::string text, error;
    csv_table csv;
    if (!read_file(file, &text, &error) || !csv_parse(text, &csv, &error)) {
        std::fprintf(stderr, "zor: update: %s: %s\n", file.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    text.clear();
    const std::vector<std::string>& header = csv.header;
    size_t key_field = header.size();
    for (size_t i = 0; i < header.size(); ++i)
        if (strcasecmp(header[i].c_str(), key.c_str()) == 0) key_field = i;
    if (key_field == header.size()) {
        std::fprintf(stderr, "zor: the key column %s is not in the CSV header\n", key.c_str());
        return EXIT_FAILED;
    }

    change_session s;
    if (s.start(positional[0]) != 0) return EXIT_FAILED;
    table_cursor* cursor = nullptr;
    int32_t rc = open_for_update(s, positional[1], READREQ_VARYING, &cursor);
    if (rc != 0) {
        fail("open", rc);
        zor_hint_table_case(s, positional[0], positional[1]);
        return EXIT_FAILED;
    }
    std::vector<const table_column*> columns;
    for (const std::string& name : header) {
        const table_column* c = find_column(cursor, name);
        if (!c) {
            std::fprintf(stderr, "zor: the table has no column %s\n", name.c_str());
            return finish(s, cursor, EXIT_FAILED, 0, "");
        }
        columns.push_back(c);
    }
    const table_column& key_column = *columns[key_field];
    csv_keys keys(csv, key_field, key_column);
    if (!keys.take(&error)) {
        std::fprintf(stderr, "zor: %s\n", error.c_str());
        return finish(s, cursor, EXIT_FAILED, 0, "");
    }
    long long updated = 0;
    int exit_code = EXIT_OK;
    while ((rc = s.ops()->next_row(s.vector(), cursor)) == 0 || (rc > 0 && rc != X_WEOF)) {
        const size_t record = keys.record_of(cursor->current_row);
        if (record == csv_keys::none) continue;
        const std::string line = "CSV line " + std::to_string(csv.line(record)) + " (" + name_of(key_column) + " " +
                                 host_value_text(key_column, cursor->current_row) + ")";
        row_copy row(cursor);
        for (size_t f = 0; f < header.size() && exit_code == EXIT_OK; ++f) {
            if (f == key_field) continue;
            if (!set_value(row, *columns[f], std::string(csv.field(record, f)), &error)) {
                std::fprintf(stderr, "zor: %s: %s\n", line.c_str(), error.c_str());
                exit_code = EXIT_FAILED;
            }
        }
        if (exit_code != EXIT_OK) break;
        rc = s.ops()->update_row(s.vector(), cursor, row.bytes.data());
        if (rc < 0) {
            // The data source's message whole, after the line and key it refused.
            exit_code = fail((line + ": update").c_str(), rc);
            break;
        }
        if (row_missed(cursor, key_column, "updated", rc)) {
            exit_code = EXIT_FAILED;
            break;
        }
        ++updated;
    }
    if (exit_code == EXIT_OK && rc != X_WEOF) exit_code = fail("read", rc);
    if (exit_code != EXIT_OK) cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    const std::string unmet = keys.unmet();  // before the close takes the key column
    exit_code = finish(s, cursor, exit_code, updated, "updated");
    if (exit_code == EXIT_OK && !unmet.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "zor: update: warning: %s\n", unmet.c_str());
    }
    return exit_code;
}

int zor_delete(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    read_where where;
    for (size_t i = 0; i < args.size(); ++i) {
        if (take_where_option(args, &i, &where)) {
            if (where.bad) return zor_refused(k_delete_usage, k_delete_shape, args, where_fault(where));
        } else if (args[i].rfind("--", 0) == 0) {
            return zor_refused(k_delete_usage, k_delete_shape, args);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || positional[1].empty() || !where.given)
        return zor_refused(k_delete_usage, k_delete_shape, args,
                           positional.size() == 2 && !where.given ? "--where 'host expression' is needed" : "");

    change_session s;
    if (s.start(positional[0]) != 0) return EXIT_FAILED;
    // The WHERE writer passes down what the driver can write; the road
    // reads past the rows the rest of the expression rejects. The rows are
    // read as zor read reads them (each text padded to its column's width,
    // as a host function of it sees it), so the host tests the read's rows.
    table_cursor* cursor = nullptr;
    int32_t rc = open_for_update(s, positional[1], 0, &cursor, where);
    if (rc != 0) {
        fail("open", rc);
        zor_hint_table_case(s, positional[0], positional[1]);
        return EXIT_FAILED;
    }
    long long deleted = 0;
    int exit_code = EXIT_OK;
    while ((rc = s.ops()->next_row(s.vector(), cursor)) == 0 || (rc > 0 && rc != X_WEOF)) {
        rc = s.ops()->delete_row(s.vector(), cursor);
        if (rc < 0) {
            exit_code = fail("delete", rc);
            break;
        }
        if (row_missed(cursor, cursor->ctx->table->columns[0], "deleted", rc)) {
            exit_code = EXIT_FAILED;
            break;
        }
        ++deleted;
    }
    if (exit_code == EXIT_OK && rc != X_WEOF) exit_code = fail("read", rc);
    if (exit_code != EXIT_OK) cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    return finish(s, cursor, exit_code, deleted, "deleted");
}

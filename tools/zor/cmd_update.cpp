// zor update and zor delete: the rows of a table changed through the
// engine's update road. update sets the columns a CSV file names on the
// rows whose key column matches a CSV row; delete removes the rows for
// which a host WHERE expression holds.
#include <strings.h>


#include <cctype>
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

#include "engine/query/column_record.h"
#include "host/column_lookup.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/host_values.h"
#include "tools/zor/read_where.h"
#include "tools/zor/command_line.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/libname_text.h"
#include "tools/zor/load_signals.h"
#include "tools/zor/lost_connection.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"
#include "tools/zor/zor_emulation.h"

namespace {

const char k_update_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza] update 'LIBNAME options' TABLE --key COLUMN FILE.csv\n"
    "           [--delimiter CHAR]\n"
    "\n"
    "FILE.csv has a header line naming columns of the table, one of them the key\n"
    "column; its fields are separated by commas, or by CHAR as zor write --delimiter\n"
    "reads them. Every row of the table whose key value equals the key of a CSV row gets\n"
    "that row's values in the other named columns (an empty field is a missing value);\n"
    "the columns the CSV does not name are left as they are. Numeric, character,\n"
    "date, time and datetime columns can be set; every field is read as zor write\n"
    "reads it: a number as zor read prints one (0x10, +5, 007 or ' 12' is none),\n"
    "YYYY-MM-DD, hh:mm:ss[.ffffff] and YYYY-MM-DDThh:mm:ss[.ffffff] (a blank for the\n"
    "T too). A field its column cannot take, a key given twice and a NUL byte in a\n"
    "name or a key are refused before anything changes. Prints the number of rows\n"
    "updated, a warning with the count of the CSV's keys that matched no row (the first\n"
    "few named), one per exact column whose values the data source rounded to its\n"
    "scale, then the host's warnings.\n"
    "SIGINT or SIGTERM stops the update after the row it is at; its changes are rolled\n"
    "back, and one line says what stays.\n"
    "Exit code 0 when done, 1 when a step failed or a row was changed by someone else\n"
    "since it was read (nothing is kept then, except in a table that cannot roll back:\n"
    "a warning counts the rows that stay changed), 2 for a wrong command line, 130 or\n"
    "143 when interrupted by SIGINT or SIGTERM.\n";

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
    "an expression that cannot be read deletes nothing. SIGINT or SIGTERM stops the\n"
    "delete after the row it is at; its deletes are rolled back, and one line says\n"
    "what stays.\n"
    "Exit code 0 when done, 1 when a step failed or a row was changed by someone else\n"
    "since it was read (nothing is kept then, except in a table that cannot roll back:\n"
    "a warning counts the rows that stay changed), 2 for a wrong command line, 130 or\n"
    "143 when interrupted by SIGINT or SIGTERM.\n";

int fail(const char* what, int32_t status) { return zor_report(what, status); }

using change_session = zor_session;

const command_shape k_update_shape{"update", {}, {"--key", "--delimiter"}, 3, 3,
                                   "'LIBNAME options' TABLE --key COLUMN FILE.csv"};
const command_shape k_delete_shape{"delete", {}, {"--where"}, 2, 2, "'LIBNAME options' TABLE --where 'host expression'"};

std::string name_of(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}
// A column's name as a message shows it.
std::string shown_name(const table_column& c) { return shown_text(name_of(c)); }

// Names compared whole, case ignored: none is cut at a byte of its own.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The column the CSV's name reaches (column_named), or null with a message.
const table_column* find_column(const table_cursor* cursor, const std::string& name, const std::string& file) {
    const table_desc* t = cursor->ctx->table;
    int32_t i = -1;
    switch (column_named(t, name, &i)) {
    case name_match::found: return &t->columns[i];
    case name_match::ambiguous:
        std::fprintf(stderr,
                     "zor: update: %s: the name %s matches several columns of the table whose names differ only in "
                     "case: spell it as the column is named; nothing was changed\n",
                     file.c_str(), shown_text(name).c_str());
        return nullptr;
    default:
        std::fprintf(stderr, "zor: update: %s: the table has no column %s\n", file.c_str(), shown_text(name).c_str());
        return nullptr;
    }
}

// ---- the CSV file --------------------------------------------------------

bool read_file(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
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
    explicit row_copy(int32_t length) : bytes(static_cast<size_t>(length > 0 ? length : 0), '\0') {}
};

// What the CSV field of a column is read as: the kind zor write would
// find for a column of such values.
csv_kind kind_of(const table_column& c) {
    if (c.host_kind != HOST_KIND_NUMERIC) return csv_kind::text;
    switch (c.format_class) {
    case 0: return csv_kind::number;
    case FORMAT_CLASS_DATE: return csv_kind::date;
    case FORMAT_CLASS_TIME: return csv_kind::time;
    default: return csv_kind::datetime;
    }
}

const char* kind_shape(csv_kind kind) {
    switch (kind) {
    case csv_kind::number: return "a number";
    case csv_kind::date: return "a date (YYYY-MM-DD)";
    case csv_kind::time: return "a time (hh:mm:ss[.ffffff])";
    default: return "a datetime (YYYY-MM-DDThh:mm:ss[.ffffff])";
    }
}

// The field as the host value of a numeric column (an empty field is
// missing); false with a message when it is no value of the column's kind.
bool read_number(const table_column& c, std::string_view field, double* v, int* decimals, std::string* error) {
    *decimals = 0;
    if (field.empty()) {
        const uint64_t bits = HOST_MISSING_BITS;
        std::memcpy(v, &bits, sizeof bits);
        return true;
    }
    if (csv_read_value(kind_of(c), field, v, decimals)) return true;
    *error = "'" + shown_text(field) + "' is not " + kind_shape(kind_of(c));
    return false;
}

// The fraction digits the data source keeps of an exact column (NUMERIC or
// DECIMAL of a fixed scale, which its host format carries; an integer
// column none), else -1.
int kept_decimals(const table_column& c) {
    constexpr int16_t k_numeric = 2, k_decimal = 3, k_integer = 4, k_smallint = 5, k_tinyint = -6, k_bigint = -5;
    const auto* record = static_cast<const column_record*>(c.column_record);
    if (!record || kind_of(c) != csv_kind::number) return -1;
    const int16_t type = record->desc.sql_type;
    if (type == k_integer || type == k_smallint || type == k_tinyint || type == k_bigint) return 0;
    if (c.format_width <= 0) return -1;
    return type == k_numeric || type == k_decimal ? c.format_decimals : -1;
}

// The CSV field as the column's new value; false with a message when it
// cannot be one. *rounded: the data source rounds it to its column's scale.
bool set_value(row_copy& row, const table_column& c, std::string_view text, bool* rounded, std::string* error) {
    char* at = row.bytes.data() + c.value_offset;
    *rounded = false;
    if (c.host_kind == HOST_KIND_NUMERIC) {
        double v;
        int decimals = 0;
        if (!read_number(c, text, &v, &decimals, error)) {
            *error = "column " + shown_name(c) + ": " + *error;
            return false;
        }
        const int kept = kept_decimals(c);
        *rounded = kept >= 0 && decimals > kept && (kept > 0 || v != std::trunc(v));
        std::memcpy(at, &v, sizeof v);
        return true;
    }
    std::string bytes;
    if (c.attributes & COLATTR_BINARY) {
        if (!host_binary_from_hex(text, &bytes)) {
            *error = "column " + shown_name(c) + ": '" + shown_text(text) +
                     "' is no binary value (two hex digits a byte, as zor read prints one)";
            return false;
        }
        text = bytes;
    }
    const int64_t room = c.host_kind == HOST_KIND_VARYING ? c.varying_max_length : c.value_length;
    if (static_cast<int64_t>(text.size()) > room) {
        *error = "column " + shown_name(c) + ": the text is " + std::to_string(text.size()) + " bytes long, longer than the " +
                 std::to_string(room) + " bytes the host holds of the column";
        return false;
    }
    if (c.host_kind == HOST_KIND_VARYING) {
        row.texts.emplace_back(text);
        const char* p = row.texts.back().data();
        const auto n = static_cast<int32_t>(text.size());
        std::memcpy(at, &p, sizeof p);
        std::memcpy(at + 8, &n, sizeof n);
        return true;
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
            const std::string where = "CSV line " + std::to_string(csv_.line(r)) + ": key column " + shown_name(key_);
            // A key is matched whole: one with a NUL byte would be cut there.
            if (text.find('\0') != std::string::npos) {
                *error = where + ": the key '" + shown_text(text) + "' holds a NUL byte";
                return false;
            }
            size_t* first = nullptr;
            if (!numeric_) {
                first = &texts_.try_emplace(as_printed(text), r).first->second;
            } else {
                double v = 0;
                int decimals = 0;
                std::string why;
                if (!read_number(key_, text, &v, &decimals, &why)) {
                    *error = where + ": " + why;
                    return false;
                }
                // An empty key is missing: it meets no row, and two of them are no repeat.
                if (text.empty()) continue;
                first = &numbers_.try_emplace(v == 0 ? 0.0 : v, r).first->second;
            }
            if (*first != r) {
                *error = "the key " + shown_name(key_) + " " + shown_text(text) + " is given twice in the CSV, on lines " +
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
            named += std::string(count > 1 ? ", " : "") + shown_name(key_) + " " + shown_text(csv_.field(r, field_)) +
                     " (line " + std::to_string(csv_.line(r)) + ")";
        }
        if (count == 0) return {};
        return std::to_string(count) + (count == 1 ? " key of the CSV matches" : " keys of the CSV match") +
               " no row of the table: " + named + (count > shown ? ", ..." : "");
    }

private:
    // A text key as zor prints the column's values, which is how a row's key
    // is looked up: without the blanks that end it (the host finds 'x' and
    // 'x ' equal), a binary value's hex digits in upper case.
    std::string as_printed(std::string text) const {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (key_.attributes & COLATTR_BINARY)
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    }

    const csv_table& csv_;
    size_t field_;
    const table_column& key_;
    bool numeric_;
    std::unordered_map<std::string, size_t> texts_;
    std::map<double, size_t> numbers_;
    std::vector<bool> met_;
};

// Every field of every record judged against its column before the first
// change, so that a refusal leaves even a table that cannot roll back as
// it was; false with the message of the first field refused.
bool judge_fields(const csv_table& csv, const std::vector<const table_column*>& columns, size_t key_field,
                  const table_cursor* cursor, std::string* error) {
    row_copy scratch(cursor->row_length);
    for (size_t r = 0; r < csv.size(); ++r) {
        for (size_t f = 0; f < columns.size(); ++f) {
            if (f == key_field) continue;
            bool rounded = false;
            if (set_value(scratch, *columns[f], csv.field(r, f), &rounded, error)) continue;
            *error = "CSV line " + std::to_string(csv.line(r)) + " (" + shown_name(*columns[key_field]) + " " +
                     shown_text(csv.field(r, key_field)) + "): " + *error + "; nothing was changed";
            return false;
        }
        scratch.texts.clear();
    }
    return true;
}

// The open reads only what the changes need: the columns `sets` names, the
// first column (which names a row in messages), those the WHERE expression
// reads and what the driver needs to name each row; a table as wide as the
// data source allows is read so without passing its limit of result columns.
int32_t open_for_update(change_session& s, const std::string& table, uint32_t flags, table_cursor** cursor,
                        const read_where& where = {}, const std::vector<std::string>& sets = {}) {
    std::vector<const char*> names;
    for (const std::string& name : sets) names.push_back(name.c_str());
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = flags | READREQ_CHANGED_COLUMNS;
    request.columns = names.empty() ? nullptr : names.data();
    request.column_count = static_cast<int32_t>(names.size());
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
    std::fprintf(stderr, "zor: the row with %s %s was not %s: the data source changed no row\n", shown_name(key).c_str(),
                 shown_text(host_value_text(key, cursor->current_row)).c_str(), verb);
    return true;
}

// What stays of a change that stopped before its end, once its close has
// rolled back what it could: the host's warning of the rows a table
// without transactions keeps changed becomes part of it.
std::string what_stays(change_session& s, const char* verb, long long changed, int32_t close_rc) {
    std::string kept = s.take_warning(" changed: the table does not roll back (");
    if (close_rc != 0) {
        zor_report("close", close_rc);
        return "the changes before it may not have been rolled back (the close failed)";
    }
    if (!kept.empty()) {
        if (kept.rfind("WARNING: ", 0) == 0) kept.erase(0, 9);
        if (!kept.empty() && kept.back() == '.') kept.pop_back();
        return shown_text(kept);
    }
    if (changed == 0) return "no row was changed";
    return "the " + std::to_string(changed) + (changed == 1 ? " row " : " rows ") + verb +
           " before it were rolled back; the table stays as it was";
}

// The one line of a change a signal stopped at a row boundary: what stays
// of it.
int interrupted(change_session& s, const char* command, const char* verb, int signal, long long changed,
                int32_t close_rc) {
    const std::string line = std::string("zor: ") + command + ": interrupted by " + signal_name(signal) + ": " +
                             what_stays(s, verb, changed, close_rc);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    return 128 + signal;
}

// Closes the open: its changes are kept only when every step succeeded and
// no signal stopped them (`signal`, marked before the close). A failed
// change ends with the line of what the table holds.
int finish(change_session& s, table_cursor* cursor, int exit_code, long long changed, const char* command,
           const char* verb, int signal = 0, bool tried = false) {
    if (signal) cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    // A roll-back runs as asked; a commit is what a signal may cancel.
    if (signal || exit_code != EXIT_OK) (void)load_signal_cancel_off();
    else load_signal_state(load_state::ending);
    const int32_t rc = s.ops()->close_table(s.vector(), cursor);
    (void)load_signal_cancel_off();
    const bool committed = !signal && rc == 0 && exit_code == EXIT_OK;
    load_signal_state(committed ? load_state::committed : load_state::uncommitted);
    if (signal) return interrupted(s, command, verb, signal, changed, rc);
    // The commit a signal cancelled.
    if (rc != 0 && exit_code == EXIT_OK && load_signal()) return interrupted(s, command, verb, load_signal(), changed, rc);
    if (exit_code != EXIT_OK && tried) {
        std::fflush(stdout);
        std::fprintf(stderr, "zor: %s failed: %s\n", command, what_stays(s, verb, changed, rc).c_str());
        return exit_code;
    }
    if (rc == DBU_COMMIT) {
        // The changes were made and the commit took none of them.
        fail("commit", rc);
        std::fprintf(stderr, "zor: %s: the data source refused the commit, so none of the %lld row%s %s stays; the table "
                             "holds what it held before\n",
                     command, changed, changed == 1 ? "" : "s", verb);
        return EXIT_FAILED;
    }
    if (rc != 0) return fail("close", rc);
    if (exit_code != EXIT_OK) return exit_code;
    std::printf("%lld row%s %s\n", changed, changed == 1 ? "" : "s", verb);
    // A signal during the commit waited for it.
    if (const int late = load_signal(); late != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "zor: %s: %s came after the last row; the %s was completed\n", command, signal_name(late),
                     command);
    }
    return exit_code;
}

// The values of an exact column that the data source rounds to its scale,
// named as the column was when the open described it.
struct rounding {
    std::string name;
    int scale = -1;
    long long count = 0;
};
void warn_rounded(const std::vector<rounding>& rounded) {
    for (const rounding& r : rounded) {
        if (r.count == 0) continue;
        const std::string to =
            r.scale == 0 ? "whole numbers" : std::to_string(r.scale) + (r.scale == 1 ? " decimal" : " decimals");
        std::fprintf(stderr, "zor: update: warning: %lld value%s of column %s rounded to %s, as the column holds them\n",
                     r.count, r.count == 1 ? "" : "s", r.name.c_str(), to.c_str());
    }
}

}  // namespace

int zor_update(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string key, fault;
    csv_dialect dialect;
    dialect.names_delimiter_option = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
        else if (args[i] == "--delimiter" && i + 1 < args.size()) {
            if (!csv_delimiter_option(args[++i], &dialect.delimiter, &fault))
                return zor_refused(k_update_usage, k_update_shape, args, fault);
        } else if (args[i].rfind("--", 0) == 0) return zor_refused(k_update_usage, k_update_shape, args);
        else positional.push_back(args[i]);
    }
    if (positional.size() != 3 || key.empty() || positional[1].empty())
        return zor_refused(k_update_usage, k_update_shape, args,
                           positional.size() == 3 && key.empty() ? "--key COLUMN is needed" : "");
    load_signals_before("update", positional[1]);
    lost_connection_outcome("update", "update", "nothing it changed was committed, so the table " + positional[1] +
                                              " stays as it was (but for a table whose storage does not roll back)");
    // The one CSV reader of zor write: a byte-order mark, quoting, line ends
    // inside quotes, a record of another width refused by its line.
    const std::string& file = positional[2];
    const std::string shown_file = shown_text(file);
    std::string text, error;
    csv_table csv;
    if (!read_file(file, &text, &error) || !csv_parse(text, &csv, &error, dialect)) {
        std::fprintf(stderr, "zor: update: %s: %s\n", shown_file.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    text.clear();
    const std::vector<std::string>& header = csv.header;
    size_t key_field = header.size();
    for (size_t i = 0; i < header.size(); ++i)
        if (same_name(header[i], key)) key_field = i;
    if (key_field == header.size()) {
        std::fprintf(stderr, "zor: update: %s: the key column %s is not in the CSV header\n", shown_file.c_str(),
                     shown_text(key).c_str());
        return EXIT_FAILED;
    }
    if (header.size() == 1) {
        std::fprintf(stderr, "zor: update: %s: the CSV names no column to set besides the key column %s; nothing was changed\n",
                     shown_file.c_str(), shown_text(key).c_str());
        return EXIT_FAILED;
    }

    change_session s;
    if (s.start(positional[0]) != 0) return EXIT_FAILED;
    table_cursor* cursor = nullptr;
    int32_t rc = open_for_update(s, positional[1], READREQ_VARYING, &cursor, {}, header);
    if (rc != 0) {
        fail("open", rc);
        zor_hint_table_case(s, positional[0], positional[1]);
        return EXIT_FAILED;
    }
    std::vector<const table_column*> columns;
    for (const std::string& name : header) {
        const table_column* c = find_column(cursor, name, shown_file);
        if (!c) return finish(s, cursor, EXIT_FAILED, 0, "update", "updated");
        columns.push_back(c);
    }
    // The key is the column --key reaches, which the header must name too.
    const table_column* key_reached = find_column(cursor, key, shown_file);
    if (!key_reached) return finish(s, cursor, EXIT_FAILED, 0, "update", "updated");
    key_field = header.size();
    for (size_t i = 0; i < header.size(); ++i)
        if (columns[i] == key_reached) key_field = i;
    if (key_field == header.size()) {
        std::fprintf(stderr, "zor: update: %s: the key column %s is not in the CSV header\n", shown_file.c_str(),
                     shown_name(*key_reached).c_str());
        return finish(s, cursor, EXIT_FAILED, 0, "update", "updated");
    }
    const table_column& key_column = *columns[key_field];
    csv_keys keys(csv, key_field, key_column);
    if (!keys.take(&error)) {
        std::fprintf(stderr, "zor: %s\n", error.c_str());
        return finish(s, cursor, EXIT_FAILED, 0, "update", "updated");
    }
    if (!judge_fields(csv, columns, key_field, cursor, &error)) {
        std::fprintf(stderr, "zor: %s\n", error.c_str());
        return finish(s, cursor, EXIT_FAILED, 0, "update", "updated");
    }
    std::vector<rounding> rounded;
    for (const table_column* c : columns) rounded.push_back({shown_name(*c), kept_decimals(*c), 0});
    load_signal_guard signals;
    long long updated = 0;
    int exit_code = EXIT_OK;
    bool tried = false;  // a change went to the data source
    while (!load_signal() && ((rc = s.ops()->next_row(s.vector(), cursor)) == 0 || (rc > 0 && rc != X_WEOF))) {
        const size_t record = keys.record_of(cursor->current_row);
        if (record == csv_keys::none) continue;
        const std::string line = "CSV line " + std::to_string(csv.line(record)) + " (" + name_of(key_column) + " " +
                                 host_value_text(key_column, cursor->current_row) + ")";
        row_copy row(cursor);
        std::vector<bool> rounds(header.size(), false);
        for (size_t f = 0; f < header.size() && exit_code == EXIT_OK; ++f) {
            if (f == key_field) continue;
            bool r = false;
            if (!set_value(row, *columns[f], csv.field(record, f), &r, &error)) {
                std::fprintf(stderr, "zor: %s: %s\n", shown_text(line).c_str(), error.c_str());
                exit_code = EXIT_FAILED;
            }
            rounds[f] = r;
        }
        if (exit_code != EXIT_OK) break;
        tried = true;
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
        for (size_t f = 0; f < header.size(); ++f) rounded[f].count += rounds[f] ? 1 : 0;
    }
    const int stopped_by = exit_code == EXIT_OK ? load_signal() : 0;
    if (exit_code == EXIT_OK && !stopped_by && rc != X_WEOF) exit_code = fail("read", rc);
    if (exit_code != EXIT_OK) cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    const std::string unmet = keys.unmet();  // before the close takes the key column
    exit_code = finish(s, cursor, exit_code, updated, "update", "updated", stopped_by, tried);
    if (exit_code == EXIT_OK) {
        std::fflush(stdout);
        if (!unmet.empty()) std::fprintf(stderr, "zor: update: warning: %s\n", unmet.c_str());
        warn_rounded(rounded);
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

    load_signals_before("delete", positional[1]);
    lost_connection_outcome("delete", "delete", "nothing it changed was committed, so the table " + positional[1] +
                                              " stays as it was (but for a table whose storage does not roll back)");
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
    load_signal_guard signals;
    long long deleted = 0;
    int exit_code = EXIT_OK;
    bool tried = false;
    while (!load_signal() && ((rc = s.ops()->next_row(s.vector(), cursor)) == 0 || (rc > 0 && rc != X_WEOF))) {
        tried = true;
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
    const int stopped_by = exit_code == EXIT_OK ? load_signal() : 0;
    if (exit_code == EXIT_OK && !stopped_by && rc != X_WEOF) exit_code = fail("read", rc);
    if (exit_code != EXIT_OK) cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    return finish(s, cursor, exit_code, deleted, "delete", "deleted", stopped_by, tried);
}

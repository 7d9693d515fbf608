#include "tools/zor/read_keys.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/column_lookup.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "engine/text/number_read.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/host_values.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const table_column* find_column(const table_cursor* cursor, const std::string& name) {
    int32_t i = -1;
    return column_named(cursor->ctx->table, name, &i) == name_match::found ? &cursor->ctx->table->columns[i] : nullptr;
}

// The key field as the host value of its column, appended to the key row.
// A text longer than its column, or a number no double holds, is the key
// of no row; a field that cannot be a value of the column is refused with
// a message.
key_field put_key(const table_column& c, std::string_view field, std::string* row, std::string* error) {
    const std::string name = shown_text(std::string_view(c.name, static_cast<size_t>(c.name_length)));
    // A key is sought whole: one with a NUL byte would be cut there.
    if (field.find('\0') != std::string_view::npos) {
        *error = "column " + name + ": the key '" + shown_text(field) + "' holds a NUL byte";
        return key_field::refused;
    }
    if (c.host_kind != HOST_KIND_NUMERIC) {
        std::string bytes;
        if (c.attributes & COLATTR_BINARY) {
            if (!host_binary_from_hex(field, &bytes)) {
                *error = "key '" + shown_text(field) + "' is no value of column " + name +
                         " (two hex digits a byte, as zor read prints one)";
                return key_field::refused;
            }
            field = bytes;
        }
        if (field.size() > static_cast<size_t>(c.value_length)) return key_field::held_by_none;
        row->append(field);
        row->append(static_cast<size_t>(c.value_length) - field.size(), ' ');
        return key_field::value;
    }
    double v = 0;
    key_field got = key_field::value;
    int a = 0;
    if (field.empty()) {
        const uint64_t bits = HOST_MISSING_BITS;
        std::memcpy(&v, &bits, sizeof v);
    } else if (c.format_class == FORMAT_CLASS_DATE) {
        if (!csv_read_date(field, &v)) got = key_field::refused;
    } else if (c.format_class == FORMAT_CLASS_DATETIME) {
        if (!csv_read_datetime(field, &v, &a)) got = key_field::refused;
    } else if (c.format_class == 0) {
        got = read_key_number(field, &v);
    } else {
        *error = "column " + name + ": a time cannot be a key of zor read --keys";
        return key_field::refused;
    }
    if (got == key_field::refused) *error = "key '" + shown_text(field) + "' is no value of column " + name;
    if (got != key_field::value) return got;
    row->append(reinterpret_cast<const char*>(&v), sizeof v);
    if (c.value_length > 8) row->append(static_cast<size_t>(c.value_length) - 8, '\0');
    return key_field::value;
}

}  // namespace

// A number as the host reads a number's text: any decimal, an exponent, an
// integer of any length, each its nearest double. A text beyond every
// double is a number no row holds; "inf" or "1x" is no number.
key_field read_key_number(std::string_view field, double* v) {
    const number_text read = number_text_read(field.data(), field.size(), v);
    if (read == number_text::value) return key_field::value;
    const size_t first = field.find_first_not_of("+-");
    const bool digits = first != std::string_view::npos && (std::isdigit(static_cast<unsigned char>(field[first])) ||
                                                            field[first] == '.');
    return read == number_text::not_finite && digits ? key_field::held_by_none : key_field::refused;
}

int zor_read_keyed(zor_session& s, const keyed_read_args& args) {
    std::ifstream in(args.keys_file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zor: cannot read the keys file '%s': %s\n", args.keys_file.c_str(), std::strerror(errno));
        return EXIT_FAILED;
    }
    std::stringstream all;
    all << in.rdbuf();
    csv_table keys;
    std::string error;
    if (!csv_parse(all.str(), &keys, &error)) {
        std::fprintf(stderr, "zor: %s: %s\n", args.keys_file.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    std::vector<const char*> names;
    for (const std::string& h : keys.header) names.push_back(h.c_str());
    keyed_open_request request{};
    request.table.table = args.table.data();
    request.table.table_length = static_cast<int32_t>(args.table.size());
    request.table.dataset_options = args.dataset.data();
    request.table.dataset_length = static_cast<int32_t>(args.dataset.size());
    request.key_columns = names.data();
    request.key_count = static_cast<int32_t>(names.size());
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->keyed_open(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("keyed open", rc);

    // The key columns, each as the header names it.
    std::vector<const table_column*> parts;
    for (const std::string& h : keys.header) {
        const table_column* c = find_column(cursor, h);
        if (!c) {
            std::fprintf(stderr, "zor: %s: the table has no column %s\n", args.keys_file.c_str(), shown_text(h).c_str());
            (void)s.ops()->close_table(s.vector(), cursor);
            return EXIT_FAILED;
        }
        parts.push_back(c);
    }

    // Every key row first: a bad key is refused before anything is printed.
    // A key no row can hold is not sought; it finds nothing, as one no row
    // holds.
    std::vector<std::optional<std::string>> rows;
    for (size_t r = 0; r < keys.size(); ++r) {
        std::string row;
        bool held = true;
        for (size_t k = 0; k < parts.size(); ++k) {
            const key_field got = put_key(*parts[k], keys.field(r, k), &row, &error);
            if (got == key_field::refused) {
                std::fprintf(stderr, "zor: %s line %zu: %s\n", args.keys_file.c_str(), keys.line(r), error.c_str());
                (void)s.ops()->close_table(s.vector(), cursor);
                return EXIT_FAILED;
            }
            held = held && got == key_field::value;
        }
        rows.push_back(held ? std::optional<std::string>(std::move(row)) : std::nullopt);
    }

    // A data source may find a text key equal by its collation (MariaDB's
    // _ci, PostgreSQL's citext, SQLite's NOCASE): a row is the key's only
    // when each text part holds the key's bytes, blanks padding both, as the
    // host compares (and as --where, update and delete find rows).
    const auto holds_key = [&](const std::string& key) {
        const auto* row = static_cast<const char*>(cursor->current_row);
        size_t at = 0;
        for (const table_column* c : parts) {
            const auto n = static_cast<size_t>(c->value_length);
            if (c->host_kind != HOST_KIND_NUMERIC && std::memcmp(row + c->value_offset, key.data() + at, n) != 0)
                return false;
            at += n;
        }
        return true;
    };

    // The rows of one key after another; a key with no row adds none and
    // is counted.
    size_t next_key = 0;
    bool sought = false, found = false;
    size_t missed = 0, first_missed = 0;
    const auto miss = [&](size_t key) {
        if (missed++ == 0) first_missed = key;
    };
    const auto next_row = [&]() -> int32_t {
        while (true) {
            if (sought) {
                const int32_t got = s.ops()->next_row(s.vector(), cursor);
                if (got >= 0 && got != X_WEOF && !holds_key(*rows[next_key - 1])) continue;
                if (got != X_WEOF) {
                    found = true;
                    return got;
                }
                sought = false;
                if (!found) miss(next_key - 1);
            }
            if (next_key >= rows.size()) return X_WEOF;
            const std::optional<std::string>& row = rows[next_key++];
            if (!row) {
                miss(next_key - 1);
                continue;
            }
            const int32_t seek = s.ops()->keyed_seek(s.vector(), cursor, row->data());
            if (seek != 0) return seek;
            sought = true;
            found = false;
        }
    };
    long long printed = 0;
    const int exit_code = print_rows(s, cursor, args.print, &printed, next_row);
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0) return zor_report("close", rc);
    if (missed > 0)
        std::fprintf(stderr, "zor: WARNING: %zu of the %zu keys of %s found no row (the first on line %zu)\n", missed,
                     rows.size(), shown_text(args.keys_file).c_str(), keys.line(first_missed));
    return exit_code;
}

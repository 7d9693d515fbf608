#include "tools/zor/read_keys.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const table_column* find_column(const table_cursor* cursor, const std::string& name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i) {
        const table_column& c = t->columns[i];
        if (c.name && static_cast<size_t>(c.name_length) == name.size() &&
            strncasecmp(c.name, name.data(), name.size()) == 0)
            return &c;
    }
    return nullptr;
}

// The key field as the host value of its column, appended to the key row;
// false with a message when it cannot be one.
bool put_key(const table_column& c, std::string_view field, std::string* row, std::string* error) {
    const std::string name = shown_text(std::string_view(c.name, static_cast<size_t>(c.name_length)));
    // A key is sought whole: one with a NUL byte would be cut there.
    if (field.find('\0') != std::string_view::npos) {
        *error = "column " + name + ": the key '" + shown_text(field) + "' holds a NUL byte";
        return false;
    }
    if (c.host_kind != HOST_KIND_NUMERIC) {
        if (field.size() > static_cast<size_t>(c.value_length)) {
            *error = "key '" + shown_text(field) + "' is longer than column " + name + " (" + std::to_string(c.value_length) +
                     " bytes)";
            return false;
        }
        row->append(field);
        row->append(static_cast<size_t>(c.value_length) - field.size(), ' ');
        return true;
    }
    double v = 0;
    bool ok = true;
    int a = 0, b = 0;
    if (field.empty()) {
        const uint64_t bits = HOST_MISSING_BITS;
        std::memcpy(&v, &bits, sizeof v);
    } else if (c.format_class == FORMAT_CLASS_DATE) {
        ok = csv_read_date(field, &v);
    } else if (c.format_class == FORMAT_CLASS_DATETIME) {
        ok = csv_read_datetime(field, &v, &a);
    } else if (c.format_class == 0) {
        ok = csv_read_number(field, &v, &a, &b);
    } else {
        *error = "column " + name + ": a time cannot be a key of zor read --keys";
        return false;
    }
    if (!ok) {
        *error = "key '" + shown_text(field) + "' is no value of column " + name;
        return false;
    }
    row->append(reinterpret_cast<const char*>(&v), sizeof v);
    if (c.value_length > 8) row->append(static_cast<size_t>(c.value_length) - 8, '\0');
    return true;
}

}  // namespace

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

    // Every key row first: a bad key is refused before anything is printed.
    std::vector<std::string> rows;
    for (size_t r = 0; r < keys.size(); ++r) {
        std::string row;
        for (size_t k = 0; k < keys.header.size(); ++k) {
            const table_column* c = find_column(cursor, keys.header[k]);
            if (!c) {
                std::fprintf(stderr, "zor: %s: the table has no column %s\n", args.keys_file.c_str(),
                             shown_text(keys.header[k]).c_str());
                (void)s.ops()->close_table(s.vector(), cursor);
                return EXIT_FAILED;
            }
            if (!put_key(*c, keys.field(r, k), &row, &error)) {
                std::fprintf(stderr, "zor: %s line %zu: %s\n", args.keys_file.c_str(), keys.line(r), error.c_str());
                (void)s.ops()->close_table(s.vector(), cursor);
                return EXIT_FAILED;
            }
        }
        rows.push_back(std::move(row));
    }

    // The rows of one key after another; a key with no row adds none.
    size_t next_key = 0;
    bool sought = false;
    const auto next_row = [&]() -> int32_t {
        while (true) {
            if (sought) {
                const int32_t got = s.ops()->next_row(s.vector(), cursor);
                if (got != X_WEOF) return got;
                sought = false;
            }
            if (next_key >= rows.size()) return X_WEOF;
            const int32_t seek = s.ops()->keyed_seek(s.vector(), cursor, rows[next_key++].data());
            if (seek != 0) return seek;
            sought = true;
        }
    };
    long long printed = 0;
    const int exit_code = print_rows(s, cursor, args.print, &printed, next_row);
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0) return zor_report("close", rc);
    return exit_code;
}

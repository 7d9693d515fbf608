// zor copy: a table of one library copied into a new table of another,
// through the read road (the source's columns as the describe gives them)
// and the write road (the same host columns, formats carried, for the
// CREATE and the inserts).
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "records/driver_records.h"
#include "tools/zor/bulk_copy_target.h"
#include "tools/zor/load_signals.h"
#include "tools/zor/table_load.h"
#include "tools/zor/table_print.h"
#include "tools/zor/command_line.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_copy_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza|synapse] copy [--bulk-copy] 'LIBNAME options' TABLE\n"
    "           'LIBNAME options' TABLE ['data-set options'] [--replace] [--keep-partial]\n"
    "\n"
    "Copies the first library's table into a new table of the second library through the\n"
    "engine driver: the source is read with its columns as the driver describes them, and\n"
    "the new table is created from those host columns (names, types, formats, widths) and\n"
    "filled as the rows are read. The data-set options go to the output open (INSERTBUFF=N\n"
    "inserts N rows per execute; without it zor sends arrays of about 1 MiB, 100 to 1000\n"
    "rows). A table that exists is refused unless --replace is given: the new table takes\n"
    "its place only once every row is in and committed, and until then, or after any\n"
    "failure, the old table stays as it was (its indexes, grants and views are not carried\n"
    "over). Each LIBNAME's password may come from a file of its own (PWDFILE=FILE).\n"
    "The two libraries may name the same data source: of one text, they share one connection\n"
    "and the copy is one transaction; else the source is read with AUTOCOMMIT=YES unless its\n"
    "options give AUTOCOMMIT or CONNECTION. A failed row is named by its number,\n"
    "also when it failed within an array (the array's rows are sent again one at a time).\n"
    "A copy that fails after it created the table, or is interrupted (SIGINT, SIGTERM),\n"
    "rolls its rows back and drops the table again (a table it cannot drop is named); with\n"
    "--keep-partial the table stays with exactly the rows before the failing one, or the\n"
    "message says how many it holds.\n"
    "--bulk-copy (with --emulate sqlserver) sends the rows through the host's bulk-copy\n"
    "service into the second library, as zor write --bulk-copy does.\n"
    "Exit code 0 when every row was copied, 1 when a step failed (its message is printed),\n"
    "2 for a wrong command line, 130 or 143 when interrupted by SIGINT or SIGTERM.\n";

struct copy_args {
    std::string from_lib, from_table, to_lib, to_table, dataset;
    bool replace = false;
    bool keep_partial = false;
    bool bulk_copy = false;
};

bool parse(const std::vector<std::string>& args, copy_args* out) {
    std::string* const slots[] = {&out->from_lib, &out->from_table, &out->to_lib, &out->to_table, &out->dataset};
    size_t taken = 0;
    for (const std::string& arg : args) {
        if (arg == "--replace") out->replace = true;
        else if (arg == "--keep-partial") out->keep_partial = true;
        else if (arg == "--bulk-copy") out->bulk_copy = true;
        else if (arg.rfind("--", 0) == 0 || taken == std::size(slots)) return false;
        else *slots[taken++] = arg;
    }
    return taken >= 4 && !out->from_table.empty() && !out->to_table.empty();
}

std::string trimmed_format(const table_column& c) {
    if (!c.format_name || c.format_name_length <= 0) return {};
    std::string name(c.format_name, static_cast<size_t>(c.format_name_length));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The host columns of the new table: the source's, as described. Their
// names and formats are kept in `names` and `formats`, which outlive the
// source's cursor.
std::vector<host_column_spec> columns_of(const table_cursor* cursor, std::vector<std::string>* names,
                                         std::vector<std::string>* formats) {
    const table_desc* table = cursor->ctx->table;
    std::vector<host_column_spec> specs;
    formats->clear();
    names->clear();
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = table->columns[cursor->columns[k]];
        formats->push_back(trimmed_format(c));
        names->emplace_back(c.name, static_cast<size_t>(std::max<int16_t>(c.name_length, 0)));
    }
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = table->columns[cursor->columns[k]];
        host_column_spec s{};
        s.name = (*names)[static_cast<size_t>(k)].data();
        s.name_length = c.name_length;
        s.host_kind = c.host_kind;
        s.width = c.host_kind == HOST_KIND_CHAR ? static_cast<int16_t>(c.value_length) : c.format_width;
        s.decimals = c.format_decimals;
        s.format = (*formats)[static_cast<size_t>(k)].empty() ? nullptr : (*formats)[static_cast<size_t>(k)].c_str();
        s.format_class = c.format_class;
        s.varying_max = c.host_kind == HOST_KIND_VARYING ? c.varying_max_length : 0;
        s.attributes = c.attributes & COLATTR_BINARY;
        specs.push_back(s);
    }
    return specs;
}

// One value from the source row to its place in the output row: numbers
// and fixed-width text as they lie, a varying value as its text pointer
// and length (the text stays where the read put it until the next row).
void copy_value(const table_column& from, const void* source_row, const table_column& to, void* out_row) {
    const auto* src = static_cast<const unsigned char*>(source_row);
    auto* dst = static_cast<unsigned char*>(out_row);
    if (from.host_kind == HOST_KIND_VARYING) {
        const char* text = nullptr;
        int32_t length = 0;
        std::memcpy(&text, src + from.value_offset, sizeof text);
        std::memcpy(&length, src + from.varying_length_offset, sizeof length);
        std::memcpy(dst + to.value_offset, &text, sizeof text);
        std::memcpy(dst + to.value_offset + 8, &length, sizeof length);
        return;
    }
    const int32_t n = std::min(from.value_length, to.value_length);
    if (n > 0) std::memcpy(dst + to.value_offset, src + from.value_offset, static_cast<size_t>(n));
}

// The source's rows, read as the read road delivers them. The rows of an
// insert array are kept (their varying values' text with them) until the
// array has gone, so a failed one can be sent again row by row.
class copy_feed : public row_feed {
public:
    copy_feed(zor_session& s, const read_request& request, table_cursor* cursor)
        : s_(s), request_(request), cursor_(cursor) {}
    ~copy_feed() override { (void)close(); }
    int32_t close() {
        if (!cursor_) return 0;
        const int32_t rc = s_.ops()->close_table(s_.vector(), cursor_);
        cursor_ = nullptr;
        return rc;
    }
    int next(const table_desc* out, void* host_row) override {
        if (!cursor_) return -1;
        const int32_t rc = s_.ops()->next_row(s_.vector(), cursor_);
        if (rc == X_WEOF) {
            // The read ends before the output commits: a source in the same
            // SQLite file would hold its lock against the commit.
            const int32_t closed = close();
            if (closed >= 0) return 0;
            zor_report("copy: closing the source", closed);
            return -1;
        }
        if (rc < 0) {
            zor_report("copy: reading the source", rc);
            return -1;
        }
        const table_desc* from = cursor_->ctx->table;
        for (int32_t k = 0; k < cursor_->column_count; ++k)
            copy_value(from->columns[cursor_->columns[k]], cursor_->current_row, out->columns[k], host_row);
        ++read_;
        return 1;
    }
    void keep(size_t slot, const table_desc* out, const void* host_row) override {
        if (kept_.size() <= slot) kept_.resize(slot + 1);
        kept& k = kept_[slot];
        const auto* row = static_cast<const char*>(host_row);
        k.bytes.assign(row, row_extent(out));
        k.texts.resize(static_cast<size_t>(out->visible_count));
        for (int32_t i = 0; i < out->visible_count; ++i) {
            const table_column& c = out->columns[i];
            if (c.host_kind != HOST_KIND_VARYING) continue;
            const host_varying_value v = host_varying_at(c, row + c.value_offset, row);
            k.texts[static_cast<size_t>(i)].assign(v.text ? v.text : "", v.text && v.length > 0 ? v.length : 0);
        }
    }
    void put_kept(size_t slot, const table_desc* out, void* host_row) override {
        const kept& k = kept_[slot];
        auto* row = static_cast<char*>(host_row);
        std::memcpy(row, k.bytes.data(), k.bytes.size());
        for (int32_t i = 0; i < out->visible_count; ++i) {
            const table_column& c = out->columns[i];
            if (c.host_kind != HOST_KIND_VARYING) continue;
            const char* text = k.texts[static_cast<size_t>(i)].data();
            std::memcpy(row + c.value_offset, &text, sizeof text);
        }
    }
    bool restart() override {
        (void)close();
        const int32_t rc = s_.ops()->open_table(s_.vector(), s_.library(), &request_, &cursor_);
        if (rc != 0) {
            cursor_ = nullptr;
            zor_report("copy: reading the source", rc);
            return false;
        }
        read_ = 0;
        return true;
    }
    std::string row_what(long long row) const override { return "copy: writing row " + std::to_string(row + 1); }

private:
    // The bytes of the output row that hold values.
    static size_t row_extent(const table_desc* out) {
        size_t end = 0;
        for (int32_t i = 0; i < out->visible_count; ++i) {
            const table_column& c = out->columns[i];
            size_t e = static_cast<size_t>(c.value_offset) + static_cast<size_t>(std::max(c.value_length, 0));
            if (c.host_kind == HOST_KIND_VARYING) {
                e = std::max<size_t>(static_cast<size_t>(c.value_offset) + 16, e);
                if (c.varying_length_offset)
                    e = std::max<size_t>(e, static_cast<size_t>(c.varying_length_offset) + sizeof(int32_t));
            }
            end = std::max(end, e);
        }
        return end;
    }
    struct kept {
        std::string bytes;
        std::vector<std::string> texts;
    };
    zor_session& s_;
    read_request request_;
    table_cursor* cursor_;
    long long read_ = 0;
    std::vector<kept> kept_;
};

std::string record_text(const counted_text& t) {
    return t.text && t.length > 0 ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
}

enum class place { same, apart, maybe };

// Whether the two libraries name one place for a table: one connection, or
// the same data source (its name, or its connect string) and the same
// schema. A schema given on one side only may be the other's own: maybe.
place place_of(const conn_block* a, const conn_block* b) {
    const auto* ra = static_cast<const dbconstr*>(a->pdbconstr);
    const auto* rb = static_cast<const dbconstr*>(b->pdbconstr);
    if (!ra || !rb || ra == rb) return place::same;  // a library that shares a connection gave the same options
    auto same = [](const counted_text& x, const counted_text& y) {
        return strcasecmp(record_text(x).c_str(), record_text(y).c_str()) == 0;
    };
    if (!same(ra->dsn, rb->dsn) || record_text(ra->connect_string) != record_text(rb->connect_string))
        return place::apart;
    if (same(ra->schema, rb->schema)) return place::same;
    return record_text(ra->schema).empty() || record_text(rb->schema).empty() ? place::maybe : place::apart;
}

// Of two libraries one of which gives SCHEMA=, the other: its table list
// is not bound to a schema.
conn_block* unschemed(conn_block* a, conn_block* b) {
    const auto* ra = static_cast<const dbconstr*>(a->pdbconstr);
    return ra && record_text(ra->schema).empty() ? a : b;
}

}  // namespace

int zor_copy(const std::vector<std::string>& args) {
    copy_args a;
    if (!parse(args, &a))
        return zor_refused(k_copy_usage, {"copy", {"--replace", "--keep-partial", "--bulk-copy"}, {}, 4, 5,
                                          "'LIBNAME options' TABLE 'LIBNAME options' TABLE ['data-set options']"}, args);
    if (a.bulk_copy && !zor_emulating_sqlserver()) {
        std::fprintf(stderr, "zor: copy: --bulk-copy needs --emulate sqlserver\n");
        return EXIT_USAGE;
    }
    if (a.from_lib == a.to_lib && strcasecmp(a.from_table.c_str(), a.to_table.c_str()) == 0) {
        std::fprintf(stderr, "zor: copy: the source and the target are the same table; name another target table\n");
        return EXIT_USAGE;
    }
    // The source is read with autocommit on unless its options say how: in
    // a transaction the SQLite driver fetches the whole result at the execute.
    // Two libraries of one text share one connection, and the copy is one
    // transaction on it: the read beside the write (SQLite's file lock
    // would keep a write on a second connection waiting on the read).
    std::string from_lib = a.from_lib, given;
    if (a.from_lib != a.to_lib && !option_value(from_lib, "AUTOCOMMIT", &given) &&
        !option_value(from_lib, "CONNECTION", &given))
        from_lib += " AUTOCOMMIT=YES";
    load_signals_before("copy", a.to_table);
    zor_session s;
    if (s.start(from_lib) != 0) return EXIT_FAILED;
    conn_block* target_lib = nullptr;
    if (s.add_library(a.to_lib, &target_lib) != 0) return EXIT_FAILED;
    // The libraries' texts may differ and still name one table (a copy onto
    // its own source would drop it with --replace).
    if (strcasecmp(a.from_table.c_str(), a.to_table.c_str()) == 0) {
        const place where = place_of(s.library(), target_lib);
        // A schema given on one side only: the replace of a table that is
        // the only one of its name anywhere would be the source's.
        if (where == place::same ||
            (where == place::maybe && a.replace && zor_tables_named(s, unschemed(s.library(), target_lib), a.to_table, false, true) <= 1)) {
            std::fprintf(stderr, "zor: copy: the source and the target are the same table%s; name another target "
                                 "table\n",
                         where == place::maybe ? " (or may be: only one library gives SCHEMA=)" : "");
            return EXIT_USAGE;
        }
    }
    zor_bulk_copy_loader loader;
    if (a.bulk_copy && !loader.connect("copy", target_lib)) return EXIT_FAILED;

    read_request request{};
    request.table = a.from_table.data();
    request.table_length = static_cast<int32_t>(a.from_table.size());
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) {
        zor_report("copy: reading the source", rc);
        zor_hint_schema(s.ops(), s.vector(), s.library(), a.from_table);
        return EXIT_FAILED;
    }

    std::vector<std::string> names, formats;
    load_target target;
    target.command = "copy";
    target.session = &s;
    target.library = target_lib;
    target.libname = a.to_lib;
    target.table = a.to_table;
    target.dataset = a.dataset;
    target.columns = columns_of(cursor, &names, &formats);
    target.replace = a.replace;
    target.keep_partial = a.keep_partial;
    target.bulk_copy_handle = loader.handle();
    target.done_text = "copied from " + a.from_table + " to " + a.to_table;
    copy_feed feed(s, request, cursor);
    long long copied = 0;
    int exit_code = load_table(target, feed, &copied);
    rc = feed.close();
    if (rc < 0 && exit_code == EXIT_OK) exit_code = zor_report("copy: closing the source", rc);
    return exit_code;
}

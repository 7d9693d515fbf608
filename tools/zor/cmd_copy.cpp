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
#include "tools/zor/table_print.h"
#include "tools/zor/command_line.h"
#include "tools/zor/progress.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_copy_usage[] =
    "usage: zor [--trace] copy 'LIBNAME options' TABLE 'LIBNAME options' TABLE ['data-set options'] [--replace]\n"
    "\n"
    "Copies the first library's table into a new table of the second library through the\n"
    "engine driver: the source is read with its columns as the driver describes them, and\n"
    "the new table is created from those host columns (names, types, formats, widths) and\n"
    "filled row by row. The data-set options go to the output open (INSERTBUFF=N inserts\n"
    "N rows per execute). A table that exists is refused unless --replace is given, which\n"
    "drops it first. The two libraries may name the same data source.\n"
    "Exit code 0 when every row was copied, 1 when a step failed (its message is printed;\n"
    "a table created before the failure stays), 2 for a wrong command line.\n";

struct copy_args {
    std::string from_lib, from_table, to_lib, to_table, dataset;
    bool replace = false;
};

bool parse(const std::vector<std::string>& args, copy_args* out) {
    std::string* const slots[] = {&out->from_lib, &out->from_table, &out->to_lib, &out->to_table, &out->dataset};
    size_t taken = 0;
    for (const std::string& arg : args) {
        if (arg == "--replace") out->replace = true;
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

// The host columns of the new table: the source's, as described.
std::vector<host_column_spec> columns_of(const table_cursor* cursor, std::vector<std::string>* formats) {
    const table_desc* table = cursor->ctx->table;
    std::vector<host_column_spec> specs;
    formats->clear();
    for (int32_t k = 0; k < cursor->column_count; ++k) formats->push_back(trimmed_format(table->columns[cursor->columns[k]]));
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = table->columns[cursor->columns[k]];
        host_column_spec s{};
        s.name = c.name;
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

}  // namespace

int zor_copy(const std::vector<std::string>& args) {
    copy_args a;
    if (!parse(args, &a))
        return zor_refused(k_copy_usage, {"copy", {"--replace"}, {}, 4, 5,
                                          "'LIBNAME options' TABLE 'LIBNAME options' TABLE ['data-set options']"}, args);
    if (a.from_lib == a.to_lib && strcasecmp(a.from_table.c_str(), a.to_table.c_str()) == 0) {
        std::fprintf(stderr, "zor: copy: the source and the target are the same table; name another target table\n");
        return EXIT_USAGE;
    }
    zor_session s;
    if (s.start(a.from_lib) != 0) return EXIT_FAILED;
    conn_block* target = nullptr;
    if (s.add_library(a.to_lib, &target) != 0) return EXIT_FAILED;

    read_request request{};
    request.table = a.from_table.data();
    request.table_length = static_cast<int32_t>(a.from_table.size());
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("copy: reading the source", rc);

    std::vector<std::string> formats;
    const std::vector<host_column_spec> specs = columns_of(cursor, &formats);
    output_table_spec spec{};
    spec.table = a.to_table.data();
    spec.table_length = static_cast<int32_t>(a.to_table.size());
    spec.dataset_options = a.dataset.data();
    spec.dataset_length = static_cast<int32_t>(a.dataset.size());
    spec.columns = specs.data();
    spec.column_count = static_cast<int32_t>(specs.size());
    spec.replace = a.replace ? 1 : 0;
    stmt_ctx* out = nullptr;
    int exit_code = EXIT_OK;
    rc = s.ops()->output_open(s.vector(), target, &spec, &out);
    if (rc == HOST_EREFUSED && !a.replace) {
        std::fprintf(stderr, "zor: copy: the table %s exists already; add --replace to replace it\n",
                     a.to_table.c_str());
        exit_code = EXIT_FAILED;
    } else if (rc != 0) {
        exit_code = zor_report("copy: creating the table", rc);
    }

    long long copied = 0;
    zor_progress progress("copied");
    const table_desc* from = cursor->ctx->table;
    while (exit_code == EXIT_OK) {
        rc = s.ops()->next_row(s.vector(), cursor);
        if (rc == X_WEOF) break;
        if (rc < 0) {
            exit_code = zor_report("copy: reading the source", rc);
            break;
        }
        for (int32_t k = 0; k < cursor->column_count; ++k)
            copy_value(from->columns[cursor->columns[k]], cursor->current_row, out->table->columns[k], out->host_row);
        rc = s.ops()->output_row(s.vector(), out);
        if (rc < 0) {
            const std::string where = "copy: writing row " + std::to_string(copied + 1);
            exit_code = zor_report(where.c_str(), rc);
            break;
        }
        ++copied;
        progress.update(copied);
    }
    progress.end();
    if (out) {
        rc = s.ops()->output_close(s.vector(), out);
        if (rc < 0 && exit_code == EXIT_OK) exit_code = zor_report("copy (end of output)", rc);
    }
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc < 0 && exit_code == EXIT_OK) exit_code = zor_report("copy: closing the source", rc);
    if (exit_code == EXIT_OK)
        std::printf("%lld row%s copied from %s to %s\n", copied, copied == 1 ? "" : "s", a.from_table.c_str(),
                    a.to_table.c_str());
    return exit_code;
}

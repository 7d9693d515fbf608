// zor tables: the table list of a library (the engine's duqmem through the
// host's catalog road), each table's name and type. The driver describes
// the first four columns of the list only, so it carries no remarks.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "host/status_codes.h"
#include "tools/zor/csv.h"
#include "tools/zor/host_values.h"
#include "tools/zor/table_print.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_tables_usage[] =
    "usage: zor [--trace] tables 'LIBNAME options' [PATTERN] [--csv]\n"
    "\n"
    "Lists the tables of the library through the engine driver's table list: the\n"
    "catalog (QUALIFIER=) and schema (SCHEMA=) of the LIBNAME options narrow it as the\n"
    "data source allows. Each table's name and type (TABLE, VIEW, ...) are printed as\n"
    "an aligned table; with --csv, CSV with a header line. PATTERN keeps the\n"
    "tables whose name matches it, case ignored: % matches any run of characters, _ any\n"
    "one character.\n"
    "Exit code 0 when the list was read, 1 when a step failed (its message is printed),\n"
    "2 for a wrong command line.\n";

struct tables_args {
    std::string libname, pattern;
    bool has_pattern = false;
    bool csv = false;
};

bool parse(const std::vector<std::string>& args, tables_args* out) {
    int positional = 0;
    for (const std::string& arg : args) {
        if (arg == "--csv") {
            out->csv = true;
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else if (positional == 0) {
            out->libname = arg;
            ++positional;
        } else if (positional == 1) {
            out->pattern = arg;
            out->has_pattern = true;
            ++positional;
        } else {
            return false;
        }
    }
    return positional >= 1;
}

char fold(char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); }

// % any run, _ one character, anything else itself (case ignored).
bool matches(const std::string& name, size_t n, const std::string& pattern, size_t p) {
    while (p < pattern.size()) {
        if (pattern[p] == '%') {
            while (p < pattern.size() && pattern[p] == '%') ++p;
            if (p == pattern.size()) return true;
            for (size_t k = n; k <= name.size(); ++k)
                if (matches(name, k, pattern, p)) return true;
            return false;
        }
        if (n >= name.size()) return false;
        if (pattern[p] != '_' && fold(pattern[p]) != fold(name[n])) return false;
        ++n;
        ++p;
    }
    return n == name.size();
}

// The cursor's column of the name, case ignored; -1 when there is none.
int32_t column_index(const table_cursor* cursor, const char* name) {
    const table_desc* table = cursor->ctx->table;
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const std::string have = column_name(table->columns[cursor->columns[k]]);
        std::string want = name;
        if (have.size() != want.size()) continue;
        bool same = true;
        for (size_t i = 0; i < have.size() && same; ++i) same = fold(have[i]) == fold(want[i]);
        if (same) return k;
    }
    return -1;
}

int list(zor_session& s, table_cursor* cursor, const tables_args& a) {
    const char* const names[] = {"TABLE_NAME", "TABLE_TYPE"};
    int32_t at[2];
    for (int i = 0; i < 2; ++i) {
        at[i] = column_index(cursor, names[i]);
        if (at[i] < 0) {
            std::fprintf(stderr, "zor: tables: the table list has no column %s\n", names[i]);
            return EXIT_FAILED;
        }
    }
    const table_desc* table = cursor->ctx->table;
    std::vector<std::vector<std::string>> rows{{"name", "type"}};
    if (a.csv) std::fputs(csv_record({"name", "type"}).c_str(), stdout);
    for (;;) {
        const int32_t rc = s.ops()->next_row(s.vector(), cursor);
        if (rc == X_WEOF) break;
        if (rc < 0) return zor_report("tables", rc);
        std::vector<std::string> row;
        for (const int32_t k : at) row.push_back(host_value_text(table->columns[cursor->columns[k]], cursor->current_row));
        if (a.has_pattern && !matches(row[0], 0, a.pattern, 0)) continue;
        if (a.csv) std::fputs(csv_record(row).c_str(), stdout);
        else rows.push_back(std::move(row));
    }
    if (!a.csv) {
        print_aligned(rows);
        std::printf("(%zu table%s)\n", rows.size() - 1, rows.size() == 2 ? "" : "s");
    }
    return EXIT_OK;
}

}  // namespace

int zor_tables(const std::vector<std::string>& args) {
    tables_args a;
    if (!parse(args, &a)) {
        const bool help = zor_asks_help(args);
        std::fputs(k_tables_usage, help ? stdout : stderr);
        return help ? EXIT_OK : EXIT_USAGE;
    }
    zor_session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    catalog_request request{};
    request.kind = CATALOG_TABLE_LIST;
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_catalog(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("tables", rc);
    int exit_code = list(s, cursor, a);
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0 && exit_code == EXIT_OK) exit_code = zor_report("close", rc);
    return exit_code;
}

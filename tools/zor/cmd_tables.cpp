// zor tables: the table list of a library (the engine's duqmem through the
// host's catalog road), each table's name, type and remarks. The driver
// describes the first four columns of the list only, so the remarks come
// from a read of the "ODBC::SQLTables" pseudo-table over the same catalogs
// and schemas, matched to the list's tables by catalog, schema and name.
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/dravello.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "records/option_names.h"
#include "tools/zor/csv.h"
#include "tools/zor/host_values.h"
#include "tools/zor/table_print.h"
#include "tools/zor/command_line.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_tables_usage[] =
    "usage: zor [--trace] tables 'LIBNAME options' [PATTERN] [--csv]\n"
    "\n"
    "Lists the tables of the library through the engine driver's table list: the\n"
    "catalog (QUALIFIER=) and schema (SCHEMA=) of the LIBNAME options narrow it as the\n"
    "data source allows. Each table's name, type (TABLE, VIEW, ...) and remarks (the\n"
    "comment the data source keeps for it; empty when it has none or the data source\n"
    "keeps none) are printed as an aligned table; with --csv, CSV with a header line.\n"
    "PATTERN keeps the tables whose name matches it, case ignored: % matches any run of\n"
    "characters, _ any one character, and the data source's search-pattern escape (\\ on\n"
    "the drivers here) before _, % or itself matches that character alone (sales\\_% keeps\n"
    "the names that begin with sales_). An empty PATTERN is refused: leave it out to list\n"
    "every table. With SCHEMA= on a data source that reports no schemas, a note says so.\n"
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

// % any run, _ one character, the escape and a character that character
// itself, anything else itself (case ignored). An escape at the end is itself.
bool matches(const std::string& name, size_t n, const std::string& pattern, size_t p, char escape) {
    while (p < pattern.size()) {
        if (pattern[p] == '%') {
            while (p < pattern.size() && pattern[p] == '%') ++p;
            if (p == pattern.size()) return true;
            for (size_t k = n; k <= name.size(); ++k)
                if (matches(name, k, pattern, p, escape)) return true;
            return false;
        }
        if (n >= name.size()) return false;
        const bool escaped = escape && pattern[p] == escape && p + 1 < pattern.size();
        if (escaped) ++p;
        if ((escaped || pattern[p] != '_') && fold(pattern[p]) != fold(name[n])) return false;
        ++n;
        ++p;
    }
    return n == name.size();
}

// One character of an SQLGetInfo text answer; 0 when the driver has none.
char info_character(conn_block* library, int32_t info) {
    char text[8] = {};
    int16_t length = 0;
    diag_record quiet{};
    const int32_t rc = odbc_call<ov_getinfo_fn>(standin::host(), OV_SQLGETINFO, library, info, text,
                                                static_cast<int32_t>(sizeof text), &length, &quiet);
    return (rc == 0 || rc == 1) && length == 1 ? text[0] : 0;
}

uint32_t info_mask(conn_block* library, int32_t info) {
    uint32_t mask = 0;
    int16_t length = 0;
    diag_record quiet{};
    const int32_t rc = odbc_call<ov_getinfo_fn>(standin::host(), OV_SQLGETINFO, library, info, &mask,
                                                static_cast<int32_t>(sizeof mask), &length, &quiet);
    return rc == 0 || rc == 1 ? mask : UINT32_MAX;
}

constexpr int32_t k_info_search_pattern_escape = 14;  // SQL_SEARCH_PATTERN_ESCAPE
constexpr int32_t k_info_schema_usage = 91;           // SQL_SCHEMA_USAGE
constexpr int32_t k_info_catalog_usage = 92;          // SQL_CATALOG_USAGE

// SCHEMA= on a data source without schemas narrows nothing: the list is
// the driver's answer all the same, and the user is told where to look.
void note_schema_without_schemas(conn_block* library) {
    const optentry* schema =
        library->libname_opts.driver_table ? &library->libname_opts.driver_table[LIB_SCHEMA] : nullptr;
    if (!schema || !schema->present || !schema->value || schema->value->value.length <= 0) return;
    if (info_mask(library, k_info_schema_usage) != 0) return;
    if (info_mask(library, k_info_catalog_usage) != 0 && info_mask(library, k_info_catalog_usage) != UINT32_MAX)
        std::fprintf(stderr, "zor: tables: note: the data source reports no schemas, so SCHEMA= narrows nothing; "
                             "its databases are catalogs: QUALIFIER= names one\n");
    else
        std::fprintf(stderr, "zor: tables: note: the data source reports no schemas, so SCHEMA= narrows nothing\n");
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

struct listed_table {
    std::string catalog, schema, name, type;
};
using table_key = std::tuple<std::string, std::string, std::string>;

// The first of the names the cursor has a column for; -1 when none (the
// first two columns of a table list go by their ODBC 3 or ODBC 2 names).
int32_t column_of(const table_cursor* cursor, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const int32_t k = column_index(cursor, name); k >= 0) return k;
    return -1;
}

std::string value_at(const table_cursor* cursor, int32_t k) {
    if (k < 0) return {};
    return host_value_text(cursor->ctx->table->columns[cursor->columns[k]], cursor->current_row);
}

// The list's tables whose name matches the pattern, in the list's order.
int read_list(zor_session& s, table_cursor* cursor, const tables_args& a, char escape,
              std::vector<listed_table>* out) {
    const int32_t name_at = column_index(cursor, "TABLE_NAME");
    const int32_t type_at = column_index(cursor, "TABLE_TYPE");
    if (name_at < 0 || type_at < 0) {
        std::fprintf(stderr, "zor: tables: the table list has no column %s\n", name_at < 0 ? "TABLE_NAME" : "TABLE_TYPE");
        return EXIT_FAILED;
    }
    const int32_t catalog_at = column_of(cursor, {"TABLE_CAT", "TABLE_QUALIFIER"});
    const int32_t schema_at = column_of(cursor, {"TABLE_SCHEM", "TABLE_OWNER"});
    for (;;) {
        const int32_t rc = s.ops()->next_row(s.vector(), cursor);
        if (rc == X_WEOF) return EXIT_OK;
        if (rc < 0) return zor_report("tables", rc);
        listed_table t{value_at(cursor, catalog_at), value_at(cursor, schema_at), value_at(cursor, name_at),
                       value_at(cursor, type_at)};
        if (a.has_pattern && !matches(t.name, 0, a.pattern, 0, escape)) continue;
        out->push_back(std::move(t));
    }
}

// One argument of an "ODBC::" text. The argument runs from its opening
// quote to the next quote of the same kind, with no way to escape one, and
// holds at most 64 bytes: a value that has both quote kinds or is longer
// goes as empty (null: every schema, or the current catalog), and the
// match on the exact names keeps the rest out. An empty value goes as null too, so the catalog or
// schema the list left out is left out here as well.
std::string pseudo_arg(const std::string& value) {
    constexpr size_t k_longest = 64;
    if (value.size() > k_longest) return "''";
    if (value.find('\'') == std::string::npos) return "'" + value + "'";
    if (value.find('"') == std::string::npos) return "\"" + value + "\"";
    return "''";
}

// The remarks of every table of one catalog and schema, keyed by catalog,
// schema and name. The schema is a search pattern to SQLTables: a "_" in it
// may also take in a schema that differs there, which the match on the
// exact names leaves out.
int read_remarks(zor_session& s, const std::string& catalog, const std::string& schema,
                 std::map<table_key, std::string>* out) {
    const std::string text = "ODBC::SQLTables(" + pseudo_arg(catalog) + "," + pseudo_arg(schema) + ",'%','')";
    read_request request{};
    request.table = text.data();
    request.table_length = static_cast<int32_t>(text.size());
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("tables: remarks", rc);
    const int32_t catalog_at = column_of(cursor, {"TABLE_CAT", "TABLE_QUALIFIER"});
    const int32_t schema_at = column_of(cursor, {"TABLE_SCHEM", "TABLE_OWNER"});
    const int32_t name_at = column_index(cursor, "TABLE_NAME");
    const int32_t remarks_at = column_index(cursor, "REMARKS");
    int exit_code = EXIT_OK;
    // A result without the column (a driver that keeps no remarks) leaves
    // every table's remarks empty.
    while (name_at >= 0 && remarks_at >= 0) {
        rc = s.ops()->next_row(s.vector(), cursor);
        if (rc == X_WEOF) break;
        if (rc < 0) {
            exit_code = zor_report("tables: remarks", rc);
            break;
        }
        (*out)[{value_at(cursor, catalog_at), value_at(cursor, schema_at), value_at(cursor, name_at)}] =
            value_at(cursor, remarks_at);
    }
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0 && exit_code == EXIT_OK) exit_code = zor_report("close", rc);
    return exit_code;
}

void print(const std::vector<listed_table>& tables, const std::map<table_key, std::string>& remarks, bool csv) {
    const std::vector<std::string> header{"name", "type", "remarks"};
    std::vector<std::vector<std::string>> rows{header};
    if (csv) std::fputs(csv_record(header).c_str(), stdout);
    for (const listed_table& t : tables) {
        const auto found = remarks.find({t.catalog, t.schema, t.name});
        std::vector<std::string> row{t.name, t.type, found == remarks.end() ? std::string() : found->second};
        if (csv) std::fputs(csv_record(row).c_str(), stdout);
        else rows.push_back(std::move(row));
    }
    if (!csv) {
        print_aligned(rows);
        std::printf("(%zu table%s)\n", tables.size(), tables.size() == 1 ? "" : "s");
    }
}

}  // namespace

int zor_tables(const std::vector<std::string>& args) {
    tables_args a;
    if (!parse(args, &a))
        return zor_refused(k_tables_usage, {"tables", {"--csv"}, {}, 1, 2, "'LIBNAME options' [PATTERN]"}, args);
    if (a.has_pattern && a.pattern.empty()) {
        std::fprintf(stderr, "zor: tables: the PATTERN is empty; leave it out to list every table (zor tables --help)\n");
        return EXIT_USAGE;
    }
    zor_session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    note_schema_without_schemas(s.library());
    const char escape = a.has_pattern ? info_character(s.library(), k_info_search_pattern_escape) : 0;
    catalog_request request{};
    request.kind = CATALOG_TABLE_LIST;
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_catalog(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("tables", rc);
    std::vector<listed_table> tables;
    int exit_code = read_list(s, cursor, a, escape, &tables);
    rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0 && exit_code == EXIT_OK) exit_code = zor_report("close", rc);
    if (exit_code != EXIT_OK) return exit_code;

    std::set<std::pair<std::string, std::string>> scopes;
    for (const listed_table& t : tables) scopes.insert({t.catalog, t.schema});
    std::map<table_key, std::string> remarks;
    for (const auto& [catalog, schema] : scopes)
        if ((exit_code = read_remarks(s, catalog, schema, &remarks)) != EXIT_OK) return exit_code;
    print(tables, remarks, a.csv);
    return EXIT_OK;
}

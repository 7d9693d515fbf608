// zor read and zor describe: a table of a library through the engine's
// read road, printed as an aligned table or CSV, or its columns described.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/driver_records.h"
#include "engine/query/column_record.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/host_values.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"

namespace {

const char k_read_usage[] =
    "usage: zor [--trace] read 'LIBNAME options' TABLE ['data-set options'] [--csv] [--obs N] [--stats]\n"
    "\n"
    "Reads the table of the library through the engine driver and prints its columns\n"
    "(name, host type, format) and its rows as an aligned table; with --csv, CSV with a\n"
    "header line. Numbers are printed in their shortest exact form, dates, times and\n"
    "datetimes in ISO 8601, character values without trailing blanks, binary values in\n"
    "hexadecimal, missing values empty. --obs N stops after N rows. READBUFF=N in the\n"
    "data-set options reads N rows per fetch. --stats prints, after the rows, on standard\n"
    "error: the rows read, the seconds from the open to the last row, rows per second\n"
    "and the peak resident memory of the process.\n"
    "Exit code 0 when the table was read, 1 when a step failed (its message is printed),\n"
    "2 for a wrong command line.\n";

const char k_describe_usage[] =
    "usage: zor [--trace] describe 'LIBNAME options' TABLE ['data-set options']\n"
    "\n"
    "Describes the table of the library through the engine driver: for each column its\n"
    "DBMS type, host type, format, width and length.\n"
    "Exit code 0 when the table was described, 1 when a step failed, 2 for a wrong\n"
    "command line.\n";

struct read_args {
    std::string libname, table, dataset;
    bool csv = false;
    bool stats = false;
    long long obs = -1;
};

bool parse(const std::vector<std::string>& args, bool for_read, read_args* out) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (for_read && args[i] == "--csv") {
            out->csv = true;
        } else if (for_read && args[i] == "--stats") {
            out->stats = true;
        } else if (for_read && args[i] == "--obs") {
            if (i + 1 >= args.size()) return false;
            char* end = nullptr;
            out->obs = std::strtoll(args[++i].c_str(), &end, 10);
            if (!end || *end != 0 || out->obs < 0) return false;
        } else if (args[i].rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 3 || positional[1].empty()) return false;
    out->libname = positional[0];
    out->table = positional[1];
    if (positional.size() == 3) out->dataset = positional[2];
    return true;
}

int fail(const char* what, int32_t status) {
    std::fprintf(stderr, "zor: %s: %s\n", what, standin::status_message(status).c_str());
    return EXIT_FAILED;
}

std::string column_name(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}

// The column's type as the data source described it: the SQL type with
// its size, precision and scale (the declared type before a DBZORTYPE
// override).
std::string dbms_type_name(const table_column& c) {
    const auto* record = static_cast<const column_record*>(c.column_record);
    if (!record) return {};
    const col_desc& d = record->desc;
    const int16_t type = record->declared_sql_type ? record->declared_sql_type : d.sql_type;
    const int64_t size = record->declared_sql_type ? record->declared_column_size : static_cast<int64_t>(d.column_size);
    const auto sized = [&](const char* name) { return std::string(name) + "(" + std::to_string(size) + ")"; };
    switch (type) {
        case 1: return sized("CHAR");
        case 12: return sized("VARCHAR");
        case -1: return "LONGVARCHAR";
        case -8: return sized("WCHAR");
        case -9: return sized("WVARCHAR");
        case -10: return "WLONGVARCHAR";
        case -2: return sized("BINARY");
        case -3: return sized("VARBINARY");
        case -4: return "LONGVARBINARY";
        case 2:
        case 3:
            return std::string(type == 2 ? "NUMERIC(" : "DECIMAL(") + std::to_string(size) + "," +
                   std::to_string(record->declared_sql_type ? record->declared_decimals : d.decimal_digits) + ")";
        case 4: return "INTEGER";
        case 5: return "SMALLINT";
        case -5: return "BIGINT";
        case -6: return "TINYINT";
        case -7: return "BIT";
        case 6: return "FLOAT";
        case 7: return "REAL";
        case 8: return "DOUBLE";
        case 91: return "DATE";
        case 92: return "TIME";
        case 93: return "TIMESTAMP(" + std::to_string(d.decimal_digits) + ")";
        case -11: return "GUID";
        default: return "SQL type " + std::to_string(type);
    }
}

std::string csv_field(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char ch : v) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

void print_csv_line(const std::vector<std::string>& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) out += (i ? "," : "") + csv_field(line[i]);
    std::printf("%s\n", out.c_str());
}

// After the rows: how many, how fast, and the process's peak resident memory.
void print_stats(long long rows, double seconds) {
    std::fflush(stdout);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double per_second = seconds > 0 ? static_cast<double>(rows) / seconds : 0;
    std::fprintf(stderr, "rows %lld, seconds %.3f, rows per second %.0f, peak memory %.1f MiB\n", rows, seconds,
                 per_second, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Display width of UTF-8 text: one per character.
size_t width_of(const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

void print_aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], width_of(row[i]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - width_of(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

// One library connected for the command's life.
class session {
public:
    int32_t start(const std::string& libname) {
        zor_host_start();
        int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
        if (rc != 0) return report("the engine cannot be registered", rc);
        if (!zor_emulation_bind()) return -1;
        ops_ = engine_ops_of(request_.engine_interface);
        rc = ops_->library_options(vector(), libname.data(), static_cast<int32_t>(libname.size()), 0, &library_);
        if (rc != 0) return report("LIBNAME options", rc);
        rc = ops_->connect_library(vector(), library_);
        if (rc != 0) return report("connect", rc);
        connected_ = true;
        return 0;
    }
    ~session() {
        if (connected_) {
            const int32_t rc = ops_->disconnect_library(vector(), library_);
            if (rc != 0) fail("disconnect", rc);
        }
        if (library_) ops_->release_library(vector(), library_);
        zor_emulation_unbind();
        if (module_) standin::shutdown_engine(request_.vector, module_);
        standin::host_stop();
    }
    int32_t report(const char* what, int32_t rc) {
        fail(what, rc);
        return rc;
    }
    dbms_vector* vector() const { return request_.vector; }
    const engine_interface_ops* ops() const { return ops_; }
    conn_block* library() const { return library_; }
    conn_block* connection() const { return cursor_connection_; }
    void set_connection(conn_block* c) { cursor_connection_ = c; }

private:
    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    conn_block* library_ = nullptr;
    conn_block* cursor_connection_ = nullptr;
    bool connected_ = false;
};

int32_t open(session& s, const read_args& a, uint32_t flags, table_cursor** cursor) {
    read_request request{};
    request.table = a.table.data();
    request.table_length = static_cast<int32_t>(a.table.size());
    request.dataset_options = a.dataset.data();
    request.dataset_length = static_cast<int32_t>(a.dataset.size());
    request.flags = flags;
    const int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, cursor);
    if (rc != 0) s.report(flags & READREQ_DESCRIBE_ONLY ? "describe" : "open", rc);
    return rc;
}

int close(session& s, table_cursor* cursor, int exit_code) {
    const int32_t rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0) {
        fail("close", rc);
        return EXIT_FAILED;
    }
    return exit_code;
}

int usage(const char* text, const std::vector<std::string>& args, bool* done) {
    *done = true;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(text, stdout);
        return EXIT_OK;
    }
    std::fputs(text, stderr);
    return EXIT_USAGE;
}

}  // namespace

int zor_read(const std::vector<std::string>& args) {
    read_args a;
    bool done = false;
    if (!parse(args, true, &a)) return usage(k_read_usage, args, &done);
    session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    const auto started = std::chrono::steady_clock::now();
    table_cursor* cursor = nullptr;
    if (open(s, a, 0, &cursor) != 0) return EXIT_FAILED;

    const table_desc* table = cursor->ctx->table;
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header;
    for (int32_t k = 0; k < cursor->column_count; ++k) header.push_back(column_name(table->columns[cursor->columns[k]]));
    int exit_code = EXIT_OK;
    long long rows = 0;
    // CSV goes out row by row, so a large table is never held in memory.
    if (a.csv) print_csv_line(header);
    while (a.obs < 0 || rows < a.obs) {
        const int32_t rc = s.ops()->next_row(s.vector(), cursor);
        if (rc == X_WEOF) break;
        if (rc < 0) {
            exit_code = fail("read", rc);
            break;
        }
        std::vector<std::string> line;
        for (int32_t k = 0; k < cursor->column_count; ++k)
            line.push_back(host_value_text(table->columns[cursor->columns[k]], cursor->current_row));
        if (a.csv) print_csv_line(line);
        else lines.push_back(std::move(line));
        ++rows;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (exit_code == EXIT_OK) {
        if (!a.csv) {
            std::vector<std::vector<std::string>> columns{{"column", "host type", "format"}};
            for (int32_t k = 0; k < cursor->column_count; ++k) {
                const table_column& c = table->columns[cursor->columns[k]];
                columns.push_back({column_name(c), host_kind_name(c), format_text(c)});
            }
            print_aligned(columns);
            std::printf("\n");
            std::vector<std::vector<std::string>> all{header};
            all.insert(all.end(), lines.begin(), lines.end());
            print_aligned(all);
            std::printf("(%lld row%s)\n", rows, rows == 1 ? "" : "s");
        }
    }
    if (a.stats) print_stats(rows, seconds);
    return close(s, cursor, exit_code);
}

int zor_describe(const std::vector<std::string>& args) {
    read_args a;
    bool done = false;
    if (!parse(args, false, &a)) return usage(k_describe_usage, args, &done);
    session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    table_cursor* cursor = nullptr;
    if (open(s, a, READREQ_DESCRIBE_ONLY, &cursor) != 0) return EXIT_FAILED;
    const table_desc* table = cursor->ctx->table;
    std::vector<std::vector<std::string>> lines{{"column", "DBMS type", "host type", "format", "width", "length"}};
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = table->columns[cursor->columns[k]];
        lines.push_back({column_name(c), dbms_type_name(c), host_kind_name(c), format_text(c),
                         std::to_string(c.format_width), std::to_string(c.value_length)});
    }
    print_aligned(lines);
    return close(s, cursor, EXIT_OK);
}

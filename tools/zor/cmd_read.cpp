// zor read and zor describe: a table of a library through the engine's
// read road, printed as an aligned table or CSV, or its columns described.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "engine/query/column_record.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/command_line.h"
#include "tools/zor/host_values.h"
#include "tools/zor/catalog_keys.h"
#include "tools/zor/lost_connection.h"
#include "tools/zor/read_keys.h"
#include "tools/zor/read_where.h"
#include "tools/zor/table_print.h"
#include "tools/zor/read_threads.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

using session = zor_session;

// Printed on standard output only when help is asked; any other wrong command line gets the fault
// from parse, or the shape's own explanation.
const char k_read_usage[] =
    "usage: zor [--trace] read 'LIBNAME options' TABLE ['data-set options'] [--csv] [--obs N] [--stats]\n"
    "                [--where 'host expression'] [--threads N] [--keys FILE.csv]\n"
    "\n"
    "Reads the table of the library through the engine driver and prints its columns\n"
    "(name, host type, format) and its rows as an aligned table; with --csv, CSV with a\n"
    "header line. Whole numbers of up to 15 digits are printed in full, other numbers in\n"
    "the shortest form that reads back the same; dates, times and datetimes in ISO 8601,\n"
    "character values without trailing blanks, binary values in hexadecimal. A missing\n"
    "value shows as (null) in the table and empty in CSV; the host holds a missing\n"
    "character value as blanks, so it shows empty like ''. A value with line ends goes\n"
    "on in the lines below, each line but its last marked with a + after the column.\n"
    "Columns are padded by display width (a CJK character takes two places, a combining\n"
    "mark none). --obs N stops after N rows. READBUFF=N in the\n"
    "data-set options reads N rows per fetch. --stats prints, after the rows, on standard\n"
    "error: the rows read, the seconds from the open to the last row, rows per second\n"
    "and the peak resident memory of the process.\n"
    "--where reads only the rows for which the host expression holds (comparisons, AND,\n"
    "OR, NOT, IN, BETWEEN, IS MISSING, arithmetic, host functions, constants such as\n"
    "'01JAN2020'd; texts in quotes; a column by its name, or by a name literal such as\n"
    "'IMDB Rating'n when the name is no plain word); what the driver can write goes to\n"
    "the data source, the rest is tested by the host; with --trace the statement shows\n"
    "what went to the data source.\n"
    "--threads N reads the table on N threads (the host's threaded read; rows come in\n"
    "the order the threads deliver them); the data-set options NO_PARTITION=YES and\n"
    "PARTITIONS='(id < 100) (id >= 100)' read it unthreaded or by the partitions given\n"
    "(zor options --list says how the partition column is chosen). On PostgreSQL the\n"
    "threads read one committed state of the table.\n"
    "--keys FILE.csv reads, for each row of the CSV file (its header names the key\n"
    "columns), the table's rows with that key through the keyed read; an empty field\n"
    "is a missing value, a number finds every row the host reads as its double, and\n"
    "the keys that find no row are counted in a warning. It goes with neither --where\n"
    "nor --threads.\n"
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
    // -1 means no limit; parse accepts only whole numbers from 0 upward for --obs.
    long long obs = -1;
    read_where where;
    // 0 means an unthreaded read; a positive count is capped to the usable cores in zor_read.
    int threads = 0;
    std::string threads_given;  // as written, for the note of a count past the cores
    std::string keys;
};

const command_shape k_read_shape{"read", {"--csv", "--stats"}, {"--obs", "--where", "--threads", "--keys"}, 2, 3,
                                 "'LIBNAME options' TABLE ['data-set options']"};
// Describe takes no options of its own, only the two or three positional arguments.
const command_shape k_describe_shape{"describe", {}, {}, 2, 3, "'LIBNAME options' TABLE ['data-set options']"};

// False with *fault set (or left empty for the shape to explain) when the
// command line is wrong.
bool parse(const std::vector<std::string>& args, bool for_read, read_args* out, std::string* fault) {
    // In order: the LIBNAME text, the TABLE, and optionally the data-set options.
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (for_read && args[i] == "--csv") {
            out->csv = true;
        } else if (for_read && args[i] == "--stats") {
            out->stats = true;
        } else if (for_read && args[i] == "--obs") {
            // A valued option given last returns false with the fault left empty, so usage() lets
            // the shape explain what is missing.
            if (i + 1 >= args.size()) return false;
            if (!whole_number(args[++i], 0, &out->obs)) return *fault = number_fault("--obs", 0, args[i]), false;
        } else if (for_read && take_where_option(args, &i, &out->where)) {
            if (out->where.bad) return *fault = where_fault(out->where), false;
        } else if (for_read && args[i] == "--threads") {
            if (i + 1 >= args.size()) return false;
            const std::string& given = args[++i];
            // A count of more digits than a number holds is still one past the cores.
            long long threads = 0;
            // A run of digits that whole_number refuses but that is not all zeros counts as more
            // threads than any core count. For example, a 30-digit count is accepted, while 0 or
            // 000 is refused.
            const bool digits = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
            if (!whole_number(given, 1, &threads) && !(digits && given.find_first_not_of('0') != std::string::npos))
                return *fault = number_fault("--threads", 1, given), false;
            // A count left at zero or below by an over-long number becomes the int maximum, which
            // capped_threads later reduces to the core count.
            if (threads <= 0) threads = std::numeric_limits<int>::max();
            out->threads = static_cast<int>(std::min<long long>(threads, std::numeric_limits<int>::max()));
            out->threads_given = given;
        } else if (for_read && args[i] == "--keys") {
            // --keys needs a file name that is not empty; otherwise the shape explains.
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            out->keys = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 3) return false;
    if (positional[1].empty()) return *fault = "the TABLE name is empty", false;
    // Keyed reads run through zor_read_keyed, which takes no where text or thread count.
    if (!out->keys.empty() && (out->threads > 0 || out->where.given))
        return *fault = "--keys goes with neither --where nor --threads", false;
    out->libname = positional[0];
    out->table = positional[1];
    if (positional.size() == 3) out->dataset = positional[2];
    return true;
}

int fail(const char* what, int32_t status) { return zor_report(what, status); }

// The column's type as the data source described it: the SQL type with
// its size, precision and scale (the declared type before a DBZORTYPE
// override).
std::string dbms_type_name(const table_column& c) {
    // A column with no column record gets an empty DBMS type in the describe listing.
    const auto* record = static_cast<const column_record*>(c.column_record);
    if (!record) return {};
    const col_desc& d = record->desc;
    // A declared type replaces both the described type and its size. A column described as
    // VARCHAR(40) but declared as type 1 with size 10 prints CHAR(10).
    const int16_t type = record->declared_sql_type ? record->declared_sql_type : d.sql_type;
    const int64_t size = record->declared_sql_type ? record->declared_column_size : static_cast<int64_t>(d.column_size);
    const auto sized = [&](const char* name) { return std::string(name) + "(" + std::to_string(size) + ")"; };
    // The cases are the ODBC SQL type codes; sized types print the chosen size in parentheses.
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
            // The scale follows the same choice as the size. Type 3 with size 10 and 2 decimals
            // prints DECIMAL(10,2).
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
        // The fraction digits always come from the described column, even when a declared type is
        // set.
        case 93: return "TIMESTAMP(" + std::to_string(d.decimal_digits) + ")";
        case -11: return "GUID";
        default: return "SQL type " + std::to_string(type);
    }
}

// After the rows: how many, how fast, and the process's peak resident memory.
void print_stats(long long rows, double seconds) {
    // Stdout is flushed first, so the rows are written out before the stats line goes to stderr.
    std::fflush(stdout);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // With zero seconds the rate is printed as 0 instead of dividing by zero.
    const double per_second = seconds > 0 ? static_cast<double>(rows) / seconds : 0;
    std::fprintf(stderr, "rows %lld, seconds %.3f, rows per second %.0f, peak memory %.1f MiB\n", rows, seconds,
                 per_second, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// The request points into the strings of a, so a must outlive the open. Flags carrying
// READREQ_DESCRIBE_ONLY make this the describe open.
int32_t open(session& s, const read_args& a, uint32_t flags, table_cursor** cursor) {
    read_request request{};
    request.table = a.table.data();
    request.table_length = static_cast<int32_t>(a.table.size());
    request.dataset_options = a.dataset.data();
    request.dataset_length = static_cast<int32_t>(a.dataset.size());
    request.flags = flags;
    apply_where(a.where, &request);
    const int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, cursor);
    // After the failure report, the schema hint and the table-case hint are tried, in that order.
    if (rc != 0) {
        s.report(flags & READREQ_DESCRIBE_ONLY ? "describe" : "open", rc);
        zor_hint_schema(s.ops(), s.vector(), s.library(), a.table);
        zor_hint_table_case(s, a.libname, a.table);
    }
    return rc;
}

// A close failure replaces the given exit code with EXIT_FAILED; otherwise the code from printing
// or describing passes through unchanged.
int close(session& s, table_cursor* cursor, int exit_code) {
    const int32_t rc = s.ops()->close_table(s.vector(), cursor);
    if (rc != 0) {
        fail("close", rc);
        return EXIT_FAILED;
    }
    return exit_code;
}

// A help request prints the full text on stdout and exits 0. Otherwise the fault from parse wins,
// and the shape explains the command line only when that fault is empty.
int usage(const char* text, const command_shape& shape, const std::vector<std::string>& args,
          const std::string& fault) {
    if (zor_asks_help(args)) {
        std::fputs(text, stdout);
        return EXIT_OK;
    }
    return zor_usage_fault(shape.command, fault.empty() ? command_line_fault(shape, args) : fault);
}

// More threads than the cores the process may run on only wait on each
// other: the read takes one per core.
int capped_threads(int asked, const std::string& given) {
    // A count within the cores is kept as given. Otherwise a note goes to stderr, and for example
    // --threads 64 on 8 usable cores reads on 8.
    const int cores = usable_cores();
    if (asked <= cores) return asked;
    std::fprintf(stderr, "zor read: --threads %s is more than the %d core%s this process may run on; reading on %d thread%s\n",
                 given.c_str(), cores, cores == 1 ? "" : "s", cores, cores == 1 ? "" : "s");
    return cores;
}

}  // namespace

int zor_read(const std::vector<std::string>& args) {
    read_args a;
    std::string fault;
    if (!parse(args, true, &a, &fault)) return usage(k_read_usage, k_read_shape, args, fault);
    // The cap is applied before the session starts, so its note comes before any connection
    // output.
    if (a.threads > 0) a.threads = capped_threads(a.threads, a.threads_given);
    lost_connection_outcome("read", "read", "the table " + a.table + " is as it was; what was printed is not all of it");
    session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    // The threaded read handles the rest of the command itself; parse has already refused --keys
    // together with --threads.
    if (a.threads > 0)
        return zor_read_threaded(s.vector(), s.ops(), s.library(),
                                 {a.table, a.dataset, a.threads, a.csv, a.stats, a.obs, a.where});
    // For a catalog pseudo-table, the keys are turned into a where text built from the described
    // columns. The describe cursor is closed before the real open, and the read then goes on as a
    // --where read.
    if (!a.keys.empty() && is_catalog_pseudo_table(a.table)) {
        // A key is a text or a number as its column is: the columns first.
        table_cursor* described = nullptr;
        if (open(s, a, READREQ_DESCRIBE_ONLY, &described) != 0) return EXIT_FAILED;
        std::string error;
        const bool written = catalog_keys_as_where(a.keys, *described->ctx->table, &a.where.text, &error);
        if (close(s, described, EXIT_OK) != EXIT_OK) return EXIT_FAILED;
        if (!written) {
            std::fprintf(stderr, "zor: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        a.where.given = true;
        a.keys.clear();
    }
    // Any other table with keys goes through the keyed read, without timing or the --stats line.
    if (!a.keys.empty()) return zor_read_keyed(s, {a.table, a.dataset, a.keys, print_options{a.csv, a.obs}});
    // The clock starts before the open, so the seconds in --stats include the open and the
    // printing of every row.
    const auto started = std::chrono::steady_clock::now();
    table_cursor* cursor = nullptr;
    if (open(s, a, 0, &cursor) != 0) return EXIT_FAILED;

    long long rows = 0;
    const int exit_code = print_rows(s, cursor, print_options{a.csv, a.obs}, &rows);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (a.stats) print_stats(rows, seconds);
    // The cursor is closed even when printing failed; the printing exit code stands unless the
    // close fails.
    return close(s, cursor, exit_code);
}

int zor_describe(const std::vector<std::string>& args) {
    read_args a;
    std::string fault;
    // Parse runs with for_read false, so every read option is refused here.
    if (!parse(args, false, &a, &fault)) return usage(k_describe_usage, k_describe_shape, args, fault);
    session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    table_cursor* cursor = nullptr;
    if (open(s, a, READREQ_DESCRIBE_ONLY, &cursor) != 0) return EXIT_FAILED;
    const table_desc* table = cursor->ctx->table;
    std::vector<std::vector<std::string>> lines{{"column", "DBMS type", "host type", "format", "width", "length"}};
    // One line per cursor column, in cursor order, each mapped through cursor->columns to its
    // table column.
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = table->columns[cursor->columns[k]];
        lines.push_back({column_name(c), dbms_type_name(c), host_kind_name(c), format_text(c),
                         std::to_string(c.format_width), std::to_string(c.value_length)});
    }
    print_aligned(lines);
    return close(s, cursor, EXIT_OK);
}

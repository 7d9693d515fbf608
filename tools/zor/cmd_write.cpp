// zor write: a new table of a library from a CSV file with a header line,
// through the engine's write road (the output open creates the table, each
// row goes to the driver's insert, the close commits).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/bulk_copy_target.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/command_line.h"
#include "tools/zor/load_signals.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/table_load.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_write_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza|synapse] write [--bulk-copy] 'LIBNAME options' TABLE FILE.csv ['data-set options']\n"
    "           [--replace] [--keep-partial] [--delimiter CHAR] [--no-header] [--pad-short-rows]\n"
    "\n"
    "Creates the table in the library from a CSV file (RFC 4180: a header line that names\n"
    "the columns, fields separated by commas, quoted with \" when they hold commas, quotes\n"
    "or line ends) and inserts its rows through the engine driver.\n"
    "--delimiter CHAR separates the fields by CHAR instead of a comma: any one-byte\n"
    "character but a quote or a line end, '\\t' a tab (--delimiter ';' for a\n"
    "semicolon-separated file, --delimiter ' ' where one blank ends each field); a\n"
    "field quoted with \" may hold it.\n"
    "--no-header reads the first line as data: the columns are named a, b, ... z, then\n"
    "aa, bb, ... zz, aaa, ... (the names csvkit gives the columns of a file without a\n"
    "header).\n"
    "A line with fewer fields than the header names is refused by its line; with\n"
    "--pad-short-rows its last fields are missing values instead (a note counts such\n"
    "lines). A line with more fields is always refused.\n"
    "A column whose values all read as numbers becomes numeric with a w.d format wide\n"
    "enough for them, one of ISO dates (2021-03-04) holds dates with a DATE format, one of ISO datetimes\n"
    "(2021-03-04T10:11:12.5) datetimes with a DATETIME format; any other column is\n"
    "character as wide as its widest value (in bytes), a column without any value\n"
    "character of width 1. An empty field is a missing value. A file separated by tabs,\n"
    "semicolons or blanks read without --delimiter (a header of one name that holds them\n"
    "and no comma; the refusal names the --delimiter that loads it), a JSON\n"
    "file (one that begins with [ or {), one in UTF-16 or with two byte-order marks and\n"
    "a header name with a NUL byte are refused before anything is created.\n"
    "PostgreSQL folds the names it is sent unquoted to lower case: a header that is a\n"
    "regular identifier (Title) becomes the column title, one that is not (US Gross)\n"
    "keeps its case. KEEP_COLUMN_NAMES=YES among the data-set options keeps every\n"
    "column name as written; KEEP_TABLE_NAMES=YES among the LIBNAME options keeps the\n"
    "table's name (read such a table with KEEP_TABLE_NAMES=YES too).\n"
    "A table that exists is refused unless --replace is given: the rows then go into a\n"
    "table of a new name, which takes the old one's place (drop and rename) only once\n"
    "every row is in and committed;\n"
    "until then, and after any failure, the old table stays as it was. The new table has\n"
    "the columns of the file, not the old table's indexes, grants or views. The data-set\n"
    "options go to the output open (INSERTBUFF=N inserts N rows per execute; without it zor sends arrays\n"
    "of about 1 MiB, 100 to 1000 rows; BULKLOAD=YES loads through\n"
    "the data source's bulk loader: with --emulate netezza an external table fed through a\n"
    "named pipe, or through a data file with BL_USE_PIPE=NO).\n"
    "--bulk-copy (with --emulate sqlserver) sends the rows through the host's bulk-copy\n"
    "service instead of INSERT statements: the open runs on a connection made for bulk\n"
    "copy, every row goes with bcp_sendrow, the close commits the copy with bcp_done. The\n"
    "service loads the rows into the table in batches through a second connection of\n"
    "its own to the data source of the LIBNAME (DB=, UID=, PWD=); the data-set option\n"
    "BL_OPTIONS gives the copy's hints. A failed batch fails the write (its rows are not\n"
    "in the table).\n"
    "A failed row is named by its line, also when it failed within an array (the array's\n"
    "rows are sent again one at a time to find it).\n"
    "A write that fails after it created the table, or is interrupted (SIGINT, SIGTERM),\n"
    "rolls its rows back and drops the table again (where the data source's DDL is\n"
    "transactional, as PostgreSQL's, the CREATE goes with the rows: a lost connection\n"
    "leaves no table); a table it cannot drop is named. With --keep-partial the table\n"
    "stays with exactly the rows before the failing one (with --replace they go into the\n"
    "new table beside the old one), or the message says how many it holds.\n"
    "Exit code 0 when every row was written, 1 when a step failed (its message is\n"
    "printed), 2 for a wrong command line, 130 or 143 when interrupted by SIGINT or SIGTERM.\n";

// Filled by parse: the three or four positional arguments in order, the three flags, and the CSV
// dialect that the reading options change.
struct write_args {
    std::string libname, table, file, dataset;
    bool replace = false;
    bool bulk_copy = false;
    bool keep_partial = false;
    csv_dialect dialect;
};

// False for a wrong command line; *fault says what is wrong when the shape
// cannot (a delimiter that cannot be one).
bool parse(const std::vector<std::string>& args, write_args* out, std::string* fault) {
    std::vector<std::string> positional;
    // Both are set because this command has --delimiter and --pad-short-rows, so the CSV refusals
    // may name them as the way to load the file.
    out->dialect.names_delimiter_option = out->dialect.names_padding_option = true;
    // An option may stand anywhere among the arguments; any other word beginning with "--" refuses
    // with an empty fault, and command_line_fault then names it as unknown.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--replace") out->replace = true;
        else if (arg == "--bulk-copy") out->bulk_copy = true;
        else if (arg == "--keep-partial") out->keep_partial = true;
        else if (arg == "--no-header") out->dialect.header = false;
        else if (arg == "--pad-short-rows") out->dialect.pad_short_rows = true;
        else if (arg == "--delimiter") {
            // A trailing --delimiter refuses with an empty fault, which the shape reports as
            // needing a value; ++i consumes the value so it is never positional, and
            // csv_delimiter_option fills the fault for a value such as "ab".
            if (i + 1 >= args.size() || !csv_delimiter_option(args[++i], &out->dialect.delimiter, fault)) return false;
        } else if (arg.rfind("--", 0) == 0) return false;
        else positional.push_back(arg);
    }
    // An empty TABLE or FILE ("") is refused here although the shape counts it as an argument,
    // which is why zor_refused has its own fallback line.
    if (positional.size() < 3 || positional.size() > 4 || positional[1].empty() || positional[2].empty())
        return false;
    out->libname = positional[0];
    out->table = positional[1];
    out->file = positional[2];
    if (positional.size() == 4) out->dataset = positional[3];
    return true;
}

// The parsed rows of the file, each put into the host row as its columns say.
class csv_feed : public row_feed {
public:
    // The feed holds only references, so the table and columns must outlive it, as zor_write's
    // locals do.
    csv_feed(const csv_table& table, const std::vector<csv_column>& columns) : table_(table), columns_(columns) {}
    // Feeds rows in file order: each call answers 1 after putting row at_ and advancing, and
    // answers 0 once every row has been fed; a three-row table answers 1, 1, 1, then 0.
    int next(const table_desc* out, void* host_row) override {
        if (at_ >= table_.size()) return 0;
        put(at_++, out, host_row);
        return 1;
    }
    // Must follow the next() that put the row: it records that row (at_ - 1) under slot, growing
    // kept_ so that any slot fits, so put_kept can put the same row again later.
    void keep(size_t slot, const table_desc*, const void*) override {
        if (kept_.size() <= slot) kept_.resize(slot + 1);
        kept_[slot] = at_ - 1;
    }
    void put_kept(size_t slot, const table_desc* out, void* host_row) override { put(kept_[slot], out, host_row); }
    // This is always possible because the whole table is in memory; the next call to next() starts
    // again at the first row.
    bool restart() override {
        at_ = 0;
        return true;
    }
    std::string row_what(long long row) const override {
        return "write of the row on line " + std::to_string(table_.line(static_cast<size_t>(row)));
    }

private:
    // Column k of the host row takes field k, so out->columns must list the columns in the same
    // order as columns_ and hold at least as many.
    void put(size_t row, const table_desc* out, void* host_row) const {
        for (size_t k = 0; k < columns_.size(); ++k)
            csv_put_value(columns_[k], out->columns[k], table_.field(row, k), host_row);
    }
    const csv_table& table_;
    const std::vector<csv_column>& columns_;
    size_t at_ = 0;
    std::vector<size_t> kept_;
};

// Read in large blocks (a pipe as well as a file): a character at a time
// costs as much as parsing the file.
bool read_whole_file(const std::string& path, std::string* text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat st {};
    // A regular non-empty file reserves its size plus one, so the first read asks for more than
    // the file holds and comes back short; a 10-byte file gets room 11 or more and got 10.
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text->reserve(static_cast<size_t>(st.st_size) + 1);
    constexpr size_t k_block = size_t{1} << 20;
    size_t got = 0, room = 0;
    do {
        const size_t at = text->size();
        // Room is the string's unused capacity if there is any, else one 1 MiB block that resize
        // allocates, so a pipe grows block by block until a read comes back short.
        room = text->capacity() > at ? text->capacity() - at : k_block;
        text->resize(at + room);
        got = std::fread(text->data() + at, 1, room, in);
        text->resize(at + got);
    } while (got == room);
    const bool ok = !std::ferror(in);
    // errno is kept across fclose so that the strerror in zor_write reports the read's error, not
    // the close's; a failed fopen returns with fopen's errno.
    const int saved = errno;
    std::fclose(in);
    errno = saved;
    return ok;
}

// Each header field is one column of that name: a name longer than the data
// source takes is refused, never cut (two cut names could meet).
bool header_names_fit(const conn_block* library, const std::vector<csv_column>& columns) {
    const auto* record = library ? static_cast<const dbconstr*>(library->pdbconstr) : nullptr;
    // With no library, no record or no limit, or with a limit of zero or less, every name is
    // accepted.
    const int32_t longest = record && record->dbms_info ? record->dbms_info->max_column_name_len : -1;
    if (longest <= 0) return true;
    for (const csv_column& c : columns) {
        // Lengths are counted in bytes: with a limit of 30, a 31-byte name is refused, and the
        // first such name in header order is the one reported.
        if (c.name.size() <= static_cast<size_t>(longest)) continue;
        std::fprintf(stderr, "zor: write: the column name '%s' is longer than the %d bytes the data source takes\n",
                     shown_text(c.name).c_str(), longest);
        return false;
    }
    return true;
}

}  // namespace

// The file is read and parsed, and its columns inferred, before the session starts, so a malformed
// file is refused before any connection is made or any table is created.
int zor_write(const std::vector<std::string>& args) {
    write_args a;
    std::string fault;
    // The fault from parse, such as a bad delimiter value, wins; otherwise the shape finds the
    // fault from the five flags, the valued --delimiter, and three or four arguments.
    if (!parse(args, &a, &fault))
        return zor_refused(k_write_usage,
                           {"write", {"--replace", "--bulk-copy", "--keep-partial", "--no-header", "--pad-short-rows"},
                            {"--delimiter"}, 3, 4, "'LIBNAME options' TABLE FILE.csv ['data-set options']"},
                           args, fault);
    // This is checked after parsing, so a wrong command line is reported first; either refusal
    // answers the usage exit code.
    if (a.bulk_copy && !zor_emulating_sqlserver()) {
        std::fprintf(stderr, "zor: write: --bulk-copy needs --emulate sqlserver\n");
        return EXIT_USAGE;
    }
    load_signals_before("write", a.table);
    std::string text, error;
    if (!read_whole_file(a.file, &text)) {
        std::fprintf(stderr, "zor: write: cannot read the file '%s': %s\n", a.file.c_str(), std::strerror(errno));
        return EXIT_FAILED;
    }
    csv_table table;
    std::vector<csv_column> columns;
    // Columns are inferred only when the parse succeeded, and either failure prints one line
    // naming the file.
    if (!csv_parse(text, &table, &error, a.dialect) || !csv_infer_columns(table, &columns, &error)) {
        std::fprintf(stderr, "zor: write: %s: %s\n", a.file.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    if (table.padded() > 0)
        std::fprintf(stderr, "zor: write: NOTE: %zu row%s of %s had fewer fields than the %s: the fields left out "
                             "are missing values (the first such row on line %zu)\n",
                     table.padded(), table.padded() == 1 ? "" : "s", a.file.c_str(),
                     a.dialect.header ? "header names" : "first line", table.first_padded_line());
    // The table keeps its own copy of the fields, so the file text is no longer needed;
    // shrink_to_fit asks to give its memory back before the load.
    text.clear();
    text.shrink_to_fit();

    zor_session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    // This runs after the session starts because the name limit comes from the library's
    // connection record.
    if (!header_names_fit(s.library(), columns)) return EXIT_FAILED;
    zor_bulk_copy_loader loader;
    // Only --bulk-copy connects the loader; without it, the target gets the handle of a loader
    // that never connected.
    if (a.bulk_copy && !loader.connect("write", s.library())) return EXIT_FAILED;
    load_target target;
    target.command = "write";
    target.session = &s;
    target.library = s.library();
    target.libname = a.libname;
    target.table = a.table;
    target.dataset = a.dataset;
    target.columns = csv_host_columns(columns);
    target.replace = a.replace;
    target.keep_partial = a.keep_partial;
    target.bulk_copy_handle = loader.handle();
    target.done_text = "written to " + a.table;
    csv_feed feed(table, columns);
    long long written = 0;
    return load_table(target, feed, &written);
}

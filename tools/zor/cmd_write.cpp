// zor write: a new table of a library from a CSV file with a header line,
// through the engine's write road (the output open creates the table, each
// row goes to the driver's insert, the close commits).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/driver_records.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "platform/emulate/sqlserver_bulk_copy.h"
#include "tools/zor/bulk_copy_target.h"
#include "tools/zor/csv.h"
#include "tools/zor/csv_columns.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_write_usage[] =
    "usage: zor [--trace] [--emulate sqlserver|netezza|synapse] write [--bulk-copy] 'LIBNAME options' TABLE FILE.csv ['data-set options']\n"
    "           [--replace]\n"
    "\n"
    "Creates the table in the library from a CSV file (RFC 4180: a header line that names\n"
    "the columns, fields separated by commas, quoted with \" when they hold commas, quotes\n"
    "or line ends) and inserts its rows through the engine driver. A column whose values\n"
    "all read as numbers becomes numeric with a w.d format wide enough for them, one of ISO\n"
    "dates (2021-03-04) holds dates with a DATE format, one of ISO datetimes\n"
    "(2021-03-04T10:11:12.5) datetimes with a DATETIME format; any other column is\n"
    "character as wide as its widest value (in bytes), a column without any value\n"
    "character of width 1. An empty field is a missing value. A table that exists is\n"
    "refused unless --replace is given, which drops it first. The data-set options go to\n"
    "the output open (INSERTBUFF=N inserts N rows per execute; BULKLOAD=YES loads through\n"
    "the data source's bulk loader: with --emulate netezza an external table fed through a\n"
    "named pipe, or through a data file with BL_USE_PIPE=NO).\n"
    "--bulk-copy (with --emulate sqlserver) sends the rows through the host's bulk-copy\n"
    "service instead of INSERT statements: the open runs on a connection made for bulk\n"
    "copy, every row goes with bcp_sendrow, the close commits the copy with bcp_done. The\n"
    "service loads the rows into the table in batches through a second connection of\n"
    "its own to the data source of the LIBNAME (DB=, UID=, PWD=); the data-set option\n"
    "BL_OPTIONS gives the copy's hints. A failed batch fails the write (its rows are not\n"
    "in the table).\n"
    "Exit code 0 when every row was written, 1 when a step failed (its message is\n"
    "printed; a table created before the failure stays), 2 for a wrong command line.\n";

struct write_args {
    std::string libname, table, file, dataset;
    bool replace = false;
    bool bulk_copy = false;
};

bool parse(const std::vector<std::string>& args, write_args* out) {
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--replace") out->replace = true;
        else if (arg == "--bulk-copy") out->bulk_copy = true;
        else if (arg.rfind("--", 0) == 0) return false;
        else positional.push_back(arg);
    }
    if (positional.size() < 3 || positional.size() > 4 || positional[1].empty() || positional[2].empty())
        return false;
    out->libname = positional[0];
    out->table = positional[1];
    out->file = positional[2];
    if (positional.size() == 4) out->dataset = positional[3];
    return true;
}

bool read_whole_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Each header field is one column of that name: a name longer than the data
// source takes is refused, never cut (two cut names could meet).
bool header_names_fit(const conn_block* library, const std::vector<csv_column>& columns) {
    const auto* record = library ? static_cast<const dbconstr*>(library->pdbconstr) : nullptr;
    const int32_t longest = record && record->dbms_info ? record->dbms_info->max_column_name_len : -1;
    if (longest <= 0) return true;
    for (const csv_column& c : columns) {
        if (c.name.size() <= static_cast<size_t>(longest)) continue;
        std::fprintf(stderr, "zor: write: the column name '%s' is longer than the %d bytes the data source takes\n",
                     c.name.c_str(), longest);
        return false;
    }
    return true;
}

}  // namespace

int zor_write(const std::vector<std::string>& args) {
    write_args a;
    if (!parse(args, &a)) {
        const bool help = zor_asks_help(args);
        std::fputs(k_write_usage, help ? stdout : stderr);
        return help ? EXIT_OK : EXIT_USAGE;
    }
    if (a.bulk_copy && !zor_emulating_sqlserver()) {
        std::fprintf(stderr, "zor: write: --bulk-copy needs --emulate sqlserver\n");
        return EXIT_USAGE;
    }
    std::string text, error;
    if (!read_whole_file(a.file, &text)) {
        std::fprintf(stderr, "zor: write: cannot read the file '%s': %s\n", a.file.c_str(), std::strerror(errno));
        return EXIT_FAILED;
    }
    csv_table table;
    std::vector<csv_column> columns;
    if (!csv_parse(text, &table, &error) || !csv_infer_columns(table, &columns, &error)) {
        std::fprintf(stderr, "zor: write: %s: %s\n", a.file.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    text.clear();
    text.shrink_to_fit();

    std::string connect_string;
    if (a.bulk_copy) {
        connect_string = zor_bulk_copy_connect_string(a.libname, &error);
        if (connect_string.empty()) {
            std::fprintf(stderr, "zor: write: %s\n", error.c_str());
            return EXIT_FAILED;
        }
    }

    zor_session s;
    if (s.start(a.libname) != 0) return EXIT_FAILED;
    if (!header_names_fit(s.library(), columns)) return EXIT_FAILED;
    std::unique_ptr<emulate::bulk_copy_loader, void (*)(emulate::bulk_copy_loader*)> loader(
        nullptr, &emulate::bulk_copy_disconnect);
    if (a.bulk_copy) {
        emulate::serve_bulk_copy();
        loader.reset(emulate::bulk_copy_connect(connect_string, &error));
        if (!loader) {
            std::fprintf(stderr, "zor: write: the bulk-copy connection cannot be made: %s\n", error.c_str());
            return EXIT_FAILED;
        }
    }
    const std::vector<host_column_spec> specs = csv_host_columns(columns);
    output_table_spec spec{};
    spec.table = a.table.data();
    spec.table_length = static_cast<int32_t>(a.table.size());
    spec.dataset_options = a.dataset.data();
    spec.dataset_length = static_cast<int32_t>(a.dataset.size());
    spec.columns = specs.data();
    spec.column_count = static_cast<int32_t>(specs.size());
    spec.replace = a.replace ? 1 : 0;
    stmt_ctx* out = nullptr;
    int32_t rc = a.bulk_copy ? s.ops()->bulk_copy_open(s.vector(), s.library(), &spec, loader.get(), &out)
                             : s.ops()->output_open(s.vector(), s.library(), &spec, &out);
    if (rc == HOST_EREFUSED && !a.replace) {
        std::fprintf(stderr, "zor: write: the table %s exists already; add --replace to replace it\n",
                     a.table.c_str());
        return EXIT_FAILED;
    }
    if (rc != 0) return zor_report("write", rc);

    int exit_code = EXIT_OK;
    size_t written = 0;
    for (const csv_row& row : table.rows) {
        for (size_t k = 0; k < columns.size(); ++k)
            csv_put_value(columns[k], out->table->columns[k], row.fields[k], out->host_row);
        rc = s.ops()->output_row(s.vector(), out);
        if (rc < 0) {
            const std::string where = "write of the row on line " + std::to_string(row.line);
            exit_code = zor_report(where.c_str(), rc);
            break;
        }
        ++written;
    }
    rc = a.bulk_copy ? s.ops()->bulk_copy_close(s.vector(), out) : s.ops()->output_close(s.vector(), out);
    if (rc < 0 && exit_code == EXIT_OK) exit_code = zor_report("write (end of output)", rc);
    // A load that ends with a warning has its rows; the user still sees the warning's text.
    if (rc > 0)
        std::fprintf(stderr, "zor: write (end of output): %s\n", standin::status_message(rc).c_str());
    if (exit_code == EXIT_OK)
        std::printf("%zu row%s written to %s\n", written, written == 1 ? "" : "s", a.table.c_str());
    return exit_code;
}

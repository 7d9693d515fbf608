// zor read --threads N: the rows of every partition as the read threads
// hand them on, printed one block at a time.
#include "tools/zor/read_threads.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "host/threaded_read.h"
#include "records/driver_records.h"
#include "platform/host/standin.h"
#include "tools/zor/host_values.h"
#include "tools/zor/table_print.h"
#include "tools/zor/progress.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

// Quotes a field only when it holds a comma, a quote, a CR or an LF, and doubles each quote inside
// it. For example, a"b becomes "a""b".
std::string csv_field(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char ch : v) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// The state that the described and sink callbacks share through sink_arg. described fills columns
// once; each block given to sink is then read through those columns. Without --csv, the lines
// collect in an aligned table that is printed at the end. With --csv, each line goes straight to
// standard output.
struct printer {
    const threaded_read_args& args;
    std::vector<const table_column*> columns;
    std::unique_ptr<aligned_table> table;
    long long rows = 0;
    // csv is passed as rows_to_terminal because CSV rows reach standard output as they arrive,
    // while aligned rows wait for print_table.
    zor_progress progress{"read", args.csv};

    void line_out(const std::vector<std::string>& line) {
        if (!args.csv) {
            if (!table) table = std::make_unique<aligned_table>();
            table->add(line);
            return;
        }
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) out += (i ? "," : "") + csv_field(line[i]);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }

    // The header follows the cursor's column order, which the rows' values follow too. A column
    // with no name gets an empty heading.
    static void described(void* arg, const table_cursor* cursor) {
        auto* self = static_cast<printer*>(arg);
        const table_desc* table = cursor->ctx->table;
        std::vector<std::string> header;
        for (int32_t k = 0; k < cursor->column_count; ++k) {
            const table_column& c = table->columns[cursor->columns[k]];
            self->columns.push_back(&c);
            header.emplace_back(c.name ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string());
        }
        self->line_out(header);
    }

    // Enough rows for --obs, or an output that takes no more, ends the read.
    bool enough() const { return (args.obs >= 0 && rows >= args.obs) || !zor_output_ok(); }

    static bool sink(void* arg, int32_t, const void* rows, int32_t count, int64_t stride) {
        auto* self = static_cast<printer*>(arg);
        // enough() is tested before each row, so --obs cuts inside a block. With obs 5 and 3 rows
        // already printed, a block of 4 prints only 2.
        for (int32_t r = 0; r < count && !self->enough(); ++r) {
            const void* row = static_cast<const char*>(rows) + r * stride;
            std::vector<std::string> line;
            for (const table_column* c : self->columns)
                line.push_back(self->args.csv ? host_value_text(*c, row) : aligned_value(*c, row));
            self->line_out(line);
            ++self->rows;
            self->progress.update(self->rows);
        }
        // Returns false once --obs is met or standard output has failed.
        return !self->enough();
    }

    // The aligned table exists only after a line was added, but the row count is printed even when
    // it was not.
    void print_table() const {
        if (table) table->finish();
        std::printf("(%lld row%s)\n", rows, rows == 1 ? "" : "s");
    }
};

// Why the read was declined: the reason the read gives, else the host's
// message of the status without its ERROR: mark.
std::string decline_reason(const threaded_read_result& result) {
    if (result.message[0]) return result.message;
    std::string why = standin::status_message(result.decline);
    // Removes the 7 bytes of "ERROR: " only when the message starts with them.
    if (why.rfind("ERROR: ", 0) == 0) why.erase(0, 7);
    return why;
}

}  // namespace

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the affinity cannot be read, one core is assumed.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

int zor_read_threaded(dbms_vector* vector, const engine_interface_ops* ops, conn_block* library,
                      const threaded_read_args& args) {
    printer out{args, {}, {}, 0, zor_progress("read", args.csv)};
    threaded_read_request request{};
    request.read.table = args.table.data();
    request.read.table_length = static_cast<int32_t>(args.table.size());
    request.read.dataset_options = args.dataset.data();
    request.read.dataset_length = static_cast<int32_t>(args.dataset.size());
    apply_where(args.where, &request.read);
    request.threads = args.threads;
    request.sink = &printer::sink;
    request.described = &printer::described;
    request.sink_arg = &out;
    threaded_read_result result{};
    // Only the threaded read itself is timed, not the printing of the aligned table.
    const auto started = std::chrono::steady_clock::now();
    const int32_t rc = ops->threaded_read(vector, library, &request, &result);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The progress line is cleared before any message or table reaches the terminal.
    out.progress.end();
    if (rc != 0) {
        zor_report("read", rc);
        if (result.failed_partition >= 0 && result.message[0])
            std::fprintf(stderr, "zor: thread %d: %s\n", result.failed_partition, result.message);
        return EXIT_FAILED;
    }
    // CSV rows have already been written, so only the aligned form is printed here, after every
    // row has arrived.
    if (!args.csv) out.print_table();
    std::fflush(stdout);
    // A decline does not fail the read. The rows came anyway, and the reason follows them on
    // standard error.
    if (result.decline != 0) std::fprintf(stderr, "zor: read unthreaded: %s\n", decline_reason(result).c_str());
    if (args.stats) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
        std::fprintf(stderr, "threads %d, rows %lld, fetches %lld, seconds %.3f, rows per second %.0f, peak memory %.1f MiB\n",
                     result.threads, out.rows, static_cast<long long>(result.fetches), seconds, seconds > 0 ? static_cast<double>(out.rows) / seconds : 0,
                     static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    return EXIT_OK;
}

// COPY INTO as Azure Synapse runs it, for the emulation: the statement's
// table, columns, file URLs and WITH options; the files read from the
// storage stand-in in that format (delimiter, quote, gzip, first row) and
// loaded through libpq's COPY on a connection of its own; rejected rows
// written under the error file's folder as Synapse leaves them.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulate/netezza_load.h"

namespace emulate {

struct copy_into {
    std::string table;                 // as written
    std::vector<std::string> columns;  // as written (quoted)
    std::vector<std::string> urls;
    char delimiter = ',';
    char quote = '"';
    int first_row = 1;
    int64_t max_errors = 0;
    std::string error_file;  // a folder path of the file system, or empty
};

// The statement's parts, or nullopt when it is no COPY INTO.
std::optional<copy_into> parse_copy_into(std::string_view sql);

// One field list per data line of the text (quoted fields, doubled quotes,
// line ends inside quotes); false with the row number when a quote is not
// closed.
bool split_delimited(std::string_view text, char delimiter, char quote, std::vector<std::vector<std::optional<std::string>>>* rows);

// Loads the files: ok, the rows, or the failure. Rejected rows above
// max_errors fail the load; within it they go to
// <error_file>/_rejectedrows/<run>/row_<n>.csv.
// `stop`, when given and set, cancels the load as cancel_copy_into does.
load_outcome run_copy_into(const pg_target& pg, const copy_into& c, const std::atomic<bool>* stop = nullptr);

// Cancels the COPY INTO running now with this `stop` (set by the caller), as
// SQLCancel of its statement does: it stops at its row, rolls back and fails
// with 57014.
void cancel_copy_into(const std::atomic<bool>* stop);

}  // namespace emulate

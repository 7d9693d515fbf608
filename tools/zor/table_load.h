// The rows of zor write and zor copy into the new table of an output open.
// Rows go in insert arrays (chosen here when the options give no
// INSERTBUFF); a failed array's rows are sent again one at a time into a
// table made anew, so the failing row is named. A load that fails or is
// interrupted (SIGINT, SIGTERM) rolls its rows back and drops the table it
// created, or, with --keep-partial, writes exactly the rows before the
// failure anew (and counts what the table holds when that stops short).
// A replaced table stays as it was until every row is in the new one; the
// messages say what is left and claim no drop that did not happen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "tools/zor/option_words.h"

class zor_session;

// Where the rows come from.
class row_feed {
public:
    virtual ~row_feed() = default;
    // The next row's values into the open's host row: 1 a row, 0 no more,
    // -1 a failure the feed has reported.
    virtual int next(const table_desc* out_table, void* host_row) = 0;
    // The row just put stays at `slot` (below the array's row count) until
    // put_kept gives it again.
    virtual void keep(size_t slot, const table_desc* out_table, const void* host_row) = 0;
    virtual void put_kept(size_t slot, const table_desc* out_table, void* host_row) = 0;
    // From the first row again: false when it cannot (reported).
    virtual bool restart() = 0;
    // "write of the row on line 4", "copy: writing row 5": the row-th row (0-based).
    virtual std::string row_what(long long row) const = 0;
};

struct load_target {
    const char* command = "write";   // the word of the messages
    zor_session* session = nullptr;
    conn_block* library = nullptr;
    std::string libname;             // its option text: an INSERTBUFF given there is the user's
    std::string table;
    std::string dataset;             // the user's data-set options
    std::vector<host_column_spec> columns;
    bool replace = false;
    bool keep_partial = false;
    void* bulk_copy_handle = nullptr;  // the bulk-copy road instead of inserts
    std::string done_text;           // printed after the row count when every row went: "written to T"
};

// EXIT_OK, EXIT_FAILED (reported) or 128 + the signal that interrupted it.
int load_table(const load_target& target, row_feed& feed, long long* written);

// Rows per insert array when the options give none: an array of about
// 1 MiB, at least 100 and at most 1,000 rows.
int32_t default_insert_rows(const std::vector<host_column_spec>& columns);
inline constexpr int32_t k_insert_rows_min = 100, k_insert_rows_max = 1000;

/*
 * Prints the rows that a table cursor yields, either as CSV records written straight to standard
 * output or as an aligned text table that follows a smaller aligned table describing each column.
 * aligned_table splits each value into escaped lines and measures their display widths. It holds a
 * first block of rows so that their widths set the columns, then prints each later row as it
 * arrives. print_rows drives the loop: it pulls rows through a next_row callback, formats each
 * selected column, and stops at end of file, a failed read, the row limit or a failed write to
 * standard output.
 */
#include "tools/zor/table_print.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "host/status_codes.h"
#include "tools/zor/csv.h"
#include "tools/zor/display_width.h"
#include "tools/zor/host_values.h"
#include "tools/zor/progress.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

void print_csv(const std::vector<std::string>& fields) {
    const std::string line = csv_record(fields);
    // The record is written with its length rather than as a C string, so a value holding a zero
    // byte is not cut short.
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

std::string column_name(const table_column& c) {
    // A null name or a length of zero or less gives an empty name, so such a column shows an empty
    // header cell.
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}

std::string aligned_value(const table_column& c, const void* row) {
    // A missing value is shown as MISSING_SHOWN and never reaches host_value_text; CSV output
    // skips this and calls host_value_text directly.
    return host_value_missing(c, row) ? std::string(MISSING_SHOWN) : host_value_text(c, row);
}

void aligned_table::measure(const std::vector<cell>& row) {
    // widths_ only grows: a row with more cells than any before adds zero-width columns, and a
    // shorter row leaves the extra widths as they are.
    if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i)
        for (const std::string& line : row[i]) widths_[i] = std::max(widths_[i], display_width(line));
}

void aligned_table::print(const std::vector<cell>& row) const {
    // The row takes as many output lines as its tallest cell, and at least one. For example, cells
    // of 1, 3 and 2 lines give 3 output lines; on the second and third, the first cell prints only
    // its padding.
    size_t height = 1;
    for (const cell& c : row) height = std::max(height, c.size());
    for (size_t k = 0; k < height; ++k) {
        std::string out;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string piece = k < row[i].size() ? row[i][k] : std::string();
            out += piece;
            // A value that goes on in the next line has a + after its column.
            const bool goes_on = k + 1 < row[i].size();
            // Pads to the column width; the min keeps the size_t subtraction from wrapping. For
            // example, width 7 and a piece of width 3 give 4 blanks, then the two-character
            // separator.
            out += std::string(widths_[i] - std::min(widths_[i], display_width(piece)), ' ');
            out += goes_on ? "+ " : "  ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
}

// Each value is measured before it is held or printed, so a wider value that arrives while
// streaming widens its column from its own row on.
void aligned_table::add(const std::vector<std::string>& values) {
    std::vector<cell> row;
    row.reserve(values.size());
    for (const std::string& v : values) row.push_back(shown_lines(v));
    measure(row);
    if (streaming_) {
        print(row);
        return;
    }
    held_.push_back(std::move(row));
    // Reaching first_block_ held rows prints them all and switches to streaming. With the default
    // 1000 and a header row from print_rows, the header and the first 999 data rows set the
    // widths.
    if (held_.size() >= first_block_) finish();
}

void aligned_table::finish() {
    // With nothing held, streaming_ is left as it was. The destructor also calls finish, so a
    // repeated call prints nothing twice.
    if (held_.empty()) return;
    for (const auto& row : held_) print(row);
    held_.clear();
    // Later rows are never held again, so the block's memory is given back.
    held_.shrink_to_fit();
    streaming_ = true;
}

void print_aligned(const std::vector<std::vector<std::string>>& rows) {
    // One more than the row count, so no add triggers a flush and every row counts in the widths.
    aligned_table table(rows.size() + 1);
    for (const auto& row : rows) table.add(row);
    table.finish();
}

int print_rows(zor_session& s, table_cursor* cursor, const print_options& options, long long* rows) {
    return print_rows(s, cursor, options, rows, [&] { return s.ops()->next_row(s.vector(), cursor); });
}

int print_rows(zor_session&, table_cursor* cursor, const print_options& options, long long* rows,
               const std::function<int32_t()>& next_row) {
    // cursor->columns maps each printed position to an index into the table's columns, so only the
    // selected columns are printed, in the cursor's order.
    const table_desc* table = cursor->ctx->table;
    std::vector<std::string> header;
    for (int32_t k = 0; k < cursor->column_count; ++k) header.push_back(column_name(table->columns[cursor->columns[k]]));
    int exit_code = EXIT_OK;
    *rows = 0;
    std::unique_ptr<aligned_table> aligned;
    if (options.csv) {
        print_csv(header);
    } else {
        std::vector<std::vector<std::string>> columns{{"column", "host type", "format"}};
        for (int32_t k = 0; k < cursor->column_count; ++k) {
            const table_column& c = table->columns[cursor->columns[k]];
            columns.push_back({column_name(c), host_kind_name(c), format_text(c)});
        }
        print_aligned(columns);
        std::printf("\n");
        aligned = std::make_unique<aligned_table>();
        // The header goes in as the first row, so its names count in the widths.
        aligned->add(header);
    }
    zor_progress progress("read", options.csv);
    std::vector<std::string> line;
    // A negative obs means no limit; with obs 0, no row is read.
    while (options.obs < 0 || *rows < options.obs) {
        const int32_t rc = next_row();
        if (rc == X_WEOF) break;
        // Any negative status other than X_WEOF is reported and becomes the exit code; rows
        // already printed stay printed.
        if (rc < 0) {
            exit_code = zor_report("read", rc);
            break;
        }
        line.clear();
        for (int32_t k = 0; k < cursor->column_count; ++k)
            line.push_back(options.csv ? host_value_text(table->columns[cursor->columns[k]], cursor->current_row)
                                       : aligned_value(table->columns[cursor->columns[k]], cursor->current_row));
        if (options.csv) print_csv(line);
        else aligned->add(line);
        ++*rows;
        progress.update(*rows);
        // A reader that went away (a closed pipe) needs no more rows.
        if (!zor_output_ok()) break;
    }
    progress.end();
    // Held rows are printed even after a failed read or a stopped output.
    if (aligned) aligned->finish();
    // The count line appears only for aligned output with no read failure: 1 gives "(1 row)" and 0
    // gives "(0 rows)".
    if (exit_code != EXIT_OK || options.csv) return exit_code;
    std::printf("(%lld row%s)\n", *rows, *rows == 1 ? "" : "s");
    return EXIT_OK;
}

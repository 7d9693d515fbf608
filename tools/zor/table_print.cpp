#include "tools/zor/table_print.h"

#include <algorithm>
#include <cstdio>

#include "host/status_codes.h"
#include "tools/zor/csv.h"
#include "tools/zor/display_width.h"
#include "tools/zor/host_values.h"
#include "tools/zor/progress.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

void print_csv(const std::vector<std::string>& fields) {
    const std::string line = csv_record(fields);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// A value's lines: a line end (LF, or CR LF) starts the next.
std::vector<std::string> lines_of(const std::string& value) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find('\n', start);
        std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

std::string column_name(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}

std::string aligned_value(const table_column& c, const void* row) {
    return host_value_missing(c, row) ? std::string(MISSING_SHOWN) : host_value_text(c, row);
}

void print_aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    std::vector<std::vector<std::vector<std::string>>> split(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < rows[r].size(); ++i) {
            split[r].push_back(lines_of(rows[r][i]));
            if (widths.size() <= i) widths.push_back(0);
            for (const std::string& line : split[r].back()) widths[i] = std::max(widths[i], display_width(line));
        }
    for (const auto& row : split) {
        size_t height = 1;
        for (const auto& cell : row) height = std::max(height, cell.size());
        for (size_t k = 0; k < height; ++k) {
            std::string out;
            for (size_t i = 0; i < row.size(); ++i) {
                const std::string piece = k < row[i].size() ? row[i][k] : std::string();
                out += piece;
                // A value that goes on in the next line has a + after its column.
                const bool goes_on = k + 1 < row[i].size();
                out += std::string(widths[i] - display_width(piece), ' ');
                out += goes_on ? "+ " : "  ";
            }
            while (!out.empty() && out.back() == ' ') out.pop_back();
            std::printf("%s\n", out.c_str());
        }
    }
}

int print_rows(zor_session& s, table_cursor* cursor, const print_options& options, long long* rows) {
    return print_rows(s, cursor, options, rows, [&] { return s.ops()->next_row(s.vector(), cursor); });
}

int print_rows(zor_session&, table_cursor* cursor, const print_options& options, long long* rows,
               const std::function<int32_t()>& next_row) {
    const table_desc* table = cursor->ctx->table;
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header;
    for (int32_t k = 0; k < cursor->column_count; ++k) header.push_back(column_name(table->columns[cursor->columns[k]]));
    int exit_code = EXIT_OK;
    *rows = 0;
    if (options.csv) print_csv(header);
    zor_progress progress("read", options.csv);
    while (options.obs < 0 || *rows < options.obs) {
        const int32_t rc = next_row();
        if (rc == X_WEOF) break;
        if (rc < 0) {
            exit_code = zor_report("read", rc);
            break;
        }
        std::vector<std::string> line;
        for (int32_t k = 0; k < cursor->column_count; ++k)
            line.push_back(options.csv ? host_value_text(table->columns[cursor->columns[k]], cursor->current_row)
                                       : aligned_value(table->columns[cursor->columns[k]], cursor->current_row));
        if (options.csv) {
            print_csv(line);
            // A reader that went away (a closed pipe) needs no more rows.
            if (!zor_output_ok()) break;
        }
        else lines.push_back(std::move(line));
        ++*rows;
        progress.update(*rows);
    }
    progress.end();
    if (exit_code != EXIT_OK || options.csv) return exit_code;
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
    std::printf("(%lld row%s)\n", *rows, *rows == 1 ? "" : "s");
    return EXIT_OK;
}

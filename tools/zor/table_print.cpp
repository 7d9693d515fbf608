#include "tools/zor/table_print.h"

#include <algorithm>
#include <cstdio>

#include "host/status_codes.h"
#include "tools/zor/csv.h"
#include "tools/zor/host_values.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

// Display width of UTF-8 text: one per character.
size_t width_of(const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

void print_csv(const std::vector<std::string>& fields) {
    const std::string line = csv_record(fields);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

std::string column_name(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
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
    while (options.obs < 0 || *rows < options.obs) {
        const int32_t rc = next_row();
        if (rc == X_WEOF) break;
        if (rc < 0) {
            exit_code = zor_report("read", rc);
            break;
        }
        std::vector<std::string> line;
        for (int32_t k = 0; k < cursor->column_count; ++k)
            line.push_back(host_value_text(table->columns[cursor->columns[k]], cursor->current_row));
        if (options.csv) print_csv(line);
        else lines.push_back(std::move(line));
        ++*rows;
    }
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

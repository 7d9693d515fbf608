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
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

void print_csv(const std::vector<std::string>& fields) {
    const std::string line = csv_record(fields);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// A value's lines, escaped: a line end (LF, or CR LF) starts the next.
std::vector<std::string> lines_of(const std::string& value) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find('\n', start);
        std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(shown_line(line));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The length of the UTF-8 sequence at text[i], or 0 when none begins there.
size_t utf8_length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    size_t n = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void put_hex(std::string* out, const char* prefix, uint32_t value, int digits) {
    static const char k_digits[] = "0123456789abcdef";
    *out += prefix;
    for (int d = digits - 1; d >= 0; --d) *out += k_digits[(value >> (4 * d)) & 0xF];
}

}  // namespace

std::string column_name(const table_column& c) {
    return c.name && c.name_length > 0 ? std::string(c.name, static_cast<size_t>(c.name_length)) : std::string();
}

std::string aligned_value(const table_column& c, const void* row) {
    return host_value_missing(c, row) ? std::string(MISSING_SHOWN) : host_value_text(c, row);
}

std::string shown_line(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == '\t') {
            out += "\\t";
            ++i;
        } else if (b == '\r') {
            out += "\\r";
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            put_hex(&out, "\\x", b, 2);
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (const size_t n = utf8_length(line, i); n == 0) {
            put_hex(&out, "\\x", b, 2);  // a byte that is no UTF-8
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            put_hex(&out, "\\u", 0x80 + (static_cast<unsigned char>(line[i + 1]) & 0x3F), 4);  // C1 controls
            i += 2;
        } else {
            out.append(line, i, n);
            i += n;
        }
    }
    return out;
}

void aligned_table::measure(const std::vector<cell>& row) {
    if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i)
        for (const std::string& line : row[i]) widths_[i] = std::max(widths_[i], display_width(line));
}

void aligned_table::print(const std::vector<cell>& row) const {
    size_t height = 1;
    for (const cell& c : row) height = std::max(height, c.size());
    for (size_t k = 0; k < height; ++k) {
        std::string out;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string piece = k < row[i].size() ? row[i][k] : std::string();
            out += piece;
            // A value that goes on in the next line has a + after its column.
            const bool goes_on = k + 1 < row[i].size();
            out += std::string(widths_[i] - std::min(widths_[i], display_width(piece)), ' ');
            out += goes_on ? "+ " : "  ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
}

void aligned_table::add(const std::vector<std::string>& values) {
    std::vector<cell> row;
    row.reserve(values.size());
    for (const std::string& v : values) row.push_back(lines_of(v));
    measure(row);
    if (streaming_) {
        print(row);
        return;
    }
    held_.push_back(std::move(row));
    if (held_.size() >= first_block_) finish();
}

void aligned_table::finish() {
    if (held_.empty()) return;
    for (const auto& row : held_) print(row);
    held_.clear();
    held_.shrink_to_fit();
    streaming_ = true;
}

void print_aligned(const std::vector<std::vector<std::string>>& rows) {
    aligned_table table(rows.size() + 1);
    for (const auto& row : rows) table.add(row);
    table.finish();
}

int print_rows(zor_session& s, table_cursor* cursor, const print_options& options, long long* rows) {
    return print_rows(s, cursor, options, rows, [&] { return s.ops()->next_row(s.vector(), cursor); });
}

int print_rows(zor_session&, table_cursor* cursor, const print_options& options, long long* rows,
               const std::function<int32_t()>& next_row) {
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
        aligned->add(header);
    }
    zor_progress progress("read", options.csv);
    std::vector<std::string> line;
    while (options.obs < 0 || *rows < options.obs) {
        const int32_t rc = next_row();
        if (rc == X_WEOF) break;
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
    if (aligned) aligned->finish();
    if (exit_code != EXIT_OK || options.csv) return exit_code;
    std::printf("(%lld row%s)\n", *rows, *rows == 1 ? "" : "s");
    return EXIT_OK;
}

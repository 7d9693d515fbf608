#include "tools/zor/csv.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "tools/zor/shown_text.h"

namespace {

class reader {
public:
    reader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        for (const char ch : {delimiter, '\r', '\n', '"'}) special_[static_cast<unsigned char>(ch)] = true;
    }
    bool done() const { return at_ >= text_.size(); }
    size_t line() const { return line_; }

    // The next record: its fields appended to *text, the end of each to
    // *ends; false with a message on a malformed one.
    bool record(std::string* text, std::vector<size_t>* ends, std::string* error) {
        for (;;) {
            if (!one_field(text, error)) return false;
            ends->push_back(text->size());
            if (done()) return true;
            const char ch = text_[at_++];
            if (ch == delimiter_) continue;
            end_of_line(ch);
            return true;
        }
    }

private:
    // After a CR or LF was taken: a CR may have its LF.
    void end_of_line(char ch) {
        if (ch == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
        ++line_;
    }

    bool one_field(std::string* field, std::string* error) {
        if (at_ < text_.size() && text_[at_] == '"') return quoted_field(field, error);
        const size_t from = at_;
        const char* p = text_.data();
        while (at_ < text_.size() && !special_[static_cast<unsigned char>(p[at_])]) ++at_;
        if (at_ < text_.size() && p[at_] == '"') {
            *error = "line " + std::to_string(line_) +
                     ": a quote inside a field that does not begin with one (quote the whole field and double "
                     "the quotes inside it)";
            return false;
        }
        field->append(p + from, at_ - from);
        return true;
    }

    bool quoted_field(std::string* field, std::string* error) {
        const size_t begun = line_;
        ++at_;
        while (at_ < text_.size()) {
            const char ch = text_[at_++];
            if (ch == '"') {
                if (at_ < text_.size() && text_[at_] == '"') {
                    field->push_back('"');
                    ++at_;
                    continue;
                }
                if (at_ < text_.size() && text_[at_] != delimiter_ && text_[at_] != '\r' && text_[at_] != '\n') {
                    *error = "line " + std::to_string(line_) +
                             ": text after the closing quote of a field (a quote inside a quoted field is doubled)";
                    return false;
                }
                return true;
            }
            // A line end inside quotes belongs to the value; it still counts as a line of the file.
            if (ch == '\n' || (ch == '\r' && (at_ >= text_.size() || text_[at_] != '\n'))) ++line_;
            field->push_back(ch);
        }
        *error = "line " + std::to_string(begun) + ": a quoted field that is never closed";
        return false;
    }

    std::string_view text_;
    const char delimiter_;
    std::array<bool, 256> special_{};  // the bytes that end or break an unquoted field
    size_t at_ = 0;
    size_t line_ = 1;
};

// JSON is refused before it can read as a header of odd names; a CSV
// header whose first name begins with a bracket quotes it.
bool looks_like_json(std::string_view text, std::string* error) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (text[first] != '[' && text[first] != '{')) return false;
    *error = std::string("the file begins with '") + text[first] +
             "': it looks like JSON; zor reads comma-separated values (a first column name that begins with '" +
             text[first] + "' is written in quotes)";
    return true;
}

// A text zor cannot read as UTF-8: UTF-16 (by its byte-order mark, or
// by the NUL beside each ASCII byte of its first characters) and a second
// byte-order mark after the first (a file converted twice).
bool unreadable_encoding(std::string_view text, std::string* error) {
    const char* what = nullptr;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") what = "UTF-16 (it begins with a UTF-16 byte-order mark)";
    else if (text.size() >= 4 && text[0] != 0 && text[1] == 0 && text[2] != 0 && text[3] == 0)
        what = "UTF-16 (a NUL byte after each of its first characters)";
    else if (text.size() >= 4 && text[0] == 0 && text[1] != 0 && text[2] == 0 && text[3] != 0)
        what = "UTF-16 (a NUL byte before each of its first characters)";
    else if (text.substr(0, 6) == "\xEF\xBB\xBF\xEF\xBB\xBF") what = "UTF-8 with two byte-order marks";
    if (!what) return false;
    *error = std::string("the file is ") + what + "; zor reads UTF-8 with at most one byte-order mark: convert it first";
    return true;
}

// A first record of one field that holds the separator of another kind of
// file: tabs; or, unquoted, semicolons, or blanks between as many words as
// every record has (known once the records are read: `t`). A one-column
// file whose name holds semicolons or blanks writes it in quotes. The
// refusal names the option that loads such a file where the command has it.
bool other_separator(std::string_view text, const std::vector<std::string>& header, const csv_table* t,
                     const csv_dialect& dialect, std::string* error) {
    if (header.size() != 1 || dialect.delimiter != ',') return false;
    const std::string& name = header[0];
    const char* first = dialect.header ? "the header" : "the first line";
    const auto refuse = [&](const char* holds, const char* kind, const char* quoted, const char* option) {
        *error = std::string("line 1: ") + first + " holds " + holds + " and no comma: the file looks " + kind +
                 "; zor reads comma-separated values" + quoted;
        if (dialect.names_delimiter_option) *error += std::string("; ") + option;
        return true;
    };
    if (!t && name.find('\t') != std::string::npos)
        return refuse("tabs", "tab-separated", "", "--delimiter '\\t' loads it");
    if (text.substr(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0, 1) == "\"") return false;
    const auto words = [](std::string_view v) {
        size_t n = 0;
        for (size_t i = 0; i < v.size();) {
            while (i < v.size() && v[i] == ' ') ++i;
            if (i == v.size()) break;
            ++n;
            while (i < v.size() && v[i] != ' ') ++i;
        }
        return n;
    };
    if (!t && name.find(';') != std::string::npos)
        return refuse("semicolons", "semicolon-separated",
                      " (a one-column file whose name holds semicolons quotes it)", "--delimiter ';' loads it");
    if (const size_t n = t ? words(name) : 0; n > 1 && t->size() > 0) {
        bool same = true;
        for (size_t r = 0; r < t->size() && same; ++r) same = words(t->field(r, 0)) == n;
        if (same)
            return refuse("blanks", "separated by blanks", " (a one-column file whose name holds blanks quotes it)",
                          "--delimiter ' ' loads it where one blank ends each field");
    }
    return false;
}

bool check_header(const std::vector<std::string>& header, std::string* error) {
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i].empty()) {
            *error = "line 1: column " + std::to_string(i + 1) + " of the header has no name";
            return false;
        }
        // A name is sent whole or not at all: a NUL would end it early.
        if (header[i].find('\0') != std::string::npos) {
            *error = "line 1: the name of column " + std::to_string(i + 1) + " of the header, '" + shown_text(header[i]) +
                     "', holds a NUL byte";
            return false;
        }
        for (size_t k = 0; k < i; ++k)
            if (header[k].size() == header[i].size() && strncasecmp(header[k].data(), header[i].data(), header[i].size()) == 0) {
                *error = "line 1: the column name '" + shown_text(header[i]) + "' appears twice in the header";
                return false;
            }
    }
    return true;
}

}  // namespace

std::string csv_field(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string out = "\"";
    for (char ch : value) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

std::string csv_record(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_field(fields[i]);
    }
    return out + "\n";
}

std::vector<std::string> csv_table::fields(size_t row) const {
    std::vector<std::string> out;
    for (size_t k = 0; k < header.size(); ++k) out.emplace_back(field(row, k));
    return out;
}

std::string csv_letter_name(size_t k) { return std::string(k / 26 + 1, static_cast<char>('a' + k % 26)); }

bool csv_delimiter_option(const std::string& given, char* out, std::string* error) {
    const std::string shown = "'" + shown_text(given) + "'";
    if (given == "\\t") *out = '\t';
    else if (given.size() == 1 && static_cast<unsigned char>(given[0]) < 0x80) *out = given[0];
    else {
        *error = "--delimiter takes one one-byte character (\\t for a tab), not " + shown;
        return false;
    }
    if (*out == '"' || *out == '\r' || *out == '\n' || *out == '\0') {
        *error = "--delimiter cannot be a quote or a line end (" + shown + "): they have their own meaning in the file";
        return false;
    }
    return true;
}

bool csv_parse(std::string_view text, csv_table* out, std::string* error, const csv_dialect& dialect) {
    *out = {};
    reader r(text, dialect.delimiter);
    if (r.done()) {
        *error = dialect.header ? "the file is empty: the first line must name the columns" : "the file is empty";
        return false;
    }
    if (unreadable_encoding(text, error) || looks_like_json(text, error)) return false;
    std::string names;
    std::vector<size_t> name_ends;
    if (!r.record(&names, &name_ends, error)) return false;
    std::vector<std::string> first;
    for (size_t i = 0, begin = 0; i < name_ends.size(); begin = name_ends[i++])
        first.emplace_back(names, begin, name_ends[i] - begin);
    if (other_separator(text, first, nullptr, dialect, error)) return false;
    if (dialect.header) {
        out->header = first;
        if (!check_header(out->header, error)) return false;
    } else {
        for (size_t k = 0; k < first.size(); ++k) out->header.push_back(csv_letter_name(k));
    }
    const size_t columns = out->header.size();
    // Room for every record at once: about one per line end.
    size_t lines = 1;
    for (const char* p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    out->text_.reserve(text.size());
    out->ends_.reserve(lines * columns);
    out->lines_.reserve(lines);
    if (!dialect.header) {
        // The first line was data: its fields are the first record.
        out->text_ = names;
        out->ends_ = name_ends;
        out->lines_.push_back(1);
    }
    while (!r.done()) {
        const size_t line = r.line();
        const size_t first_end = out->ends_.size();
        if (!r.record(&out->text_, &out->ends_, error)) return false;
        const size_t n = out->ends_.size() - first_end;
        if (n < columns && dialect.pad_short_rows) {
            out->ends_.insert(out->ends_.end(), columns - n, out->text_.size());
            if (out->padded_++ == 0) out->first_padded_ = line;
        } else if (n != columns) {
            *error = "line " + std::to_string(line) + ": " + std::to_string(n) + " field" + (n == 1 ? "" : "s") + ", but " +
                     (dialect.header ? "the header names " : "the first line has ") + std::to_string(columns) +
                     (dialect.header ? " column" : " field") + (columns == 1 ? "" : "s");
            if (n < columns && dialect.names_padding_option)
                *error += " (--pad-short-rows fills a short row's last fields with missing values)";
            return false;
        }
        out->lines_.push_back(line);
    }
    return !other_separator(text, first, out, dialect, error);
}

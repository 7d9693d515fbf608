// CSV as RFC 4180 has it, both ways: fields separated by commas, records
// by CRLF (LF and a lone CR are taken too), a field quoted when it holds a
// comma, a quote or a line end, a quote inside a quoted field doubled.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The field as CSV writes it: quoted only when it has to be.
std::string csv_field(std::string_view value);
// The fields as one record with its line end ("\n").
std::string csv_record(const std::vector<std::string>& fields);

// A CSV text with a header record. An empty field reads as empty text,
// whether it was quoted or not. Refused, with a message that names the
// line: a quote inside an unquoted field, text after a closing quote, a
// quoted field that never ends, a record with another number of fields
// than the header, a header without fields or with an empty or repeated
// name, a header of one field that holds a tab (a tab-separated file) and a
// text that begins with '[' or '{' (JSON). A UTF-8 byte-order mark at the
// start is passed over.
// The fields' texts lie one after another in one text, so a file of a
// million rows takes a handful of allocations, not one per field.
class csv_table {
public:
    std::vector<std::string> header;

    size_t size() const { return lines_.size(); }  // the data records
    // Field k of data record `row` (both 0-based).
    std::string_view field(size_t row, size_t k) const {
        const size_t at = row * header.size() + k;
        const size_t begin = at == 0 ? 0 : ends_[at - 1];
        return std::string_view(text_).substr(begin, ends_[at] - begin);
    }
    std::vector<std::string> fields(size_t row) const;
    size_t line(size_t row) const { return lines_[row]; }  // the line of the file where the record begins

private:
    friend bool csv_parse(std::string_view text, csv_table* out, std::string* error);
    std::string text_;
    std::vector<size_t> ends_;   // the end of each field in text_, record after record
    std::vector<size_t> lines_;
};
bool csv_parse(std::string_view text, csv_table* out, std::string* error);

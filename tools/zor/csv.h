// CSV as RFC 4180 has it, both ways: fields separated by commas, records
// by CRLF (LF and a lone CR are taken too), a field quoted when it holds a
// comma, a quote or a line end, a quote inside a quoted field doubled. The
// reader takes another one-byte separator too (a quoted field may hold it).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The field as CSV writes it: quoted only when it has to be.
std::string csv_field(std::string_view value);
// The fields as one record with its line end ("\n").
std::string csv_record(const std::vector<std::string>& fields);

// How a file is read. Without a header the first line is data and the
// columns are named a, b, ... z, aa, bb, ... zz, aaa, ... (as csvkit names
// the columns of a file without a header). With pad_short_rows a record of
// fewer fields than the columns gets empty fields (missing values) for the
// rest; a record of more is refused all the same.
struct csv_dialect {
    char delimiter = ',';
    bool header = true;
    bool pad_short_rows = false;
    // The command takes --delimiter, --pad-short-rows: a refusal that one of
    // them would have avoided names it.
    bool names_delimiter_option = false;
    bool names_padding_option = false;
};

// The name of column k (0-based) of a file without a header.
std::string csv_letter_name(size_t k);
// The value of --delimiter: one one-byte character other than a quote or a
// line end, "\t" a tab; false with the message that refuses it.
bool csv_delimiter_option(const std::string& given, char* out, std::string* error);

// A CSV text with a header record (or without one, as the dialect says).
// An empty field reads as empty text, whether it was quoted or not.
// Refused, with a message that names the line: a quote inside an unquoted
// field, text after a closing quote, a quoted field that never ends, a
// record with another number of fields than the header, a header without
// fields or with an empty or repeated name, a comma-separated file whose
// first line is one field that holds tabs (or semicolons, or blanks: a file
// of another separator) and a text that begins with '[' or '{' (JSON). A
// UTF-8 byte-order mark at the start is passed over.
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
    // The records that pad_short_rows filled out, and the line of the first.
    size_t padded() const { return padded_; }
    size_t first_padded_line() const { return first_padded_; }

private:
    friend bool csv_parse(std::string_view text, csv_table* out, std::string* error, const csv_dialect& dialect);
    std::string text_;
    std::vector<size_t> ends_;   // the end of each field in text_, record after record
    std::vector<size_t> lines_;
    size_t padded_ = 0, first_padded_ = 0;
};
bool csv_parse(std::string_view text, csv_table* out, std::string* error, const csv_dialect& dialect = {});

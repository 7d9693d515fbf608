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

struct csv_row {
    std::vector<std::string> fields;
    size_t line = 0;  // the line of the file where the record begins
};

// A CSV text with a header record. An empty field reads as empty text,
// whether it was quoted or not. Refused, with a message that names the
// line: a quote inside an unquoted field, text after a closing quote, a
// quoted field that never ends, a record with another number of fields
// than the header, a header without fields or with an empty or repeated
// name. A UTF-8 byte-order mark at the start is passed over.
struct csv_table {
    std::vector<std::string> header;
    std::vector<csv_row> rows;
};
bool csv_parse(std::string_view text, csv_table* out, std::string* error);

// The field and row terminators a user's own BL_OPTIONS gives COPY INTO,
// held against the ones the data files are written with: the field
// delimiter byte and the line feed. A WITH list that reads the files
// otherwise would reject their rows, or take quotes for unclosed ones.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct azure_terminator_clash {
    std::string named;    // the piece of BL_OPTIONS: fieldterminator=';'
    std::string written;  // what the data files are written with
    std::string advice;   // what to give instead
};

// The bytes a terminator's text stands for as COPY INTO reads it: '0x07'
// (hexadecimal pairs), '\174' (a backslash and three octal digits), else
// the text's own bytes.
std::string azsyn_terminator_bytes(const std::string& text);

// The first terminator the WITH list names that is not the data files'
// (nullopt when each it names is theirs). delimiter_text is BL_DELIMITER's
// value, empty when it is not given.
std::optional<azure_terminator_clash> azsyn_terminator_clash(const std::string& with_list, uint8_t delimiter,
                                                             const std::string& delimiter_text);

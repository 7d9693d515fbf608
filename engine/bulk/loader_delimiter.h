// The field delimiter of a loader's data lines, read from BL_DELIMITER the
// same way by the external-table and the Azure Synapse loaders: one ASCII
// character, or a backslash and three octal digits (\174 is '|').
#pragma once
#include <cstdint>
#include <string>

#include "host/status_codes.h"

// A delimiter that a number, a date or a time is written with, or that ends
// a line, quotes a value or is NUL: every such value would split its row.
inline constexpr status_t LOADER_DELIMITER_IN_VALUES = status_of(0x80127911u);

enum class delimiter_fault { none, form, no_backslash, not_octal, in_values };

struct loader_delimiter {
    uint8_t byte = 0;
    delimiter_fault fault = delimiter_fault::none;
};

// The delimiter of the option text; `none_given` when it is empty.
loader_delimiter read_loader_delimiter(const std::string& text, uint8_t none_given);

// The delimiter as a message shows it: '|', or '\012' for a byte that
// prints as nothing.
std::string shown_delimiter(uint8_t byte);

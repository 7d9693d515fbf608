// Splitting option text into NAME=value pairs, and the case-blind word
// comparison the option parser uses.
//
// The text is a run of options separated by white space. Each option is a
// name of letters, digits and underscores, optionally followed by "=" and a
// value, with white space allowed around the "=". A value is either bare
// (everything up to the next white space) or quoted with ' or " (a doubled
// quote inside stands for one quote; the closing quote must be followed by
// white space or the end). A name without "=" is kept as a bare name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct option_token {
    std::string name;
    std::string value;
    bool value_given = false;  // false for a bare name
    bool quoted = false;       // the value was in quotes
    int32_t position = 0;      // 1-based offset of the name in the text
};

// 0, or OPT_SYNTAX with *error_position the 1-based offset of the fault.
// May throw std::bad_alloc.
int32_t tokenize_options(const char* text, int32_t length, std::vector<option_token>* tokens,
                         int32_t* error_position);

// Equal lengths and equal bytes ignoring case under the host's case table.
bool dv_same_word(const char* a, int32_t alen, const char* b, int32_t blen);

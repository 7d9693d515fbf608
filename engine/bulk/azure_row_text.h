// One row of an Azure Synapse load as a line of delimited UTF-8 text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/status_codes.h"

struct azure_text_rules {
    uint8_t delimiter = 0x07;
    bool use_escape = false;  // BL_USE_ESCAPE=YES: every non-empty value is quoted
    // The default WITH clause reads CSV: a value holding the delimiter, the
    // quote or a line end must be quoted to stay one field. A user's own
    // BL_OPTIONS keeps its own convention (false).
    bool auto_quote = true;
};

// Number forms of the row writer.
enum class azure_number { floating, fixed, integer };

class azure_line {
public:
    explicit azure_line(const azure_text_rules& rules) : rules_(rules) {}

    void begin() { text_.clear(); }
    // A NULL or missing value: nothing between two delimiters.
    void empty();
    // A character value in UTF-8: quoted as the rules say, quotes doubled
    // and NUL written as a blank inside quotes. AZ_BAD_BYTES (with *bad the
    // byte) for a byte that begins no UTF-8 sequence or a sequence cut by
    // the value's end, inside a quoted value; the value's bytes are never
    // read past n.
    status_t character(const char* p, size_t n, uint8_t* bad);
    // Numbers, dates, times and binary values: written as they are.
    void plain(std::string_view text);
    // Shortest text that reads back as the same double (floating), the
    // given decimals (fixed) or an integer. A missing value (exponent bits
    // all ones) is an empty field.
    void number(double v, azure_number form, int decimals = 0);
    // The line: its last delimiter becomes a line feed.
    std::string_view finish();

private:
    bool needs_quotes(const char* p, size_t n) const;
    azure_text_rules rules_;
    std::string text_;  // keeps its capacity from row to row
};

bool azsyn_is_missing(double v);
// The text of a number that is not missing, in the form number() writes;
// its length in area.
size_t azsyn_number_text(double v, azure_number form, int decimals, char (&area)[64]);

// One row of an Azure Synapse load as a line of delimited UTF-8 text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text/number_text.h"
#include "host/status_codes.h"

struct azure_text_rules {
    uint8_t delimiter = 0x07;
    bool use_escape = false;  // BL_USE_ESCAPE=YES: every non-empty value is quoted
    // The default WITH clause reads CSV: a value holding the delimiter, the
    // quote or a line end must be quoted to stay one field. A user's own
    // BL_OPTIONS keeps its own convention (false): its file is written
    // unquoted, so a value that would change its rows is refused.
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
    // read past n. AZ_VALUE_SPLITS_ROW for a value an unquoted file cannot
    // hold as one field (it holds the delimiter or a line end, or begins
    // with the quote); nothing of a refused value stays in the line.
    status_t character(const char* p, size_t n, uint8_t* bad);
    // Numbers, dates, times and binary values: their bytes as they are,
    // quoted (quotes doubled) where the rules quote the character value
    // they would be; AZ_VALUE_SPLITS_ROW as for a character value.
    status_t plain(std::string_view text);
    // The text library's shortest text that reads back as the same double
    // (floating; fixed: never an exponent, as a NUMERIC takes it) or an
    // integer: what the insert road sends, the data source rounding to the
    // column's scale. A missing value (exponent bits all ones) is an empty
    // field.
    status_t number(double v, azure_number form);
    // The line: its last delimiter becomes a line feed.
    std::string_view finish();

private:
    bool needs_quotes(const char* p, size_t n) const;
    // A value that would not stay one field of an unquoted line.
    bool splits_unquoted(const char* p, size_t n) const;
    bool unquoted() const { return !rules_.auto_quote && !rules_.use_escape; }
    azure_text_rules rules_;
    std::string text_;  // keeps its capacity from row to row
};

bool azsyn_is_missing(double v);
// Room for the text of any number.
inline constexpr int32_t AZ_NUMBER_BYTES = NUMBER_TEXT_BYTES;
// The text of a number that is not missing, in the form number() writes;
// its length in area.
size_t azsyn_number_text(double v, azure_number form, char (&area)[AZ_NUMBER_BYTES]);

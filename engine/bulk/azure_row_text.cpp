// One row of an Azure Synapse load as a line of delimited UTF-8 text.
#include "engine/bulk/azure_row_text.h"

#include <charconv>
#include <cstring>

#include "engine/bulk/azure_status.h"

namespace {
constexpr char QUOTE = '"';

// Bytes of the UTF-8 sequence a lead byte begins, or 0.
size_t sequence_length(uint8_t b) {
    // Only the lead byte is judged: 0xC0, 0xC1, bytes above 0xF4 and the continuation bytes 0x80
    // to 0xBF begin no sequence and give 0.
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}
}  // namespace

bool azsyn_is_missing(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Exponent bits all ones cover both infinities and NaNs, so each of them is written as an
    // empty field.
    return ((bits >> 52) & 0x7FF) == 0x7FF;
}

// The previous field's delimiter and this one then enclose nothing.
void azure_line::empty() { text_ += static_cast<char>(rules_.delimiter); }

bool azure_line::needs_quotes(const char* p, size_t n) const {
    // An empty value stays unquoted, so it reads like a NULL: nothing between delimiters.
    if (n == 0) return false;
    // use_escape quotes every non-empty value; otherwise auto_quote quotes only values holding the
    // delimiter, the quote or a line end, and with neither nothing is quoted.
    if (rules_.use_escape) return true;
    if (!rules_.auto_quote) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == static_cast<char>(rules_.delimiter) || c == QUOTE || c == '\n' || c == '\r') return true;
    }
    return false;
}

bool azure_line::splits_unquoted(const char* p, size_t n) const {
    if (n > 0 && p[0] == QUOTE) return true;  // a CSV reader would take it for a quoted field
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == static_cast<char>(rules_.delimiter) || c == '\n' || c == '\r') return true;
    }
    return false;
}

status_t azure_line::character(const char* p, size_t n, uint8_t* bad) {
    if (!needs_quotes(p, n)) {
        // In an unquoted file a splitting value is refused before any of its bytes are appended.
        if (unquoted() && splits_unquoted(p, n)) return AZ_VALUE_SPLITS_ROW;
        text_.append(p, n);
        text_ += static_cast<char>(rules_.delimiter);
        return 0;
    }
    // Kept so a bad byte can take back the opening quote and the part of the value already copied.
    const size_t start = text_.size();
    text_ += QUOTE;
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(p[i]);
        if (b == static_cast<uint8_t>(QUOTE)) {
            text_ += QUOTE;
            text_ += QUOTE;
            ++i;
            continue;
        }
        if (b == 0) {
            text_ += ' ';
            ++i;
            continue;
        }
        const size_t len = sequence_length(b);
        // len > n - i catches a sequence cut by the value's end: a lone 0xE2 as the last byte
        // needs 3 bytes with only 1 left.
        if (len == 0 || len > n - i) {
            text_.resize(start);
            if (bad) *bad = b;
            return AZ_BAD_BYTES;
        }
        text_.append(p + i, len);
        i += len;
    }
    text_ += QUOTE;
    text_ += static_cast<char>(rules_.delimiter);
    return 0;
}

status_t azure_line::plain(std::string_view text) {
    if (!needs_quotes(text.data(), text.size())) {
        if (unquoted() && splits_unquoted(text.data(), text.size())) return AZ_VALUE_SPLITS_ROW;
        text_ += text;
        text_ += static_cast<char>(rules_.delimiter);
        return 0;
    }
    // Bytes as they are, a quote inside doubled so the field ends where it should.
    text_ += QUOTE;
    // Unlike character(), there is no UTF-8 check here and a NUL byte is kept as it is.
    for (const char c : text) {
        text_ += c;
        if (c == QUOTE) text_ += QUOTE;
    }
    text_ += QUOTE;
    text_ += static_cast<char>(rules_.delimiter);
    return 0;
}

size_t azsyn_number_text(double v, azure_number form, char (&area)[AZ_NUMBER_BYTES]) {
    if (form == azure_number::integer) {
        // The cast drops the fraction toward zero: 2.9 is written "2" and -2.9 is written "-2".
        const auto r = std::to_chars(area, area + sizeof area, static_cast<long long>(v));
        return static_cast<size_t>(r.ptr - area);
    }
    return static_cast<size_t>(text_shortest_number(v, form == azure_number::fixed, area, AZ_NUMBER_BYTES));
}

status_t azure_line::number(double v, azure_number form) {
    if (azsyn_is_missing(v)) {
        empty();
        return 0;
    }
    char area[AZ_NUMBER_BYTES];
    // Number text goes through plain(), so the quoting and splitting rules apply to it as to any
    // other text.
    return plain(std::string_view(area, azsyn_number_text(v, form, area)));
}

std::string_view azure_line::finish() {
    // Each value ends with a delimiter, so replacing the last byte ends the line: "a", delimiter,
    // "b", delimiter becomes "a", delimiter, "b", line feed. A line with no values stays empty.
    if (!text_.empty()) text_.back() = '\n';
    return text_;
}

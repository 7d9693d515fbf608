/*
 * Finds the fieldterminator and rowterminator settings a user's BL_OPTIONS WITH list names at its
 * top level and checks them against the delimiter byte and line feed the data files are written
 * with. terminators_of splits the list into words, stepping over quoted literals and anything
 * inside parentheses, and keeps each terminator's piece and unescaped value.
 * azsyn_terminator_bytes turns a value into the bytes COPY INTO would read. azsyn_terminator_clash
 * stops at the first value whose bytes differ and builds the three texts of the report, the last
 * one advising what to give instead.
 */
#include "engine/bulk/azure_terminators.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/bulk/loader_delimiter.h"

namespace {

constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t DEFAULT_DELIMITER = 0x07;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// word must be upper case; the whole run must match it ignoring case, so "FieldTerminator" matches
// while "FIELDTERMINATORS" fails on its length.
bool same_word(const std::string& s, size_t at, size_t length, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= length || std::toupper(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return i == length;
}

struct named_terminator {
    bool field;         // fieldterminator, else rowterminator
    std::string piece;  // as the list writes it
    std::string value;  // its literal's text
};

// The terminators the list names outside its literals and parentheses
// (a credential's SECRET may hold any text).
std::vector<named_terminator> terminators_of(const std::string& s) {
    std::vector<named_terminator> out;
    int depth = 0;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // A quoted literal is skipped whole, a doubled quote inside it not ending it: 'it''s' ends
        // after its last quote, and an unclosed literal runs to the end.
        if (c == '\'' || c == '"') {
            size_t k = i + 1;
            while (k < s.size() && !(s[k] == c && (k + 1 >= s.size() || s[k + 1] != c))) k += s[k] == c ? 2 : 1;
            i = k + 1;
            continue;
        }
        // Terminators inside parentheses, such as a nested clause's, are passed over; only those
        // at depth 0 count.
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            ++i;
            continue;
        }
        if (!name_character(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < s.size() && name_character(s[i])) ++i;
        const bool field = same_word(s, start, i - start, "FIELDTERMINATOR");
        // Any other word, or a terminator word inside parentheses, is stepped over, and the scan
        // goes on after it.
        if (depth != 0 || !(field || same_word(s, start, i - start, "ROWTERMINATOR"))) continue;
        size_t k = i;
        while (k < s.size() && s[k] == ' ') ++k;
        // Only blanks may come before and after "="; without "=" the word is not a setting.
        if (k >= s.size() || s[k] != '=') continue;
        ++k;
        while (k < s.size() && s[k] == ' ') ++k;
        std::string value;
        // A quoted value is unescaped, '' becoming '; an unquoted one runs to the next comma,
        // parenthesis or blank.
        if (k < s.size() && s[k] == '\'') {
            for (++k; k < s.size(); ++k) {
                if (s[k] == '\'' && k + 1 < s.size() && s[k + 1] == '\'') {
                    value += '\'';
                    ++k;
                } else if (s[k] == '\'') {
                    ++k;
                    break;
                } else {
                    value += s[k];
                }
            }
        } else {
            while (k < s.size() && s[k] != ',' && s[k] != ')' && s[k] != ' ') value += s[k++];
        }
        // The piece runs from the word through its value and closing quote, e.g. "fieldterminator
        // = '|'", so the report can quote it as written.
        out.push_back({field, s.substr(start, k - start), value});
        i = k;
    }
    return out;
}

std::string hex_form(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "'0x%02X'", byte);
    return text;
}

}  // namespace

std::string azsyn_terminator_bytes(const std::string& text) {
    // The hex form needs "0x" and whole pairs: "0x07" gives byte 7 and "0x0D0A" two bytes, while
    // "0x7", an odd length or a non-hex digit leaves the text as it is.
    if (text.size() >= 4 && text.size() % 2 == 0 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string bytes;
        for (size_t k = 2; k < text.size(); k += 2) {
            const int high = hex_digit(text[k]), low = hex_digit(text[k + 1]);
            if (high < 0 || low < 0) return text;
            bytes += static_cast<char>(high * 16 + low);
        }
        return bytes;
    }
    // The octal form reads as BL_DELIMITER's does.
    if (text.size() == 4 && text[0] == '\\') {
        const loader_delimiter d = read_loader_delimiter(text, 0);
        if (d.fault == delimiter_fault::none || d.fault == delimiter_fault::in_values)
            return std::string(1, static_cast<char>(d.byte));
    }
    return text;
}

std::optional<azure_terminator_clash> azsyn_terminator_clash(const std::string& with_list, uint8_t delimiter,
                                                             const std::string& delimiter_text) {
    for (const named_terminator& t : terminators_of(with_list)) {
        const std::string bytes = azsyn_terminator_bytes(t.value);
        // The field terminator must be the delimiter byte and the row terminator the line feed,
        // each as exactly one byte.
        const uint8_t theirs = t.field ? delimiter : LINE_FEED;
        if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) == theirs) continue;
        azure_terminator_clash clash;
        clash.named = t.piece;
        // Lines always end with a line feed, so a row terminator clash can only be resolved by
        // naming that byte.
        if (!t.field) {
            clash.written = "line ends " + shown_delimiter(LINE_FEED) + " (always)";
            clash.advice = "rowterminator=" + hex_form(LINE_FEED);
            return clash;
        }
        clash.written = "the field delimiter " + shown_delimiter(delimiter) +
                        (delimiter_text.empty() ? std::string(" (BL_DELIMITER is not given)")
                                                : " of BL_DELIMITER='" + delimiter_text + "'");
        clash.advice = "fieldterminator=" + hex_form(delimiter) + " in BL_OPTIONS";
        // The user's terminator as BL_DELIMITER, where the loader can write its files with it.
        if (bytes.size() == 1) {
            const auto byte = static_cast<uint8_t>(bytes[0]);
            if (byte == DEFAULT_DELIMITER) clash.advice += ", or leave BL_DELIMITER out";
            else if (read_loader_delimiter(bytes, DEFAULT_DELIMITER).fault == delimiter_fault::none)
                clash.advice += ", or BL_DELIMITER=" + shown_delimiter(byte);
        }
        return clash;
    }
    // This is also the answer when the list names no terminator at all.
    return std::nullopt;
}

/*
 * Helpers for scanning SQL text: a word-character test, a case-blind comparison of whole words,
 * and a skipper that jumps past one quoted piece or comment so that a scanner never reads its
 * inside as words.
 */
#include "platform/emulate/sql_words.h"

#include <cctype>

namespace emulate {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool same_word(std::string_view w, std::string_view name) {
    if (w.size() != name.size()) return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(w[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

size_t skip_quoted(std::string_view s, size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        for (size_t j = i + 1; j < s.size(); ++j)
            if (s[j] == c) {
                // A doubled quote is an escaped quote, so both are stepped over and the scan goes
                // on. For 'it''s' starting at 0 the result is 7, one past the closing quote.
                if (j + 1 < s.size() && s[j + 1] == c) ++j;
                else return j + 1;
            }
        return s.size();
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        const size_t j = s.find('\n', i);
        return j == std::string_view::npos ? s.size() : j;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        const size_t j = s.find("*/", i + 2);
        return j == std::string_view::npos ? s.size() : j + 2;
    }
    return i;
}

}  // namespace emulate

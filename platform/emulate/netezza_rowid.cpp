// Netezza's rowid over PostgreSQL (netezza_rowid.h).
#include "platform/emulate/netezza_rowid.h"

#include <cctype>

#include "platform/emulate/sql_words.h"

namespace emulate {
namespace {

constexpr std::string_view k_number = "((ctid::text::point)[0]::bigint * 65536 + (ctid::text::point)[1]::bigint)";
// One parameter: the number made into the address it stands for.
constexpr std::string_view k_find =
    "ctid = (SELECT format('(%s,%s)', zor_r / 65536, zor_r % 65536)::tid FROM (SELECT CAST(? AS bigint) AS zor_r) "
    "AS zor_rowid)";

// Netezza's names may hold a $.
bool name_char(char c) { return word_char(c) || c == '$'; }

size_t blanks(std::string_view s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The word before i (blanks skipped back), or a lone punctuation mark.
std::string_view before(std::string_view s, size_t i) {
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1]))) --i;
    size_t b = i;
    while (b > 0 && name_char(s[b - 1])) --b;
    if (b == i && i > 0) --b;
    return s.substr(b, i - b);
}

}  // namespace

std::optional<std::string> netezza_rowid_to_postgresql(std::string_view sql) {
    std::string out;
    bool changed = false;
    size_t i = 0;
    while (i < sql.size()) {
        if (const size_t j = skip_quoted(sql, i); j != i) {
            out.append(sql.substr(i, j - i));
            i = j;
            continue;
        }
        if (!name_char(sql[i])) {
            out.push_back(sql[i++]);
            continue;
        }
        size_t j = i;
        while (j < sql.size() && name_char(sql[j])) ++j;
        const std::string_view word = sql.substr(i, j - i);
        // A qualified name's part (t.rowid) or a word that only holds it stays.
        if (!same_word(word, "rowid") || (i > 0 && sql[i - 1] == '.') || (j < sql.size() && sql[j] == '.')) {
            out.append(word);
            i = j;
            continue;
        }
        // The name of a select item made here already.
        if (same_word(before(sql, i), "AS")) {
            out.append(word);
            i = j;
            continue;
        }
        changed = true;
        const size_t eq = blanks(sql, j);
        const size_t marker = eq < sql.size() && sql[eq] == '=' ? blanks(sql, eq + 1) : eq;
        if (marker != eq && marker < sql.size() && sql[marker] == '?') {
            out.append(k_find);
            i = marker + 1;
            continue;
        }
        out.append(k_number);
        const std::string_view prev = before(sql, i);
        const size_t next = blanks(sql, j);
        const std::string_view follows = next < sql.size() ? sql.substr(next, 1) : std::string_view{};
        const bool select_item = (prev == "," || same_word(prev, "SELECT")) &&
                                 (follows.empty() || follows == "," || same_word(sql.substr(next, 4), "FROM"));
        if (select_item) out.append(" AS rowid");
        i = j;
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace emulate

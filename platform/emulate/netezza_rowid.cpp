// Netezza's rowid over PostgreSQL (netezza_rowid.h).
#include "platform/emulate/netezza_rowid.h"

#include <cctype>

namespace emulate {
namespace {

constexpr std::string_view k_number = "((ctid::text::point)[0]::bigint * 65536 + (ctid::text::point)[1]::bigint)";
// One parameter: the number made into the address it stands for.
constexpr std::string_view k_find =
    "ctid = (SELECT format('(%s,%s)', zor_r / 65536, zor_r % 65536)::tid FROM (SELECT CAST(? AS bigint) AS zor_r) "
    "AS zor_rowid)";

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

bool is_rowid(std::string_view w) {
    if (w.size() != 5) return false;
    for (size_t i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(w[i])) != "rowid"[i]) return false;
    return true;
}

// The end of a quoted piece or comment that starts at i, or i.
size_t skip_quoted(std::string_view s, size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        for (size_t j = i + 1; j < s.size(); ++j)
            if (s[j] == c) {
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

size_t blanks(std::string_view s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The word before i (blanks skipped back), or a lone punctuation mark.
std::string_view before(std::string_view s, size_t i) {
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1]))) --i;
    size_t b = i;
    while (b > 0 && word_char(s[b - 1])) --b;
    if (b == i && i > 0) --b;
    return s.substr(b, i - b);
}

bool same(std::string_view w, std::string_view upper) {
    if (w.size() != upper.size()) return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(w[i])) != upper[i]) return false;
    return true;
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
        if (!word_char(sql[i])) {
            out.push_back(sql[i++]);
            continue;
        }
        size_t j = i;
        while (j < sql.size() && word_char(sql[j])) ++j;
        const std::string_view word = sql.substr(i, j - i);
        // A qualified name's part (t.rowid) or a word that only holds it stays.
        if (!is_rowid(word) || (i > 0 && sql[i - 1] == '.') || (j < sql.size() && sql[j] == '.')) {
            out.append(word);
            i = j;
            continue;
        }
        // The name of a select item made here already.
        if (same(before(sql, i), "AS")) {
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
        const bool select_item = (prev == "," || same(prev, "SELECT")) &&
                                 (follows.empty() || follows == "," || same(sql.substr(next, 4), "FROM"));
        if (select_item) out.append(" AS rowid");
        i = j;
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace emulate

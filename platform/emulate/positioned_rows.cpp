// Positioned changes over PostgreSQL (positioned_rows.h).
#include "platform/emulate/positioned_rows.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/emulate/sql_words.h"

namespace emulate {
namespace {

// An entry exists from select_with_row_address until forget_statement or a later non-locking
// select on the same handle. address stays empty until row_fetched reads one.
struct locked_select {
    std::string address;  // of the row the last fetch reached: "(block,line)"
};

// Guards g_selects; each public function takes it before touching the map.
std::mutex g_mutex;
std::map<void*, locked_select> g_selects;

// The words outside quotes and parentheses, with where each begins.
struct word_at {
    std::string_view text;
    size_t at;
};
// depth counts parentheses, and skip_quoted jumps over quoted text, so only words outside both are
// handed to each. A word that starts right after another word character is not reported. each
// returns false to stop the scan.
template <typename Fn>
void top_level_words(std::string_view s, Fn each) {
    int depth = 0;
    for (size_t i = 0; i < s.size();) {
        if (const size_t j = skip_quoted(s, i); j != i) {
            i = j;
            continue;
        }
        if (s[i] == '(') ++depth;
        if (s[i] == ')') --depth;
        if (!word_char(s[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && word_char(s[j])) ++j;
        if (depth == 0 && (i == 0 || !word_char(s[i - 1])) && !each(word_at{s.substr(i, j - i), i})) return;
        i = j;
    }
}

// Accepts only digits and exactly one comma between parentheses, with at least five characters in
// all, so "(0,1)" is the shortest address that passes.
bool is_address(const std::string& a) {
    if (a.size() < 5 || a.front() != '(' || a.back() != ')') return false;
    int commas = 0;
    for (size_t i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == ',') ++commas;
        else if (!std::isdigit(static_cast<unsigned char>(a[i]))) return false;
    }
    return commas == 1;
}

}  // namespace

// Two scans are needed. The written text must contain "for update of" at the top level, and the
// sql PostgreSQL runs must start with select and end in "for update". ctid goes before the first
// top-level FROM, so "SELECT a, b FROM t FOR UPDATE" becomes "SELECT a, b , ctid FROM t FOR
// UPDATE". ctid is then the last column, which row_fetched reads and visible_columns hides.
std::optional<std::string> select_with_row_address(void* hstmt, std::string_view written, std::string_view sql) {
    std::vector<word_at> words;
    top_level_words(written, [&](word_at w) {
        words.push_back(w);
        return true;
    });
    // The driver's own select for a positioned change names its columns.
    bool locks_columns = false;
    for (size_t k = 0; k + 2 < words.size(); ++k)
        locks_columns = locks_columns || (same_word(words[k].text, "for") && same_word(words[k + 1].text, "update") &&
                                          same_word(words[k + 2].text, "of"));
    words.clear();
    top_level_words(sql, [&](word_at w) {
        words.push_back(w);
        return true;
    });
    const size_t n = words.size();
    const bool locks = locks_columns && n >= 4 && same_word(words[0].text, "select") &&
                       same_word(words[n - 2].text, "for") && same_word(words[n - 1].text, "update");
    size_t from = std::string_view::npos;
    for (const word_at& w : words)
        if (same_word(w.text, "from")) {
            from = w.at;
            break;
        }
    std::lock_guard lock(g_mutex);
    // Erasing here stops a handle reused for an ordinary select from still hiding its last column.
    if (!locks || from == std::string_view::npos) {
        g_selects.erase(hstmt);
        return std::nullopt;
    }
    g_selects[hstmt] = locked_select{};
    std::string out(sql.substr(0, from));
    out += ", ctid ";
    out += sql.substr(from);
    return out;
}

std::optional<std::string> current_of_as_address(std::string_view sql) {
    std::vector<word_at> words;
    top_level_words(sql, [&](word_at w) {
        words.push_back(w);
        return true;
    });
    for (size_t k = 0; k + 2 < words.size(); ++k) {
        if (!same_word(words[k].text, "where") || !same_word(words[k + 1].text, "current") ||
            !same_word(words[k + 2].text, "of"))
            continue;
        // The name starts past "of", with only spaces skipped. A quoted name loses both of its
        // quotes; a bare name runs over word characters.
        size_t name_at = words[k + 2].at + 2;
        while (name_at < sql.size() && sql[name_at] == ' ') ++name_at;
        size_t end = name_at;
        std::string name;
        if (end < sql.size() && sql[end] == '"') {
            end = skip_quoted(sql, end);
            name = std::string(sql.substr(name_at + 1, end - name_at - 2));
        } else {
            while (end < sql.size() && word_char(sql[end])) ++end;
            name = std::string(sql.substr(name_at, end - name_at));
        }
        std::lock_guard lock(g_mutex);
        // Each remembered handle is matched by its cursor name through SQLGetCursorName, with the
        // mutex held. The first match that has a valid address replaces the text from WHERE to the
        // end of the name: "... WHERE CURRENT OF c1" with address "(0,5)" becomes "... WHERE ctid
        // = '(0,5)'".
        for (auto& [hstmt, select] : g_selects) {
            SQLCHAR cursor[128] = {};
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetCursorName(hstmt, cursor, sizeof cursor, &length))) continue;
            if (name != reinterpret_cast<const char*>(cursor) || !is_address(select.address)) continue;
            std::string out(sql.substr(0, words[k].at));
            out += "WHERE ctid = '" + select.address + "'";
            out += sql.substr(end);
            return out;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

int16_t visible_columns(void* hstmt, int16_t count) {
    std::lock_guard lock(g_mutex);
    // One is subtracted only for a remembered handle with at least one column.
    return g_selects.count(hstmt) && count > 0 ? static_cast<int16_t>(count - 1) : count;
}

void row_fetched(void* hstmt) {
    std::lock_guard lock(g_mutex);
    auto it = g_selects.find(hstmt);
    if (it == g_selects.end()) return;
    // Clearing first means a failed read leaves no address, and current_of_as_address then refuses
    // to match the cursor.
    it->second.address.clear();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(hstmt, &count)) || count < 1) return;
    char address[64] = {};
    SQLLEN indicator = 0;
    // The last column is read as text into 64 bytes; a NULL or empty value leaves the address
    // empty.
    if (SQL_SUCCEEDED(SQLGetData(hstmt, static_cast<SQLUSMALLINT>(count), SQL_C_CHAR, address, sizeof address,
                                 &indicator)) &&
        indicator > 0)
        it->second.address = address;
}

// Without this call the map keeps the handle's entry, and a later statement at the same handle
// would have its last column hidden.
void forget_statement(void* hstmt) {
    std::lock_guard lock(g_mutex);
    g_selects.erase(hstmt);
}

}  // namespace emulate

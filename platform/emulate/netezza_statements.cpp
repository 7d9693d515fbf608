/*
 * Recognizes the three external-table statements a load writes: CREATE EXTERNAL TABLE name SAMEAS
 * target USING (options), INSERT INTO target SELECT * FROM name, and DROP TABLE name. A scanner
 * keeps one position in the statement and skips blanks before each token; its word, punct, name
 * and literal calls either consume a token or leave the position after those blanks.
 * parse_statement chooses the form from the leading keywords and passes a create to parse_create.
 * Any statement that fits no form, including an INSERT or DROP with more text after it, comes back
 * as kind other with no error; only a create sets error.
 */
#include "platform/emulate/netezza_statements.h"

#include <cctype>

namespace emulate {
namespace {

// Holds a reference to the statement, so the string must outlive the scanner; p only moves
// forward.
struct scanner {
    const std::string& s;
    size_t p = 0;

    void blanks() {
        while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    }
    // w must be upper case, because each input character is upper-cased before the comparison. The
    // match fails when a letter, digit or underscore follows, so word("INTO") does not match
    // "INTOX"; on " from t" word("FROM") leaves p just before " t".
    bool word(const char* w) {
        blanks();
        size_t q = p;
        for (const char* c = w; *c; ++c, ++q)
            if (q >= s.size() || std::toupper(static_cast<unsigned char>(s[q])) != *c) return false;
        if (q < s.size() && (std::isalnum(static_cast<unsigned char>(s[q])) || s[q] == '_')) return false;
        p = q;
        return true;
    }
    bool punct(char c) {
        blanks();
        if (p < s.size() && s[p] == c) {
            ++p;
            return true;
        }
        return false;
    }
    // A name of one or more parts, quoted or bare, kept as written.
    std::string name() {
        // A doubled quote inside quotes belongs to the name. An unclosed quote, an empty bare part
        // or a trailing dot gives an empty string, which every caller treats as failure; "s"."T
        // x".t comes back whole.
        blanks();
        const size_t start = p;
        for (;;) {
            if (p < s.size() && s[p] == '"') {
                ++p;
                while (p < s.size()) {
                    if (s[p] == '"' && p + 1 < s.size() && s[p + 1] == '"') p += 2;
                    else if (s[p] == '"') break;
                    else ++p;
                }
                if (p >= s.size()) return {};
                ++p;
            } else {
                const size_t b = p;
                while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_' || s[p] == '$'))
                    ++p;
                if (p == b) return {};
            }
            if (p < s.size() && s[p] == '.') {
                ++p;
                continue;
            }
            return s.substr(start, p - start);
        }
    }
    // A literal's text with its doubled apostrophes made single.
    std::optional<std::string> literal() {
        blanks();
        // Without an opening apostrophe p stays past the blanks, so the caller can read a bare
        // value there.
        if (p >= s.size() || s[p] != '\'') return std::nullopt;
        ++p;
        std::string out;
        while (p < s.size()) {
            if (s[p] == '\'') {
                if (p + 1 < s.size() && s[p + 1] == '\'') {
                    out.push_back('\'');
                    p += 2;
                    continue;
                }
                ++p;
                return out;
            }
            out.push_back(s[p++]);
        }
        // An unclosed literal gives nullopt with p at the end of the text.
        return std::nullopt;
    }
    bool at_end() {
        blanks();
        return p >= s.size();
    }
};

parsed_statement parse_create(scanner& sc) {
    // kind is set first, so a create that fails still reports create_external with its error and
    // is not taken for an unrelated statement.
    parsed_statement r;
    r.kind = nz_statement::create_external;
    external_table& t = r.table;
    t.name = sc.name();
    if (t.name.empty() || !sc.word("SAMEAS")) return r.error = "a table name and SAMEAS are expected", r;
    t.target = sc.name();
    if (t.target.empty() || !sc.word("USING") || !sc.punct('(')) return r.error = "USING ( is expected", r;
    bool have_object = false;
    // Options run until ')'. Each is a bare name, optionally followed by its value in parentheses.
    // Options other than DATAOBJECT, DELIMITER and ESCAPECHAR are parsed and ignored. Text that
    // ends before ')' fails on the empty option name.
    while (!sc.punct(')')) {
        sc.blanks();
        const size_t b = sc.p;
        while (sc.p < sc.s.size() && (std::isalnum(static_cast<unsigned char>(sc.s[sc.p])) || sc.s[sc.p] == '_')) ++sc.p;
        if (sc.p == b) return r.error = "an option name is expected", r;
        std::string option = sc.s.substr(b, sc.p - b);
        for (char& c : option) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool paren = sc.punct('(');
        std::optional<std::string> value = sc.literal();
        if (!value) {
            // A number or a word.
            sc.blanks();
            const size_t v = sc.p;
            // A bare value stops at a blank or ')', so "MAXERRORS 10)" gives "10" and leaves the
            // ')' to end the loop.
            while (sc.p < sc.s.size() && !std::isspace(static_cast<unsigned char>(sc.s[sc.p])) && sc.s[sc.p] != ')')
                ++sc.p;
            if (sc.p == v) return r.error = "a value of " + option + " is expected", r;
            value = sc.s.substr(v, sc.p - v);
        }
        if (paren && !sc.punct(')')) return r.error = "a closing parenthesis is expected", r;
        // A repeated option overwrites the earlier value.
        if (option == "DATAOBJECT") {
            t.data_object = *value;
            have_object = true;
        } else if (option == "DELIMITER") {
            if (value->size() != 1) return r.error = "the delimiter must be one character", r;
            t.delimiter = (*value)[0];
        } else if (option == "ESCAPECHAR") {
            if (value->size() != 1) return r.error = "the escape character must be one character", r;
            t.escape = (*value)[0];
        }
    }
    // DATAOBJECT is checked first, so a create without it and with trailing text reports only the
    // missing object.
    if (!have_object) r.error = "DATAOBJECT is missing";
    else if (!sc.at_end()) r.error = "text after the closing parenthesis";
    return r;
}

}  // namespace

// Keywords are consumed as they match, so "DROP VIEW x" fails on TABLE and falls through to other.
// An INSERT must be exactly INSERT INTO target SELECT * FROM source.
parsed_statement parse_statement(const std::string& sql) {
    scanner sc{sql};
    parsed_statement r;
    if (sc.word("CREATE")) {
        if (sc.word("EXTERNAL") && sc.word("TABLE")) return parse_create(sc);
        return r;
    }
    if (sc.word("INSERT")) {
        if (!sc.word("INTO")) return r;
        std::string target = sc.name();
        if (target.empty() || !sc.word("SELECT") || !sc.punct('*') || !sc.word("FROM")) return r;
        std::string source = sc.name();
        if (source.empty() || !sc.at_end()) return r;
        r.kind = nz_statement::insert_from_external;
        r.table.target = target;
        r.table.name = source;
        return r;
    }
    if (sc.word("DROP") && sc.word("TABLE")) {
        std::string name = sc.name();
        if (name.empty() || !sc.at_end()) return r;
        r.kind = nz_statement::drop_external;
        r.table.name = name;
        return r;
    }
    return r;
}

}  // namespace emulate

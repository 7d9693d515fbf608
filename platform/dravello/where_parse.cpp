// The parser of host WHERE expressions: comparisons (= ^= ~= <> != < <= >
// >= and EQ NE LT LE GT GE), AND/OR/NOT (& |), IN lists, BETWEEN, IS
// MISSING / IS NULL, arithmetic, host function calls, columns by their
// name or by a name literal ('IMDB Rating'n, for a name that is no plain
// word), and the constants: numbers, 'text' or "text" (the quote doubled
// inside), '01JAN2020'd, '10:30:00't, '01JAN2020:10:30:00'dt and the
// missing value ".".
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/column_lookup.h"
#include "platform/dravello/where_ast.h"
#include "platform/dravello/where_constants.h"

namespace where {
namespace {

// Token kinds; `end` is both the default of a fresh token and what the lexer gives once the input
// is used up.
enum class tok { end, name, number, text, symbol };

struct token {
    tok t = tok::end;
    std::string text;   // name (upper case), symbol, or text constant
    std::string spelled;  // a name as written: a column's name keeps its case
    std::string suffix; // of a text constant: D, T, DT, N
    double number = 0;
    // Offset of the token's first character after the skipped blanks; `fail` reports it as the
    // place of an error.
    size_t at = 0;
};

// Holds a reference to the text, so the text must outlive the lexer. `i` is the next unread
// position, and `error` is set only when `next` returns false.
struct lexer {
    const std::string& s;
    size_t i = 0;
    std::string error;

    // Skips blanks, clears `*out`, then picks the token by its first character: a word, a number,
    // a quoted text, a two-character symbol, then any single punctuation mark. Reaching the end
    // returns true with `tok::end`, so the parser sees the end as a token, not a failure.
    bool next(token* out) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        *out = token{};
        out->at = i;
        if (i >= s.size()) return true;
        const char c = s[i];
        // A word starts with a letter or underscore and goes on through letters, digits and
        // underscores. For example, `Rating2x` gives text `RATING2X` and spelled `Rating2x`, so
        // keyword checks ignore case while column lookup keeps it.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out->t = tok::name;
            for (size_t k = i; k < j; ++k) out->text += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            out->spelled = s.substr(i, j - i);
            i = j;
            return true;
        }
        // A lone "." is not a number, because no digit follows it; it falls through to punctuation
        // and becomes the missing value. ".5" is read as 0.5.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            char* end = nullptr;
            // `strtod` takes as much as forms a number, exponent included: "1e3x" gives 1000 and
            // leaves `i` on "x". The first character is a digit or ".digit", so at least one
            // character is always consumed.
            out->number = std::strtod(s.c_str() + i, &end);
            out->t = tok::number;
            i = static_cast<size_t>(end - s.c_str());
            return true;
        }
        // Inside a quoted text, the same quote doubled stands for one: 'it''s' gives it's. The
        // other kind of quote is an ordinary character there.
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            std::string text;
            for (;;) {
                // Running off the end before the closing quote is an error, and `next` returns
                // false.
                if (j >= s.size()) {
                    error = "a text constant is not closed";
                    return false;
                }
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text += s[j++];
            }
            // Any run of letters right after the closing quote becomes the upper-cased suffix:
            // '01JAN2020'dt gives "DT". Which suffixes are allowed is decided in `primary`, not
            // here.
            size_t k = j;
            while (k < s.size() && std::isalpha(static_cast<unsigned char>(s[k]))) ++k;
            for (size_t m = j; m < k; ++m) out->suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(s[m])));
            out->t = tok::text;
            out->text = text;
            i = k;
            return true;
        }
        // "==", "||" and "**" are no operators here; they are read whole so
        // that the message can name them.
        static const char* const two[] = {"^=", "~=", "<>", "!=", "<=", ">=", "==", "||", "**"};
        // Two-character symbols are tried before single ones, so "<=" is not read as "<" followed
        // by "=".
        for (const char* t : two)
            if (s.compare(i, 2, t) == 0) {
                out->t = tok::symbol;
                out->text = t;
                i += 2;
                return true;
            }
        // Other punctuation is a symbol too: where an operator belongs it is
        // named as one the language does not have.
        if (std::ispunct(static_cast<unsigned char>(c))) {
            out->t = tok::symbol;
            out->text = std::string(1, c);
            ++i;
            return true;
        }
        // Anything that is neither blank, word, number, quote nor punctuation ends lexing with
        // this message.
        error = std::string("unexpected character '") + c + "'";
        return false;
    }
};

// What an operator is named with where the text holds another.
constexpr char OPERATORS[] =
    "= ^= ~= <> != < <= > >= (EQ NE LT LE GT GE), IN, NOT IN, BETWEEN, NOT BETWEEN, IS MISSING, IS NULL, "
    "AND OR NOT (& | ^ ~), + - * /";

// The words and symbols that may follow an operand.
bool known_after_operand(const token& t) {
    // A word after an operand counts as known only if it is one of these. For example, after `x`
    // the word `LIKE` is not, and `predicate` reports it as an operator the language lacks.
    static const char* const words[] = {"AND", "OR", "NOT", "IN", "BETWEEN", "IS", "EQ", "NE", "LT", "LE", "GT", "GE"};
    static const char* const symbols[] = {"=", "^=", "~=", "<>", "!=", "<", "<=", ">", ">=", "(", ")", "+",
                                          "-", "*", "/", ",", "&", "|", "^", "~", "."};
    const auto among = [&t](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&t](const char* w) { return t.text == w; });
    };
    if (t.t == tok::name) return among(words);
    if (t.t == tok::symbol) return among(symbols);
    // Numbers, texts and the end pass this check; a stray one is reported later, as "unexpected
    // text" at the top or as ") expected" inside brackets.
    return true;
}

// Names compared as the host compares them: letters of either case alike.
bool same_name(const table_column& c, const std::string& name) {
    // The lengths must match before the case-blind compare, so "Age" never matches "Ages". A
    // column without a name matches nothing.
    return c.name && static_cast<size_t>(c.name_length) == name.size() &&
           strncasecmp(c.name, name.c_str(), name.size()) == 0;
}

// The name literal that names the column: its apostrophes doubled.
std::string name_literal(const table_column& c) {
    // For example, a column named O'Brien gives 'O''Brien'n, which the lexer reads back as O'Brien
    // with suffix N.
    std::string out = "'";
    for (int16_t k = 0; k < c.name_length; ++k) {
        out += c.name[k];
        if (c.name[k] == '\'') out += '\'';
    }
    return out + "'n";
}

// A column a word that names none may have meant: one whose name begins
// with the word and a character that ends a word, or that reads as the
// word when each character but letters and digits reads as '_'.
const table_column* meant_column(const table_desc* table, const std::string& word) {
    // Searches the visible columns in order and returns the first match. The word arrives
    // upper-cased from the lexer, which is why `as_word` upper-cases too. For example, the word
    // IMDB matches "IMDB Rating" as a prefix, and IMDB_RATING matches it as a word.
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& c = table->columns[i];
        if (!c.name || c.name_length <= 0) continue;
        const std::string name(c.name, static_cast<size_t>(c.name_length));
        std::string as_word;
        for (char ch : name)
            as_word += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : '_';
        // The column's character right after the word must be neither a letter, a digit nor '_'.
        // So IMDB matches "IMDB Rating" but not "IMDBx".
        const bool prefix = name.size() > word.size() && strncasecmp(name.c_str(), word.c_str(), word.size()) == 0 &&
                            !std::isalnum(static_cast<unsigned char>(name[word.size()])) && name[word.size()] != '_';
        if (as_word == word || prefix) return &c;
    }
    return nullptr;
}

// A recursive-descent parser with precedence from loosest to tightest: `or_expr`, `and_expr`,
// `not_expr`, `predicate`, `additive`, `term`, `unary`, `primary`. `cur` is a one-token lookahead:
// each method starts with `cur` on its first token and returns with `cur` on the first token it
// did not take.
struct parser {
    lexer lex;
    const table_desc* table;
    token cur;
    std::string error;
    // Bounds the recursion itself, so deeply nested input fails with a message before the stack
    // runs out.
    int32_t depth = 0;  // the open brackets, calls and prefixes

    // One more level of recursion for the time it lives.
    struct level {
        parser& p;
        explicit level(parser& owner) : p(owner) { ++p.depth; }
        ~level() { --p.depth; }
        level(const level&) = delete;
        level& operator=(const level&) = delete;
    };
    bool too_deep() {
        return fail("the expression nests deeper than " + std::to_string(MAX_NESTING) + " levels");
    }
    // The node's height from its arguments; a tree too high is refused.
    bool grown(expr& e) {
        for (const expr_ptr& a : e.args) e.height = std::max(e.height, a->height + 1);
        return e.height <= MAX_NESTING || too_deep();
    }

    bool advance() {
        if (!lex.next(&cur)) {
            error = lex.error;
            return false;
        }
        return true;
    }
    // Keeps only the first message, so a caller's general message never replaces a more specific
    // inner one. It always returns false, which lets callers write `return fail(...)`.
    bool fail(const std::string& what, const std::string& hint = {}) {
        if (error.empty()) error = what + " at offset " + std::to_string(cur.at) + hint;
        return false;
    }
    // After an operand: a word or symbol that is no operator of the language.
    bool no_operator() {
        // For example, "x LIKE 'a'" fails with "LIKE is no operator of the WHERE language at
        // offset 2", followed by the list of operators.
        return fail(cur.text + " is no operator of the WHERE language",
                    "; its operators are " + std::string(OPERATORS));
    }
    // A text constant that holds a column's name: the hint to its name literal.
    std::string text_names_column(const expr& e) const {
        // For example, in `'Title' = 5` where a column Title exists, the hint points to 'Title'n.
        // Only text constants are checked.
        if (e.k != kind::text) return {};
        for (int32_t i = 0; i < table->visible_count; ++i)
            if (same_name(table->columns[i], e.text))
                return " (a text in quotes is a constant: the column is named " + name_literal(table->columns[i]) + ")";
        return {};
    }
    bool is_symbol(const char* s) const { return cur.t == tok::symbol && cur.text == s; }
    bool is_name(const char* s) const { return cur.t == tok::name && cur.text == s; }

    // Nodes are number-typed unless told otherwise; text constants, text columns and functions set
    // their own type.
    static expr_ptr node(kind k, value_type t = value_type::number) {
        auto e = std::make_unique<expr>();
        e->k = k;
        e->type = t;
        return e;
    }

    // Left-associative: a OR b OR c builds or_(or_(a, b), c). Both operands are checked to be
    // conditions only after both have been parsed.
    bool or_expr(expr_ptr* out) {
        if (!and_expr(out)) return false;
        while (is_name("OR") || is_symbol("|")) {
            if (!advance()) return false;
            expr_ptr right;
            if (!and_expr(&right)) return false;
            if (!conditions(*out, right)) return false;
            auto e = node(kind::or_);
            e->args.push_back(std::move(*out));
            e->args.push_back(std::move(right));
            if (!grown(*e)) return false;
            *out = std::move(e);
        }
        return true;
    }
    // AND binds tighter because `and_expr` supplies the operands of `or_expr`: a OR b AND c gives
    // or_(a, and_(b, c)).
    bool and_expr(expr_ptr* out) {
        if (!not_expr(out)) return false;
        while (is_name("AND") || is_symbol("&")) {
            if (!advance()) return false;
            expr_ptr right;
            if (!not_expr(&right)) return false;
            if (!conditions(*out, right)) return false;
            auto e = node(kind::and_);
            e->args.push_back(std::move(*out));
            e->args.push_back(std::move(right));
            if (!grown(*e)) return false;
            *out = std::move(e);
        }
        return true;
    }
    // NOT, ^ and ~ are prefixes. Each one counts a nesting level, so a long run of them fails with
    // `too_deep` instead of recursing without bound.
    bool not_expr(expr_ptr* out) {
        if (is_name("NOT") || is_symbol("^") || is_symbol("~")) {
            const level nested(*this);
            if (depth > MAX_NESTING) return too_deep();
            if (!advance()) return false;
            expr_ptr inner;
            if (!not_expr(&inner)) return false;
            // The single operand is passed as both arguments, so NOT 5 fails with "a condition
            // expected".
            if (!conditions(inner, inner)) return false;
            auto e = node(kind::not_);
            e->args.push_back(std::move(inner));
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        return predicate(out);
    }
    // Does not advance. Names arrive upper-cased, so "eq" and "Eq" both mean `cmp::eq`.
    bool relation(cmp* r) {
        static const struct {
            const char* text;
            cmp r;
        } ops[] = {{"=", cmp::eq}, {"EQ", cmp::eq}, {"^=", cmp::ne}, {"~=", cmp::ne}, {"<>", cmp::ne},
                   {"!=", cmp::ne}, {"NE", cmp::ne}, {"<", cmp::lt}, {"LT", cmp::lt}, {"<=", cmp::le},
                   {"LE", cmp::le}, {">", cmp::gt}, {"GT", cmp::gt}, {">=", cmp::ge}, {"GE", cmp::ge}};
        for (const auto& o : ops)
            if ((cur.t == tok::symbol || cur.t == tok::name) && cur.text == o.text) {
                *r = o.r;
                return true;
            }
        return false;
    }
    // At most one relation follows an operand. In "a < b < c" the second "<" is left in `cur` and
    // rejected higher up as unexpected text.
    bool predicate(expr_ptr* out) {
        expr_ptr left;
        if (!additive(&left)) return false;
        if (!known_after_operand(cur)) return no_operator();
        cmp r;
        bool negated = false;
        // An infix NOT is only allowed before IN or BETWEEN; "x NOT = 1" fails here.
        if (is_name("NOT")) {
            if (!advance()) return false;
            negated = true;
            if (!is_name("IN") && !is_name("BETWEEN")) return fail("IN or BETWEEN expected after NOT");
        }
        if (relation(&r)) {
            if (!advance()) return false;
            expr_ptr right;
            if (!additive(&right)) return false;
            if (!known_after_operand(cur)) return no_operator();
            // The types must agree unless one side is the missing value ".", so `title = .` is
            // accepted even for a text column. For example, `age = 'Title'` fails, with the
            // name-literal hint if Title names a column.
            if (left->type != right->type && left->k != kind::missing && right->k != kind::missing)
                return fail("a comparison of a number with a text", text_names_column(*left) + text_names_column(*right));
            auto e = node(kind::compare);
            e->relation = r;
            e->args.push_back(std::move(left));
            e->args.push_back(std::move(right));
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        if (is_name("IN")) {
            if (!advance()) return false;
            if (!is_symbol("(")) return fail("( expected after IN");
            auto e = node(kind::in_list);
            e->negated = negated;
            // The `do` loop advances past "(" and then past each ",". Every item must have the
            // left side's type, and a missing "." counts as a number.
            const value_type t = left->type;
            e->args.push_back(std::move(left));
            // An empty list "x IN ()" fails in `primary` with "an operand expected".
            do {
                if (!advance()) return false;
                expr_ptr item;
                if (!additive(&item)) return false;
                if (item->type != t) return fail("an IN list of another type");
                e->args.push_back(std::move(item));
            } while (is_symbol(","));
            if (!is_symbol(")")) return fail(") expected");
            if (!advance()) return false;
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        // The bounds are parsed by `additive`, so the AND here belongs to BETWEEN. In "x BETWEEN 1
        // AND 5 AND y = 2", the second AND joins two conditions.
        if (is_name("BETWEEN")) {
            if (!advance()) return false;
            expr_ptr low, high;
            if (!additive(&low)) return false;
            if (!is_name("AND")) return fail("AND expected in BETWEEN");
            if (!advance()) return false;
            if (!additive(&high)) return false;
            if (low->type != left->type || high->type != left->type) return fail("BETWEEN of another type");
            auto e = node(kind::between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(std::move(low));
            e->args.push_back(std::move(high));
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        // IS MISSING and IS NULL build the same node, for a left side of either type.
        if (is_name("IS")) {
            if (!advance()) return false;
            auto e = node(kind::is_missing);
            if (is_name("NOT")) {
                e->negated = true;
                if (!advance()) return false;
            }
            if (!is_name("MISSING") && !is_name("NULL")) return fail("MISSING or NULL expected after IS");
            if (!advance()) return false;
            e->args.push_back(std::move(left));
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        // A value without a relation: a bracketed operand such as (k + 1) in
        // (k + 1) * 2 > 5. AND, OR, NOT and the whole expression check that
        // what they take is a condition.
        *out = std::move(left);
        return true;
    }
    // The kinds that yield true or false; columns, constants, arithmetic and function calls are
    // values.
    static bool is_condition(const expr& e) {
        return e.k == kind::compare || e.k == kind::in_list || e.k == kind::between || e.k == kind::is_missing ||
               e.k == kind::and_ || e.k == kind::or_ || e.k == kind::not_;
    }
    bool conditions(const expr_ptr& a, const expr_ptr& b) {
        if (is_condition(*a) && is_condition(*b)) return true;
        return fail("a condition expected");
    }
    // Left-associative: a - b - c is (a - b) - c. Date, time and datetime constants are number
    // nodes, so they may take part in arithmetic.
    bool additive(expr_ptr* out) {
        if (!term(out)) return false;
        while (is_symbol("+") || is_symbol("-")) {
            const char op = cur.text[0];
            if (!advance()) return false;
            expr_ptr right;
            if (!term(&right)) return false;
            if ((*out)->type != value_type::number || right->type != value_type::number)
                return fail("arithmetic on a text");
            auto e = node(kind::arith);
            e->op = op;
            e->args.push_back(std::move(*out));
            e->args.push_back(std::move(right));
            if (!grown(*e)) return false;
            *out = std::move(e);
        }
        return true;
    }
    // `*` and `/` bind tighter because `term` supplies the operands of `additive`: 1 + 2 * 3 gives
    // 1 + (2 * 3).
    bool term(expr_ptr* out) {
        if (!unary(out)) return false;
        while (is_symbol("*") || is_symbol("/")) {
            const char op = cur.text[0];
            if (!advance()) return false;
            expr_ptr right;
            if (!unary(&right)) return false;
            if ((*out)->type != value_type::number || right->type != value_type::number)
                return fail("arithmetic on a text");
            auto e = node(kind::arith);
            e->op = op;
            e->args.push_back(std::move(*out));
            e->args.push_back(std::move(right));
            if (!grown(*e)) return false;
            *out = std::move(e);
        }
        return true;
    }
    // A minus before a number constant is folded into it: -5 becomes the number -5, and --5
    // becomes 5. Before anything else, such as a date constant, it builds a negate node.
    bool unary(expr_ptr* out) {
        if (is_symbol("-")) {
            const level nested(*this);
            if (depth > MAX_NESTING) return too_deep();
            if (!advance()) return false;
            expr_ptr inner;
            if (!unary(&inner)) return false;
            if (inner->type != value_type::number) return fail("a minus before a text");
            if (inner->k == kind::number) {
                inner->number = -inner->number;
                *out = std::move(inner);
                return true;
            }
            auto e = node(kind::negate);
            e->args.push_back(std::move(inner));
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        return primary(out);
    }
    // Every primary holds one nesting level while it lives. Each bracket pair recurses back into
    // `primary`, so every pair adds a level.
    bool primary(expr_ptr* out) {
        const level nested(*this);
        if (depth > MAX_NESTING) return too_deep();
        // No node stands for the bracket itself, so (x) and x give the same tree, whether it holds
        // a condition or a value.
        if (is_symbol("(")) {
            if (!advance()) return false;
            if (!or_expr(out)) return false;
            if (!is_symbol(")")) return fail(") expected");
            return advance();
        }
        if (cur.t == tok::number) {
            auto e = node(kind::number);
            e->number = cur.number;
            if (!grown(*e)) return false;
            *out = std::move(e);
            return advance();
        }
        if (is_symbol(".")) {
            *out = node(kind::missing);
            return advance();
        }
        if (cur.t == tok::text) {
            const std::string& sfx = cur.suffix;
            expr_ptr e;
            // A name literal: its text, case kept, is looked up as a column. With no `shown` name
            // given, a message names the text itself.
            if (sfx == "N") {
                if (!column(cur.text, out)) return false;
                return advance();
            }
            if (sfx.empty()) {
                e = node(kind::text, value_type::text);
                e->text = cur.text;
            } else if (sfx == "D" || sfx == "T" || sfx == "DT") {
                e = node(sfx == "D" ? kind::date : sfx == "T" ? kind::time : kind::datetime);
                std::string wrong;
                const bool read = sfx == "D"   ? read_date_constant(cur.text, &e->number, &wrong)
                                  : sfx == "T" ? read_time_constant(cur.text, &e->number, &wrong)
                                               : read_datetime_constant(cur.text, &e->number, &wrong);
                if (!read) return fail(wrong);
            } else {
                return fail("an unknown constant suffix " + sfx);
            }
            if (!grown(*e)) return false;
            *out = std::move(e);
            return advance();
        }
        // A word in operand position is never taken as a keyword: "AND = 1" looks up a column
        // named AND. A following "(" makes it a function call.
        if (cur.t == tok::name) {
            const std::string name = cur.text;
            const std::string spelled = cur.spelled;
            if (!advance()) return false;
            if (is_symbol("(")) {
                auto e = node(kind::function);
                e->text = name;
                if (!advance()) return false;
                // An empty argument list is allowed; `host_function_known` then decides whether
                // zero arguments fit.
                if (!is_symbol(")")) {
                    for (;;) {
                        expr_ptr a;
                        // Arguments are value expressions; an unbracketed "a = b" stops at the "="
                        // and fails the ")" check.
                        if (!additive(&a)) return false;
                        e->args.push_back(std::move(a));
                        if (!is_symbol(",")) break;
                        if (!advance()) return false;
                    }
                }
                if (!is_symbol(")")) return fail(") expected after the arguments of " + name);
                if (!host_function_known(name, e->args.size(), &e->type))
                    return fail("an unknown function " + name + " or a wrong number of arguments");
                if (!grown(*e)) return false;
                *out = std::move(e);
                return advance();
            }
            // The lookup uses the word as written, while the message uses its upper-cased form.
            if (column(spelled, out, name)) return true;
            // The hint is added only when the failure is the plain "no column" message for this
            // word, not an ambiguity. For example: "no column IMDB; the column IMDB Rating is
            // named 'IMDB Rating'n".
            if (const table_column* meant = meant_column(table, name); meant && error == "no column " + name)
                error += "; the column " + std::string(meant->name, static_cast<size_t>(meant->name_length)) +
                         " is named " + name_literal(*meant);
            return false;
        }
        // Symbols that may follow an operand, such as ")" or ",", fall through to "an operand
        // expected". Others, such as "@" or "==", are named as unexpected.
        if (cur.t == tok::symbol && !known_after_operand(cur)) {
            const std::string what = "unexpected " + std::string(cur.text.size() == 1 ? "character " : "") + "'" + cur.text + "'";
            if (cur.text == "`" || cur.text == "[")
                return fail(what, ": a name that is no plain word is written as a name literal, 'my name'n");
            return fail(what);
        }
        return fail("an operand expected");
    }
    // The column of that name (a word as written, or the text of a name
    // literal); `shown` is the name a message gives.
    bool column(const std::string& name, expr_ptr* out, const std::string& shown = {}) {
        // `column_named` reports found, none, or a name that fits several columns; a message
        // already recorded is kept.
        int32_t i = -1;
        const name_match match = column_named(table, name, &i);
        if (match == name_match::found) {
            const table_column& c = table->columns[i];
            // A numeric host column gives a number node; every other host kind gives a text node.
            auto e = node(kind::column, c.host_kind == HOST_KIND_NUMERIC ? value_type::number : value_type::text);
            e->column = i;
            if (!grown(*e)) return false;
            *out = std::move(e);
            return true;
        }
        if (!error.empty()) return false;
        if (match == name_match::none) error = "no column " + (shown.empty() ? name : shown);
        else error = "the name " + name + " names more than one column (their names differ only in case): write it as the column is spelled";
        return false;
    }
};

}  // namespace

// Reads the first token, parses an OR expression, then requires the end of the input and a
// condition at the top, so "x + 1" or "(x)" alone fails. `*error` is written only on failure.
bool parse(const std::string& text, const table_desc* table, expr_ptr* out, std::string* error) {
    parser p{lexer{text, 0, {}}, table, {}, {}};
    bool ok = p.advance() && p.or_expr(out);
    if (ok && p.cur.t != tok::end) ok = p.fail("unexpected text");
    if (ok && !parser::is_condition(**out)) ok = p.fail("a condition expected");
    if (!ok) *error = p.error;
    return ok;
}

namespace {

// The relation that holds exactly when `r` does not, between two present values: NOT (a < b)
// becomes a >= b.
cmp opposite(cmp r) {
    switch (r) {
        case cmp::eq: return cmp::ne;
        case cmp::ne: return cmp::eq;
        case cmp::lt: return cmp::ge;
        case cmp::le: return cmp::gt;
        case cmp::gt: return cmp::le;
        case cmp::ge: return cmp::lt;
    }
    return r;
}

// Pushes a pending negation to the leaves by De Morgan's laws and drops each not_ node, so two
// NOTs cancel. For example, NOT (x < 1 OR y IN (2)) becomes x >= 1 AND y NOT IN (2).
expr_ptr down(expr_ptr e, bool negate) {
    switch (e->k) {
        case kind::not_:
            return down(std::move(e->args[0]), !negate);
        case kind::and_:
        case kind::or_:
            // AND and OR nodes are reused in place; only their kind is swapped when negated.
            if (negate) e->k = e->k == kind::and_ ? kind::or_ : kind::and_;
            for (auto& a : e->args) a = down(std::move(a), negate);
            return e;
        case kind::compare:
            if (negate) e->relation = opposite(e->relation);
            return e;
        case kind::in_list:
        case kind::between:
        case kind::is_missing:
            if (negate) e->negated = !e->negated;
            return e;
        // Other kinds are returned unchanged; NOT reaches them only through nodes the cases above
        // handle.
        default:
            return e;
    }
}

}  // namespace

// Starts with no negation pending.
expr_ptr push_not_down(expr_ptr e) { return down(std::move(e), false); }

}  // namespace where

/*
 * Builds random host WHERE text from a seeded 64-bit Mersenne twister, so one seed and one column
 * list give the same expressions on every run. condition() draws a depth of 0 to 2 and nests AND,
 * OR, NOT and parentheses over leaves, while chain() joins a set number of leaves with one word.
 * Each leaf picks a column and a shape, builds a number- or text-valued expression over it with
 * number_value or text_value, and compares it with constants drawn from the column's own values or
 * from the edge lists here. Every draw goes through below(), so the order of calls decides the
 * output.
 */
#include "tests/matrix/where_expressions.h"

namespace matrix {
namespace {

const std::vector<std::string> k_relations = {"=", "^=", "<", "<=", ">", ">="};
// Numbers at the edges of what the sources and the host compute: integer
// limits, exact decimals a double does not hold, overflows of a double.
const std::vector<std::string> k_numbers = {"0",   "1",    "-1",  "2",    "3",          "0.5",         "1.5",
                                            "0.1", "0.3",  "5.5", "7",    "1e10",       "2147483647",  "-2147483648",
                                            "32767", "1e300", "-4", "0.25", "9007199254740993", "1e-300"};
// Small counts and calendar numbers, for comparing date parts, lengths and positions.
const std::vector<std::string> k_part_numbers = {"0",  "1",  "2",    "3",    "4",    "6",    "7",    "12",   "15",
                                                 "23", "31", "59",   "1582", "1960", "1970", "2000", "2021", "9999"};
const std::vector<std::string> k_texts = {"''",  "' '",  "'a'",  "'A'",   "'ab'",   "'abc'",   "'é'",   "'É'",  "'b b'",
                                          "'x'", "'zz'", "'ü'",  "'ab  '", "'  a'", "'aé'", "'\\'", "'%'", "'_'"};
// Arguments of index, compress and tranwrd, the empty text and a backslash among them.
const std::vector<std::string> k_characters = {"'a'", "'b'", "' '", "'é'", "'ab'", "''", "'\\'", "'zz'"};
// Constants at the edges of the host's calendar and of the sources' types:
// the host's first and last day, the last day of four-digit years, the
// first of five; the end of a day, PostgreSQL's 24:00:00, what the time
// writer still writes, MariaDB's last time.
const std::vector<std::string> k_edge_dates = {"'01JAN1582'd", "'31DEC9999'd", "'01JAN10000'd", "'31DEC20000'd"};
const std::vector<std::string> k_edge_datetimes = {"'01JAN1582:00:00:00'dt", "'31DEC9999:23:59:59.999999'dt",
                                                   "'01JAN10000:00:00:00'dt", "'31DEC20000:23:59:59'dt"};
const std::vector<std::string> k_edge_times = {"'00:00:00't", "'23:59:59't", "'24:00:00't",  "'24:00:01't",
                                               "'34:00:00't", "'99:59:59't", "'100:00:00't", "'838:59:59't"};

// A text constant's text, without its quotes and suffix.
std::string unquoted(const std::string& constant) {
    // Returns the constant unchanged unless it opens with a quote and has a closing one after it;
    // inside, a doubled quote reads as one: 'it''s'd gives it's.
    const size_t close = constant.rfind('\'');
    if (constant.empty() || constant[0] != '\'' || close == 0 || close == std::string::npos) return constant;
    std::string out;
    for (size_t i = 1; i < close; ++i) {
        out += constant[i];
        if (constant[i] == '\'') ++i;
    }
    return out;
}

// Doubles each quote, the inverse of unquoted for the text part.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

expression_generator::expression_generator(uint64_t seed, std::vector<expression_column> columns)
    : random_(seed), columns_(std::move(columns)) {}

// Draws 0 to 99, so chance(0) is never true and chance(100) always is.
bool expression_generator::chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
// below(0) gives 0 without dividing by zero.
size_t expression_generator::below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }

const expression_column& expression_generator::pick_column() { return one_of(columns_); }

// Draws a depth of 0, 1 or 2 before nesting.
std::string expression_generator::condition() { return condition(static_cast<int>(below(3))); }

std::string expression_generator::chain(size_t conditions) {
    // One word serves the whole chain; a chain of 0 or 1 conditions is a single leaf.
    const char* word = chance(50) ? " or " : " and ";
    std::string out = leaf();
    for (size_t i = 1; i < conditions; ++i) out += word + leaf();
    return out;
}

std::string expression_generator::condition(int depth) {
    if (depth > 0) {
        // Of ten draws, three give AND, three OR, one NOT, one parentheses and two fall through to
        // a leaf; depth 0 always gives a leaf.
        const size_t pick = below(10);
        if (pick < 3) return condition(depth - 1) + " and " + condition(depth - 1);
        if (pick < 6) return condition(depth - 1) + " or " + condition(depth - 1);
        if (pick < 7) return "not (" + condition(depth - 1) + ")";
        if (pick < 8) return "(" + condition(depth - 1) + ")";
    }
    return leaf();
}

std::string expression_generator::number_constant(const expression_column& c) {
    // 60% of the time a value the column holds, when it has any; otherwise an edge number.
    if (!c.constants.empty() && chance(60)) return one_of(c.constants);
    return one_of(k_numbers);
}

std::string expression_generator::text_constant(const expression_column& c) {
    if (!c.constants.empty() && chance(60)) return one_of(c.constants);
    return one_of(k_texts);
}

// A constant of the column's own kind.
std::string expression_generator::constant_of(const expression_column& c) {
    if (c.form == column_form::text) return text_constant(c);
    if (c.form == column_form::number || c.form == column_form::boolean) return number_constant(c);
    // Dates, datetimes and times take an edge constant of the calendar or clock 15% of the time.
    if (chance(15)) {
        if (c.form == column_form::date) return one_of(k_edge_dates);
        if (c.form == column_form::datetime) return one_of(k_edge_datetimes);
        if (c.form == column_form::time) return one_of(k_edge_times);
    }
    // Without constants the column is compared with ".", the same constant the leaf's missing
    // forms use.
    if (c.constants.empty()) return ".";
    return one_of(c.constants);
}

// The value is not used: half the time a part number, otherwise an edge number.
std::string expression_generator::number_for_function(const std::string& value) {
    if (chance(50)) return one_of(k_part_numbers);
    (void)value;
    return one_of(k_numbers);
}

// A number-valued expression over the column: the column itself, its
// arithmetic, a function of it; for dates, times and text, the functions
// that give a number.
std::string expression_generator::number_value(const expression_column& c, int depth) {
    const std::string& n = c.name;
    switch (c.form) {
        case column_form::text: {
            if (chance(50)) return "length(" + text_value(c, depth + 1) + ")";
            return "index(" + text_value(c, depth + 1) + ", " + one_of(k_characters) + ")";
        }
        case column_form::date:
        case column_form::datetime:
        case column_form::time: {
            static const std::vector<std::string> parts = {"year", "month", "day",    "qtr",   "weekday",
                                                           "hour", "minute", "second"};
            return one_of(parts) + "(" + n + ")";
        }
        default: break;
    }
    // Past depth 1 the pick is forced to 0, the bare column, which ends the recursion. Of twenty
    // draws: 7 the column, 4 arithmetic with an edge number on either side, 1 negation, 1 mod, 1
    // atan2 and 6 a one-argument function.
    const size_t pick = depth > 1 ? 0 : below(20);
    if (pick < 7) return n;
    if (pick < 11) {
        static const std::vector<std::string> ops = {"+", "-", "*", "/"};
        const std::string k = one_of(k_numbers);
        return chance(50) ? n + " " + one_of(ops) + " " + k : k + " " + one_of(ops) + " " + n;
    }
    if (pick < 12) return "-" + n;
    // Divisors include 0, a fraction and a negative number.
    if (pick < 13) return "mod(" + number_value(c, depth + 1) + ", " + one_of(std::vector<std::string>{"2", "3", "0", "2.5", "-3", "7"}) + ")";
    if (pick < 14) return "atan2(" + n + ", " + one_of(k_numbers) + ")";
    static const std::vector<std::string> one = {"abs",  "floor", "ceil", "sqrt", "sign",  "exp", "log",
                                                 "log10", "cos",  "sin",  "tan",  "arcos", "arsin", "atan"};
    // A quarter of the functions wrap a nested number expression instead of the bare column.
    const std::string inner = chance(75) ? n : number_value(c, depth + 1);
    return one_of(one) + "(" + inner + ")";
}

// A text-valued expression over a text column.
std::string expression_generator::text_value(const expression_column& c, int depth) {
    const std::string& n = c.name;
    // Past depth 1 only the bare column; of 22 draws, 8 give the column, 6 a one-argument
    // function, 3 substr, 2 compress, 1 repeat and 2 tranwrd.
    const size_t pick = depth > 1 ? 0 : below(22);
    if (pick < 8) return n;
    const std::string inner = chance(80) ? n : text_value(c, depth + 1);
    static const std::vector<std::string> one = {"upcase", "lowcase", "strip", "trimn", "left"};
    if (pick < 14) return one_of(one) + "(" + inner + ")";
    static const std::vector<std::string> starts = {"1", "2", "0", "1.5", "-1", "3"};
    // Starts and counts include 0, negatives and fractions.
    static const std::vector<std::string> counts = {"1", "2", "3", "0", "-1", "2.5"};
    if (pick < 17) return "substr(" + inner + ", " + one_of(starts) + ", " + one_of(counts) + ")";
    if (pick < 18) return "compress(" + inner + ")";
    if (pick < 19) return "compress(" + inner + ", " + one_of(k_characters) + ")";
    if (pick < 20) return "repeat(" + inner + ", " + one_of(std::vector<std::string>{"0", "1", "2"}) + ")";
    return "tranwrd(" + inner + ", " + one_of(k_characters) + ", " + one_of(k_characters) + ")";
}

std::string expression_generator::leaf() {
    const expression_column& c = pick_column();
    // Of 100 draws, 8 give a missing test, 64 a relation, 14 an IN list and 14 a BETWEEN.
    const size_t shape = below(100);
    if (shape < 8) {
        static const std::vector<std::string> forms = {" is missing", " is not missing", " = .", " ^= ."};
        return c.name + one_of(forms);
    }
    // The kind the compared value has: the column's own (and for a datetime
    // its date or time part), or a number from a function of it.
    std::string value, constant_kind;
    std::vector<std::string> pool;
    const bool dated = c.form == column_form::date || c.form == column_form::datetime || c.form == column_form::time;
    // Text columns take a text expression 65% of the time and otherwise a number from length or
    // index; dated columns compare the column itself half the time and otherwise one of its parts
    // with a part number.
    if (c.form == column_form::text && chance(65)) {
        value = text_value(c, 0);
        constant_kind = "text";
    } else if (dated && chance(50)) {
        value = c.name;
        constant_kind = "own";
        if (c.form == column_form::datetime && chance(30)) {
            const bool date_part = chance(50);
            value = (date_part ? "datepart(" : "timepart(") + c.name + ")";
            for (const std::string& k : c.constants) {
                // 'ddMONyyyy:hh:mm:ss'dt → its date or its time.
                const std::string t = unquoted(k);
                // Constants too short to hold a date, a colon and a time are skipped; the first
                // nine characters become a date and the rest after the colon a time:
                // '01JAN2020:10:11:12.5'dt gives '01JAN2020'd and '10:11:12.5't.
                if (t.size() < 11) continue;
                pool.push_back(date_part ? quoted(t.substr(0, 9)) + "d" : quoted(t.substr(10)) + "t");
            }
            constant_kind = "pool";
        }
    } else if (dated) {
        value = number_value(c, 0);
        constant_kind = "part";
    } else {
        value = number_value(c, 0);
        constant_kind = c.form == column_form::text ? "part" : "number";
    }
    // Called afresh for each constant, so an IN list or a BETWEEN can mix different draws.
    const auto constant = [&]() -> std::string {
        if (constant_kind == "text") return text_constant(c);
        if (constant_kind == "own") return constant_of(c);
        // A datetime without constants compares its part with the missing value.
        if (constant_kind == "pool") return pool.empty() ? "." : one_of(pool);
        if (constant_kind == "part") return number_for_function(value);
        // For number columns the bare column draws its own or edge constants; an arithmetic or
        // function expression does so half the time and otherwise takes an edge number outright.
        return value == c.name ? number_constant(c) : (chance(50) ? number_constant(c) : one_of(k_numbers));
    };
    if (shape < 72) return value + " " + one_of(k_relations) + " " + constant();
    if (shape < 86) {
        std::string list = constant();
        // Lists hold two to four constants.
        const size_t more = 1 + below(3);
        for (size_t i = 0; i < more; ++i) list += ", " + constant();
        return value + (chance(30) ? " not in (" : " in (") + list + ")";
    }
    return value + (chance(30) ? " not between " : " between ") + constant() + " and " + constant();
}

}  // namespace matrix

// What of a host WHERE expression goes to the data source. The expression,
// its NOTs moved onto the leaves, is walked from the top: a chain of ANDs
// keeps each condition the driver can write, a chain of ORs needs them all,
// and each goes down flat, as far as the source's parser takes it (deeper
// conditions stay with the host). Every written condition holds
// for each row the host condition holds for (where the host counts a
// missing value as matching, "c IS NULL" is added), so the host, which
// still tests every row it gets, ends with exactly its own rows. The driver
// writes each column, each date, time and datetime constant, national
// texts, Teradata numbers and host functions; the plain texts and numbers
// are written here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "host/func_map_record.h"
#include "host/number_text.h"
#include "host/passdown.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"
#include "platform/dravello/where_ast.h"
#include "platform/dravello/where_passdown.h"
#include "platform/dravello/where_source_rules.h"

namespace where {
namespace {

struct piece {
    std::string sql;
    bool exact = true;
    int32_t height = 0;    // of the expression tree the source parses it into, at most
    int32_t brackets = 0;  // open at once at its deepest
};
using maybe = std::optional<piece>;

// What the source's parser still takes where a piece stands.
struct room {
    int32_t height;
    int32_t brackets;
};
constexpr int32_t NO_LIMIT = 1 << 30;

// The most brackets open at once in SQL text, those in literals and quoted
// names apart.
int32_t bracket_depth(const std::string& sql) {
    int32_t depth = 0, deepest = 0;
    char quote = 0;
    for (char ch : sql) {
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"' || ch == '`') {
            quote = ch;
        } else if (ch == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (ch == ')') {
            --depth;
        }
    }
    return deepest;
}

// The operands of a chain of ANDs or of ORs, however it is bracketed.
void chain_of(const expr& e, kind k, std::vector<const expr*>* out) {
    if (e.k != k) {
        out->push_back(&e);
        return;
    }
    for (const auto& a : e.args) chain_of(*a, k, out);
}

struct walker {
    passdown_request* request;
    dravello_caller* caller;
    const table_desc* table;
    bool backslash_safe;
    const source_rules& rules;
    const source_limits& limits;

    std::string take() {
        sql_buffer* sql = request->sql;
        std::string text(sql->text ? sql->text : "", static_cast<size_t>(sql->length));
        eng_sqlbuf_reset(sql);
        return text;
    }

    // The class of a column as the driver reports it (0: no such column).
    uint32_t column_class(int32_t column) {
        passdown_node node{};
        node.column = column + 1;
        const int32_t rc = request->vector->op<duwhrctype_fn>(SLOT_DUWHRCTYPE)(&node, request, nullptr);
        return rc < 0 ? 0 : node.class_word;
    }

    std::optional<std::string> column(int32_t column) {
        if (column_class(column) == 0) return std::nullopt;
        passdown_node node{};
        node.column = column + 1;
        eng_sqlbuf_reset(request->sql);
        if (request->vector->op<duwhr_value_fn>(SLOT_DUWHRCOL)(&node, nullptr, request) != WHR_OK) return std::nullopt;
        return take();
    }

    std::optional<std::string> number(double v) {
        if (!std::isfinite(v)) return std::nullopt;
        char out[18];
        const int32_t rc = request->vector->op<duwhrnum_fn>(SLOT_DUWHRNUM)(caller, v, out);
        if (rc == WHR_OK) {
            std::string text(out, sizeof out);
            text.erase(0, text.find_first_not_of(' '));
            return " " + text;
        }
        if (rc != WHR_NOT_APPLICABLE) return std::nullopt;
        // The engine's text of the double: the data source parses what the
        // host means.
        const std::string text = text_shortest_number(v, false);
        if (text.empty()) return std::nullopt;
        return " " + text;
    }

    // A text constant. Compared, its trailing blanks go: the host compares
    // texts padded with blanks; a function's argument keeps them. A text
    // compared with a fixed wide column goes to the driver as a national
    // text; a plain one is written
    // here with its apostrophes doubled. A backslash may escape inside a
    // literal on some data sources, so a text that holds one stays with the
    // host unless the data source is known to read it as itself.
    std::optional<std::string> text(const expr& e, bool wide, bool trimmed) {
        std::string t = e.text;
        while (trimmed && !t.empty() && t.back() == ' ') t.pop_back();
        if (wide) {
            passdown_node node{};
            node.class_word = PDCONST_NATIONAL | PDCONST_VARYING;
            node.text = t.data();
            node.length = static_cast<int32_t>(t.size());
            eng_sqlbuf_reset(request->sql);
            const int32_t rc = request->vector->op<duwhrnstr_fn>(SLOT_DUWHRNSTR)(&node, request);
            if (rc == WHR_OK) return take();
            if (rc != WHR_NOT_APPLICABLE) return std::nullopt;
        }
        if (!backslash_safe && t.find('\\') != std::string::npos) return std::nullopt;
        if (t.find('\0') != std::string::npos) return std::nullopt;
        std::string out = " '";
        for (char ch : t) {
            out += ch;
            if (ch == '\'') out += '\'';
        }
        return out + "'";
    }

    // Whether the source's type of the constant holds its value: else the
    // source would refuse the statement, or read another value.
    bool held(kind k, double value) const {
        if (k == kind::time) return value <= limits.last_time;
        const double day = k == kind::date ? value : std::floor(value / 86400.0);
        return day <= limits.last_day;
    }

    std::optional<std::string> literal(kind k, double value) {
        if (!held(k, value)) return std::nullopt;
        const int slot = k == kind::date ? SLOT_DUWHRDATE : k == kind::time ? SLOT_DUWHRTIME : SLOT_DUWHRDTTM;
        passdown_node node{};
        node.value = value;
        eng_sqlbuf_reset(request->sql);
        if (request->vector->op<duwhr_value_fn>(slot)(&node, nullptr, request) != WHR_OK) return std::nullopt;
        return take();
    }

    const func_map_row* function_row(const std::string& name) {
        const auto* map = static_cast<const func_map*>(request->ctx->conn->func_map);
        if (!map) return nullptr;
        for (int32_t i = 0; i < map->row_count; ++i) {
            const func_map_row& r = map->rows[i];
            if (static_cast<size_t>(r.host_name_len) == name.size() && std::memcmp(r.host_name, name.data(), name.size()) == 0)
                return &r;
        }
        return nullptr;
    }

    std::optional<std::string> function(const expr& e, bool wide) {
        const func_map_row* row = function_row(e.text);
        if (!row || row->kind == FNKIND_COMPLETE || row->function_id == 0) return std::nullopt;
        if (!computed_alike(e)) return std::nullopt;
        const auto* map = static_cast<const func_map*>(request->ctx->conn->func_map);
        std::vector<std::string> args;
        size_t total = 0;
        for (size_t i = 0; i < e.args.size(); ++i) {
            // TRANWRD drops the trailing blanks of the text it looks for.
            auto s = value(*e.args[i], wide, e.text == "TRANWRD" && i == 1);
            if (!s) return std::nullopt;
            args.push_back(*s);
            total += s->size();
        }
        std::vector<passdown_fn_slot> slots(args.size() + 1);
        std::string output(total + 1024 + static_cast<size_t>(row->dbms_text_len), '\0');
        slots[0].count = static_cast<int32_t>(args.size());
        slots[0].row = static_cast<int32_t>(row - map->rows);
        slots[0].text = output.data();
        slots[0].length = 1;
        output[0] = ' ';
        slots[0].capacity = static_cast<int32_t>(output.size());
        for (size_t i = 0; i < args.size(); ++i) {
            slots[i + 1].text = args[i].data();
            slots[i + 1].length = static_cast<int32_t>(args[i].size());
        }
        if (request->vector->op<duipfnc_fn>(SLOT_DUIPFNC)(caller, slots.data()) != WHR_OK) return std::nullopt;
        output.resize(static_cast<size_t>(slots[0].length));
        return output;
    }

    // A value: column, constant, arithmetic or function. wide: compared with
    // a column of the fixed wide class.
    std::optional<std::string> value(const expr& e, bool wide, bool trimmed = true) {
        switch (e.k) {
            case kind::column: return column(e.column);
            case kind::number: return number(e.number);
            case kind::text: return text(e, wide, trimmed);
            case kind::date: case kind::time: case kind::datetime: return literal(e.k, e.number);
            case kind::negate: {
                if (!arithmetic_alike(e)) return std::nullopt;
                auto a = value(*e.args[0], wide);
                if (!a) return std::nullopt;
                return " (-" + *a + ")";
            }
            case kind::arith: {
                if (!arithmetic_alike(e)) return std::nullopt;
                auto a = value(*e.args[0], wide), b = value(*e.args[1], wide);
                if (!a || !b) return std::nullopt;
                return " (" + *a + " " + e.op + *b + ")";
            }
            case kind::function: return function(e, wide);
            default: return std::nullopt;
        }
    }

    // The argument classes of a value, as the source's rules tell them.
    uint32_t argument_class(const expr& e) {
        if (e.k == kind::column) {
            const uint32_t word = column_class(e.column);
            // Every function of the second that stands for infinity differs.
            if (word & PDCLASS_INFINITY_AS_LAST) return 0;
            switch (word & ~PDCLASS_MARKS) {
                case PDCLASS_NUMERIC:
                    if (word & PDCLASS_INEXACT) return 0;
                    if (word & PDCLASS_WHOLE_NUMBERS) return ARG_WHOLE;
                    return (word & PDCLASS_DECIMAL) ? ARG_DECIMAL : ARG_FLOAT;
                case PDCLASS_DATE: return ARG_DATE;
                case PDCLASS_TIMESTAMP: return ARG_DATETIME;
                case PDCLASS_TIME: return ARG_TIME;
                case PDCLASS_CHARACTER: case PDCLASS_WIDE: return ARG_TEXT;
                case PDCLASS_FIXED_WIDE: case PDCLASS_OTHER:
                    return table->columns[e.column].host_kind == HOST_KIND_NUMERIC ? 0 : ARG_FIXED_TEXT;
                default: return 0;
            }
        }
        // What a function the source computes as the host does gives.
        if (e.k == kind::function) {
            const std::string& n = e.text;
            if (e.type == value_type::text) return ARG_TEXT;
            if (n == "DATEPART") return ARG_DATE;
            if (n == "TIMEPART") return ARG_TIME;
            if (n == "ABS" || n == "FLOOR" || n == "CEIL" || n == "SIGN")
                return e.args.empty() ? 0 : argument_class(*e.args[0]);
            return ARG_FLOAT;
        }
        if (e.k == kind::arith || e.k == kind::negate) return argument_class(*e.args[0]);
        return 0;
    }

    static bool whole_constant(const expr& e, double limit) {
        return e.k == kind::number && std::floor(e.number) == e.number && std::fabs(e.number) < limit;
    }

    // Whether the source computes the function of these arguments as the
    // host does, never failing where the host reads: the table of what goes
    // down, then what each function asks of its other arguments.
    bool computed_alike(const expr& e) {
        if (e.args.empty()) return false;
        const uint32_t allowed = function_classes(request->ctx->conn, e.text);
        const uint32_t first = argument_class(*e.args[0]);
        if (first == 0 || (allowed & first) != first) return false;
        const std::string& n = e.text;
        if (n == "MOD") return e.args.size() == 2 && whole_constant(*e.args[1], 2147483648.0) && e.args[1]->number != 0;
        if (n == "ATAN2") return e.args.size() == 2 && (e.args[1]->k == kind::number || (allowed & argument_class(*e.args[1])));
        if (n == "TRANWRD")
            return e.args.size() == 3 && e.args[1]->k == kind::text && e.args[2]->k == kind::text;
        if (n == "COMPRESS") {
            if (e.args.size() == 1) return true;
            // The host removes bytes: characters of one byte alone are the same.
            if (e.args.size() != 2 || e.args[1]->k != kind::text || e.args[1]->text.empty()) return false;
            for (char ch : e.args[1]->text)
                if (static_cast<unsigned char>(ch) >= 0x80) return false;
            return true;
        }
        return e.args.size() == 1;
    }

    // Whether the source computes the arithmetic as the host does on its
    // doubles, without an overflow the host does not have: one column of
    // approximate numbers and a constant far from the double's limits, or
    // (where the source computes them wider) whole numbers below 2^31 and
    // a whole constant; never division (integer division), nor exact
    // numbers (0.1 * 3 is 0.3 there).
    bool arithmetic_alike(const expr& e) {
        if (e.k == kind::arith && e.op != '+' && e.op != '-') return false;
        const expr* column_side = nullptr;
        const expr* constant = nullptr;
        for (const auto& a : e.args) {
            if (a->k == kind::column && !column_side) column_side = a.get();
            else if (a->k == kind::number && !constant) constant = a.get();
            else return false;
        }
        if (!column_side) return false;
        const uint32_t c = argument_class(*column_side);
        if (c == ARG_FLOAT) return rules.float_arithmetic && (!constant || std::fabs(constant->number) < 1e290);
        if (c == ARG_WHOLE) return rules.wide_integer_arithmetic && (!constant || whole_constant(*constant, 2147483648.0));
        return false;
    }

    static void columns_of(const expr& e, std::set<int32_t>* out) {
        if (e.k == kind::column) out->insert(e.column);
        for (const auto& a : e.args) columns_of(*a, out);
    }
    static bool has_columns(const expr& e) {
        std::set<int32_t> c;
        columns_of(e, &c);
        return !c.empty();
    }
    static bool plain(const expr& e) {
        if (e.k == kind::column || e.k == kind::number) return true;
        if (e.k == kind::arith || e.k == kind::negate) {
            for (const auto& a : e.args)
                if (!plain(*a)) return false;
            return true;
        }
        return false;
    }

    // " c IS NULL OR" for each nullable column of the expression; nullopt
    // when a column cannot be written.
    std::optional<std::string> null_checks(const expr& e) {
        std::set<int32_t> columns;
        columns_of(e, &columns);
        std::string out;
        for (int32_t c : columns) {
            if (column_class(c) & PDCLASS_NO_NULLS) continue;
            auto name = column(c);
            if (!name) return std::nullopt;
            out += *name + " IS NULL OR";
        }
        return out;
    }

    bool wide_column(const expr& e) {
        return e.k == kind::column && (column_class(e.column) & ~PDCLASS_MARKS) == PDCLASS_FIXED_WIDE;
    }

    // The bytes the host holds of a character column's value: longer
    // values reach it cut.
    int32_t host_capacity(int32_t column) const {
        const table_column& c = table->columns[column];
        return c.host_kind == HOST_KIND_VARYING ? c.varying_max_length : c.value_length;
    }

    static bool date_class(uint32_t base) {
        return base == PDCLASS_DATE || base == PDCLASS_TIMESTAMP || base == PDCLASS_TIME;
    }
    static uint32_t class_of_constant(kind k) {
        return k == kind::date ? PDCLASS_DATE : k == kind::datetime ? PDCLASS_TIMESTAMP : PDCLASS_TIME;
    }

    // Whether the data source compares the side with these constants as the
    // host compares what it reads: else the comparison stays with the host.
    // ordering: <, <=, >, >= or BETWEEN; missing_low: a missing value must
    // match (<, <=), which values the source orders above all others do not.
    bool comparable(const expr& side, const std::vector<const expr*>& constants, bool ordering, bool missing_low,
                    bool missing_matches) {
        if (!host_arithmetic(side)) return false;
        // Under a function or arithmetic a value the host reads as missing
        // may become any value of the source's: only a condition that
        // missing fails may go down.
        if (missing_matches && !plain_column(side) && missing_values(side)) return false;
        // A collation that folds case or accents finds equal what the host
        // does not: only a condition equality selects may go down.
        if (side.type == value_type::text && missing_matches && !rules.text_equality_is_bytes) return false;
        std::set<int32_t> columns;
        columns_of(side, &columns);
        for (int32_t c : columns) {
            const uint32_t word = column_class(c);
            const uint32_t base = word & ~PDCLASS_MARKS;
            // Bytes compare with their trailing blanks dropped in the host.
            if (base == PDCLASS_BINARY) return false;
            if (side.type == value_type::text) {
                // The data source orders texts by its collation, the host by
                // their bytes padded with blanks.
                if (ordering || rules.columns_hold_any_class) return false;
                for (const expr* k : constants) {
                    // A value cut to what the host holds may equal a text
                    // that the whole value does not.
                    if (k->k == kind::text && static_cast<int64_t>(k->text.size()) + 4 > host_capacity(c)) return false;
                }
                continue;
            }
            if (missing_low && (word & PDCLASS_MISSING_HIGH)) return false;
            // NOT BETWEEN holds for a missing value, not for one the source
            // orders inside the range.
            if (ordering && missing_matches && (word & PDCLASS_MISSING_AMONG)) return false;
            if (side.k != kind::column) continue;
            for (const expr* k : constants) {
                const bool dated = k->k == kind::date || k->k == kind::time || k->k == kind::datetime;
                if (dated ? base != class_of_constant(k->k) : date_class(base)) return false;
                // From 2^33 seconds (the year 2232) on, a double steps by
                // more than a microsecond: the host reads neighbouring
                // instants of the source as one (and a driver's infinity
                // handed over as 9999-12-31 23:59:59 as that second).
                if (k->k == kind::datetime && !(std::fabs(k->number) < 8589934592.0)) return false;
                if (k->k != kind::number || !(word & PDCLASS_INEXACT)) continue;
                // The host holds every whole number below 10^15 exactly, and
                // reads no other value as one.
                if (!(word & PDCLASS_WHOLE_NUMBERS) || !(std::fabs(k->number) < 1e15)) return false;
            }
        }
        return true;
    }

    // Whether the side is a whole-number column whose values the host may
    // read rounded to 15 significant digits (a REAL the source holds in
    // it): its comparisons go down widened to every value read so.
    bool read_rounded(const expr& side) {
        if (!rules.columns_hold_any_class || side.k != kind::column) return false;
        const uint32_t word = column_class(side.column);
        return (word & ~PDCLASS_MARKS) == PDCLASS_NUMERIC && (word & PDCLASS_WHOLE_NUMBERS) && (word & PDCLASS_INEXACT);
    }
    // A double the host reads as k lies within k ± reach(k): half a step of
    // the 15th significant digit is at most 5e-15 of k.
    static double reach(double k) { return std::fabs(k) * 1e-14; }
    // Whether the host reads k itself as k: then no other value it reads
    // so is k to the source.
    static bool read_as_itself(double k) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", k);
        return std::strtod(text, nullptr) == k;
    }

    // `side r k` for a side the host reads rounded: a condition that holds
    // for every value the host finds `r k` (the host tests each row).
    std::optional<std::string> widened(const std::string& side, cmp r, double k) {
        auto low = number(k - reach(k)), high = number(k + reach(k));
        if (!low || !high) return std::nullopt;
        switch (r) {
            case cmp::eq: return side + " BETWEEN" + *low + " AND" + *high;
            case cmp::lt: return side + " <" + *high;
            case cmp::le: return side + " <=" + *high;
            case cmp::gt: return side + " >" + *low;
            case cmp::ge: return side + " >=" + *low;
            case cmp::ne: break;
        }
        auto b = read_as_itself(k) ? number(k) : std::nullopt;
        if (!b) return std::nullopt;
        return side + " <>" + *b;
    }

    // Whether the data source computes the expression as the host does on
    // its doubles: not the exact arithmetic of numbers the host holds
    // rounded, nor date arithmetic in the data source's own units.
    bool host_arithmetic(const expr& e) {
        if (e.k == kind::arith || e.k == kind::negate || e.k == kind::function) {
            std::set<int32_t> columns;
            columns_of(e, &columns);
            for (int32_t c : columns) {
                const uint32_t word = column_class(c);
                if (word & PDCLASS_INEXACT) return false;
                if (e.k != kind::function && date_class(word & ~PDCLASS_MARKS)) return false;
            }
        }
        for (const auto& a : e.args)
            if (!host_arithmetic(*a)) return false;
        return true;
    }

    bool missing_values(const expr& side) {
        std::set<int32_t> columns;
        columns_of(side, &columns);
        for (int32_t c : columns)
            if (column_class(c) & PDCLASS_MISSING_VALUES) return true;
        return false;
    }

    static bool plain_column(const expr& e) { return e.k == kind::column; }
    static bool has_function(const expr& e) {
        if (e.k == kind::function) return true;
        for (const auto& a : e.args)
            if (has_function(*a)) return true;
        return false;
    }

    // A condition whose host result for missing values may differ from the
    // data source's: with its null checks in front. A function's NULL (the
    // source's answer outside its domain) is missing to the host too, so a
    // side with a function is checked whole.
    maybe guarded(const expr& side, const std::string& side_sql, const std::string& condition, bool needs_guard) {
        piece p;
        p.exact = !needs_guard && side.type == value_type::number && !has_function(side);
        if (side.type == value_type::text) needs_guard = true;
        if (!needs_guard) {
            p.sql = condition;
            return p;
        }
        if (has_function(side)) {
            p.sql = " (" + side_sql + " IS NULL OR" + condition + ")";
            p.exact = false;
            return p;
        }
        auto checks = null_checks(side);
        if (!checks) return std::nullopt;
        p.sql = checks->empty() ? condition : " (" + *checks + condition + ")";
        if (!checks->empty()) p.exact = false;
        return p;
    }

    static const char* relation_text(cmp r) {
        switch (r) {
            case cmp::eq: return " =";
            case cmp::ne: return " <>";
            case cmp::lt: return " <";
            case cmp::le: return " <=";
            case cmp::gt: return " >";
            case cmp::ge: return " >=";
        }
        return " =";
    }
    static cmp mirrored(cmp r) {
        switch (r) {
            case cmp::lt: return cmp::gt;
            case cmp::le: return cmp::ge;
            case cmp::gt: return cmp::lt;
            case cmp::ge: return cmp::le;
            default: return r;
        }
    }

    maybe compare(const expr& e) {
        const expr* side = e.args[0].get();
        const expr* constant = e.args[1].get();
        cmp r = e.relation;
        if (!has_columns(*side)) {
            std::swap(side, constant);
            r = mirrored(r);
        }
        // Conditions between two columns, and conditions without a column,
        // stay with the host.
        if (!has_columns(*side) || has_columns(*constant)) return std::nullopt;
        if (constant->k == kind::missing) {
            if (side->type != value_type::number || !plain(*side)) return std::nullopt;
            if (r != cmp::eq && r != cmp::ne) return std::nullopt;
            // Values the host reads as missing are not NULL to the data source.
            if (r == cmp::eq && missing_values(*side)) return std::nullopt;
            if (!comparable(*side, {}, false, false, r == cmp::ne)) return std::nullopt;
            auto a = value(*side, false);
            if (!a) return std::nullopt;
            piece p;
            p.sql = " (" + *a + (r == cmp::eq ? " IS NULL)" : " IS NOT NULL)");
            p.exact = side->k == kind::column;
            return p;
        }
        const bool ordering = r != cmp::eq && r != cmp::ne;
        const bool missing_matches = r == cmp::ne || r == cmp::lt || r == cmp::le;
        if (!comparable(*side, {constant}, ordering, r == cmp::lt || r == cmp::le, missing_matches)) return std::nullopt;
        auto a = value(*side, false);
        auto b = a ? value(*constant, wide_column(*side)) : std::nullopt;
        if (!a || !b) return std::nullopt;
        const bool missing_false = !missing_matches && (plain(*side) || has_function(*side));
        if (constant->k == kind::number && read_rounded(*side)) {
            auto condition = widened(*a, r, constant->number);
            return condition ? loose(guarded(*side, *a, *condition, !missing_false)) : std::nullopt;
        }
        return guarded(*side, *a, *a + relation_text(r) + *b, !missing_false);
    }

    // A piece that holds for more rows than the host's condition.
    static maybe loose(maybe p) {
        if (p) p->exact = false;
        return p;
    }

    // IN over a side the host reads rounded: each constant's reach, a few
    // of them; NOT IN of constants the host reads as themselves.
    std::optional<std::string> widened_list(const std::string& side, const expr& e) {
        constexpr size_t MOST = 16;
        if (e.args.size() - 1 > MOST) return std::nullopt;
        std::string out;
        for (size_t i = 1; i < e.args.size(); ++i) {
            const expr& k = *e.args[i];
            if (k.k != kind::number) return std::nullopt;
            auto piece = widened(side, e.negated ? cmp::ne : cmp::eq, k.number);
            if (!piece) return std::nullopt;
            out += (i > 1 ? (e.negated ? " AND" : " OR") : "") + *piece;
        }
        return " (" + out + ")";
    }

    maybe in_list(const expr& e) {
        const expr& side = *e.args[0];
        if (!has_columns(side)) return std::nullopt;
        std::vector<const expr*> constants;
        for (size_t i = 1; i < e.args.size(); ++i) constants.push_back(e.args[i].get());
        if (!comparable(side, constants, false, false, e.negated)) return std::nullopt;
        auto a = value(side, false);
        if (!a) return std::nullopt;
        const bool guard = e.negated || !(plain(side) || has_function(side));
        if (read_rounded(side)) {
            auto condition = widened_list(*a, e);
            return condition ? loose(guarded(side, *a, *condition, guard)) : std::nullopt;
        }
        std::string list;
        for (size_t i = 1; i < e.args.size(); ++i) {
            if (has_columns(*e.args[i]) || e.args[i]->k == kind::missing) return std::nullopt;
            auto b = value(*e.args[i], wide_column(side));
            if (!b) return std::nullopt;
            list += (i > 1 ? "," : "") + *b;
        }
        const std::string condition = *a + (e.negated ? " NOT IN (" : " IN (") + list + ")";
        return guarded(side, *a, condition, guard);
    }

    maybe between(const expr& e) {
        const expr& side = *e.args[0];
        if (!has_columns(side) || has_columns(*e.args[1]) || has_columns(*e.args[2])) return std::nullopt;
        if (e.args[1]->k == kind::missing || e.args[2]->k == kind::missing) return std::nullopt;
        if (!comparable(side, {e.args[1].get(), e.args[2].get()}, true, false, e.negated)) return std::nullopt;
        auto a = value(side, false);
        const bool wide = wide_column(side);
        auto low = a ? value(*e.args[1], wide) : std::nullopt;
        auto high = low ? value(*e.args[2], wide) : std::nullopt;
        if (!high) return std::nullopt;
        const bool guard = e.negated || !(plain(side) || has_function(side));
        if (read_rounded(side)) {
            if (e.args[1]->k != kind::number || e.args[2]->k != kind::number) return std::nullopt;
            // Between the reaches' outer ends; outside their inner ones.
            const double from = e.args[1]->number, to = e.args[2]->number;
            auto first = widened(*a, e.negated ? cmp::lt : cmp::ge, from);
            auto second = widened(*a, e.negated ? cmp::gt : cmp::le, to);
            if (!first || !second) return std::nullopt;
            const std::string condition = " (" + *first + (e.negated ? " OR" : " AND") + *second + ")";
            return loose(guarded(side, *a, condition, guard));
        }
        const std::string condition = *a + (e.negated ? " NOT BETWEEN" : " BETWEEN") + *low + " AND" + *high;
        return guarded(side, *a, condition, guard);
    }

    maybe is_missing(const expr& e) {
        const expr& side = *e.args[0];
        if (side.k != kind::column) return std::nullopt;
        // A blank text is missing to the host but not NULL to the data
        // source: only "is not missing" can be written for a text, as the
        // wider "IS NOT NULL".
        if (side.type == value_type::text && !e.negated) return std::nullopt;
        // Nor are the values the host reads as missing NULL to the data source.
        if (!e.negated && missing_values(side)) return std::nullopt;
        auto a = column(side.column);
        if (!a) return std::nullopt;
        piece p;
        p.sql = " (" + *a + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        p.exact = side.type == value_type::number && !missing_values(side);
        return p;
    }

    // A chain a OR b OR c (or of ANDs) goes down flat: n conditions stand
    // n - 1 levels above the tallest of them in the source's tree, inside
    // one pair of brackets.
    static piece chained(const std::vector<piece>& operands, const char* word) {
        piece p;
        p.sql = " (";
        int32_t tallest = 0, deepest = 0;
        for (size_t i = 0; i < operands.size(); ++i) {
            p.sql += (i > 0 ? word : "") + operands[i].sql;
            p.exact = p.exact && operands[i].exact;
            tallest = std::max(tallest, operands[i].height);
            deepest = std::max(deepest, operands[i].brackets);
        }
        p.sql += ")";
        p.height = static_cast<int32_t>(operands.size()) - 1 + tallest;
        p.brackets = deepest + 1;
        return p;
    }

    // Each condition of the chain the source takes; one alone still holds
    // for every row they all hold for.
    maybe all_of(const expr& e, room r) {
        std::vector<const expr*> operands;
        chain_of(e, kind::and_, &operands);
        std::vector<piece> kept;
        int32_t tallest = 0;
        bool whole = true;
        for (const expr* o : operands) {
            maybe p = condition(*o, {r.height, r.brackets - 1});
            if (p && static_cast<int32_t>(kept.size()) + std::max(tallest, p->height) <= r.height) {
                tallest = std::max(tallest, p->height);
                kept.push_back(std::move(*p));
            } else {
                whole = false;
            }
        }
        if (kept.empty()) return std::nullopt;
        piece p = kept.size() == 1 ? kept[0] : chained(kept, " AND");
        p.exact = p.exact && whole;
        return p;
    }

    // Every condition of the chain, or none.
    maybe any_of(const expr& e, room r) {
        std::vector<const expr*> operands;
        chain_of(e, kind::or_, &operands);
        const room inner{r.height - static_cast<int32_t>(operands.size() - 1), r.brackets - 1};
        std::vector<piece> all;
        for (const expr* o : operands) {
            maybe p = inner.height > 0 ? condition(*o, inner) : std::nullopt;
            if (!p) return std::nullopt;
            all.push_back(std::move(*p));
        }
        return chained(all, " OR");
    }

    // A single condition, if the source's parser takes it where it stands.
    // Each bracket of it holds at most two levels of the tree (an operator
    // and a sign), and three stand outside them (a comparison, a sign and
    // its number).
    static maybe within(maybe p, room r) {
        if (!p) return p;
        p->brackets = bracket_depth(p->sql);
        p->height = 3 + 2 * p->brackets;
        if (p->height > r.height || p->brackets > r.brackets) return std::nullopt;
        return p;
    }

    maybe condition(const expr& e, room r) {
        switch (e.k) {
            case kind::and_: return all_of(e, r);
            case kind::or_: return any_of(e, r);
            case kind::compare: return within(compare(e), r);
            case kind::in_list: return within(in_list(e), r);
            case kind::between: return within(between(e), r);
            case kind::is_missing: return within(is_missing(e), r);
            default: return std::nullopt;
        }
    }
};

}  // namespace

passdown_result pass_down(passdown_request* request, dravello_caller* caller, const expr& e, bool backslash_safe) {
    const source_limits& limits = limits_of(request->ctx->conn);
    walker w{request, caller, request->ctx->table, backslash_safe, rules_of(request->ctx->conn), limits};
    const room whole{limits.tree_height > 0 ? limits.tree_height : NO_LIMIT,
                     limits.brackets > 0 ? limits.brackets : NO_LIMIT};
    maybe p = w.condition(e, whole);
    passdown_result r;
    if (p) {
        r.sql = p->sql;
        r.exact = p->exact;
    }
    return r;
}

}  // namespace where

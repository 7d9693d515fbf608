// The host's own evaluation of a WHERE expression on a host row, with the
// host's rules: a missing number is smaller than every number and equal to
// another missing number; texts compare with the shorter one padded with
// blanks, and a blank text is missing; arithmetic with a missing operand is
// missing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/host_services.h"
#include "platform/dravello/where_ast.h"

namespace where {
namespace {

// A node's result. number starts as NaN, the missing value, so a branch that sets nothing yields
// missing.
struct value {
    double number = NAN;
    std::string text;
};

// Missing is NaN. Column reads and function results turn non-finite values into NaN, so an
// infinity counts as missing too.
bool missing(double v) { return std::isnan(v); }

// Drops trailing blanks only, so 'ab' and 'ab  ' become the same text.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A varying column holds, at its value offset, a text pointer and, eight bytes on, an int32
// length. A fixed column holds value_length bytes in place. A null pointer or a length of 0 or
// less reads as empty.
std::string column_text(const table_column& c, const unsigned char* row) {
    if (c.host_kind == HOST_KIND_VARYING) {
        const char* text;
        int32_t length;
        // memcpy reads the pointer and the length without assuming the offsets are aligned.
        std::memcpy(&text, row + c.value_offset, sizeof text);
        std::memcpy(&length, row + c.value_offset + 8, sizeof length);
        return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    }
    return std::string(reinterpret_cast<const char*>(row + c.value_offset), static_cast<size_t>(c.value_length));
}

// Stripping trailing blanks before a byte-wise compare acts as blank padding: 'A' equals 'A   '
// and 'A' is below 'AB'. The result is folded to -1, 0 or 1.
int compare_text(const std::string& a, const std::string& b) {
    const std::string x = rtrim(a), y = rtrim(b);
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// compare_number(NaN, -1e300) is -1, and two missing values compare equal.
int compare_number(double a, double b) {
    if (missing(a) && missing(b)) return 0;
    if (missing(a)) return -1;
    if (missing(b)) return 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// The last return is reached only for a value outside the enum.
bool holds(cmp r, int c) {
    switch (r) {
        case cmp::eq: return c == 0;
        case cmp::ne: return c != 0;
        case cmp::lt: return c < 0;
        case cmp::le: return c <= 0;
        case cmp::gt: return c > 0;
        case cmp::ge: return c >= 0;
    }
    return false;
}

// Holds one row's table, bytes and host vector. eval gives a node's value and test its truth.
// eval's default case calls test and test's default case calls eval, so conditions can serve as
// values and values as conditions.
struct evaluator {
    const table_desc* table;
    const unsigned char* row;
    const host_vector* hv;

    value eval(const expr& e) const;
    bool test(const expr& e) const;

    int compare(const expr& a, const expr& b) const {
        const value x = eval(a), y = eval(b);
        // The sides' types decide. If one side is a number, its text is empty, so it compares as
        // the empty text.
        if (a.type == value_type::text || b.type == value_type::text) {
            // The missing constant "." against a text is the blank text.
            return compare_text(a.k == kind::missing ? std::string() : x.text, b.k == kind::missing ? std::string() : y.text);
        }
        return compare_number(x.number, y.number);
    }
    value function(const expr& e) const;
};

value evaluator::eval(const expr& e) const {
    value v;
    switch (e.k) {
        case kind::number: case kind::date: case kind::time: case kind::datetime:
            v.number = e.number;
            return v;
        case kind::missing:
            return v;
        case kind::text:
            v.text = e.text;
            return v;
        case kind::column: {
            const table_column& c = table->columns[e.column];
            // A numeric column holds an 8-byte double at its value offset.
            if (c.host_kind == HOST_KIND_NUMERIC) {
                std::memcpy(&v.number, row + c.value_offset, sizeof v.number);
                if (!std::isfinite(v.number)) v.number = NAN;
            } else {
                v.text = column_text(c, row);
            }
            return v;
        }
        case kind::negate:
            // Negating NaN gives NaN, so a missing operand stays missing without a check.
            v.number = -eval(*e.args[0]).number;
            return v;
        case kind::arith: {
            const double a = eval(*e.args[0]).number, b = eval(*e.args[1]).number;
            if (missing(a) || missing(b)) return v;
            switch (e.op) {
                case '+': v.number = a + b; break;
                case '-': v.number = a - b; break;
                case '*': v.number = a * b; break;
                // Dividing by zero gives missing. An operator outside these four leaves the NaN
                // default.
                case '/': v.number = b == 0 ? NAN : a / b; break;
            }
            return v;
        }
        case kind::function:
            return function(e);
        default:
            // A condition used as a value is 1 or 0, never missing.
            v.number = test(e) ? 1 : 0;
            return v;
    }
}

bool evaluator::test(const expr& e) const {
    switch (e.k) {
        // && and || short-circuit, so a right side is not tested once the left decides.
        case kind::and_: return test(*e.args[0]) && test(*e.args[1]);
        case kind::or_: return test(*e.args[0]) || test(*e.args[1]);
        case kind::not_: return !test(*e.args[0]);
        case kind::compare: return holds(e.relation, compare(*e.args[0], *e.args[1]));
        case kind::in_list: {
            bool found = false;
            // args[0] is the value and the rest are the list. The scan stops at the first equal
            // member, so a missing value is found in a list holding a missing one.
            for (size_t i = 1; i < e.args.size() && !found; ++i) found = compare(*e.args[0], *e.args[i]) == 0;
            return found != e.negated;
        }
        case kind::between: {
            // Inclusive at both ends: x BETWEEN 1 AND 3 holds for 1 and 3. A missing x is below
            // any present bound, so it fails unless the low bound is missing too.
            const bool in = compare(*e.args[0], *e.args[1]) >= 0 && compare(*e.args[0], *e.args[2]) <= 0;
            return in != e.negated;
        }
        case kind::is_missing: {
            const value v = eval(*e.args[0]);
            // An empty or all-blank text counts as missing; a number does when it is NaN.
            const bool is = e.args[0]->type == value_type::text ? rtrim(v.text).empty() : missing(v.number);
            return is != e.negated;
        }
        // Any other node as a condition is true only when present and nonzero, so 0 and missing
        // are false.
        default: {
            const value v = eval(e);
            return !missing(v.number) && v.number != 0;
        }
    }
}

// low and high bound the argument count.
struct function_info {
    const char* name;
    size_t low, high;
    value_type result;
};
// Each name here has a branch in evaluator::function. That branch indexes arguments up to these
// counts without checking them.
constexpr function_info k_functions[] = {
    {"UPCASE", 1, 1, value_type::text},   {"LOWCASE", 1, 1, value_type::text}, {"LENGTH", 1, 1, value_type::number},
    {"ABS", 1, 1, value_type::number},    {"FLOOR", 1, 1, value_type::number}, {"CEIL", 1, 1, value_type::number},
    {"SQRT", 1, 1, value_type::number},   {"SIGN", 1, 1, value_type::number},  {"MOD", 2, 2, value_type::number},
    {"SUBSTR", 3, 3, value_type::text},   {"INDEX", 2, 2, value_type::number}, {"STRIP", 1, 1, value_type::text},
    {"TRIMN", 1, 1, value_type::text},    {"YEAR", 1, 1, value_type::number},  {"MONTH", 1, 1, value_type::number},
    {"DAY", 1, 1, value_type::number},    {"QTR", 1, 1, value_type::number},   {"HOUR", 1, 1, value_type::number},
    {"MINUTE", 1, 1, value_type::number}, {"COMPRESS", 1, 2, value_type::text}, {"TRANWRD", 3, 3, value_type::text},
    {"DATEPART", 1, 1, value_type::number}, {"TIMEPART", 1, 1, value_type::number},
    {"SECOND", 1, 1, value_type::number},  {"WEEKDAY", 1, 1, value_type::number}, {"EXP", 1, 1, value_type::number},
    {"LOG", 1, 1, value_type::number},     {"LOG10", 1, 1, value_type::number},   {"COS", 1, 1, value_type::number},
    {"SIN", 1, 1, value_type::number},     {"TAN", 1, 1, value_type::number},     {"ARCOS", 1, 1, value_type::number},
    {"ARSIN", 1, 1, value_type::number},   {"ATAN", 1, 1, value_type::number},    {"ATAN2", 2, 2, value_type::number},
    {"REPEAT", 2, 2, value_type::text},    {"LEFT", 1, 1, value_type::text},
};

// Evaluates every argument first, then branches by name. Text functions come first. After them, a
// missing first argument, or a missing second one where there is one, returns missing at once, so
// the numeric branches see only present numbers.
value evaluator::function(const expr& e) const {
    value v;
    std::vector<value> a;
    for (const auto& arg : e.args) a.push_back(eval(*arg));
    const std::string& n = e.text;
    const auto num = [&](size_t i) { return a[i].number; };
    if (n == "UPCASE" || n == "LOWCASE") {
        v.text = a[0].text;
        for (char& ch : v.text) ch = static_cast<char>(n == "UPCASE" ? std::toupper(static_cast<unsigned char>(ch))
                                                                    : std::tolower(static_cast<unsigned char>(ch)));
    } else if (n == "LENGTH") {
        const std::string t = rtrim(a[0].text);
        // LENGTH('ab  ') is 2, and a blank text gives 1.
        v.number = t.empty() ? 1 : static_cast<double>(t.size());
    } else if (n == "STRIP" || n == "TRIMN") {
        std::string t = rtrim(a[0].text);
        // STRIP also drops leading blanks. An all-blank text is already empty, and min clamps
        // find_first_not_of's npos.
        if (n == "STRIP") t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
        v.text = t;
    } else if (n == "SUBSTR") {
        const std::string& t = a[0].text;
        const double from = num(1), count = num(2);
        // Positions count from 1, and fractions are truncated. SUBSTR('abcdef',2,3) gives 'bcd'. A
        // start past the end or a missing argument gives the empty text.
        if (!missing(from) && !missing(count) && from >= 1 && count >= 0) {
            const auto f = static_cast<size_t>(from) - 1;
            if (f < t.size()) v.text = t.substr(f, static_cast<size_t>(count));
        }
    } else if (n == "INDEX") {
        // The searched-for text loses trailing blanks, and a blank one finds nothing.
        // INDEX('abcabc','ca') gives 3; not found gives 0.
        const size_t at = rtrim(a[1].text).empty() ? std::string::npos : a[0].text.find(rtrim(a[1].text));
        v.number = at == std::string::npos ? 0 : static_cast<double>(at + 1);
    } else if (n == "COMPRESS") {
        // Without a second argument only blanks are removed; with one, every character in it is.
        const std::string remove = a.size() > 1 ? a[1].text : std::string(" ");
        for (char ch : a[0].text)
            if (remove.find(ch) == std::string::npos) v.text += ch;
    } else if (n == "LEFT") {
        // Leading blanks move to the end.
        const std::string& t = a[0].text;
        const size_t first = std::min(t.find_first_not_of(' '), t.size());
        // LEFT('  ab') is 'ab  ', so the length is kept.
        v.text = t.substr(first) + std::string(first, ' ');
    } else if (n == "REPEAT") {
        // The text and n more copies of it.
        const double times = num(1);
        // REPEAT('ab',2) gives 'ababab' (floor(times)+1 copies). No copy is added once the text
        // has 32767 bytes or more, and a times of 32767 or more gives empty.
        if (!missing(times) && times >= 0 && times < 32767)
            for (double i = 0; i <= std::floor(times) && v.text.size() < 32767; ++i) v.text += a[0].text;
    } else if (n == "TRANWRD") {
        std::string t = a[0].text;
        // The target loses trailing blanks but the replacement keeps its own. The search resumes
        // after the inserted text, so TRANWRD('aaa','a','aa') gives 'aaaaaa' rather than looping.
        const std::string from = rtrim(a[1].text), to = a[2].text;
        if (!from.empty())
            for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
                t.replace(at, from.size(), to);
        v.text = t;
    } else if (missing(num(0)) || (a.size() > 1 && missing(num(1)))) {
        return v;
    } else if (n == "ABS") {
        v.number = std::fabs(num(0));
    } else if (n == "FLOOR") {
        v.number = std::floor(num(0));
    } else if (n == "CEIL") {
        v.number = std::ceil(num(0));
    } else if (n == "SQRT") {
        // A negative square root, like MOD by zero below, leaves the NaN default, which is
        // missing.
        if (num(0) >= 0) v.number = std::sqrt(num(0));
    } else if (n == "SIGN") {
        v.number = num(0) > 0 ? 1 : num(0) < 0 ? -1 : 0;
    } else if (n == "MOD") {
        // fmod keeps the dividend's sign: MOD(-7,3) is -1.
        if (num(1) != 0) v.number = std::fmod(num(0), num(1));
    } else if (n == "YEAR" || n == "MONTH" || n == "DAY" || n == "QTR") {
        int32_t y, m, d;
        // A nonzero return from date_split leaves the result missing. QTR of month 5 is (5-1)/3+1
        // = 2.
        if (host_call<svc::date_split>(hv, num(0), &y, &m, &d) == 0)
            v.number = n == "YEAR" ? y : n == "MONTH" ? m : n == "DAY" ? d : (m - 1) / 3 + 1;
    } else if (n == "HOUR") {
        v.number = host_call<svc::hour>(hv, num(0));
    } else if (n == "MINUTE") {
        v.number = host_call<svc::minute>(hv, num(0));
    } else if (n == "SECOND") {
        v.number = host_call<svc::second>(hv, num(0));
    } else if (n == "DATEPART") {
        v.number = host_call<svc::datepart>(hv, num(0));
    } else if (n == "TIMEPART") {
        v.number = host_call<svc::timepart>(hv, num(0));
    } else if (n == "WEEKDAY") {
        // 1 for a Sunday to 7 for a Saturday; 1960-01-01 was a Friday.
        if (std::fabs(num(0)) < 1e9) v.number = std::fmod(std::fmod(std::floor(num(0)) + 5, 7) + 7, 7) + 1;
    } else if (n == "ATAN2") {
        v.number = std::atan2(num(0), num(1));
    } else {
        // LOG and LOG10 exclude their low bound of 0; the others include both ends. So ARCOS(1) is
        // computed and LOG(0) is missing.
        static const struct {
            const char* name;
            double (*f)(double);
            double low, high;  // the arguments the function takes
        } math[] = {
            {"EXP", [](double x) { return std::exp(x); }, -HUGE_VAL, HUGE_VAL},
            {"LOG", [](double x) { return std::log(x); }, 0, HUGE_VAL},
            {"LOG10", [](double x) { return std::log10(x); }, 0, HUGE_VAL},
            {"COS", [](double x) { return std::cos(x); }, -HUGE_VAL, HUGE_VAL},
            {"SIN", [](double x) { return std::sin(x); }, -HUGE_VAL, HUGE_VAL},
            {"TAN", [](double x) { return std::tan(x); }, -HUGE_VAL, HUGE_VAL},
            {"ARCOS", [](double x) { return std::acos(x); }, -1, 1},
            {"ARSIN", [](double x) { return std::asin(x); }, -1, 1},
            {"ATAN", [](double x) { return std::atan(x); }, -HUGE_VAL, HUGE_VAL},
        };
        for (const auto& m : math)
            if (n == m.name) {
                const double x = num(0);
                const bool open_low = n == "LOG" || n == "LOG10";
                if ((open_low ? x > m.low : x >= m.low) && x <= m.high) v.number = m.f(x);
            }
    }
    // A result the host cannot hold is missing.
    if (!std::isfinite(v.number)) v.number = NAN;
    return v;
}

}  // namespace

// Matches only a call whose argument count is within bounds, so COMPRESS takes one or two
// arguments and UPCASE with two is unknown. result is written only on true.
bool host_function_known(const std::string& name, size_t arguments, value_type* result) {
    for (const function_info& f : k_functions)
        if (name == f.name && arguments >= f.low && arguments <= f.high) {
            *result = f.result;
            return true;
        }
    return false;
}

// The top node is tested, so an expression that is a bare value holds when it is present and
// nonzero.
bool matches(const expr& e, const table_desc* table, const void* row, const host_vector* hv) {
    return evaluator{table, static_cast<const unsigned char*>(row), hv}.test(e);
}

}  // namespace where

// The tree of a host WHERE expression, as the WHERE writer's parser builds
// it, its evaluator reads it and its pass-down walks it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "host/host_vector.h"

namespace where {

enum class kind { number, text, date, time, datetime, missing, column, function, negate, arith, compare, in_list,
                  between, is_missing, and_, or_, not_ };
enum class value_type { number, text };
enum class cmp { eq, ne, lt, le, gt, ge };

struct expr {
    kind k;
    value_type type = value_type::number;
    double number = 0;      // number, date (days), time and datetime (seconds) constants
    std::string text;       // text constant; function name (upper case)
    int32_t column = -1;    // 0-based column of the open
    char op = 0;            // arith: + - * /
    cmp relation = cmp::eq; // compare
    bool negated = false;   // in_list, between, is_missing
    int32_t height = 1;     // levels of the tree from this node down
    std::vector<std::unique_ptr<expr>> args;
};
using expr_ptr = std::unique_ptr<expr>;

// The deepest an expression may nest (brackets, function calls, NOT and
// minus signs, and chains of AND, OR and arithmetic): deeper ones are refused
// before they can exhaust the stack of the parser or of a walk of the tree.
inline constexpr int32_t MAX_NESTING = 1000;

// Parses the text against the columns of the table: 0 and the tree, or a
// message naming what is wrong and where.
bool parse(const std::string& text, const table_desc* table, expr_ptr* out, std::string* error);

// The expression with every NOT moved down onto its leaves (a host
// comparison is two-valued, so each leaf has an exact opposite).
expr_ptr push_not_down(expr_ptr e);

// True when the host row satisfies the expression. The row holds each
// column's value at its value offset.
bool matches(const expr& e, const table_desc* table, const void* row, const host_vector* hv);

// True when the host can evaluate this function.
bool host_function_known(const std::string& name, size_t arguments, value_type* result);

}  // namespace where

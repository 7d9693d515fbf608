// What DRAVELLO passes down to each kind of data source: the host functions
// whose result the source computes as the host does for the argument's
// class, and how the source compares and computes otherwise. One table by
// the DBMS name, each row measured against the source; a kind nobody
// measured gets nothing passed down that the host computes its own way.
#pragma once
#include <cstdint>
#include <string>

struct conn_block;

namespace where {

// The classes of a function's first argument, as the pass-down tells them
// apart from the driver's class word.
inline constexpr uint32_t ARG_FLOAT = 0x1;         // approximate numbers
inline constexpr uint32_t ARG_DECIMAL = 0x2;       // exact numbers with a fraction
inline constexpr uint32_t ARG_WHOLE = 0x4;         // whole numbers the host holds exactly
inline constexpr uint32_t ARG_DATE = 0x10;
inline constexpr uint32_t ARG_DATETIME = 0x20;
inline constexpr uint32_t ARG_TIME = 0x40;
inline constexpr uint32_t ARG_TEXT = 0x100;        // varying text
inline constexpr uint32_t ARG_FIXED_TEXT = 0x200;  // text the source pads with blanks (CHAR)
inline constexpr uint32_t ARG_NUMBER = ARG_FLOAT | ARG_DECIMAL | ARG_WHOLE;

struct source_rules {
    // = and <> of texts compare their bytes (no case or accent folding).
    bool text_equality_is_bytes = false;
    // Whole numbers below 2^31 add, subtract, multiply and negate in a wider
    // integer type, exactly and without failing.
    bool wide_integer_arithmetic = false;
    // Approximate numbers add, subtract and negate as the host's doubles do.
    bool float_arithmetic = false;
    // A function outside its domain (SQRT of a negative, LOG of 0) answers
    // NULL; where it fails instead, such a function stays with the host.
    bool domain_errors_are_null = false;
    // Any column holds values of every storage class whatever its declared
    // type, and the source compares values of two classes by their class:
    // a character column's integer 5 is no text '5', nor its BLOB of the
    // bytes 'a' the text 'a' (the host reads both as those texts), so a
    // text comparison stays with the host; a whole-number column's REAL
    // reaches the host with the driver's 15 significant digits
    // (3.0000000000000004 as 3), so a number comparison goes down widened
    // to every value the host may read as its constant.
    bool columns_hold_any_class = false;
};

// The rules of the connection's data source.
const source_rules& rules_of(const conn_block* conn);

// What the data source's parser and types take of a condition: beyond them
// a condition stays with the host.
struct source_limits {
    // The deepest expression tree the parser builds (one level for each
    // operator, each AND or OR of a chain, each function) and the most
    // brackets open at once; 0: no limit the host's own nesting reaches.
    int32_t tree_height = 0;
    int32_t brackets = 0;
    // The latest time of day, in seconds, the source's TIME holds, and the
    // last day (a host date) its DATE and TIMESTAMP hold.
    double last_time = 0;
    double last_day = 0;
};
const source_limits& limits_of(const conn_block* conn);

// The classes of the first argument with which the host function goes down
// to the connection's data source; 0: it stays with the host.
uint32_t function_classes(const conn_block* conn, const std::string& name);

}  // namespace where

// A seeded generator of host WHERE expressions over a table's columns: the
// comparisons, IN lists, BETWEEN, IS MISSING, AND, OR, NOT, arithmetic and
// every host function the pass-down map can hold, with constants taken from
// the values the columns hold and from a few edge numbers and texts.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace matrix {

enum class column_form { number, boolean, text, date, datetime, time };

struct expression_column {
    std::string name;
    column_form form = column_form::number;
    bool whole = false;  // a number column of whole numbers
    // Host constants of the column's values ('abc', 12.5,
    // '01JAN2020'd, '01JAN2020:10:11:12.5'dt, '10:11:12't).
    std::vector<std::string> constants;
};

class expression_generator {
public:
    expression_generator(uint64_t seed, std::vector<expression_column> columns);
    // One condition.
    std::string condition();
    // A chain of this many conditions, all joined by OR or all by AND.
    std::string chain(size_t conditions);

private:
    std::string condition(int depth);
    std::string leaf();
    std::string number_value(const expression_column& c, int depth);
    std::string text_value(const expression_column& c, int depth);
    std::string number_constant(const expression_column& c);
    std::string number_for_function(const std::string& value);
    std::string text_constant(const expression_column& c);
    std::string constant_of(const expression_column& c);
    const expression_column& pick_column();
    bool chance(int percent);
    size_t below(size_t n);
    template <typename T>
    const T& one_of(const std::vector<T>& v) { return v[below(v.size())]; }

    std::mt19937_64 random_;
    std::vector<expression_column> columns_;
};

}  // namespace matrix

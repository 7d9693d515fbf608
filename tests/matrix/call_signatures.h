// The seeded procedure signatures of the call generator: procedures of
// random IN, OUT and INOUT parameters of every type the value matrix
// derives from a source's type list, each call's values (from the matrix
// and the hostile texts) as the user gives them to a macro variable and as
// the source's client writes them, and the SQL the client runs to make the
// procedures and the tables they log to and take their outputs from.
#pragma once
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/matrix/case_derivation.h"

namespace matrix {

enum class direction { in, inout, out };

// A type a parameter may have.
struct parameter_type {
    std::string declaration;  // as the procedure declares it
    std::string column;       // the type of the columns that hold its values (PostgreSQL keeps no length for a parameter)
    kind what;
    int64_t bound = 0;        // characters a text parameter takes (0: any)
    bool blank_padded = false;  // CHAR: trailing blanks are padding
    std::vector<candidate_value> values;
    std::vector<bool> taken;  // by value: its client takes it (as it arrives); most calls draw only these
};

struct parameter {
    size_t type;  // in signature_set::types
    direction way;
};

struct signature {
    std::string procedure, table;  // the table holds the values of its calls, in columns c1, c2, ...
    std::vector<parameter> parameters;
};

// One call: its id k (the procedure's first argument), the signature, and
// per parameter the value it is given (an input) and the value it is set to
// (an output); nullopt is NULL.
struct call_value {
    std::optional<std::string> value;  // in the candidate form
    std::string macro;                 // what the user sets the macro variable to
    std::string label;
};
struct generated_call {
    long k;
    size_t signature;
    std::vector<call_value> inputs, outputs;  // by parameter (unused where the direction has none)
};

struct signature_set {
    dbms which;
    std::string tag;  // the names of the tables and procedures begin kcg<tag>
    std::vector<parameter_type> types;
    std::vector<signature> signatures;
    std::vector<generated_call> calls;
};

// Row ids in a signature's table: what the call's inputs should arrive as
// (as the client writes them), what its outputs are set from, and what its
// procedure logged of its inputs.
inline long expected_row(long k) { return 3 * k; }
inline long output_row(long k) { return 3 * k + 1; }
inline long logged_row(long k) { return 3 * k + 2; }

// The parameter types of the source's candidate columns.
std::vector<parameter_type> parameter_types(const std::vector<candidate_column>& columns, dbms which);

// A table of a column per type, a row per value (as it arrives): which the
// source makes and takes. `id_of` gives each row's id by type and value.
std::string probe_script(dbms which, const std::string& table, const std::vector<parameter_type>& types);
long probe_row(const std::vector<parameter_type>& types, size_t type, size_t value);

// `signatures` procedures and `calls` calls, all drawn from `random`.
signature_set generate_calls(dbms which, const std::string& tag, std::vector<parameter_type> types,
                             size_t signatures, size_t calls, std::mt19937_64& random);

// What the data source should receive of an input: the value itself, or
// its first characters where the parameter's bound cuts it (with a
// warning); nullopt for NULL (an empty macro variable is NULL).
std::optional<std::string> arriving(const parameter_type& t, const call_value& v, bool* cut);

// The client's script: the tables, the procedures, and every value row.
std::string setup_script(const signature_set& s);
std::string drop_script(const signature_set& s);

// The client's own calls of the procedures, with the values as they arrive
// written as literals, each under the id -k: a call the client refuses
// logs no row, one it runs logs its inputs in the row 3(-k) + 2.
std::string client_calls_script(const signature_set& s, const std::vector<size_t>& calls);

// The call's text as the user writes it, with :K and :A1 ... :An.
std::string call_text(const signature_set& s, const generated_call& c);

}  // namespace matrix

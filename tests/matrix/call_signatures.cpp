/*
 * Builds procedure calls for the call matrix. parameter_types turns derived candidate columns into
 * parameter types and their values, and generate_calls draws signatures and calls from one seeded
 * generator. The script functions turn the resulting signature_set into SQL: PostgreSQL syntax on
 * one branch, the DELIMITER form on the other. arriving is the one rule for what a value becomes
 * at the data source, so probe rows, expected rows and the client's literal calls agree. Call k
 * owns rows 3k, 3k+1 and 3k+2 of its signature's table, while the client's own calls use -k.
 */
#include "tests/matrix/call_signatures.h"

#include <cctype>

#include "tests/matrix/client_dialect.h"
#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

namespace hv = testenv::hostile;

// The unsigned char cast keeps bytes above 0x7F, such as UTF-8 in a declaration, from reaching
// tolower as negative values.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A PostgreSQL parameter keeps its type without its length, precision or
// fraction digits (varchar(6) takes any text, numeric(10,2) any number):
// its values are held in columns of that bare type.
std::string bare_postgresql_type(const std::string& declaration) {
    // Cuts at the first parenthesis, or keeps the whole string when there is none, then trims
    // blanks, so 'numeric (10,2)' and 'numeric(10,2)' both give 'numeric'.
    std::string base = declaration.substr(0, declaration.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const std::string l = lower(base);
    // Without a length these would take one character, one bit.
    if (l == "char" || l == "character" || l == "bpchar") return "bpchar";
    // 'bit(16)' becomes 'bit varying'; other types keep the case they were declared in, so
    // 'VARCHAR(6)' gives 'VARCHAR'.
    if (l == "bit") return "bit varying";
    return base;
}

// The characters a MariaDB text parameter of the declaration takes (its
// VARCHAR(n) or CHAR(n)); 0 for the others.
int64_t maria_bound(const std::string& declaration, kind what) {
    // Non-text kinds report 0, which arriving treats as unbounded.
    if (what != kind::text) return 0;
    const std::string l = lower(declaration);
    const size_t open = l.find('(');
    // A bare 'varchar' has no parenthesis and gives 0.
    if (open == std::string::npos) return l == "char" ? 1 : 0;  // CHAR is CHAR(1)
    const std::string base = l.substr(0, open);
    if (base != "varchar" && base != "char") return 0;
    // stoll reads the leading digits and stops at the ')', so 'varchar(6)' gives 6.
    return std::stoll(l.substr(open + 1));
}

// The hostile fixture's values of a kind, in the candidate form.
std::vector<candidate_value> hostile_values(kind what) {
    // Both exact and floating draw the fixture's number values; kinds with no case here, such as
    // boolean, time and uuid, get no hostile values.
    hv::kind wanted;
    switch (what) {
        case kind::integer: wanted = hv::kind::integer; break;
        case kind::exact:
        case kind::floating: wanted = hv::kind::number; break;
        case kind::text: wanted = hv::kind::text; break;
        case kind::binary: wanted = hv::kind::binary; break;
        case kind::date: wanted = hv::kind::date; break;
        case kind::datetime: wanted = hv::kind::timestamp; break;
        default: return {};
    }
    std::vector<candidate_value> out;
    const auto& columns = hv::columns();
    // Takes every present cell of the wanted kind from every intended row; k < r.size() allows
    // rows shorter than the column list. A label keeps only the value's first 24 bytes.
    for (const hv::row& r : hv::intended_rows())
        for (size_t k = 0; k < columns.size() && k < r.size(); ++k)
            if (columns[k].what == wanted && r[k]) out.push_back({*r[k], "hostile " + r[k]->substr(0, 24)});
    return out;
}

std::string quoted(dbms which, const std::string& name) { return quoted_name(which, name); }

// How a user may write the value: a datetime's 'T', a time without its
// zero seconds, blanks around a number or a date; a binary value in the hex
// form.
std::string user_form(kind what, const std::string& value, std::mt19937_64& random) {
    // chance(n) is true about once in n draws; each test takes one draw from random, so the forms
    // chosen depend on the order of calls.
    auto chance = [&](int n) { return random() % static_cast<uint64_t>(n) == 0; };
    std::string v = value;
    switch (what) {
        case kind::binary: {
            std::string hex = v;
            // Half the time the hex digits are uppercased, so both cases are exercised.
            if (chance(2))
                for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return "X'" + hex + "'";
        }
        case kind::datetime:
            // Half the time the date-time blank becomes 'T', so '2021-03-04 10:11:12' may become
            // '2021-03-04T10:11:12'; the digit test skips values such as 'infinity'.
            if (v.size() > 10 && v[10] == ' ' && std::isdigit(static_cast<unsigned char>(v[0])) && chance(2)) v[10] = 'T';
            // A datetime then also gets the time and blank treatments below.
            [[fallthrough]];
        // The value must end in ':00' with another ':' three characters earlier, so '10:11:00' may
        // become '10:11' (one time in three), while '10:00:00.25' never changes.
        case kind::time:
            // hh:mm:00 as hh:mm
            if (v.size() >= 8 && v.compare(v.size() - 3, 3, ":00") == 0 && v[v.size() - 6] == ':' && chance(3))
                v.resize(v.size() - 3);
            [[fallthrough]];
        case kind::date:
        case kind::integer:
        case kind::exact:
        case kind::floating:
            // One in four numbers, dates, times and datetimes gets a blank on each side; text and
            // other kinds come back unchanged.
            if (chance(4)) v = " " + v + " ";
            return v;
        default: return v;
    }
}

// One draw in ten is NULL outright, and a type with no values can only give NULL.
call_value value_for(const parameter_type& t, std::mt19937_64& random) {
    call_value out;
    if (random() % 10 == 0 || t.values.empty()) {
        out.label = "NULL";
        return out;
    }
    // Mostly a value the client takes, so most calls run.
    size_t at = random() % t.values.size();
    // Nine times in ten the index is redrawn, up to four times the number of values, until it hits
    // a value the client takes. An index past the end of taken counts as taken, so an empty taken
    // keeps the first draw. Otherwise the last draw stands.
    if (random() % 10 != 0)
        for (size_t tries = 0; tries < 4 * t.values.size() && at < t.taken.size() && !t.taken[at]; ++tries)
            at = random() % t.values.size();
    const candidate_value& c = t.values[at];
    if (c.null) {
        out.label = "NULL";
        return out;
    }
    out.value = c.value;
    out.label = c.label;
    // value keeps the candidate form for expected rows; macro is how the user writes the same
    // value.
    out.macro = user_form(t.what, c.value, random);
    return out;
}

std::string direction_word(direction way) {
    return way == direction::in ? "IN" : way == direction::inout ? "INOUT" : "OUT";
}

}  // namespace

// Makes one type per candidate column in the same order, so type indices follow column indices;
// taken is left empty here.
std::vector<parameter_type> parameter_types(const std::vector<candidate_column>& columns, dbms which) {
    std::vector<parameter_type> out;
    for (const candidate_column& c : columns) {
        parameter_type t;
        t.declaration = c.declaration;
        t.what = c.what;
        // Only PostgreSQL strips the length from the column type.
        t.column = which == dbms::postgresql ? bare_postgresql_type(c.declaration) : c.declaration;
        // Only MariaDB has a character bound, so arriving can cut text only there.
        t.bound = which == dbms::mariadb ? maria_bound(c.declaration, c.what) : 0;
        const std::string base = lower(c.declaration.substr(0, c.declaration.find('(')));
        t.blank_padded = c.what == kind::text && (base == "char" || base == "bpchar" || base == "character");
        std::vector<candidate_value> values = c.values;
        // Hostile values of the same kind follow the derived ones; duplicates are not removed
        // here.
        const std::vector<candidate_value> hostile = hostile_values(c.what);
        values.insert(values.end(), hostile.begin(), hostile.end());
        for (const candidate_value& v : values) {
            // A macro variable's text ends at a NUL byte; SQLite's loose values are its own.
            if (v.written_as || v.value.find('\0') != std::string::npos) continue;
            t.values.push_back(v);
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Counts the values of all earlier types, so ids run from 1 with no gaps: with types of 3 and 2
// values, type 1 value 0 gets 3 + 0 + 1 = 4.
long probe_row(const std::vector<parameter_type>& types, size_t type, size_t value) {
    long id = 0;
    for (size_t i = 0; i < type; ++i) id += static_cast<long>(types[i].values.size());
    return id + static_cast<long>(value) + 1;
}

// One column per type (c1..cn), then one INSERT per value that fills only its own type's column.
std::string probe_script(dbms which, const std::string& table, const std::vector<parameter_type>& types) {
    std::vector<column_definition> columns;
    for (size_t i = 0; i < types.size(); ++i) columns.push_back({"c" + std::to_string(i + 1), types[i].column});
    std::string out = tolerant_create(which, table, columns);
    std::vector<std::string> values;
    for (size_t i = 0; i < types.size(); ++i)
        for (size_t j = 0; j < types[i].values.size(); ++j) {
            const long id = probe_row(types, i, j);
            bool cut = false;
            call_value v;
            v.value = types[i].values[j].value;
            // The value is written as it would arrive. A MariaDB text over its bound is stored
            // already cut; a NULL, an empty non-binary value, or one literal cannot write goes in
            // as NULL.
            const std::optional<std::string> arrives = arriving(types[i], v, &cut);
            const std::optional<std::string> lit = arrives ? literal(which, types[i].what, *arrives) : "NULL";
            values.push_back("INSERT INTO " + quoted(which, table) + " (id, c" + std::to_string(i + 1) + ") VALUES (" +
                             std::to_string(id) + ", " + lit.value_or("NULL") + ")");
        }
    return out + tolerant_statements(which, values);
}

// Draws signatures first, then calls, all from random in a fixed order, so the same seed
// reproduces the same set and any change to the drawing order changes everything after it.
signature_set generate_calls(dbms which, const std::string& tag, std::vector<parameter_type> types,
                             size_t signatures, size_t calls, std::mt19937_64& random) {
    signature_set s;
    s.which = which;
    s.tag = tag;
    s.types = std::move(types);
    for (size_t i = 0; i < signatures; ++i) {
        signature g;
        g.procedure = "kcg" + tag + "_p" + std::to_string(i);
        g.table = "kcg" + tag + "_v" + std::to_string(i);
        // Each signature has 1 to 5 parameters, each with a random type index and a direction cast
        // from 0..2 in the enum's order in, inout, out.
        const size_t n = 1 + random() % 5;
        for (size_t p = 0; p < n; ++p)
            g.parameters.push_back({static_cast<size_t>(random() % s.types.size()), static_cast<direction>(random() % 3)});
        s.signatures.push_back(std::move(g));
    }
    for (size_t i = 0; i < calls; ++i) {
        generated_call c;
        // k starts at 1, so a generated call's rows are positive and never meet the negative ids
        // of the client's own calls.
        c.k = static_cast<long>(i + 1);
        c.signature = static_cast<size_t>(random() % s.signatures.size());
        for (const parameter& p : s.signatures[c.signature].parameters) {
            const parameter_type& t = s.types[p.type];
            // Inputs are drawn for in and inout, outputs for inout and out; the unused slot gets
            // an empty call_value so both vectors stay indexed by parameter.
            c.inputs.push_back(p.way == direction::out ? call_value{} : value_for(t, random));
            c.outputs.push_back(p.way == direction::in ? call_value{} : value_for(t, random));
        }
        s.calls.push_back(std::move(c));
    }
    return s;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx) and cuts at the lead byte of
// the first character past the bound. For bound 2 and 'aüb' (61 C3 BC 62), seen is 2 when 62
// comes, so it returns 'aü' and sets *cut.
std::optional<std::string> arriving(const parameter_type& t, const call_value& v, bool* cut) {
    *cut = false;
    if (!v.value) return std::nullopt;
    // Binary returns before the emptiness test, so an empty binary value stays a value while an
    // empty text arrives as NULL.
    if (t.what == kind::binary) return v.value;
    if (v.value->empty()) return std::nullopt;  // an empty macro variable is NULL
    // With no bound, which is every non-MariaDB type and every non-text one, the value arrives
    // whole.
    if (t.bound <= 0) return v.value;
    // The first `bound` characters, whole.
    int64_t seen = 0;
    for (size_t i = 0; i < v.value->size(); ++i) {
        if ((static_cast<unsigned char>((*v.value)[i]) & 0xC0) == 0x80) continue;
        if (seen == t.bound) {
            *cut = true;
            return v.value->substr(0, i);
        }
        ++seen;
    }
    return v.value;
}

// Drops come first, so the script can run over an earlier run. Then come the enum, each table and
// its procedure, each call's id rows, and last the column updates that need those rows.
std::string setup_script(const signature_set& s) {
    const dbms which = s.which;
    std::string out = drop_script(s);
    // The block swallows duplicate_object, so an enum left by an earlier run does not stop the
    // script.
    if (which == dbms::postgresql)
        out += std::string("DO $kcg$ BEGIN CREATE TYPE ") + POSTGRESQL_ENUM + " AS ENUM (" + POSTGRESQL_ENUM_MEMBERS +
               "); EXCEPTION WHEN duplicate_object THEN NULL; END $kcg$;\n";
    for (const signature& g : s.signatures) {
        std::vector<column_definition> columns;
        for (size_t i = 0; i < g.parameters.size(); ++i)
            columns.push_back({"c" + std::to_string(i + 1), s.types[g.parameters[i].type].column});
        out += tolerant_create(which, g.table, columns);
        // The procedure: k, then its parameters; it logs its inputs into the
        // row 3k + 2 and sets its outputs from the row 3k + 1.
        std::string params = which == dbms::postgresql ? "k integer" : "IN k INT";
        // '3 * k + 2' must stay equal to logged_row(k), and the WHERE below equal to
        // output_row(k).
        std::string logged = "id", logged_values = "3 * k + 2", set_columns, set_params;
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const parameter& p = g.parameters[i];
            // Parameters take the full declaration, while the table columns use the column type.
            params += ", " + direction_word(p.way) + " p" + n + " " + s.types[p.type].declaration;
            // Only in and inout values are logged; only inout and out parameters are set from the
            // output row.
            if (p.way != direction::out) logged += ", c" + n, logged_values += ", p" + n;
            if (p.way != direction::in) {
                set_columns += (set_columns.empty() ? "c" : ", c") + n;
                set_params += (set_params.empty() ? "p" : ", p") + n;
            }
        }
        std::string body = "INSERT INTO " + quoted(which, g.table) + " (" + logged + ") VALUES (" + logged_values + ");";
        // A procedure with only in parameters has nothing to set and skips the SELECT INTO.
        if (!set_columns.empty())
            body += " SELECT " + set_columns + " INTO " + set_params + " FROM " + quoted(which, g.table) +
                    " WHERE id = 3 * k + 1;";
        if (which == dbms::postgresql) {
            out += "CREATE PROCEDURE " + quoted(which, g.procedure) + "(" + params + ") LANGUAGE plpgsql AS $kcg$ BEGIN " +
                   body + " END $kcg$;\n";
        } else {
            // The body holds semicolons, so the delimiter becomes // for the CREATE and is reset
            // afterwards.
            out += "DELIMITER //\nCREATE PROCEDURE " + quoted(which, g.procedure) + "(" + params + ") BEGIN " + body +
                   " END //\nDELIMITER ;\n";
        }
    }
    // Each call's rows, then each value the client takes.
    std::vector<std::string> values;
    for (const generated_call& c : s.calls) {
        const signature& g = s.signatures[c.signature];
        const std::string t = quoted(which, g.table);
        // Each call gets two id-only rows, expected inputs and outputs; the logged row is left for
        // the procedure to insert.
        out += "INSERT INTO " + t + " (id) VALUES (" + std::to_string(expected_row(c.k)) + "), (" +
               std::to_string(output_row(c.k)) + ");\n";
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const parameter_type& type = s.types[g.parameters[i].type];
            // A NULL value, or one literal cannot write, leaves the column NULL as inserted.
            const auto put = [&](long row, const std::optional<std::string>& v) {
                if (!v) return;
                const std::optional<std::string> lit = literal(which, type.what, *v);
                if (!lit) return;
                values.push_back("UPDATE " + t + " SET c" + std::to_string(i + 1) + " = " + *lit +
                                 " WHERE id = " + std::to_string(row));
            };
            bool cut = false;
            // The expected row holds the input as it arrives; the output row holds the drawn
            // output value unchanged.
            if (g.parameters[i].way != direction::out) put(expected_row(c.k), arriving(type, c.inputs[i], &cut));
            if (g.parameters[i].way != direction::in) put(output_row(c.k), c.outputs[i].value);
        }
    }
    return out + tolerant_statements(which, values);
}

// calls indexes s.calls. On PostgreSQL each call is its own DO block that declares, presets and
// calls, swallowing any error so one refused call does not stop the rest. On MariaDB it is SET
// @kcgN statements followed by CALL.
std::string client_calls_script(const signature_set& s, const std::vector<size_t>& calls) {
    const dbms which = s.which;
    std::vector<std::string> statements;
    std::string out;
    for (const size_t n : calls) {
        const generated_call& c = s.calls[n];
        const signature& g = s.signatures[c.signature];
        // k = 4 passes -4, so a call the client runs logs into row -10.
        std::string declarations, presets, arguments = std::to_string(-c.k);
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const parameter_type& t = s.types[g.parameters[i].type];
            const std::string v = which == dbms::postgresql ? "v" + std::to_string(i + 1) : "@kcg" + std::to_string(i + 1);
            bool cut = false;
            const std::optional<std::string> arrives =
                g.parameters[i].way == direction::out ? std::nullopt : arriving(t, c.inputs[i], &cut);
            const std::string lit = arrives ? literal(which, t.what, *arrives).value_or("NULL") : "NULL";
            if (g.parameters[i].way == direction::in) {
                // An in argument is passed straight as a literal; only inout and out need a
                // variable to receive a result.
                arguments += ", " + lit;
                continue;
            }
            // The PostgreSQL variable takes the bare column type.
            if (which == dbms::postgresql) declarations += v + " " + t.column + "; ";
            presets += which == dbms::postgresql ? v + " := " + lit + "; " : "";
            if (which == dbms::mariadb) statements.push_back("SET " + v + " = " + lit);
            arguments += ", " + v;
        }
        const std::string call = "CALL " + quoted(which, g.procedure) + "(" + arguments + ")";
        if (which == dbms::postgresql)
            out += "DO $kcg$ DECLARE " + declarations + "BEGIN " + presets + call +
                   "; EXCEPTION WHEN others THEN NULL; END $kcg$;\n";
        else
            statements.push_back(call);
    }
    return which == dbms::postgresql ? out : tolerant_statements(which, statements);
}

std::string drop_script(const signature_set& s) {
    std::string out;
    for (const signature& g : s.signatures) {
        // IF EXISTS lets the drops run before any setup has.
        out += "DROP PROCEDURE IF EXISTS " + quoted(s.which, g.procedure) + ";\n";
        out += drop_table(s.which, g.table);
    }
    return out;
}

// The name is unquoted and every parameter gets a placeholder, whatever its direction; three
// parameters give 'CALL kcg<tag>_p0(:K, :A1, :A2, :A3)'.
std::string call_text(const signature_set& s, const generated_call& c) {
    const signature& g = s.signatures[c.signature];
    std::string text = "CALL " + g.procedure + "(:K";
    for (size_t i = 0; i < g.parameters.size(); ++i) text += ", :A" + std::to_string(i + 1);
    return text + ")";
}

}  // namespace matrix

/*
 * Builds a data source's matrix fixture: derives candidate columns and values from its type list,
 * creates one main table and inserts one row per value through the client, then reads the table
 * back with the driver's description to see what the source took. Columns appear in the fixture in
 * candidate order but only if they exist on read-back, and each cell ties a row id to its column,
 * its label, the client's text, the decoded value and what the host must hold after a read.
 * read_table is the reader shared with the roads, keying each row by its first column as id;
 * make_part copies chosen rows of the main table into another table with the client.
 */
#include "tests/matrix/matrix_fixture.h"

#include <strings.h>

#include <map>

#include "tests/matrix/case_derivation.h"
#include "tests/support/hostile_values.h"

namespace matrix {

namespace hv = testenv::hostile;

// A one-letter tag per source kind, "x" for any kind the switch does not name; fixture::table puts
// it after "mx" in every table name.
std::string source_tag(const testenv::dsn_info& d) {
    switch (d.kind) {
        case testenv::source::sqlite: return "s";
        case testenv::source::pg_ansi: return "a";
        case testenv::source::pg_unicode: return "w";
        case testenv::source::mariadb: return "m";
    }
    return "x";
}

std::vector<column_definition> fixture::definitions() const {
    std::vector<column_definition> out;
    for (const fixture_column& c : columns) out.push_back({c.name, c.declaration});
    return out;
}

// Case-insensitive through strcasecmp; the first matching name wins, and -1 means none.
int table_reading::column_index(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

bool read_table(const testenv::dsn_info& d, const std::string& table, bool describe, table_reading* out,
                std::string* error) {
    hv::client_table t;
    if (!hv::client_read_table(d, table, &t, error)) return false;
    out->names = t.names;
    out->types = t.types;
    out->rows.clear();
    for (auto& r : t.rows) {
        // Each row needs a non-NULL first column holding its id; the comma expression sets the
        // message and returns false.
        if (r.empty() || !r[0]) return *error = "a row of " + table + " without an id", false;
        out->rows.emplace_back(std::stol(*r[0]), r);
    }
    // Filled with empty descriptions first, so a column the driver does not describe keeps its
    // index aligned with names and types.
    out->described.assign(out->names.size(), column_description{});
    if (!describe) return true;
    std::vector<column_description> described;
    if (!describe_table(d, quoted_name(dbms_of(d), table), &described, error)) return false;
    for (const column_description& c : described) {
        const int k = out->column_index(c.name);
        if (k >= 0) out->described[static_cast<size_t>(k)] = c;
    }
    return true;
}

bool make_fixture(const testenv::dsn_info& d, fixture* out, std::string* error) {
    out->source = d;
    out->which = dbms_of(d);
    out->tag = source_tag(d);
    source_report report;
    if (!read_type_list(d, &report, error)) return false;
    const std::vector<candidate_column> candidates = derive_columns(report, out->which);
    const std::string main = out->table("main");

    std::vector<column_definition> definitions;
    std::vector<row_insert> inserts;
    struct intended {
        size_t candidate;
        std::string label;
    };
    std::map<long, intended> by_id;
    long id = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const candidate_column& c = candidates[k];
        definitions.push_back({c.name, c.declaration});
        for (const candidate_value& v : c.values) {
            // A NULL case becomes the literal NULL; other values go through literal() with the
            // value's written_as kind or the column's, and a value it cannot express is skipped
            // and takes no id.
            const std::optional<std::string> lit =
                v.null ? std::optional<std::string>("NULL") : literal(out->which, v.written_as.value_or(c.what), v.value);
            if (!lit) continue;
            // Ids count up from 1 in insertion order, and each insert sets only its own column;
            // by_id remembers which candidate and label each id came from.
            inserts.push_back({++id, c.name, *lit});
            by_id[id] = {k, v.label};
        }
    }
    // PostgreSQL's enum type of the cases, made once for every fixture.
    const std::string enum_type =
        out->which == dbms::postgresql
            ? std::string("DO $mx$ BEGIN CREATE TYPE ") + POSTGRESQL_ENUM + " AS ENUM (" + POSTGRESQL_ENUM_MEMBERS +
                  "); EXCEPTION WHEN duplicate_object THEN NULL; END $mx$;\n"
            : std::string();
    // Enum, table and inserts go in one client script, and the read-back below decides which
    // columns and values the source took.
    if (!hv::client_script(d, enum_type + tolerant_create(out->which, main, definitions) +
                                  tolerant_inserts(out->which, main, inserts), error))
        return false;

    table_reading back;
    if (!read_table(d, main, true, &back, error)) return false;
    // The columns the data source took, in the fixture's order.
    std::map<size_t, size_t> column_of_candidate;
    // column_of_candidate maps a candidate's index to its index in out->columns, and candidates
    // missing on read-back get no entry.
    for (size_t k = 0; k < candidates.size(); ++k) {
        const int at = back.column_index(candidates[k].name);
        if (at < 0) continue;
        column_of_candidate[k] = out->columns.size();
        fixture_column fc{candidates[k].name, candidates[k].declaration,
                          facts_of(out->which, back.types[static_cast<size_t>(at)], back.described[static_cast<size_t>(at)])};
        out->columns.push_back(std::move(fc));
    }
    // A row whose id is not in by_id, or whose candidate's column was not taken, yields no cell.
    for (const auto& [row_id, values] : back.rows) {
        const auto it = by_id.find(row_id);
        if (it == by_id.end() || !column_of_candidate.count(it->second.candidate)) continue;
        cell c;
        c.id = row_id;
        c.column = column_of_candidate[it->second.candidate];
        c.label = it->second.label;
        const fixture_column& fc = out->columns[c.column];
        // The text is taken at the column's position in the read-back, which may differ from its
        // fixture index.
        c.text = values[static_cast<size_t>(back.column_index(fc.name))];
        c.client = read_value(fc.facts.what, c.text);
        c.read = host_reads(fc.facts, c.client);
        out->cells.push_back(std::move(c));
    }
    // A fixture with no cell fails as a whole.
    if (out->cells.empty()) return *error = "the client took no value of " + main, false;
    return true;
}

bool make_part(const fixture& f, const std::string& table, const std::vector<long>& ids, bool keep,
               std::string* error) {
    return hv::client_script(f.source, copy_of_rows(f.which, table, f.table("main"), f.definitions(), ids, keep),
                             error);
}

}  // namespace matrix

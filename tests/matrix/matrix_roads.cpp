/*
 * Runs zor over a fixture's tables along each road (reading to CSV, copying to another source and
 * back, writing a printed CSV and reading it again, selecting by keys and by --where, selecting by
 * number keys in several text forms, and updating) and compares what arrives with what the host
 * model says each cell must hold. road_check appends each mismatch as a difference to found_,
 * counts compared values in checked_ and lists the roads it ran. A read called with observe keeps
 * the values that arrived unlike the model in observed_ and the warnings it missed in unwarned_,
 * and held() and count_read_warning() use them, so that read must come before the roads that
 * depend on them. The helpers parse CSV, build key files and the client's SQL, and match warning
 * lines in standard error.
 */
#include "tests/matrix/matrix_roads.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "tests/support/hostile_names.h"
#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool contains_nocase(const std::string& text, const std::string& piece) {
    return lower(text).find(lower(piece)) != std::string::npos;
}

// A word the host's warning of that kind holds.
const char* warning_word(const std::string& what) {
    // The word a warning line must hold for its kind; " no " carries spaces so that "none" or
    // "not" do not match, and an unknown kind gives "", which every line contains, leaving only
    // the count and column to decide.
    if (what == WARN_CUT) return "cut";
    if (what == WARN_OUTSIDE) return "outside";
    if (what == WARN_SPECIAL) return "finite";
    if (what == WARN_ROUNDED) return "rounded";
    if (what == WARN_AMBIGUOUS) return "infinity";
    if (what == WARN_NO_VALUE) return " no ";
    if (what == WARN_BLOB_LITERAL) return "X'";
    if (what == WARN_FRACTION_DIGITS) return "fraction digits";
    return "";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    // Splits on '\n': "a\n\nb" gives "a", "" and "b", and a trailing newline adds no empty last
    // line.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Standard error without its warnings, cut to a readable length.
std::string failure_text(const std::string& err) {
    // Lines starting "WARNING:" are dropped and the rest are joined with " / "; beyond 600 bytes
    // the text is cut with an ellipsis.
    std::string kept;
    for (const std::string& line : lines_of(err))
        if (!line.starts_with("WARNING:")) kept += line + " / ";
    return kept.size() > 600 ? kept.substr(0, 600) + "…" : kept;
}

std::string shown_text(const std::optional<std::string>& text) {
    if (!text) return "NULL";
    // Only a text over 60 bytes is cut, and then to 40, so a 50-byte text is shown whole.
    return text->size() > 60 ? "'" + text->substr(0, 40) + "…'" : "'" + *text + "'";
}

}  // namespace

// The CSV's rows by id, its columns by name.
bool csv_reading(const std::string& csv, table_reading* out, std::string* error) {
    std::vector<std::vector<std::string>> records;
    // The first record is the header; every field that is empty becomes nullopt, so an empty text
    // and NULL read the same here.
    if (!testenv::hostile::csv_records(csv, &records, error)) return false;
    out->names = records.front();
    const int id = out->column_index("id");
    if (id < 0) return *error = "no id column in the CSV", false;
    out->rows.clear();
    for (size_t r = 1; r < records.size(); ++r) {
        std::vector<std::optional<std::string>> values;
        for (const std::string& field : records[r])
            values.push_back(field.empty() ? std::nullopt : std::optional<std::string>(field));
        const std::string& key = records[r][static_cast<size_t>(id)];
        // A row with an empty id gets -1; std::stol throws on a non-numeric id.
        out->rows.emplace_back(key.empty() ? -1 : std::stol(key), std::move(values));
    }
    return true;
}

std::map<long, size_t> rows_by_id(const table_reading& t) {
    std::map<long, size_t> out;
    // emplace keeps the first index when an id appears twice.
    for (size_t i = 0; i < t.rows.size(); ++i) out.emplace(t.rows[i].first, i);
    return out;
}

std::string libname(const testenv::dsn_info& d) { return hostile::libname(d); }

void drop_table_of(const testenv::dsn_info& d, const std::string& table) {
    // KESTRION_MATRIX_KEEP=1 keeps the tables for inspection; unset or any other value drops them.
    const char* keep = std::getenv("KESTRION_MATRIX_KEEP");
    if (!keep || std::string(keep) != "1") testenv::hostile::client_drop(d, table);
}

const cell* road_check::cell_of(long id) const {
    // A linear search over the cells; an id of no cell gives nullptr.
    for (const cell& c : f_.cells)
        if (c.id == id) return &c;
    return nullptr;
}

void road_check::differ(const std::string& road, const cell* c, const std::string& value, const std::string& detail) {
    difference d;
    d.source = f_.source.name;
    // Without a cell the type is "*" and the detail has no column prefix.
    d.type = c ? f_.columns[c->column].declaration : "*";
    d.road = road;
    d.value = value;
    d.detail = (c ? "column " + f_.columns[c->column].name + ": " : std::string()) + detail;
    found_.push_back(std::move(d));
}

void road_check::note(const std::string& road, size_t column, const std::string& value, const std::string& detail) {
    difference d;
    d.source = f_.source.name;
    // Attributes the note to a fixture column by index rather than through a cell.
    d.type = f_.columns[column].declaration;
    d.road = road;
    d.value = value;
    d.detail = "column " + f_.columns[column].name + ": " + detail;
    found_.push_back(std::move(d));
}

bool road_check::ran(const std::string& road, const road_table& t, int exit_code, const std::string& err,
                     const std::string& also_named) {
    // Every call lists its road, whatever the outcome, and any nonzero exit returns false.
    roads_.push_back(road);
    if (exit_code == 0) return true;
    // A table not kept apart fails as a whole road with one difference.
    if (!t.apart) {
        differ(road, nullptr, "(road fails)", "exit " + std::to_string(exit_code) + ": " + failure_text(err));
        return false;
    }
    // For a table holding the values the model refuses, the error counts as naming them if it
    // names also_named, or any refusing cell's column or text, case ignored.
    bool named = !also_named.empty() && contains_nocase(err, also_named);
    for (long id : t.refusing) {
        const cell* c = cell_of(id);
        if (contains_nocase(err, f_.columns[c->column].name) || (c->text && contains_nocase(err, *c->text)))
            named = true;
    }
    // A failed id that was not refusing is a road failure on it; a refusing one still needs exit
    // code 1 and a named column or value.
    for (long id : t.ids) {
        const cell* c = cell_of(id);
        ++checked_;
        if (!t.refusing.count(id))
            differ(road, c, c->label, "the road fails on it (exit " + std::to_string(exit_code) + "): " + failure_text(err));
        else if (exit_code != 1 || !named)
            differ(road, c, c->label, "refused, but zor exits " + std::to_string(exit_code) +
                                          " without naming the column or the value: " + failure_text(err));
    }
    return false;
}

const value_of& road_check::held(const cell& c) const {
    const auto it = observed_.find(c.id);
    // A value an observing read found arriving otherwise than the model stands in for the model's
    // held value.
    return it == observed_.end() ? c.read.held : it->second;
}

void road_check::count_read_warning(const cell& c, warnings* w) const {
    // Only a warned read counts, and not when the observing read already found that warning kind
    // missing for the column, so the same missing warning is not demanded of later roads.
    if (c.read.v != verdict::warned) return;
    const std::string& column = f_.columns[c.column].name;
    const auto it = unwarned_.find(column);
    if (it != unwarned_.end() && it->second.count(c.read.warning)) return;
    ++(*w)[column][c.read.warning];
}

// For each column and kind with a count, some WARNING line naming the column must hold " n value"
// or " n of " and the kind's word: 2 rounded values in column price match "WARNING: price: 2
// values rounded". WARN_FRACTIONS needs only "fraction", and a WARN_NO_VALUE line must not mention
// "finite". Returns what went unsaid.
road_check::warnings road_check::check_warnings(const std::string& road, const std::string& err, const warnings& w) {
    warnings unsaid;
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(err))
        if (line.find("WARNING") != std::string::npos) lines.push_back(line);
    for (const auto& [column, kinds] : w) {
        const fixture_column* fc = nullptr;
        for (const fixture_column& c : f_.columns)
            if (c.name == column) fc = &c;
        std::string about;
        // Gathers every warning line naming the column, so a missing warning's difference shows
        // what was said instead.
        for (const std::string& line : lines)
            if (contains_nocase(line, column)) about += " / " + line;
        for (const auto& [what, count] : kinds) {
            const std::string n = std::to_string(count);
            bool said = false;
            for (const std::string& line : lines) {
                if (!contains_nocase(line, column)) continue;
                if (what == WARN_FRACTIONS) said = said || contains_nocase(line, "fraction");
                else said = said || ((line.find(" " + n + " value") != std::string::npos ||
                                      line.find(" " + n + " of ") != std::string::npos) &&
                                     contains_nocase(line, warning_word(what)) &&
                                     (what != WARN_NO_VALUE || !contains_nocase(line, "finite")));
            }
            if (said) continue;
            unsaid[column][what] = count;
            difference d{f_.source.name, fc ? fc->declaration : "*", road, "(warning " + what + ")",
                         "column " + column + ": no warning naming the column and " +
                             (what == WARN_FRACTIONS ? std::string("its fraction digits") : n + " value(s)") +
                             "; its warnings:" + (about.empty() ? " none" : about)};
            found_.push_back(std::move(d));
        }
    }
    return unsaid;
}

void road_check::read(const std::string& road, const road_table& t, const std::vector<std::string>& arguments,
                      std::string* csv, bool observe) {
    // Extra arguments go between the table name and --csv.
    std::vector<std::string> args = {"read", libname(f_.source), t.name};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back("--csv");
    const hostile::run_result r = hostile::zor(args);
    // The printed CSV goes back to the caller even when the road fails, since later roads such as
    // write_csv take it as input.
    if (csv) *csv = r.out;
    if (!ran(road, t, r.exit_code, r.err)) return;
    table_reading got;
    std::string error;
    if (!csv_reading(r.out, &got, &error)) {
        differ(road, nullptr, "(road fails)", error);
        return;
    }
    std::map<long, int> seen;
    for (const auto& row : got.rows)
        if (++seen[row.first] == 2) differ(road, cell_of(row.first), "(row twice)", "id " + std::to_string(row.first));
    const std::map<long, size_t> row_of = rows_by_id(got);
    warnings w;
    for (long id : t.ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        const auto at = row_of.find(id);
        const int k = got.column_index(fc.name);
        // A missing column counts as a missing row for every cell of that column.
        if (at == row_of.end() || k < 0) {
            differ(road, c, "(row missing) " + c->label, "its row (id " + std::to_string(id) + ") is missing");
            continue;
        }
        ++checked_;
        const std::optional<std::string>& text = got.rows[at->second].second[static_cast<size_t>(k)];
        const value_of arrived = read_value(fc.facts.what, text);
        // A value the model refuses should not arrive; if it does, it is a difference whatever its
        // text.
        if (t.refusing.count(id)) {
            differ(road, c, c->label, "the client holds " + shown(fc.facts.what, c->client) +
                                          ", refused by the host model, arrived " + shown(fc.facts.what, arrived));
            continue;
        }
        // Warnings are counted for every warned cell, whether or not it then meets the
        // expectation.
        if (c->read.v == verdict::warned) ++w[fc.name][c->read.warning];
        if (meets(c->read, fc.facts.what, arrived)) continue;
        differ(road, c, c->label,
               "the client holds " + shown(fc.facts.what, c->client) + ", the host must hold " +
                   shown(fc.facts.what, c->read.held) + ", arrived " + shown(fc.facts.what, arrived));
        // Only mismatching values are observed; a cell that met the model keeps the model's held
        // value.
        if (observe) observed_[id] = arrived;
    }
    const warnings unsaid = check_warnings(road, r.err, w);
    // Replaces earlier unwarned_ entirely.
    if (observe) unwarned_ = unsaid;
}

void road_check::copy(const testenv::dsn_info& target, const road_table& t, const std::string& target_table,
                      const std::string& back_table) {
    const std::string road = "copy to " + target.name;
    const hostile::run_result r =
        hostile::zor({"copy", libname(f_.source), t.name, libname(target), target_table, "--replace"});
    if (!ran(road, t, r.exit_code, r.err)) return;
    table_reading there;
    std::string error;
    // Read with the driver's description, so the target's own column facts can be derived.
    if (!read_table(target, target_table, true, &there, &error)) {
        differ(road, nullptr, "(road fails)", "the target's client: " + error);
        return;
    }
    const std::map<long, size_t> row_of = rows_by_id(there);
    std::map<std::string, column_facts> target_facts;
    for (const fixture_column& fc : f_.columns) {
        const int k = there.column_index(fc.name);
        if (k >= 0)
            target_facts[fc.name] =
                facts_of(dbms_of(target), there.types[static_cast<size_t>(k)], there.described[static_cast<size_t>(k)]);
    }
    std::set<std::string> kind_reported;
    warnings w;
    struct arrived_there {
        const cell* c;
        std::optional<std::string> text;
    };
    std::vector<arrived_there> held_there;
    for (long id : t.ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        const int k = there.column_index(fc.name);
        const auto at = row_of.find(id);
        if (k < 0 || at == row_of.end()) {
            differ(road, c, "(row missing) " + c->label, "its row (id " + std::to_string(id) + ") is missing in " + target_table);
            continue;
        }
        const std::string& type = there.types[static_cast<size_t>(k)];
        const column_facts& tf = target_facts[fc.name];
        const bool zone_added = tf.zoned && !fc.facts.zoned;  // a datetime without a zone gets one
        // A kind mismatch or an added zone is reported once per column, through the set's insert
        // result.
        if ((!kind_fits(fc.facts.what, tf.what, false) || zone_added) && kind_reported.insert(fc.name).second)
            differ(road, c, "(kind)", std::string("a ") + kind_name(fc.facts.what) + " column arrived as " + type);
        ++checked_;
        const std::optional<std::string>& text = there.rows[at->second].second[static_cast<size_t>(k)];
        const value_of arrived = read_value(fc.facts.what, text);
        // The expectation starts from held(*c), so a value an observing read found overrides the
        // model's.
        const expectation e = target_holds(tf, fc.facts.what, held(*c));
        // A refusing value that was not refused must then have arrived exactly as expected.
        if (t.refusing.count(id)) {
            // Not refused: then it arrived exactly.
            if (!meets(e, fc.facts.what, arrived))
                differ(road, c, c->label, "the client holds " + shown(fc.facts.what, c->client) +
                                              ", neither refused nor kept: the target's client (" + type + ") holds " +
                                              shown_text(text));
            continue;
        }
        // Only cells that were not refusing make the back trip, each with the text the target
        // holds.
        held_there.push_back({c, text});
        count_read_warning(*c, &w);
        if (e.v == verdict::warned) ++w[fc.name][e.warning];
        if (!meets(e, fc.facts.what, arrived))
            differ(road, c, c->label,
                   "the client holds " + shown(fc.facts.what, c->client) + ", the host " +
                       shown(fc.facts.what, held(*c)) + ", the target's client (" + type + ") " +
                       shown(fc.facts.what, arrived));
    }
    check_warnings(road, r.err, w);
    // No back trip for a table of refused values, or when no back table is named.
    if (back_table.empty() || t.apart) return;

    const std::string back_road = "back from " + target.name;
    const hostile::run_result b =
        hostile::zor({"copy", libname(target), target_table, libname(f_.source), back_table, "--replace"});
    // A default road_table is not apart, so any failure is a failure of the whole back road.
    if (!ran(back_road, road_table{}, b.exit_code, b.err)) return;
    table_reading back;
    if (!read_table(f_.source, back_table, false, &back, &error)) {
        differ(back_road, nullptr, "(road fails)", "the client: " + error);
        return;
    }
    // Dropped right after reading, since only the read copy is compared from here on.
    drop_table_of(f_.source, back_table);
    const std::map<long, size_t> back_row_of = rows_by_id(back);
    w.clear();
    for (const arrived_there& a : held_there) {
        const fixture_column& fc = f_.columns[a.c->column];
        const column_facts& tf = target_facts[fc.name];
        const int k = back.column_index(fc.name);
        const auto at = back_row_of.find(a.c->id);
        if (k < 0 || at == back_row_of.end()) {
            differ(back_road, a.c, "(row missing) " + a.c->label,
                   "its row (id " + std::to_string(a.c->id) + ") is missing in " + back_table);
            continue;
        }
        ++checked_;
        // The chain for the back trip: the target's text is decoded with the target's kind, the
        // host reads it under the target's facts, then the source's back column (facts without a
        // description) must hold that.
        const value_of there_value = read_value(tf.what, a.text);
        const expectation h = host_reads(tf, there_value);
        const column_facts bf = facts_of(f_.which, back.types[static_cast<size_t>(k)], {});
        const expectation e = target_holds(bf, tf.what, h.held);
        // Both the host's read warning and the back write's warning are demanded.
        if (h.v == verdict::warned) ++w[fc.name][h.warning];
        if (e.v == verdict::warned) ++w[fc.name][e.warning];
        const value_of arrived = read_value(tf.what, back.rows[at->second].second[static_cast<size_t>(k)]);
        if (!meets(e, tf.what, arrived))
            differ(back_road, a.c, a.c->label,
                   "the target's client holds " + shown(tf.what, there_value) + ", the host " + shown(tf.what, h.held) +
                       ", the source's client (" + back.types[static_cast<size_t>(k)] + ") " + shown(tf.what, arrived));
    }
    check_warnings(back_road, b.err, w);
}

void road_check::judge_written(const std::string& road, const std::string& table, const std::vector<long>& ids,
                               const std::string& err, bool created, std::map<std::string, column_facts>* facts) {
    table_reading written;
    std::string error;
    // Read without a description, since only the column types feed the facts below.
    if (!read_table(f_.source, table, false, &written, &error)) {
        differ(road, nullptr, "(road fails)", "the client: " + error);
        return;
    }
    const std::map<long, size_t> row_of = rows_by_id(written);
    std::set<std::string> kind_reported;
    warnings w;
    for (long id : ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        const int k = written.column_index(fc.name);
        const auto at = row_of.find(id);
        if (k < 0 || at == row_of.end()) {
            differ(road, c, "(row missing) " + c->label, "its row (id " + std::to_string(id) + ") is missing");
            continue;
        }
        ++checked_;
        const std::string& type = written.types[static_cast<size_t>(k)];
        // For a table the write created, the facts come from the written column's type; an update
        // into an existing table keeps the fixture's facts.
        const column_facts wf = created ? facts_of(f_.which, type, {}) : fc.facts;
        // The facts are returned so that write_csv can judge the read-again texts against the
        // written columns.
        if (facts) (*facts)[fc.name] = wf;
        // A column the read left without any value is character whatever it held.
        const bool zone_added = wf.zoned && !fc.facts.zoned;
        if (created && (!kind_fits(fc.facts.what, wf.what, true) || zone_added) && !held(*c).null &&
            kind_reported.insert(fc.name).second)
            differ(road, c, "(kind)", std::string("a ") + kind_name(fc.facts.what) + " column arrived as " + type);
        const expectation e = target_holds(wf, fc.facts.what, held(*c));
        // Warnings are demanded only from a write that created its columns.
        if (e.v == verdict::warned && created) ++w[fc.name][e.warning];
        const value_of arrived = read_value(fc.facts.what, written.rows[at->second].second[static_cast<size_t>(k)]);
        if (!meets(e, fc.facts.what, arrived))
            differ(road, c, c->label,
                   "the client holds " + shown(fc.facts.what, c->client) + ", the host " +
                       shown(fc.facts.what, held(*c)) + ", written back (" + type + ") " +
                       shown(fc.facts.what, arrived));
    }
    check_warnings(road, err, w);
}

void road_check::write_csv(const std::string& csv, const std::string& table, const std::vector<long>& ids) {
    const std::string road = "csv write";
    const std::string path = testing::TempDir() + "matrix_" + std::to_string(getpid()) + "_read.csv";
    std::ofstream(path, std::ios::binary) << csv;
    const hostile::run_result r = hostile::zor({"write", libname(f_.source), table, path, "--replace"});
    // Removed as soon as zor returns, whatever the outcome.
    std::remove(path.c_str());
    // A value the written column cannot hold (SQLite's 64-bit integer past
    // its range) fails the write, naming its column. The column is the one
    // the CSV's text makes: where that is no integer (a whole number printed
    // with an exponent, a mix of storage classes) the write succeeds, and its
    // values are judged as any write's.
    road_table refused;
    refused.apart = true;
    for (long id : ids) {
        const cell* c = cell_of(id);
        const column_facts& facts = f_.columns[c->column].facts;
        // Only integer cells the model says the copy refuses go apart.
        if (facts.what == kind::integer && copy_refuses(facts, dbms_of(f_.source), held(*c))) refused.refusing.insert(id);
    }
    // The refusal path applies only when the write also failed; ran then requires exit 1 and a
    // named column or value.
    if (!refused.refusing.empty() && r.exit_code != 0) {
        refused.ids.assign(refused.refusing.begin(), refused.refusing.end());
        (void)ran(road, refused, r.exit_code, r.err);
        drop_table_of(f_.source, table);
        return;
    }
    // A successful write, even with refused values, is judged as any write below.
    if (!ran(road, road_table{}, r.exit_code, r.err)) return;
    std::map<std::string, column_facts> written;
    judge_written(road, table, ids, r.err, true, &written);

    // Read again, the table prints the text it was written from.
    const std::string again_road = "csv read again";
    // (Whole: a long text the first read printed is no longer one.)
    const hostile::run_result again = hostile::zor({"read", libname(f_.source), table, "MAX_TEXT=32767", "--csv"});
    // The table is dropped before the comparison, whatever the read-again's outcome.
    drop_table_of(f_.source, table);
    if (!ran(again_road, road_table{}, again.exit_code, again.err)) return;
    table_reading first, second;
    std::string error;
    // The first read's CSV and the read-again are both parsed by id and column name.
    if (!csv_reading(csv, &first, &error) || !csv_reading(again.out, &second, &error)) {
        differ(again_road, nullptr, "(road fails)", error);
        return;
    }
    const std::map<long, size_t> first_row_of = rows_by_id(first), row_of = rows_by_id(second);
    for (long id : ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        const int k1 = first.column_index(fc.name), k2 = second.column_index(fc.name);
        const auto at1 = first_row_of.find(id);
        const auto at2 = row_of.find(id);
        if (k1 < 0 || k2 < 0 || at2 == row_of.end() || at1 == first_row_of.end()) {
            differ(again_road, c, "(row missing) " + c->label, "its row (id " + std::to_string(id) + ") is missing");
            continue;
        }
        ++checked_;
        const std::optional<std::string>& was = first.rows[at1->second].second[static_cast<size_t>(k1)];
        const std::optional<std::string>& is = second.rows[at2->second].second[static_cast<size_t>(k2)];
        // Identical texts pass, two NULLs included.
        if (was == is) continue;
        // Another text only where a documented limit of the written column
        // allows another value (SQLite's 15 digits and milliseconds).
        const auto wf = written.find(fc.name);
        const kind k = fc.facts.what;
        if (wf != written.end()) {
            const expectation e = target_holds(wf->second, k, held(*c));
            // A different text passes only where the expectation admits imprecision (a warning,
            // alternatives or a rounding step) and the new text still meets it.
            if ((e.v == verdict::warned || !e.also.empty() || e.rounding_step > 0) && meets(e, k, read_value(k, is)))
                continue;
        }
        differ(again_road, c, c->label, "zor read printed " + shown_text(was) + ", then " + shown_text(is));
    }
}

std::string csv_field(const std::string& field) {
    // Quotes only when the field holds a comma, quote, CR or LF, doubling each quote: a"b becomes
    // "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char ch : field) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// The host's constant of a value zor read printed; nullopt where the host
// has none (a year past 9999).
std::optional<std::string> host_constant(kind k, dbms where, const std::string& text) {
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
        return out + "'";
    };
    // No command line carries a NUL byte.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    // psqlODBC describes a boolean as VARCHAR(5): the host holds its text.
    if (is_number(k) && !(k == kind::boolean && where == dbms::postgresql)) return text;
    if (k == kind::date || k == kind::datetime) {
        // A date needs the YYYY-MM-DD shape; a year of five digits puts no '-' at index 4 and gets
        // no constant.
        if (text.size() < 10 || text[4] != '-') return std::nullopt;
        const int month = std::atoi(text.substr(5, 2).c_str());
        if (month < 1 || month > 12) return std::nullopt;
        // YYYY-MM-DD with month 03 becomes DD, MAR, YYYY; a datetime appends ':' and everything
        // after the separator at index 10.
        std::string day = text.substr(8, 2) + months[month - 1] + text.substr(0, 4);
        if (k == kind::date) return "'" + day + "'d";
        return "'" + day + ":" + text.substr(11) + "'dt";
    }
    // Any other kind is single-quoted with each quote doubled: it's becomes 'it''s'.
    return quoted(text);
}

// Whether a datetime text has more fraction digits than `digits`.
bool more_fraction_digits(const std::optional<std::string>& text, size_t digits) {
    if (!text) return false;
    const size_t point = text->rfind('.');
    // The dot must sit at index 16 or later, so a dot in the date part is not taken as the
    // fraction's; "YYYY-MM-DD HH:MM:SS.1234567" has 7 digits after index 19, more than 6.
    if (point == std::string::npos || point < 16) return false;
    size_t n = 0;
    while (point + 1 + n < text->size() && std::isdigit(static_cast<unsigned char>((*text)[point + 1 + n]))) ++n;
    return n > digits;
}

// A failed --where's message with the expression around the offset it names.
std::string where_failure(const std::string& err, const std::string& where) {
    const size_t at = err.find("at offset ");
    if (at == std::string::npos) return err;
    // atol stops at the first non-digit after "at offset "; the excerpt starts up to 60 bytes
    // before the offset and spans 120.
    const size_t offset = static_cast<size_t>(std::atol(err.c_str() + at + 10));
    return err + " near: " + where.substr(offset > 60 ? offset - 60 : 0, 120);
}

std::vector<road_check::printed_cell> road_check::printed_cells(const table_reading& read, const road_table& t) const {
    const std::map<long, size_t> row_of = rows_by_id(read);
    std::vector<printed_cell> out;
    for (long id : t.ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        const int at = read.column_index(fc.name);
        const auto row = row_of.find(id);
        // Cells whose row or column is missing from the reading are left out; their absence is
        // judged by other roads.
        if (at < 0 || row == row_of.end()) continue;
        // The stored pointers refer into read, so read must outlive the result.
        out.push_back({c, &fc, &read.rows[row->second].second[static_cast<size_t>(at)]});
    }
    return out;
}

bool road_check::read_printed(const std::string& road, const std::string& csv, table_reading* read) {
    std::string error;
    if (csv_reading(csv, read, &error)) return true;
    differ(road, nullptr, "(road fails)", error);
    return false;
}

bool road_check::rows_by_keys(const std::string& road, const std::string& table, const std::string& keys,
                              std::map<long, int>* count) {
    const std::string path = testing::TempDir() + "matrix_" + std::to_string(getpid()) + "_keys.csv";
    std::ofstream(path, std::ios::binary) << keys;
    const hostile::run_result by_keys =
        hostile::zor({"read", libname(f_.source), table, "NULLSAFE_KEYS=YES", "--keys", path, "--csv"});
    std::remove(path.c_str());
    if (!ran(road, road_table{}, by_keys.exit_code, by_keys.err)) return false;
    table_reading keyed;
    if (!read_printed(road, by_keys.out, &keyed)) return false;
    for (const auto& r : keyed.rows) ++(*count)[r.first];
    return true;
}

// Builds one key file and up to two --where expressions from the same printed values, then
// requires that each judged row is selected as often by the keys as by --where.
void road_check::keys_and_where(const std::string& csv, const road_table& t) {
    const std::string road = "keys and where";
    table_reading read;
    std::string error;
    if (!read_printed(road, csv, &read)) return;
    // Each value of a key column once, as zor read printed it; a value the
    // host holds cut is no key of its row.
    std::vector<std::string> key_columns;
    std::map<std::string, std::vector<std::string>> values;  // column → texts
    std::map<std::string, std::string> constants;           // column → "a IN (...)"
    std::set<std::string> text_kinds;
    std::vector<std::pair<long, const std::optional<std::string>*>> judged;
    for (const printed_cell& p : printed_cells(read, t)) {
        const cell* c = p.c;
        const long id = c->id;
        const fixture_column& fc = *p.column;
        const kind k = fc.facts.what;
        // json and xml have no equality to key by, money none with a number.
        if (k == kind::time || k == kind::binary || fc.declaration == "json" || fc.declaration == "xml" ||
            fc.declaration == "money")
            continue;
        // A value the host holds cut, or as the same as another (psqlODBC's
        // 'infinity', SQLite's text of a BLOB), is no key of its row.
        if (c->read.v == verdict::warned &&
            (c->read.warning == WARN_CUT || c->read.warning == WARN_AMBIGUOUS || c->read.warning == WARN_BLOB_LITERAL))
            continue;
        // Nor is a text the host holds without its trailing blanks.
        if (k == kind::text && c->client.bytes.size() != c->read.held.bytes.size()) continue;
        const std::optional<std::string>& text = *p.text;
        if (!text) continue;
        // A datetime the host's double holds to less than the microsecond
        // (far from 1960), or given finer than it holds, is no key of its row.
        if ((k == kind::datetime) && (c->read.tolerance_micros > 0 || more_fraction_digits(c->text, 6))) continue;
        const std::optional<std::string> constant = host_constant(k, f_.which, *text);
        if (!constant) continue;
        judged.emplace_back(id, p.text);
        // Columns enter key_columns in the order their first usable value appears.
        std::vector<std::string>& v = values[fc.name];
        if (v.empty()) key_columns.push_back(fc.name);
        // Each value once: 0 and -0 are one number.
        const auto same = [&](const std::string& other) {
            // Numbers are compared by value, so "0" and "-0" or "1.0" and "1" give one key.
            return is_number(k) ? read_value(k, other).number == read_value(k, *text).number : other == *text;
        };
        if (std::find_if(v.begin(), v.end(), same) != v.end()) continue;
        v.push_back(*text);
        // Text and uuid columns go to the second --where expression.
        if (k == kind::text || k == kind::uuid) text_kinds.insert(fc.name);
        std::string& in = constants[fc.name];
        in += (in.empty() ? fc.name + " IN (" : ", ") + *constant;
    }
    if (key_columns.empty()) return;
    // One key row per value, the other key columns missing, as the rows hold
    // them: the null-safe keys select each row by its one value.
    std::string keys;
    // The header lists every key column; each row below fills only one.
    for (size_t k = 0; k < key_columns.size(); ++k) keys += (k ? "," : "") + csv_field(key_columns[k]);
    keys += "\n";
    // The texts apart from the other values: a comparison that stays with
    // the host takes the others of its OR with it.
    std::string where[2];
    for (size_t k = 0; k < key_columns.size(); ++k) {
        for (const std::string& v : values[key_columns[k]]) {
            // With key columns a (values 1, 2) and b (value x) the rows are "1,", "2," and ",x".
            for (size_t j = 0; j < key_columns.size(); ++j) keys += (j ? "," : "") + (j == k ? csv_field(v) : "");
            keys += "\n";
        }
        std::string& w = where[text_kinds.count(key_columns[k]) ? 1 : 0];
        // Each column's "name IN (..." is closed here and joined to the others of its group with
        // OR.
        w += (w.empty() ? "" : " OR ") + constants[key_columns[k]] + ")";
    }
    std::map<long, int> key_count, where_count;
    if (!rows_by_keys(road + " (keys)", t.name, keys, &key_count)) return;
    for (const std::string& w : where) {
        if (w.empty()) continue;
        const hostile::run_result by_where = hostile::zor({"read", libname(f_.source), t.name, "--where", w, "--csv"});
        // A failing --where reports the part of the expression around the offset its message
        // names.
        if (!ran(road + " (where)", road_table{}, by_where.exit_code, where_failure(by_where.err, w))) return;
        table_reading selected;
        if (!csv_reading(by_where.out, &selected, &error)) {
            differ(road, nullptr, "(road fails)", error);
            return;
        }
        for (const auto& r : selected.rows) ++where_count[r.first];
    }
    for (const auto& [id, n] : key_count)
        if (!cell_of(id)) differ(road, nullptr, "(row of no value)", "id " + std::to_string(id));
    for (const auto& [id, text] : judged) {
        ++checked_;
        // Missing map entries read as 0, so a row neither road selects passes.
        const int k = key_count[id], w = where_count[id];
        if (k != w)
            differ(road, cell_of(id), cell_of(id)->label,
                   "the keys select its row " + std::to_string(k) + " times, --where " + std::to_string(w) +
                       " times (" + shown_text(*text) + ")");
    }
}

namespace {

// The texts of one number the host reads as the same double `v`: the text
// zor read printed, the shortest exponent form, the client's own text, and
// for a whole number past 2^53 its exact integer and the integers beside
// it that round to it.
std::vector<std::string> number_key_texts(const std::string& printed, const std::optional<std::string>& client,
                                          double v) {
    std::vector<std::string> texts = {printed};
    const auto add = [&](const std::string& t) {
        if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
    };
    const auto reads_as_v = [&](const std::string& t) {
        double got = 0;
        // std::from_chars accepts no leading '+', so it is skipped before parsing.
        const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
        const auto r = std::from_chars(begin, t.data() + t.size(), got);
        // The whole text must parse and give exactly v.
        return r.ec == std::errc() && r.ptr == t.data() + t.size() && got == v;
    };
    char buf[64];
    // std::to_chars without a precision gives the shortest scientific text that reads back as v.
    const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    add(std::string(buf, w.ptr));
    if (client && reads_as_v(*client)) add(*client);
    // For 2^53: the exact text 9007199254740992 and 9007199254740993 (which rounds to it) are
    // added, while 9007199254740991, a double of its own, is not; __int128 holds every value below
    // 2^64.
    if (std::trunc(v) == v && std::fabs(v) >= 0x1p53 && std::fabs(v) < 0x1p64) {
        const auto exact = static_cast<__int128>(v);
        for (const __int128 n : {exact, exact - 1, exact + 1}) {
            const bool negative = n < 0;
            unsigned __int128 u = negative ? -static_cast<unsigned __int128>(n) : static_cast<unsigned __int128>(n);
            std::string digits;
            // Digits by repeated division, since std::to_string takes no __int128.
            do digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10))); while ((u /= 10) != 0);
            const std::string text = (negative ? "-" : "") + digits;
            if (reads_as_v(text)) add(text);
        }
    }
    return texts;
}

// The client's comparison of a number column, as the host reads it, with
// a key's text: psqlODBC hands a number over as PostgreSQL's text of it,
// MariaDB's driver as its double (a FLOAT's exact one), the SQLite driver
// an integer whole and a REAL with 15 digits (SQLite's own text of it),
// and a value that is no finite number the host reads as missing.
std::string client_number_equals(dbms which, const std::string& column, const std::string& key) {
    switch (which) {
    case dbms::postgresql:
        return "CAST(CAST(" + column + " AS text) AS double precision) = CAST('" + key + "' AS double precision)";
    case dbms::mariadb: return "CAST(" + column + " AS DOUBLE) = CAST('" + key + "' AS DOUBLE)";
    default:
        // Other sources are treated as SQLite: typeof keeps integers and reals only, and the
        // BETWEEN excludes infinities and NaN, which the host reads as missing.
        return "typeof(" + column + ") IN ('integer', 'real') AND " + column +
               " BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308 AND "
               "CAST(CAST(" + column + " AS TEXT) AS REAL) = CAST('" + key + "' AS REAL)";
    }
}

}  // namespace

// Selects each exact number by every text form of it, once through zor's key file and once through
// the client's own comparison per key, and requires both to select each row the same number of
// times.
void road_check::number_keys(const std::string& csv, const road_table& t) {
    const std::string road = "keys in number forms";
    table_reading read;
    std::string error;
    if (!read_printed(road, csv, &read)) return;
    struct number_key {
        long id;
        std::string column, text;
    };
    std::vector<number_key> keys;
    std::vector<std::string> columns;
    std::vector<long> judged;
    for (const printed_cell& p : printed_cells(read, t)) {
        const cell* c = p.c;
        const long id = c->id;
        const fixture_column& fc = *p.column;
        const kind k = fc.facts.what;
        // Numbers alone (a boolean is no number to PostgreSQL's client),
        // money none the client compares as a number.
        if (!is_number(k) || k == kind::boolean || fc.declaration == "money") continue;
        // Only values the host reads exactly take part, since an inexact one has no single key
        // text.
        if (c->read.v != verdict::exact) continue;
        const std::optional<std::string>& text = *p.text;
        if (!text) continue;
        const double v = read_value(k, *text).number;
        if (!std::isfinite(v)) continue;
        judged.push_back(id);
        if (std::find(columns.begin(), columns.end(), fc.name) == columns.end()) columns.push_back(fc.name);
        // One key per text form, so a value with three forms selects its row three times.
        for (const std::string& form : number_key_texts(*text, c->text, v)) keys.push_back({id, fc.name, form});
    }
    if (keys.empty()) return;
    // Two key files: the numbers alone (null-safe: a row's other columns
    // are NULL), and each with its row's id.
    for (const bool with_id : {false, true}) {
        const std::string part = road + (with_id ? " (with the id)" : "");
        std::string file = with_id ? "id" : "";
        for (size_t k = 0; k < columns.size(); ++k) file += (k || with_id ? "," : "") + csv_field(columns[k]);
        file += "\n";
        // The client's SELECT of each key, a few hundred to a query (SQLite
        // takes at most 500 in one compound SELECT).
        constexpr size_t KEYS_PER_QUERY = 200;
        std::map<long, int> want, got;
        std::string oracle;
        bool client_failed = false;
        for (size_t n = 0; n < keys.size() && !client_failed; ++n) {
            const number_key& key = keys[n];
            if (with_id) file += std::to_string(key.id) + ",";
            for (size_t k = 0; k < columns.size(); ++k) file += (k ? "," : "") + (columns[k] == key.column ? key.text : "");
            file += "\n";
            oracle += std::string(oracle.empty() ? "" : " UNION ALL ") + "SELECT id FROM " + quoted_name(f_.which, t.name) +
                      " WHERE " + (with_id ? "id = " + std::to_string(key.id) + " AND " : "") +
                      client_number_equals(f_.which, quoted_name(f_.which, key.column), key.text);
            // The oracle is flushed every 200 keys and at the last: 450 keys run queries after
            // 200, 400 and 450.
            if ((n + 1) % KEYS_PER_QUERY != 0 && n + 1 != keys.size()) continue;
            std::vector<testenv::hostile::value> selected;
            if (!testenv::hostile::client_first_column(f_.source, oracle, &selected, &error)) {
                // Only the last 600 bytes of the client's error are kept.
                differ(part, nullptr, "(client fails)", error.substr(error.size() > 600 ? error.size() - 600 : 0));
                client_failed = true;
            }
            for (const testenv::hostile::value& v : selected)
                if (v) ++want[std::stol(*v)];
            oracle.clear();
        }
        // After a client failure this pass is skipped, but the other pass still runs.
        if (client_failed) continue;
        if (!rows_by_keys(part, t.name, file, &got)) continue;
        // The ids of both results and every judged id are checked, so a row selected too often,
        // too rarely or never is reported.
        std::set<long> ids;
        for (const auto& [id, n] : want) ids.insert(id);
        for (const auto& [id, n] : got) ids.insert(id);
        for (long id : judged) ids.insert(id);
        for (long id : ids) {
            ++checked_;
            if (got[id] == want[id]) continue;
            std::string forms;
            for (const number_key& key : keys)
                if (key.id == id) forms += (forms.empty() ? "" : " ") + key.text;
            const cell* c = cell_of(id);
            differ(part, c, c ? c->label : "(row of no value)",
                   "the keys select its row " + std::to_string(got[id]) + " times, the client's SELECT per key " +
                       std::to_string(want[id]) + " times" + (forms.empty() ? "" : " (its keys: " + forms + ")"));
        }
    }
}

// Copies the chosen rows into a table, sets its non-binary columns to NULL, and has zor update
// them back from the printed CSV by id; values the model refuses are updated separately in a table
// of their own.
void road_check::update(const std::string& csv, const std::string& table, const std::vector<long>& ids) {
    const std::string road = "update";
    std::vector<std::vector<std::string>> records;
    std::string error;
    if (!testenv::hostile::csv_records(csv, &records, &error)) {
        differ(road, nullptr, "(road fails)", error);
        return;
    }
    // The CSV's columns zor update sets (binary values are no text it takes).
    std::vector<size_t> kept;
    std::string nulls;
    for (size_t k = 0; k < records.front().size(); ++k) {
        const std::string& name = records.front()[k];
        const fixture_column* fc = nullptr;
        for (const fixture_column& c : f_.columns)
            if (strcasecmp(c.name.c_str(), name.c_str()) == 0) fc = &c;
        // Binary columns are dropped from the CSV; a CSV column with no fixture column, such as
        // id, is kept but not set to NULL.
        if (fc && fc->facts.what == kind::binary) continue;
        kept.push_back(k);
        if (fc) nulls += (nulls.empty() ? "" : ", ") + quoted_name(f_.which, fc->name) + " = NULL";
    }
    // The id's position in the CSV header, case ignored, or -1.
    const int id_field = [&] {
        for (size_t k = 0; k < records.front().size(); ++k)
            if (strcasecmp(records.front()[k].c_str(), "id") == 0) return static_cast<int>(k);
        return -1;
    }();
    // The values the model refuses go apart into one table: the update
    // stops at the first, naming its CSV line.
    std::vector<long> set, refused;
    for (long id : ids) {
        const cell* c = cell_of(id);
        const fixture_column& fc = f_.columns[c->column];
        if (fc.facts.what == kind::binary) continue;
        (update_refuses(fc.facts, held(*c)) ? refused : set).push_back(id);
    }
    const auto run_update = [&](const std::string& name, const std::vector<long>& rows, const road_table& t) -> bool {
        // The NULLs make the update's own values the only way a column can hold anything
        // afterwards.
        std::string script = copy_of_rows(f_.which, name, f_.table("main"), f_.definitions(), rows, true);
        if (!nulls.empty()) script += "UPDATE " + quoted_name(f_.which, name) + " SET " + nulls + ";\n";
        if (!testenv::hostile::client_script(f_.source, script, &error)) {
            differ(road, nullptr, "(road fails)", "the client: " + error);
            return false;
        }
        const std::set<long> wanted(rows.begin(), rows.end());
        std::string text;
        for (size_t r = 0; r < records.size(); ++r) {
            // The header is always kept; a data row is kept only if its id is among this run's
            // rows, and without an id field no data row is.
            if (r > 0 && (id_field < 0 || !wanted.count(std::atol(records[r][static_cast<size_t>(id_field)].c_str()))))
                continue;
            for (size_t i = 0; i < kept.size(); ++i) text += (i ? "," : "") + csv_field(records[r][kept[i]]);
            text += "\n";
        }
        const std::string path = testing::TempDir() + "matrix_" + std::to_string(getpid()) + "_update.csv";
        std::ofstream(path, std::ios::binary) << text;
        const hostile::run_result r = hostile::zor({"update", libname(f_.source), name, "--key", "id", path});
        std::remove(path.c_str());
        // The data source's refusal names the CSV line, which holds the value alone.
        const bool done = ran(road, t, r.exit_code, r.err, t.apart ? "CSV line" : "");
        // A successful update is judged against the fixture's column facts, since its table was
        // not created by zor.
        if (done) judge_written(road, name, rows, r.err, false);
        drop_table_of(f_.source, name);
        return done;
    };
    run_update(table, set, road_table{});
    if (refused.empty()) return;
    // The refused table takes the table's name with "_r" and holds only refusing ids.
    const road_table apart{table + "_r", refused, true, std::set<long>(refused.begin(), refused.end())};
    // A successful update of refused values makes every one of them a difference.
    if (run_update(apart.name, refused, apart))
        for (long id : refused) differ(road, cell_of(id), cell_of(id)->label, "refused by the host model, but set");
}

}  // namespace matrix

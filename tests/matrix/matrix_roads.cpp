#include "tests/matrix/matrix_roads.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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
    if (what == WARN_CUT) return "cut";
    if (what == WARN_OUTSIDE) return "outside";
    if (what == WARN_SPECIAL) return "finite";
    if (what == WARN_ROUNDED) return "rounded";
    if (what == WARN_AMBIGUOUS) return "infinity";
    if (what == WARN_NO_VALUE) return " no ";
    return "";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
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
    std::string kept;
    for (const std::string& line : lines_of(err))
        if (!line.starts_with("WARNING:")) kept += line + " / ";
    return kept.size() > 600 ? kept.substr(0, 600) + "…" : kept;
}

// The CSV's rows by id, its columns by name.
bool csv_reading(const std::string& csv, table_reading* out, std::string* error) {
    std::vector<std::vector<std::string>> records;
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
        out->rows.emplace_back(key.empty() ? -1 : std::stol(key), std::move(values));
    }
    return true;
}

std::map<long, size_t> rows_by_id(const table_reading& t) {
    std::map<long, size_t> out;
    for (size_t i = 0; i < t.rows.size(); ++i) out.emplace(t.rows[i].first, i);
    return out;
}

std::string shown_text(const std::optional<std::string>& text) {
    if (!text) return "NULL";
    return text->size() > 60 ? "'" + text->substr(0, 40) + "…'" : "'" + *text + "'";
}

}  // namespace

std::string libname(const testenv::dsn_info& d) { return hostile::libname(d); }

void drop_table_of(const testenv::dsn_info& d, const std::string& table) {
    const char* keep = std::getenv("KESTRION_MATRIX_KEEP");
    if (!keep || std::string(keep) != "1") testenv::hostile::client_drop(d, table);
}

const cell* road_check::cell_of(long id) const {
    for (const cell& c : f_.cells)
        if (c.id == id) return &c;
    return nullptr;
}

void road_check::differ(const std::string& road, const cell* c, const std::string& value, const std::string& detail) {
    difference d;
    d.source = f_.source.name;
    d.type = c ? f_.columns[c->column].declaration : "*";
    d.road = road;
    d.value = value;
    d.detail = (c ? "column " + f_.columns[c->column].name + ": " : std::string()) + detail;
    found_.push_back(std::move(d));
}

bool road_check::ran(const std::string& road, const road_table& t, int exit_code, const std::string& err) {
    roads_.push_back(road);
    if (exit_code == 0) return true;
    if (!t.apart) {
        differ(road, nullptr, "(road fails)", "exit " + std::to_string(exit_code) + ": " + failure_text(err));
        return false;
    }
    bool named = false;
    for (long id : t.refusing) {
        const cell* c = cell_of(id);
        if (contains_nocase(err, f_.columns[c->column].name) || (c->text && contains_nocase(err, *c->text)))
            named = true;
    }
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
    return it == observed_.end() ? c.read.held : it->second;
}

void road_check::count_read_warning(const cell& c, warnings* w) const {
    if (c.read.v != verdict::warned) return;
    const std::string& column = f_.columns[c.column].name;
    const auto it = unwarned_.find(column);
    if (it != unwarned_.end() && it->second.count(c.read.warning)) return;
    ++(*w)[column][c.read.warning];
}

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
    std::vector<std::string> args = {"read", libname(f_.source), t.name};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back("--csv");
    const hostile::run_result r = hostile::zor(args);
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
        if (at == row_of.end() || k < 0) {
            differ(road, c, "(row missing) " + c->label, "its row (id " + std::to_string(id) + ") is missing");
            continue;
        }
        ++checked_;
        const std::optional<std::string>& text = got.rows[at->second].second[static_cast<size_t>(k)];
        const value_of arrived = read_value(fc.facts.what, text);
        if (t.refusing.count(id)) {
            differ(road, c, c->label, "the client holds " + shown(fc.facts.what, c->client) +
                                          ", refused by the host model, arrived " + shown(fc.facts.what, arrived));
            continue;
        }
        if (c->read.v == verdict::warned) ++w[fc.name][c->read.warning];
        if (meets(c->read, fc.facts.what, arrived)) continue;
        differ(road, c, c->label,
               "the client holds " + shown(fc.facts.what, c->client) + ", the host must hold " +
                   shown(fc.facts.what, c->read.held) + ", arrived " + shown(fc.facts.what, arrived));
        if (observe) observed_[id] = arrived;
    }
    const warnings unsaid = check_warnings(road, r.err, w);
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
        if ((!kind_fits(fc.facts.what, tf.what, false) || zone_added) && kind_reported.insert(fc.name).second)
            differ(road, c, "(kind)", std::string("a ") + kind_name(fc.facts.what) + " column arrived as " + type);
        ++checked_;
        const std::optional<std::string>& text = there.rows[at->second].second[static_cast<size_t>(k)];
        const value_of arrived = read_value(fc.facts.what, text);
        const expectation e = target_holds(tf, fc.facts.what, held(*c));
        if (t.refusing.count(id)) {
            // Not refused: then it arrived exactly.
            if (!meets(e, fc.facts.what, arrived))
                differ(road, c, c->label, "the client holds " + shown(fc.facts.what, c->client) +
                                              ", neither refused nor kept: the target's client (" + type + ") holds " +
                                              shown_text(text));
            continue;
        }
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
    if (back_table.empty() || t.apart) return;

    const std::string back_road = "back from " + target.name;
    const hostile::run_result b =
        hostile::zor({"copy", libname(target), target_table, libname(f_.source), back_table, "--replace"});
    if (!ran(back_road, road_table{}, b.exit_code, b.err)) return;
    table_reading back;
    if (!read_table(f_.source, back_table, false, &back, &error)) {
        differ(back_road, nullptr, "(road fails)", "the client: " + error);
        return;
    }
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
        const value_of there_value = read_value(tf.what, a.text);
        const expectation h = host_reads(tf, there_value);
        const column_facts bf = facts_of(f_.which, back.types[static_cast<size_t>(k)], {});
        const expectation e = target_holds(bf, tf.what, h.held);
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

void road_check::write_csv(const std::string& csv, const std::string& table, const std::vector<long>& ids) {
    const std::string road = "csv write";
    const std::string path = testing::TempDir() + "matrix_" + std::to_string(getpid()) + "_read.csv";
    std::ofstream(path, std::ios::binary) << csv;
    const hostile::run_result r = hostile::zor({"write", libname(f_.source), table, path, "--replace"});
    std::remove(path.c_str());
    if (!ran(road, road_table{}, r.exit_code, r.err)) return;
    table_reading written;
    std::string error;
    if (!read_table(f_.source, table, false, &written, &error)) {
        differ(road, nullptr, "(road fails)", "the client: " + error);
        return;
    }
    drop_table_of(f_.source, table);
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
        const column_facts wf = facts_of(f_.which, type, {});
        // A column the read left without any value is character whatever it held.
        const bool zone_added = wf.zoned && !fc.facts.zoned;
        if ((!kind_fits(fc.facts.what, wf.what, true) || zone_added) && !held(*c).null &&
            kind_reported.insert(fc.name).second)
            differ(road, c, "(kind)", std::string("a ") + kind_name(fc.facts.what) + " column arrived as " + type);
        const expectation e = target_holds(wf, fc.facts.what, held(*c));
        if (e.v == verdict::warned) ++w[fc.name][e.warning];
        const value_of arrived = read_value(fc.facts.what, written.rows[at->second].second[static_cast<size_t>(k)]);
        if (!meets(e, fc.facts.what, arrived))
            differ(road, c, c->label,
                   "the client holds " + shown(fc.facts.what, c->client) + ", the host " +
                       shown(fc.facts.what, held(*c)) + ", written back (" + type + ") " +
                       shown(fc.facts.what, arrived));
    }
    check_warnings(road, r.err, w);
}

}  // namespace matrix

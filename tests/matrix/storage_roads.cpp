/*
 * Checks the host's roads into the SQLite fixture (describe, the aligned read, WHERE selection,
 * update by key and delete) against the values the CSV row read printed. Each check calls start
 * first, which counts the road and parses that CSV into a printed, indexed by id and by column.
 * The generated conditions take their constants from those printed values, so the expressions hit
 * values the table really holds. Failures go to road_check::note with the column's index, using
 * column 0 and "(road fails)" when the whole road failed. The update and delete checks work on a
 * copy of the main table and drop it at the end.
 */
#include "tests/matrix/storage_roads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "host/host_services.h"
#include "tests/matrix/client_dialect.h"
#include "tests/matrix/engine_reads.h"
#include "tests/support/hostile_names.h"
#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

namespace hv = testenv::hostile;

// The values the row read printed of each column, by id.
struct printed {
    // The parsed CSV; each row's second member holds the values in the order of csv's column
    // names, with nullopt for NULL.
    table_reading csv;
    // The id of each printed row mapped to its index in csv.rows, as rows_by_id builds it.
    std::map<long, size_t> row_of;
    std::map<size_t, std::vector<long>> ids_of_column;  // the rows of each column's values

    // Returns null when the id was not printed or the CSV has no column of that name. Otherwise it
    // returns a pointer into csv.rows, which stays valid only while this printed is alive and
    // unchanged.
    const std::optional<std::string>* value(const fixture& f, long id, size_t column) const {
        const auto at = row_of.find(id);
        const int k = csv.column_index(f.columns[column].name);
        if (at == row_of.end() || k < 0) return nullptr;
        return &csv.rows[at->second].second[static_cast<size_t>(k)];
    }
};

// ids_of_column follows the order of t.ids, so constants and keys come out in table order. A cell
// whose id is not in t.ids is left out.
bool read_printed(const fixture& f, const road_table& t, const std::string& text, printed* out, std::string* error) {
    if (!csv_reading(text, &out->csv, error)) return false;
    out->row_of = rows_by_id(out->csv);
    for (long id : t.ids)
        for (const cell& c : f.cells)
            if (c.id == id) out->ids_of_column[c.column].push_back(id);
    return true;
}

// The road counted as run, and what the row read printed: false (a
// difference noted) when the CSV cannot be read.
bool start(road_check& check, const std::string& road, const fixture& f, const road_table& t, const std::string& csv,
           printed* p) {
    // The road is counted before parsing, so a road whose CSV cannot be read still counts as run.
    check.road_ran(road);
    std::string error;
    if (read_printed(f, t, csv, p, &error)) return true;
    check.note(road, 0, "(road fails)", error);
    return false;
}

// A linear scan that returns the first cell with this id, or null.
const cell* cell_of(const fixture& f, long id) {
    for (const cell& c : f.cells)
        if (c.id == id) return &c;
    return nullptr;
}

// Lists the ids in `ids` that are missing from `other`, one line each, and lists at most six.
// Because of short-circuiting, `shown` is counted only for ids that are listed. With ten differing
// ids, six lines appear and the other four are skipped.
std::string shown_rows(const fixture& f, const std::set<long>& ids, const std::set<long>& other, const char* what) {
    std::string out;
    int shown = 0;
    for (long id : ids) {
        if (other.count(id) || ++shown > 6) continue;
        const cell* c = cell_of(f, id);
        out += std::string("\n  ") + what + ": id " + std::to_string(id) +
               (c ? " " + f.columns[c->column].name + " = " + c->label : std::string());
    }
    return out;
}

// Constants of the host for a column's values, each once.
std::vector<std::string> constants_of(const fixture& f, const printed& p, size_t column) {
    // Binary columns get no constants. NULL values, values that were not printed and values over
    // 200 bytes are skipped, and so are values host_constant cannot express. `seen` keeps the
    // first occurrence of each constant and drops repeats.
    std::vector<std::string> out;
    std::set<std::string> seen;
    const kind k = f.columns[column].facts.what;
    const auto it = p.ids_of_column.find(column);
    if (it == p.ids_of_column.end() || k == kind::binary) return out;
    for (long id : it->second) {
        const std::optional<std::string>* v = p.value(f, id, column);
        if (!v || !*v || v->value().size() > 200) continue;
        const std::optional<std::string> constant = host_constant(k, dbms::sqlite, **v);
        if (constant && seen.insert(*constant).second) out.push_back(*constant);
    }
    return out;
}

// A name made only of letters, digits and underscores is used bare. Any other name becomes a
// quoted name literal with its quotes doubled: a b becomes 'a b'n, and it's becomes 'it''s'n.
std::string quoted_name_literal(const std::string& name) {
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
            std::string out = "'";
            for (char ch : name) out += ch == '\'' ? std::string("''") : std::string(1, ch);
            return out + "'n";
        }
    return name;
}

// Conditions over one column with its constants, chosen by the random.
class conditions {
public:
    // Keeps a reference to the caller's generator, so every draw here advances the caller's
    // sequence, and the object must not outlive that generator.
    conditions(std::mt19937_64& random, std::string column, std::vector<std::string> constants, bool text)
        : random_(random), column_(std::move(column)), constants_(std::move(constants)), text_(text) {}

    // Without constants, only missing tests can be written. Otherwise each of the ten cases has a
    // one-in-ten chance, and case 9 falls to plain equality. `a` is drawn before the switch, and
    // the second constant of in, not in and between is drawn independently. It may therefore equal
    // `a` or lie below it, which gives an empty between.
    std::string next() {
        if (constants_.empty()) return pick(2) ? column_ + " is missing" : column_ + " is not missing";
        const std::string& a = constant();
        switch (pick(10)) {
            case 0: return column_ + " ^= " + a;
            case 1: return column_ + " < " + a;
            case 2: return column_ + " <= " + a;
            case 3: return column_ + " > " + a;
            case 4: return column_ + " >= " + a;
            case 5: return column_ + " in (" + a + ", " + constant() + ")";
            case 6: return column_ + " not in (" + a + ", " + constant() + ")";
            case 7: {
                const std::string& b = constant();
                return column_ + (pick(2) ? " between " : " not between ") + a + " and " + b;
            }
            case 8:
                // Text columns test against the empty string instead of missing.
                if (text_) return column_ + (pick(2) ? " = ''" : " ^= ''");
                return column_ + (pick(2) ? " is missing" : " is not missing");
            default: return column_ + " = " + a;
        }
    }

private:
    // Returns a value in 0 to n-1.
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }
    // Used only once next has seen that constants_ is non-empty, because a modulo by zero size
    // would be undefined.
    const std::string& constant() { return constants_[random_() % constants_.size()]; }
    std::mt19937_64& random_;
    std::string column_;
    std::vector<std::string> constants_;
    bool text_;
};

// The field of an aligned line between two columns' starts, without its blanks.
std::string field(const std::string& line, size_t from, size_t to) {
    // A start past the line's end gives an empty field. When `to` is npos, substr takes the rest
    // of the line. Only trailing blanks are trimmed.
    if (from >= line.size()) return {};
    std::string out = line.substr(from, to - from);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A trailing newline adds no empty last line. Blank lines in the middle stay as empty strings, and
// the aligned read relies on them to find where its rows begin.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) out.push_back(text.substr(at, end - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

std::string temp_csv(const std::string& name) {
    // The process id keeps concurrent test processes from sharing a file.
    return testing::TempDir() + "storage_" + std::to_string(getpid()) + "_" + name + ".csv";
}

}  // namespace

void check_describe(road_check& check, const fixture& f, const road_table& t) {
    const std::string road = "describe";
    check.road_ran(road);
    // Shows the table's columns as an aligned table with a heading line.
    const hostile::run_result r = hostile::zor({"describe", libname(f.source), t.name});
    const std::vector<std::string> lines = lines_of(r.out);
    if (r.exit_code != 0 || lines.empty()) {
        check.note(road, 0, "(road fails)", "exit " + std::to_string(r.exit_code) + ": " + r.err);
        return;
    }
    const std::string& header = lines.front();
    // Each field's offsets come from its heading's position. The name runs up to "DBMS type", the
    // host type up to "format", and the format up to "width".
    const size_t host_at = header.find("host type"), format_at = header.find("format"), width_at = header.find("width");
    const size_t type_at = header.find("DBMS type");
    std::map<std::string, std::pair<std::string, std::string>> described;  // name → host type, format
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Lines that end before the width column are not column lines and are skipped. If a name
        // is described twice, the later line wins.
        if (l.size() < width_at) continue;
        described[field(l, 0, type_at)] = {field(l, host_at, format_at), field(l, format_at, width_at)};
    }
    for (size_t k = 0; k < f.columns.size(); ++k) {
        check.value_checked();
        const fixture_column& c = f.columns[k];
        const auto it = described.find(c.name);
        if (it == described.end()) {
            check.note(road, k, "(name)", "no column of that name is described");
            continue;
        }
        const auto& [host, format] = it->second;
        const kind what = c.facts.what;
        const bool character = what == kind::text || what == kind::binary;
        std::string want_format;
        if (what == kind::date) want_format = "DATE";
        else if (what == kind::datetime) want_format = "DATETIME";
        else if (what == kind::time) want_format = "TIME";
        else if (what == kind::binary) want_format = "$HEX";
        else if (what == kind::text) want_format = "$";
        // Text and binary columns must be described as char and every other kind as numeric. rfind
        // at 0 is a prefix test, so "DATETIME20." passes for DATETIME. Plain numbers have an empty
        // want_format, which any format passes.
        if (host != (character ? "char" : "numeric") || format.rfind(want_format, 0) != 0)
            check.note(road, k, "(kind)",
                       std::string("a ") + kind_name(what) + " column described as " + host + " " + format);
    }
}

void check_aligned_read(road_check& check, const fixture& f, const road_table& t, const std::string& csv) {
    const std::string road = "read aligned";
    printed p;
    if (!start(check, road, f, t, csv, &p)) return;
    std::string error;
    // READBUFF=7 makes the rows come in several blocks, which exercises the widening described
    // below.
    const hostile::run_result r = hostile::zor({"read", libname(f.source), t.name, "READBUFF=7"});
    if (r.exit_code != 0) return check.note(road, 0, "(road fails)", "exit " + std::to_string(r.exit_code) + ": " + r.err);
    // The rows' table follows the columns' table and a blank line.
    const std::vector<std::string> lines = lines_of(r.out);
    size_t at = 0;
    while (at < lines.size() && !lines[at].empty()) ++at;
    // `at` is the blank line and at+1 the rows' heading, so the rows start at at+2. A heading with
    // no rows below it notes nothing.
    if (at + 1 >= lines.size()) return check.note(road, 0, "(road fails)", "no table of rows");
    // A later row wider than the first block's widens its column from that
    // row on: a row is read by its words. Each row holds one value (the
    // others NULL, shown as "(null)" or blank); one that is no text shows
    // as its CSV text, a word of its own.
    for (size_t i = at + 2; i < lines.size(); ++i) {
        std::vector<std::string> words;
        for (size_t w = 0; w < lines[i].size();) {
            const size_t end = std::min(lines[i].find(' ', w), lines[i].size());
            if (end > w) words.push_back(lines[i].substr(w, end - w));
            w = end + 1;
        }
        if (words.empty()) continue;
        // atol gives 0 for a word that is no number, and the cell lookup then usually finds
        // nothing.
        const long id = std::atol(words.front().c_str());
        const cell* c = cell_of(f, id);
        // Text values are skipped because text may hold spaces, which would split into several
        // words.
        if (!c || f.columns[c->column].facts.what == kind::text) continue;
        std::vector<std::string> shown;
        for (size_t w = 1; w < words.size(); ++w)
            if (words[w] != "(null)") shown.push_back(words[w]);
        const std::optional<std::string>* v = p.value(f, id, c->column);
        const std::vector<std::string> want = v && *v ? std::vector<std::string>{**v} : std::vector<std::string>{};
        check.value_checked();
        if (shown != want)
            check.note(road, c->column, c->label,
                       "the CSV read printed " + (want.empty() ? std::string("nothing") : want.front()) + ", the table " +
                           lines[i]);
    }
}

// Each condition is selected twice through one library session: once evaluated only by the host,
// and once with flags 0, which the notes call passed down. One generator serves all columns, so a
// seed fixes the whole sequence only for the same columns and constants.
void check_where_each_column(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                             uint64_t seed, int per_column) {
    const std::string road = "where";
    printed p;
    if (!start(check, road, f, t, csv, &p)) return;
    std::string error;
    readroad::library_session session;
    if (session.connect(f.source) != 0) return check.note(road, 0, "(road fails)", "no library");
    std::mt19937_64 random(seed);
    for (size_t k = 0; k < f.columns.size(); ++k) {
        const fixture_column& fc = f.columns[k];
        if (fc.facts.what == kind::binary) continue;
        conditions next(random, quoted_name_literal(fc.name), constants_of(f, p, k), fc.facts.what == kind::text);
        for (int e = 0; e < per_column; ++e) {
            const std::string where = next.next();
            const selection by_host = select_ids(session, t.name, where, READREQ_WHERE_HOST_ONLY);
            const selection down = select_ids(session, t.name, where, 0);
            check.value_checked();
            if (by_host.status != 0) {
                // A condition the host refuses must be refused with the same status when passed
                // down.
                if (down.status != by_host.status)
                    check.note(road, k, where, "the host refuses it (" + std::to_string(by_host.status) +
                                                   "), passed down it answers " + std::to_string(down.status));
                continue;
            }
            // Otherwise both must succeed and select the same set of ids.
            if (down.status == 0 && down.ids == by_host.ids) continue;
            check.note(road, k, where,
                       "sent:" + down.statement + "; status " + std::to_string(down.status) + " " + down.message +
                           ", " + std::to_string(down.ids.size()) + " rows, the host " + std::to_string(by_host.ids.size()) +
                           shown_rows(f, by_host.ids, down.ids, "only the host") +
                           shown_rows(f, down.ids, by_host.ids, "only passed down"));
        }
    }
    session.disconnect();
}

void check_update_by_key(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                         uint64_t seed) {
    const std::string road = "update by key";
    printed p;
    if (!start(check, road, f, t, csv, &p)) return;
    std::string error;
    const std::string table = f.table("keyed");
    const std::string mark = "mark";
    // Copies the road's rows into a keyed table and adds a TEXT mark column before the first read,
    // so the before and after readings have the same column positions.
    if (!hv::client_script(f.source,
                           copy_of_rows(f.which, table, f.table("main"), f.definitions(), t.ids, true) + "ALTER TABLE " +
                               quoted_name(f.which, table) + " ADD COLUMN " + mark + " TEXT;\n",
                           &error))
        return check.note(road, 0, "(road fails)", "the client: " + error);
    table_reading before;
    if (!read_table(f.source, table, false, &before, &error)) return check.note(road, 0, "(road fails)", error);

    std::mt19937_64 random(seed);
    std::map<long, std::string> marked;  // the mark each row must hold
    for (size_t k = 0; k < f.columns.size(); ++k) {
        const fixture_column& fc = f.columns[k];
        const auto ids = p.ids_of_column.find(k);
        if (fc.facts.what == kind::binary || ids == p.ids_of_column.end()) continue;
        // The key: a value the column holds, the one the most rows show.
        std::map<std::string, int> shown;
        for (long id : ids->second)
            if (const auto* v = p.value(f, id, k); v && *v && (*v)->find('\0') == std::string::npos) ++shown[**v];
        if (shown.empty()) continue;
        int most = 0;
        for (const auto& [text, n] : shown) most = std::max(most, n);
        std::vector<std::string> keys;
        for (const auto& [text, n] : shown)
            if (n == most) keys.push_back(text);
        // The key is one of the most frequent printed values, with ties broken by the generator.
        // If column 3 printed "5", "5" and "7", then most is 2, the key is "5" and the tag is
        // "u3".
        const std::string key = keys[random() % keys.size()];
        const std::string tag = "u" + std::to_string(k);
        const std::string path = temp_csv("key");
        // A two-line CSV: a heading with the key column and mark, then one row giving the key and
        // this column's tag.
        std::ofstream(path, std::ios::binary) << csv_field(fc.name) << "," << mark << "\n" << csv_field(key) << "," << tag << "\n";
        const hostile::run_result r = hostile::zor({"update", libname(f.source), table, "--key", fc.name, path});
        std::remove(path.c_str());
        if (r.exit_code != 0) {
            check.note(road, k, key, "exit " + std::to_string(r.exit_code) + ": " + r.err);
            continue;
        }
        // The rows whose value the host reads as the key: a number by its
        // value, any other by its text.
        const bool number = is_number(fc.facts.what);
        for (long id : t.ids) {
            const auto* v = p.value(f, id, k);
            if (!v || !*v) continue;
            // Number columns compare by value, so a key of "1" also matches rows printed as "1.0".
            // The updates run in column order and a later update overwrites an earlier mark, so a
            // later tag replaces an earlier one here too.
            if (number ? std::strtod((*v)->c_str(), nullptr) == std::strtod(key.c_str(), nullptr) : **v == key)
                marked[id] = tag;
        }
    }
    table_reading after;
    if (!read_table(f.source, table, false, &after, &error)) return check.note(road, 0, "(road fails)", error);
    drop_table_of(f.source, table);
    const std::map<long, size_t> before_row = rows_by_id(before), after_row = rows_by_id(after);
    const int mark_at = after.column_index(mark);
    for (long id : t.ids) {
        const cell* c = cell_of(f, id);
        const auto b = before_row.find(id), a = after_row.find(id);
        // A row missing from either reading is noted only when its id belongs to a cell.
        if (!c || b == before_row.end() || a == after_row.end()) {
            if (c) check.note(road, c->column, "(row missing) " + c->label, "id " + std::to_string(id));
            continue;
        }
        check.value_checked();
        const std::vector<std::optional<std::string>>& was = before.rows[b->second].second;
        const std::vector<std::optional<std::string>>& is = after.rows[a->second].second;
        const auto want = marked.find(id);
        // If the mark column cannot be found, got is nullopt, so every row that expected a mark is
        // noted.
        const std::optional<std::string> got = mark_at >= 0 ? is[static_cast<size_t>(mark_at)] : std::nullopt;
        if (got != (want == marked.end() ? std::nullopt : std::optional<std::string>(want->second)))
            check.note(road, c->column, c->label,
                       "its row is marked " + got.value_or("(not)") + ", the host's key " +
                           (want == marked.end() ? std::string("matches no key") : "matches " + want->second));
        // Besides the mark, no column may change. Both readings include the mark, so index k names
        // the same column in was and in is.
        for (size_t k = 0; k < was.size() && k < is.size(); ++k)
            if (static_cast<int>(k) != mark_at && was[k] != is[k])
                check.note(road, c->column, c->label, "column " + after.names[k] + " changed from " +
                                                          was[k].value_or("NULL") + " to " + is[k].value_or("NULL"));
    }
}

void check_delete_by_where(road_check& check, const fixture& f, const road_table& t, const std::string& csv,
                           uint64_t seed, int deletes) {
    const std::string road = "delete";
    printed p;
    if (!start(check, road, f, t, csv, &p)) return;
    std::string error;
    // What the read selects of the table, each expression chosen first: an
    // open read would lock SQLite's file against the deletes.
    struct planned {
        size_t column;
        std::string where;
        selection selected;
    };
    std::vector<planned> plan;
    {
        readroad::library_session session;
        if (session.connect(f.source) != 0) return check.note(road, 0, "(road fails)", "no library");
        std::mt19937_64 random(seed);
        // Draws columns at random until there are `deletes` plans, skipping binary columns. Zero
        // or fewer deletes gives an empty plan.
        while (static_cast<int>(plan.size()) < deletes) {
            const size_t k = random() % f.columns.size();
            const fixture_column& fc = f.columns[k];
            if (fc.facts.what == kind::binary) continue;
            conditions next(random, quoted_name_literal(fc.name), constants_of(f, p, k), fc.facts.what == kind::text);
            const std::string where = next.next();
            // Each selection is made on the full table, before any delete has run.
            plan.push_back({k, where, select_ids(session, t.name, where, READREQ_WHERE_HOST_ONLY)});
        }
        // The session ends with this block, before the copy and the deletes start.
        session.disconnect();
    }
    const std::string table = f.table("deleted");
    if (!hv::client_script(f.source, copy_of_rows(f.which, table, f.table("main"), f.definitions(), t.ids, true), &error))
        return check.note(road, 0, "(road fails)", "the client: " + error);
    std::set<long> left(t.ids.begin(), t.ids.end());
    for (const planned& d : plan) {
        const hostile::run_result r = hostile::zor({"delete", libname(f.source), table, "--where", d.where});
        check.value_checked();
        // A failure is accepted only when both the delete and the read failed. Either failure
        // skips the comparison and keeps `left` unchanged.
        if (r.exit_code != 0 || d.selected.status != 0) {
            if ((r.exit_code != 0) != (d.selected.status != 0))
                check.note(road, d.column, d.where, "exit " + std::to_string(r.exit_code) + ", the read's status " +
                                                        std::to_string(d.selected.status) + ": " + r.err);
            continue;
        }
        std::vector<hv::value> ids;
        if (!hv::client_first_column(f.source, "SELECT id FROM " + quoted_name(f.which, table), &ids, &error))
            return check.note(road, d.column, d.where, "the client: " + error);
        std::set<long> now;
        for (const hv::value& id : ids)
            if (id) now.insert(std::atol(id->c_str()));
        std::set<long> want;
        // The expected rows are those still left that the read did not select. Rows selected but
        // already deleted do not count.
        for (long id : left)
            if (!d.selected.ids.count(id)) want.insert(id);
        if (now != want)
            check.note(road, d.column, d.where,
                       std::to_string(left.size() - now.size()) + " rows deleted, the read selects " +
                           std::to_string(left.size() - want.size()) + shown_rows(f, want, now, "deleted, not selected") +
                           shown_rows(f, now, want, "selected, not deleted"));
        // The next check starts from the rows actually left, so one mismatch does not carry into
        // every later delete.
        left = now;
    }
    drop_table_of(f.source, table);
}

}  // namespace matrix

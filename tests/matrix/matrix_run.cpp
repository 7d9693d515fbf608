/*
 * Runs one fixture through the roads a plan names and holds what the road_check found against the
 * expected differences. Values a road fails on are first copied out of the main table into tables
 * of their own, so the main table's roads run on the rest. A value fails a road when the host
 * model refuses it or an expected entry marked apart names it. The row read runs first, because
 * the copies' refusals are judged on check.held, which rests on what that observed read delivered.
 * Each difference is matched to the first expected entry it fits, and with check_mended an entry
 * that matches nothing fails where its road ran.
 */
#include "tests/matrix/matrix_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

using testenv::dsn_info;
using testenv::source;

// Only entries marked apart count, and all four patterns must match through glob_any: the source's
// name, the road, the column's declared type and the cell's label.
bool entry_applies(const expected_difference& e, const dsn_info& d, const std::string& road, const cell& c,
                   const fixture& f) {
    return e.apart && glob_any(e.source, d.name) && glob_any(e.road, road) &&
           glob_any(e.type, f.columns[c.column].declaration) && glob_any(e.value, c.label);
}

// The cells a road must keep apart from the others (the road fails on them).
std::vector<long> apart_on(const fixture& f, const std::vector<expected_difference>& expected, const std::string& road,
                           const std::function<bool(const cell&)>& model_refuses) {
    std::vector<long> ids;
    for (const cell& c : f.cells) {
        bool apart = model_refuses(c);
        // A cell the model refuses is apart at once, and the || then skips the entries; otherwise
        // any one entry that applies sets it apart.
        for (const expected_difference& e : expected) apart = apart || entry_applies(e, f.source, road, c, f);
        if (apart) ids.push_back(c.id);
    }
    return ids;
}

// The fixture's ids not in `apart`, kept in the fixture's cell order.
std::vector<long> without(const fixture& f, const std::vector<long>& apart) {
    const std::set<long> out(apart.begin(), apart.end());
    std::vector<long> ids;
    for (const cell& c : f.cells)
        if (!out.count(c.id)) ids.push_back(c.id);
    return ids;
}

}  // namespace

// Without the small set the defaults leave every road on. The small set turns all seven off and
// gives each source its own: sqlite gets update and keys, pg_ansi the copies (back stays off, so
// nothing is copied back), pg_unicode the CSV write, mariadb the block read.
road_plan plan_for(source kind, bool small_set) {
    road_plan p;
    if (!small_set) return p;
    p = {false, false, false, false, false, false, false};
    switch (kind) {
        case source::sqlite: p.update = true, p.keys = true; break;
        case source::pg_ansi: p.copies = true; break;
        case source::pg_unicode: p.csv = true; break;
        case source::mariadb: p.block = true; break;
    }
    return p;
}

void run_roads(const fixture& f, const road_plan& plan, const std::vector<expected_difference>& expected,
               bool check_mended, const std::function<void(road_check&, const road_table&, const std::string& csv)>& more) {
    const dsn_info& d = f.source;
    road_check check(f);
    std::string error;
    std::vector<std::string> tables = {f.table("main")};

    // Values a read fails on each go into a table of their own; the others stay.
    const std::vector<long> read_apart =
        apart_on(f, expected, "read row", [](const cell& c) { return c.read.v == verdict::refused; });
    std::string script;
    std::vector<road_table> read_tables;
    // Each such value gets a table r<id> holding only its row; refusing is filled only when the
    // model's read verdict is refused, so a value a known fault alone sets apart is kept apart
    // without a refusal to check.
    for (long id : read_apart) {
        road_table t{f.table("r" + std::to_string(id)), {id}, true, {}};
        for (const cell& c : f.cells)
            if (c.id == id && c.read.v == verdict::refused) t.refusing.insert(id);
        script += copy_of_rows(f.which, t.name, f.table("main"), f.definitions(), {id}, true);
        tables.push_back(t.name);
        read_tables.push_back(std::move(t));
    }
    script += delete_rows(f.which, f.table("main"), read_apart);
    // ASSERT_TRUE returns from run_roads when the script fails, before any road runs.
    ASSERT_TRUE(testenv::hostile::client_script(d, script, &error)) << error;
    const road_table main{f.table("main"), without(f, read_apart), false, {}};

    // The row read first: what it delivers is what the other roads write.
    std::string csv;
    // observe keeps what this read delivered where it differs; held() and so the copies' refusals
    // planned below rest on it, which is why it runs before the targets are planned.
    check.read("read row", main, {"READBUFF=0"}, &csv, true);
    script.clear();

    // Copies go to every other source; values a copy fails on go apart, a
    // table for each column, so that each column's refusal is seen.
    struct target_plan {
        dsn_info target;
        road_table main;
        std::vector<road_table> apart;
    };
    std::vector<target_plan> targets;
    // With copies off the loop runs over an empty list and targets stays empty.
    for (source other : plan.copies ? testenv::all_sources() : std::vector<source>{}) {
        if (other == d.kind) continue;
        const std::optional<dsn_info> t = testenv::find(other);
        // A source with no configuration is skipped, and fails the test only in CI.
        if (!t) {
            if (testenv::in_ci()) ADD_FAILURE() << "data source not configured in CI: " << testenv::source_name(other);
            continue;
        }
        const std::string tag = source_tag(*t);
        target_plan p{*t, main, {}};
        // Ids already read apart are no longer in main, so the copy does not set them apart again.
        const std::set<long> read_out(read_apart.begin(), read_apart.end());
        const auto refuses = [&](const cell& c) {
            return copy_refuses(f.columns[c.column].facts, dbms_of(*t), check.held(c));
        };
        // By column, and the values the model refuses apart from those a known
        // fault fails the copy on, so that neither hides the other.
        std::map<std::pair<size_t, bool>, road_table> by_column;
        for (long id : apart_on(f, expected, "copy to " + t->name, refuses)) {
            if (read_out.count(id)) continue;
            const cell& c = *std::find_if(f.cells.begin(), f.cells.end(), [&](const cell& x) { return x.id == id; });
            const bool refused = refuses(c);
            // The key (column, refused) splits a column's values into the model's refusals and the
            // known-fault ones. For example, two refused values and one fault value of one column
            // make two tables, the refused one's name ending in r.
            road_table& a = by_column[{c.column, refused}];
            a.name = f.table("ap" + tag + "_" + f.columns[c.column].name.substr(0, 4) + (refused ? "r" : ""));
            a.apart = true;
            a.ids.push_back(id);
            if (refused) a.refusing.insert(id);
        }
        // Only when something went apart does the target get its own main table, for_<tag>;
        // otherwise p.main stays the shared main table.
        if (!by_column.empty()) {
            p.main = {f.table("for_" + tag), {}, false, {}};
            std::vector<long> out;
            for (auto& [key, a] : by_column) {
                const size_t column = key.first;
                out.insert(out.end(), a.ids.begin(), a.ids.end());
                // Each apart table gets only its own column's definition, so a refusal there can
                // concern only that column.
                script += copy_of_rows(f.which, a.name, f.table("main"), {f.definitions()[column]}, a.ids, true);
                tables.push_back(a.name);
                p.apart.push_back(std::move(a));
            }
            const std::set<long> excluded(out.begin(), out.end());
            // p.main.ids are main's ids less every id set apart for this target.
            for (long id : main.ids)
                if (!excluded.count(id)) p.main.ids.push_back(id);
            script += copy_of_rows(f.which, p.main.name, f.table("main"), f.definitions(), out, false);
            tables.push_back(p.main.name);
        }
        targets.push_back(std::move(p));
    }
    // One script makes the tables for every target; it is empty when nothing went apart.
    if (!script.empty()) {
        ASSERT_TRUE(testenv::hostile::client_script(d, script, &error)) << error;
    }

    if (plan.block) check.read("read block", main, {"READBUFF=7"});
    if (plan.threads) check.read("read threads", main, {"--threads", "3"});
    std::set<size_t> columns_read_apart;
    for (const road_table& t : read_tables) {
        check.read("read row", t, {"READBUFF=0"});
        // The block and threaded reads of one value of each column.
        size_t column = 0;
        for (const cell& c : f.cells)
            if (c.id == t.ids.front()) column = c.column;
        // Every apart table gets the row read, but the block and threaded reads run only for the
        // first table of each column: insert reports whether the column is new.
        if (!columns_read_apart.insert(column).second) continue;
        if (plan.block) check.read("read block", t, {"READBUFF=7"});
        if (plan.threads) check.read("read threads", t, {"--threads", "3"});
    }
    for (const target_plan& p : targets) {
        const std::string tag = source_tag(p.target);
        // The copy lands in at_<tag>, and in back_<tag> only when back is planned. It is dropped
        // from the target right away, and so is each apart table's copy, which never goes back.
        check.copy(p.target, p.main, f.table("at_" + tag), plan.back ? f.table("back_" + tag) : "");
        drop_table_of(p.target, f.table("at_" + tag));
        for (const road_table& a : p.apart) {
            check.copy(p.target, a, a.name + "_at", "");
            drop_table_of(p.target, a.name + "_at");
        }
    }
    // These roads write what the row read printed, so an empty CSV skips them and the `more`
    // callback.
    if (plan.csv && !csv.empty()) check.write_csv(csv, f.table("csv"), main.ids);
    if (plan.update && !csv.empty()) check.update(csv, f.table("upd"), main.ids);
    if (plan.keys && !csv.empty()) check.keys_and_where(csv, main);
    if (plan.keys && !csv.empty()) check.number_keys(csv, main);
    if (more && !csv.empty()) more(check, main, csv);

    // Each difference against the table of expected ones.
    // KESTRION_MATRIX_SHOW=1 prints the expected differences too.
    const char* show = std::getenv("KESTRION_MATRIX_SHOW");
    // Any value that is not empty and not "0" turns printing on: "1" shows the expected
    // differences, "" and "0" do not.
    const bool show_expected = show && *show && std::string(show) != "0";
    std::vector<int> matched(expected.size(), 0);
    int unexpected = 0;
    for (const difference& diff : check.found()) {
        bool known = false;
        // Only the first entry that matches counts the difference, so overlapping entries never
        // both claim it.
        for (size_t i = 0; i < expected.size() && !known; ++i)
            if (matches(expected[i], diff)) ++matched[i], known = true;
        if (known) {
            if (show_expected) std::printf("expected: %s | %s | %s | %s | %s\n", diff.source.c_str(), diff.type.c_str(),
                                           diff.road.c_str(), diff.value.c_str(), diff.detail.c_str());
            continue;
        }
        ++unexpected;
        ADD_FAILURE() << diff.source << " | " << diff.type << " | " << diff.road << " | " << diff.value << " | "
                      << diff.detail;
    }
    // An entry that matches nothing any more: the fault is mended (a run of
    // a few roads leaves this to the whole run).
    const std::set<std::string> roads(check.roads().begin(), check.roads().end());
    for (size_t i = 0; i < expected.size() && check_mended; ++i) {
        const expected_difference& e = expected[i];
        // Entries already matched, or of another source, are not checked here.
        if (matched[i] || !glob_any(e.source, d.name)) continue;
        bool road_ran = false;
        for (const std::string& r : roads) road_ran = road_ran || glob_any(e.road, r);
        // An unmatched entry fails only when one of the roads that ran matches its road pattern,
        // so a small plan does not report entries of roads it skipped.
        if (road_ran)
            ADD_FAILURE() << "no longer differs (item " << e.item << "): " << e.source << " | " << e.type << " | "
                          << e.road << " | " << e.value;
    }
    std::printf("%s: %zu columns, %zu values, %d checks on %zu roads, %zu differences (%d not expected)\n",
                d.name.c_str(), f.columns.size(), f.cells.size(), check.values_checked(), roads.size(),
                check.found().size(), unexpected);
    for (const std::string& t : tables) drop_table_of(d, t);
}

}  // namespace matrix

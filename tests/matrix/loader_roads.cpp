/*
 * Writes a fixture's CSV into PostgreSQL with the plain write and then with each bulk loader road,
 * reads every resulting table with psql, and records in the road_check each road that fails, each
 * differing row count and each column whose values differ without a warning that counts them. The
 * plain table is written and read first because it is the reference every loader table is compared
 * against. loader_place_of_process builds the loaders' place once per process and hands the same
 * place to every caller. Each loader's table is dropped after its comparison, and the plain table
 * and the CSV once all roads have run.
 */
#include "tests/matrix/loader_roads.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/hostile_values.h"

namespace matrix {
namespace {

namespace fs = std::filesystem;
using testenv::loaders::road;

// Each byte is cast to unsigned char before std::tolower, because passing a negative char (any
// byte above 0x7F, as in UTF-8 text) to it is undefined.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A value longer than 40 bytes is cut to its first 40 with an ellipsis, so the differences stay
// readable.
std::string shown(const testenv::hostile::value& v) {
    if (!v) return "NULL";
    return v->size() > 40 ? "'" + v->substr(0, 40) + "…'" : "'" + *v + "'";
}

// The lines of the road's standard error that warn of the column with the count.
bool warned(const std::string& err, const std::string& column, size_t count) {
    // The leading space keeps a count of 3 from matching "13 value", while "3 values" still
    // matches because the phrase is searched as a substring.
    const std::string n = " " + std::to_string(count) + " value";
    size_t at = 0;
    // Splits standard error on '\n'; a last line without a newline ends at err.size(), and a
    // trailing newline adds no empty line.
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        // The column must appear as a space-bounded word, case ignored: column "price" matches
        // "WARNING: column price 2 values cut" but not "price:".
        if (line.find("WARNING") != std::string::npos && line.find(n) != std::string::npos &&
            lower(line).find(" " + lower(column) + " ") != std::string::npos)
            return true;
        at = end + 1;
    }
    return false;
}

// The same value: the same text, or (where the emulated DBMS created a
// column of another number type, 0.000000 beside 0) the same number.
bool same_value(const testenv::hostile::value& a, const testenv::hostile::value& b) {
    // Covers two NULLs as well as identical texts.
    if (a == b) return true;
    // An empty text is excluded because strtod would read "" as 0 with end at the terminator,
    // making "" equal to "0".
    if (!a || !b || a->empty() || b->empty()) return false;
    char* end_a = nullptr;
    char* end_b = nullptr;
    const double x = std::strtod(a->c_str(), &end_a);
    const double y = std::strtod(b->c_str(), &end_b);
    // Both texts must be consumed whole and finite: "0.000000" and "0" both give 0 and match,
    // while "1e400" (infinite) or "12abc" never do.
    return *end_a == 0 && *end_b == 0 && std::isfinite(x) && x == y;
}

}  // namespace

testenv::loaders::loader_place* loader_place_of_process() {
    // Both statics persist, so a missing PostgreSQL source is looked up only once and every later
    // call returns null without retrying.
    static std::unique_ptr<testenv::loaders::loader_place> place;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const auto pg = testenv::find(testenv::source::pg_ansi);
        if (pg) {
            // A directory per process id, wiped and recreated so files from an earlier process
            // with the same id are not picked up.
            const fs::path root = fs::path(testing::TempDir()) / ("mx_loaders_" + std::to_string(getpid()));
            fs::remove_all(root);
            fs::create_directories(root);
            place = std::make_unique<testenv::loaders::loader_place>(*pg, root.string());
        }
    }
    return place.get();
}

std::string loader_road_name(road r) { return std::string("load: ") + testenv::loaders::road_name(r); }

void run_loader_roads(road_check& check, const fixture& f, const std::string& csv) {
    testenv::loaders::loader_place* place = loader_place_of_process();
    // Without PostgreSQL the loader roads record a failure rather than skipping.
    if (!place) {
        ADD_FAILURE() << "the loader roads need the PostgreSQL data source";
        return;
    }
    std::string why;
    if (!place->signed_in(&why)) {
        ADD_FAILURE() << "the staged load cannot sign in: " << why;
        return;
    }
    const testenv::dsn_info& pg = place->pg();
    // The fixture's table prefix and the process id keep two processes from writing the same file.
    const fs::path file = fs::path(testing::TempDir()) / (f.table("loaders") + "_" + std::to_string(getpid()) + ".csv");
    std::ofstream(file, std::ios::binary) << csv;
    // Maps lower-case names to fixture column indices; a plain-table column absent from the
    // fixture is attributed to column 0 below.
    std::map<std::string, size_t> column_of;  // lower-case name → fixture column
    for (size_t i = 0; i < f.columns.size(); ++i) column_of[lower(f.columns[i].name)] = i;

    const std::string plain_table = f.table("ld_plain");
    const auto plain = place->write(road::plain, plain_table, file.string());
    check.road_ran(loader_road_name(road::plain));
    testenv::hostile::client_table expected;
    std::string error;
    // Without a readable plain table there is no reference, so one note ends the whole run.
    if (plain.exit_code != 0 || !testenv::hostile::client_read_table(pg, plain_table, &expected, &error)) {
        check.note(loader_road_name(road::plain), 0, "(road fails)",
                   "exit " + std::to_string(plain.exit_code) + ": " + plain.err.substr(0, 400) + error);
        drop_table_of(pg, plain_table);
        return;
    }
    for (road r : testenv::loaders::loader_roads()) {
        const std::string name = loader_road_name(r);
        const std::string table = f.table("ld_" + std::to_string(static_cast<int>(r)));
        const auto w = place->write(r, table, file.string());
        check.road_ran(name);
        testenv::hostile::client_table got;
        // A failing loader is noted against column 0 and skipped; the remaining loaders still run.
        if (w.exit_code != 0 || !testenv::hostile::client_read_table(pg, table, &got, &error)) {
            check.note(name, 0, "(road fails)", "exit " + std::to_string(w.exit_code) + ": " + w.err.substr(0, 600));
            drop_table_of(pg, table);
            continue;
        }
        // A differing row count is noted, and comparison still proceeds over the rows both tables
        // have.
        if (got.rows.size() != expected.rows.size())
            check.note(name, 0, "(rows)", std::to_string(got.rows.size()) + " rows where the plain write stores " +
                                              std::to_string(expected.rows.size()));
        for (size_t k = 0; k < expected.names.size(); ++k) {
            const auto column = column_of.find(lower(expected.names[k]));
            const size_t fc = column == column_of.end() ? 0 : column->second;
            size_t g = 0;
            while (g < got.names.size() && got.names[g] != expected.names[k]) ++g;
            if (g == got.names.size()) {
                check.note(name, fc, "(column)", "the load has no column " + expected.names[k]);
                continue;
            }
            size_t differing = 0;
            std::string first;
            // Rows are compared by position in read order, not by id.
            for (size_t row = 0; row < expected.rows.size() && row < got.rows.size(); ++row) {
                check.value_checked();
                const auto& want = expected.rows[row][k];
                const auto& have = got.rows[row][g];
                if (same_value(want, have)) continue;
                // Only the first differing value is described; later ones are just counted.
                if (differing++ == 0) first = "row " + std::to_string(row + 1) + ": " + shown(have) + ", the plain write " + shown(want);
            }
            // Differences pass only when a warning line names the column with exactly their count:
            // 2 differing values with a warning of "3 values" are still noted.
            if (differing > 0 && !warned(w.err, expected.names[k], differing))
                check.note(name, fc, "(values)",
                           std::to_string(differing) + " value(s) differ without a warning that counts them; " + first);
        }
        drop_table_of(pg, table);
    }
    drop_table_of(pg, plain_table);
    fs::remove(file);
}

}  // namespace matrix

// Host WHERE expressions at the edges of what a data source finds, parses
// and holds, on every real source: a column whose name is not in the case
// the source folds unquoted names to, chains of hundreds of conditions and
// brackets nested past SQLite's parser, date and time constants beyond the
// sources' types and the four-digit years. zor read selects the rows the
// host's own reading of the constants selects, and zor delete of each
// expression, on a fresh copy of the table, removes exactly those rows, as
// the client counts them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/support/hostile_names.h"

namespace {

using testenv::dsn_info;
using testenv::source;

std::string repeated(const std::string& piece, int times, const std::string& between = "") {
    std::string out;
    for (int k = 0; k < times; ++k) out += (k > 0 ? between : "") + piece;
    return out;
}

// (k = 3 or (k = 3 and (k = 3 or ( ... k = 3 ... )))) with `levels` brackets.
std::string nested(int levels) {
    std::string out = "k = 3";
    for (int i = 0; i < levels; ++i) out = "(k = 3 " + std::string(i % 2 ? "and " : "or ") + out + ")";
    return out;
}

struct edge_case {
    const char* label;
    std::string where;
    std::set<long> rows;  // k of the rows selected
};

// k: 1, 2, 3; "Mixed": 1, 2, 3; tm: 10:00:00, 23:59:59, 12:00:00;
// dt: 2000-01-01, 2000-12-31, 9999-12-31; ts: 2000-01-01 10:00:00,
// 9999-12-31 23:59:59, none.
std::vector<edge_case> cases() {
    return {
        {"a column in mixed case", "mixed = 2", {2}},
        {"its name literal", "'MIXED'n = 2", {2}},
        {"in a list", "mixed in (1, 2)", {1, 2}},
        {"a time past PostgreSQL's", "tm = '34:00:00't", {}},
        {"a time just past a day", "tm < '24:00:01't", {1, 2, 3}},
        {"a time of 99 hours", "tm ^= '99:00:00't", {1, 2, 3}},
        {"a list with a time past a day", "tm in ('10:00:00't, '25:00:00't)", {1}},
        {"a time the writer cannot write", "tm < '100:00:00't", {1, 2, 3}},
        {"a five-digit year", "dt = '01JAN20000'd", {}},
        {"the host's last day", "dt < '31DEC20000'd", {1, 2, 3}},
        {"the first five-digit year", "dt >= '01JAN10000'd", {}},
        {"the last four-digit day", "dt = '31DEC9999'd", {3}},
        {"a range past four-digit years", "dt between '01JAN2000'd and '01JAN10000'd", {1, 2, 3}},
        // A missing value is less than every other.
        {"a datetime of a five-digit year", "ts < '01JAN10000:00:00:00'dt", {1, 2, 3}},
        {"the last datetime of four-digit years", "ts = '31DEC9999:23:59:59'dt", {2}},
        {"a chain of 300 ORs", "k = 3" + repeated(" or k = 5", 299), {3}},
        {"a chain of 300 ANDs", repeated("k ^= 1", 300, " and "), {2, 3}},
        // Each of these SQLite checks for NULL too: a tree too tall for it.
        {"a chain of 999 ORs", "k = 2" + repeated(" or k ^= 2", 998), {1, 2, 3}},
        {"a chain of 999 ANDs", repeated("k ^= 1", 999, " and "), {2, 3}},
        {"brackets nested 40 deep", nested(40), {3}},
    };
}

std::set<long> csv_keys(const std::string& csv) {
    std::set<long> keys;
    size_t at = csv.find('\n');
    while (at != std::string::npos && at + 1 < csv.size()) {
        const size_t end = csv.find('\n', at + 1);
        keys.insert(std::stol(csv.substr(at + 1, csv.find(',', at + 1) - at - 1)));
        at = end;
    }
    return keys;
}

void run_edges(source kind, const std::string& table) {
    KST_REQUIRE_DSN(d, kind);
    const bool maria = kind == source::mariadb;
    const std::string options = readroad::libname_options(d, "");
    const std::vector<edge_case> all = cases();
    const std::string mixed = hostile::client_quote(d, "Mixed");
    const auto create = [&](const std::string& name) {
        return "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name + " (k INTEGER PRIMARY KEY, " + mixed +
               " INTEGER, tm TIME, dt DATE, ts " + (maria ? "DATETIME" : "TIMESTAMP") + "); INSERT INTO " + name +
               " VALUES (1, 1, '10:00:00', '2000-01-01', '2000-01-01 10:00:00'), (2, 2, '23:59:59', '2000-12-31', "
               "'9999-12-31 23:59:59'), (3, 3, '12:00:00', '9999-12-31', NULL);";
    };
    std::string script = create(table);
    for (size_t i = 0; i < all.size(); ++i) script += create(table + "_" + std::to_string(i));
    ASSERT_TRUE(hostile::client_exec(d, script));
    std::string drops = "DROP TABLE IF EXISTS " + table + ";";
    for (size_t i = 0; i < all.size(); ++i) {
        const edge_case& c = all[i];
        SCOPED_TRACE(c.label);
        const std::string copy = table + "_" + std::to_string(i);
        drops += " DROP TABLE IF EXISTS " + copy + ";";
        const hostile::run_result read = hostile::zor({"read", options, table, "--csv", "--where", c.where});
        EXPECT_EQ(read.exit_code, 0) << read.err.substr(0, 400);
        if (read.exit_code == 0) {
            EXPECT_EQ(csv_keys(read.out), c.rows);
        }
        const hostile::run_result del = hostile::zor({"delete", options, copy, "--where", c.where});
        EXPECT_EQ(del.exit_code, 0) << del.err.substr(0, 400);
        std::set<long> left;
        for (const std::string& k : hostile::client_rows(d, "SELECT k FROM " + copy)) left.insert(std::stol(k));
        std::set<long> deleted;
        for (long k : {1L, 2L, 3L})
            if (!left.count(k)) deleted.insert(k);
        EXPECT_EQ(deleted, c.rows) << del.out;
    }
    hostile::client_exec(d, drops);
}

TEST(WhereEdges, Sqlite) { run_edges(source::sqlite, "we_sqlite"); }
TEST(WhereEdges, PostgresqlAnsi) { run_edges(source::pg_ansi, "we_pg"); }
TEST(WhereEdges, PostgresqlUnicode) { run_edges(source::pg_unicode, "we_pgw"); }
TEST(WhereEdges, Mariadb) { run_edges(source::mariadb, "we_maria"); }

}  // namespace

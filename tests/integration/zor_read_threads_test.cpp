// zor read --threads N as a user runs it: on PostgreSQL the CSV holds every
// row once, whatever order the threads deliver them in; on SQLite the read
// is declined and runs unthreaded; a bad thread count is a usage error; a
// --where selects with threads exactly the rows the data source's client
// selects for the same condition.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor;
using zor_test::run_zor_split;
using zor_test::split_result;

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(ThreadedReadZor, EveryRowOnceOnPostgresqlAndUnthreadedOnSqlite) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(pg, source::pg_unicode);
    const std::string table = "zor_threads_pg";
    readroad::library_session s;
    s.run_sql(pg, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INT, name CHAR(4))",
                   "INSERT INTO " + table + " SELECT g, 'n' || g FROM generate_series(-50, 49) g",
                   "INSERT INTO " + table + " VALUES (NULL, 'null')"});
    const std::string lib = "'DB=" + pg.dsn + " UID=" + pg.uid + " PWD=\"" + pg.pwd + "\"'";
    const split_result threaded = run_zor_split("read " + lib + " " + table + " READBUFF=7 --csv --threads 4");
    const split_result plain = run_zor_split("read " + lib + " " + table + " --csv");
    ASSERT_EQ(threaded.exit_code, 0) << threaded.err;
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(sorted_lines(threaded.out), sorted_lines(plain.out));
    EXPECT_EQ(sorted_lines(threaded.out).size(), 102u);
    s.disconnect();
    s.run_sql(pg, {"DROP TABLE " + table});

    KST_REQUIRE_DSN(lite, source::sqlite);
    s.run_sql(lite, {"DROP TABLE IF EXISTS zor_threads_lite", "CREATE TABLE zor_threads_lite (id INT)",
                     "INSERT INTO zor_threads_lite VALUES (1)", "INSERT INTO zor_threads_lite VALUES (2)"});
    const split_result lite_read = run_zor_split("read 'DB=" + lite.dsn + "' zor_threads_lite --csv --threads 3");
    EXPECT_EQ(lite_read.exit_code, 0) << lite_read.err;
    EXPECT_EQ(lite_read.out, "id\n1\n2\n");
    EXPECT_NE(lite_read.err.find("read unthreaded"), std::string::npos) << lite_read.err;
    s.run_sql(lite, {"DROP TABLE zor_threads_lite"});

    EXPECT_EQ(run_zor("read 'DB=" + lite.dsn + "' zor_threads_lite --threads 0").exit_code, 2);
}

// The threaded read converts dates, times and timestamps itself: its values
// must be the unthreaded read's, and its dates psql's, over the calendar's
// years (1582, the 400-year leap days, 4000 and the last day).
TEST(ThreadedReadZor, DeliversTheUnthreadedValuesOverEveryTypeAndTheCalendarsYears) {
    watchdog guard{std::chrono::seconds(120)};
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& pg) {
        const std::string table = "zor_threads_values";
        const char* dates[] = {"1582-10-15", "1600-02-29", "1700-03-01", "1900-02-28", "2000-02-29",
                               "2100-12-31", "4000-02-29", "5000-06-15", "9999-12-31"};
        std::vector<std::string> sql = {
            "DROP TABLE IF EXISTS " + table,
            "CREATE TABLE " + table +
                " (id int, d date, ts timestamp(6), t time, n numeric(12,3), f double precision, b bigint,"
                " s varchar(20), c char(5), flag boolean, bin bytea)"};
        int id = 0;
        for (const char* d : dates) {
            const std::string day = std::string("'") + d + "'";
            ++id;
            sql.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", " + day + ", " + day +
                          "::date + time '12:34:56.5', '23:59:59', -12345.125, 1e-300, -9007199254740992, 'text " + d +
                          "', 'c" + std::to_string(id) + "', " + (id % 2 ? "true" : "false") + ", '\\xdead')");
        }
        sql.push_back("INSERT INTO " + table + " (id) VALUES (" + std::to_string(++id) + ")");
        ASSERT_TRUE(testenv::client_run(pg, sql));
        const std::string lib = "'DB=" + pg.dsn + " UID=" + pg.uid + " PWD=\"" + pg.pwd + "\"'";
        const split_result plain = run_zor_split("read " + lib + " " + table + " --csv");
        ASSERT_EQ(plain.exit_code, 0) << plain.err;
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const split_result threaded =
                run_zor_split("read " + lib + " " + table + " READBUFF=3 --csv --threads " + std::to_string(threads));
            ASSERT_EQ(threaded.exit_code, 0) << threaded.err;
            EXPECT_EQ(sorted_lines(threaded.out), sorted_lines(plain.out));
        }
        // The unthreaded read's dates and timestamps against psql's, row by row.
        std::map<std::string, std::string> by_id;
        for (const std::string& line : sorted_lines(plain.out)) by_id[line.substr(0, line.find(','))] = line;
        const std::vector<std::string> expected = testenv::client_rows(
            pg, "SELECT id || ',' || COALESCE(to_char(d, 'YYYY-MM-DD'), '') || ',' || "
                "COALESCE(to_char(ts, 'YYYY-MM-DD\"T\"HH24:MI:SS.US'), '') FROM " + table + " ORDER BY id");
        ASSERT_EQ(expected.size(), static_cast<size_t>(id));
        for (const std::string& row : expected) {
            const std::string key = row.substr(0, row.find(','));
            ASSERT_TRUE(by_id.count(key)) << row;
            std::string want = row;
            const size_t fraction = want.rfind(".500000");
            if (fraction != std::string::npos) want.replace(fraction, 7, ".5");
            EXPECT_EQ(by_id[key].substr(0, want.size()), want);
        }
        testenv::client_run(pg, {"DROP TABLE " + table});
    });
}

// --where with --threads: the condition goes to every thread's SELECT, and
// what the data source cannot be asked (a division, an OR over it) is tested
// on every row the threads fetch; SQLite reads unthreaded and still applies
// it. The oracle is the client's own SELECT with the same condition.
TEST(ThreadedReadZor, WhereSelectsWhatTheClientSelectsOnEverySource) {
    watchdog guard{std::chrono::seconds(180)};
    struct where_case {
        const char* host;  // for zor
        const char* sql;   // for the client
    };
    const std::vector<where_case> cases = {
        {"qty = 3", "qty = 3"},
        {"qty / 2 > 8 or name = 'b'", "qty > 16 OR name = 'b'"},
        {"id between 50 and 120 and (qty / 2 > 3 or qty is missing)",
         "id BETWEEN 50 AND 120 AND (qty > 6 OR qty IS NULL)"},
    };
    testenv::for_each_source({source::pg_ansi, source::mariadb, source::sqlite}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_threads_where";
        std::string values;
        const char* names[] = {"'a'", "'b'", "'c'", "NULL"};
        for (int id = 1; id <= 200; ++id)
            values += std::string(id > 1 ? ", (" : "(") + std::to_string(id) + ", " +
                      (id % 9 == 0 ? std::string("NULL") : std::to_string(id % 20)) + ", " + names[id % 4] + ")";
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + table,
                                            "CREATE TABLE " + table + " (id INT NOT NULL, qty INT, name VARCHAR(4))",
                                            "INSERT INTO " + table + " VALUES " + values}));
        // The client's rows of every case at once: case number|id.
        std::string oracle;
        for (size_t k = 0; k < cases.size(); ++k)
            oracle += std::string(k ? " UNION ALL " : "") + "SELECT " + std::to_string(k) + " AS k, id FROM " + table +
                      " WHERE " + cases[k].sql;
        std::vector<std::vector<long long>> expected(cases.size());
        for (const std::string& row : testenv::client_rows(d, oracle)) {
            const size_t bar = row.find('|');
            expected.at(std::stoul(row.substr(0, bar))).push_back(std::stoll(row.substr(bar + 1)));
        }
        std::string lib = "'DB=" + d.dsn;
        if (!d.uid.empty()) lib += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
        lib += "'";
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].host);
            std::vector<long long>& want = expected[k];
            std::sort(want.begin(), want.end());
            ASSERT_FALSE(want.empty());
            const split_result r =
                run_zor_split("read " + lib + " " + table + " --csv --threads 4 --where \"" + cases[k].host + "\"");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            std::vector<long long> ids;
            for (const std::string& line : sorted_lines(r.out))
                if (line != "id,qty,name") ids.push_back(std::stoll(line.substr(0, line.find(','))));
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, want);
            EXPECT_EQ(r.err.find("read unthreaded") != std::string::npos, d.kind == source::sqlite) << r.err;
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// A table of `rows` rows: id 1 to rows, s 'row ' and the id.
void make_numbered_rows(const testenv::dsn_info& pg, const std::string& table, int rows) {
    ASSERT_TRUE(testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table,
                                         "CREATE TABLE " + table + " AS SELECT g AS id, 'row ' || g AS s FROM "
                                         "generate_series(1, " + std::to_string(rows) + ") g"}));
}

// The fetches of all partitions, from the --stats line.
long long fetches_of(const std::string& err) {
    const size_t at = err.find(", fetches ");
    return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + 10);
}

// --obs and a reader that closes the pipe end every partition's fetch: the
// read stops where the output stops, not at the end of the table (2,000
// blocks of READBUFF=100 here).
TEST(ThreadedReadZor, ObsAndAClosedOutputStopEveryPartition) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    const std::string table = "zor_threads_stop";
    make_numbered_rows(pg, table, 200000);
    const std::string read = "read " + zor_test::libname(pg) + " " + table + " READBUFF=100 --csv --threads 4 --stats";
    const split_result obs = run_zor_split(read + " --obs 10");
    ASSERT_EQ(obs.exit_code, 0) << obs.err;
    EXPECT_EQ(sorted_lines(obs.out).size(), 11u);
    // A block each, and one each may have had in flight.
    EXPECT_GE(fetches_of(obs.err), 1) << obs.err;
    EXPECT_LE(fetches_of(obs.err), 8) << obs.err;

    // The output is written 64 KiB at a time: the read goes on for a few
    // such writes after head has gone, far from the table's 2 MB.
    const std::string err = testing::TempDir() + "zor_threads_stop_" + std::to_string(getpid());
    const std::string code = err + ".code";
    zor_test::run_zor(read, "2>'" + err + "'; echo $? >'" + code + "'; } | head -n 2 >/dev/null", "{");
    const std::string stats = zor_test::read_file(err);
    EXPECT_EQ(zor_test::read_file(code), "0\n") << stats;
    EXPECT_EQ(stats.find("zor:"), std::string::npos) << stats;
    EXPECT_GE(fetches_of(stats), 1) << stats;
    EXPECT_LT(fetches_of(stats), 500) << stats;
    std::remove(err.c_str());
    std::remove(code.c_str());
    testenv::client_run(pg, {"DROP TABLE " + table});
}

// NO_PARTITION=YES reads unthreaded; PARTITIONS clauses are the partitions
// as given (a thread each, their rows alone); a value either option cannot
// take is refused, naming the option.
TEST(ThreadedReadZor, PartitionOptionsAreObeyedOrRefusedNamingThem) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(pg, source::pg_unicode);
    const std::string table = "zor_threads_parts";
    make_numbered_rows(pg, table, 100);
    // zor reads on no more threads than the cores it may run on.
    cpu_set_t usable;
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    const std::string modulo_threads = "threads " + std::to_string(std::min(4, cores)) + ",";
    struct option_case {
        std::string options;
        int exit_code;
        const char* threads;  // of the --stats line
        const char* says;     // on standard error
        const char* rows;     // the client's condition for the rows read
    };
    const option_case cases[] = {
        {"NO_PARTITION=YES", 0, "threads 0,", "zor: read unthreaded: the data-set option NO_PARTITION=YES asks for it",
         "TRUE"},
        {"NO_PARTITION=no", 0, modulo_threads.c_str(), "", "TRUE"},
        {"PARTITIONS=\"(id < 10) (id >= 10 AND id < 25)  (s = 'row 50' OR s = 'a '')(b')\"", 0, "threads 3,", "",
         "id < 25 OR s = 'row 50'"},
        {"PARTITIONS=\"id < 10\"", 1, nullptr,
         "The option PARTITIONS cannot be used: each partition's WHERE clause goes in parentheses", nullptr},
        {"PARTITIONS=\"(id < 10 -- x)\"", 1, nullptr,
         "The option PARTITIONS cannot be used: a clause holds a semicolon or a comment", nullptr},
        {"PARTITIONS=\"(id < 10) (id > 20\"", 1, nullptr,
         "The option PARTITIONS cannot be used: a clause's parenthesis is not closed", nullptr},
        {"NO_PARTITION=maybe", 1, nullptr, "The option NO_PARTITION cannot be used: it takes YES or NO, not 'maybe'",
         nullptr},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.options);
        const split_result r = run_zor_split("read " + zor_test::libname(pg) + " " + table + " " +
                                             zor_test::shell_quoted(c.options) + " --csv --threads 4 --stats");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.rows) continue;
        EXPECT_NE(r.err.find(c.threads), std::string::npos) << r.err;
        std::vector<long long> ids, want;
        for (const std::string& line : sorted_lines(r.out))
            if (line != "id,s") ids.push_back(std::stoll(line.substr(0, line.find(','))));
        for (const std::string& id : testenv::client_rows(pg, "SELECT id FROM " + table + " WHERE " + c.rows))
            want.push_back(std::stoll(id));
        std::sort(ids.begin(), ids.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want);
    }
    testenv::client_run(pg, {"DROP TABLE " + table});
}

}  // namespace

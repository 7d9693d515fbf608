// zor read --threads N as a user runs it: on PostgreSQL the CSV holds every
// row once, whatever order the threads deliver them in; on SQLite the read
// is declined and runs unthreaded; a bad thread count is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"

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

}  // namespace

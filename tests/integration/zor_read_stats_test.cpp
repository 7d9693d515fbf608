// zor read in blocks and with --stats: READBUFF=N fetches N rows per
// SQLFetchScroll, the CSV is the same as one row per fetch, and the figures
// follow the rows on standard error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/test_dsn.h"

namespace {

TEST(ReadRoadZorStats, BlocksAsReadbuffAsksAndTheFiguresAfterTheRows) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    const std::string table = "road_zor_stats";
    {
        readroad::library_session session;
        session.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (k INT, v VARCHAR(8))",
                            "INSERT INTO " + table + " VALUES (1, 'a'), (2, NULL), (3, '\xC3\xA9t\xC3\xA9')"});
    }
    const std::string read = "read 'DB=" + d.dsn + "' " + table;
    const zor_test::split_result rows = zor_test::run_zor_split(read + " 'READBUFF=0' --csv");
    ASSERT_EQ(rows.exit_code, 0) << rows.err;
    EXPECT_EQ(rows.out, "k,v\n1,a\n2,\n3,\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(rows.err, "");

    const zor_test::split_result blocks = zor_test::run_zor_split("--trace " + read + " 'READBUFF=2' --csv --stats");
    ASSERT_EQ(blocks.exit_code, 0) << blocks.err;
    EXPECT_EQ(blocks.out, rows.out);
    // Two blocks (2 rows and 1), then the end.
    size_t fetches = 0;
    for (size_t at = blocks.err.find("ENTER SQLFetchScroll"); at != std::string::npos;
         at = blocks.err.find("ENTER SQLFetchScroll", at + 1))
        ++fetches;
    EXPECT_EQ(fetches, 3u);
    // The figures follow the rows (the trace of the close comes after them).
    const size_t stats = blocks.err.find("\nrows ");
    ASSERT_NE(stats, std::string::npos) << blocks.err;
    EXPECT_GT(stats, blocks.err.rfind("EXIT SQLFetchScroll"));
    const std::string line = blocks.err.substr(stats + 1, blocks.err.find('\n', stats + 1) - stats - 1);
    EXPECT_TRUE(std::regex_match(
        line, std::regex("rows 3, seconds [0-9]+\\.[0-9]{3}, rows per second [0-9]+, peak memory [0-9]+\\.[0-9] MiB")))
        << line;

    const zor_test::split_result obs = zor_test::run_zor_split(read + " --obs 1 --stats");
    EXPECT_EQ(obs.exit_code, 0);
    EXPECT_EQ(obs.err.rfind("rows 1, seconds ", 0), 0u) << obs.err;
}

}  // namespace

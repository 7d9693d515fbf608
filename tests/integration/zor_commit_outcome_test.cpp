// A change the data source refuses at its commit is a failure, never a
// change reported as made: under AUTOCOMMIT=YES, where psqlODBC commits an
// update or delete under its cursor on its own (and answers success when
// that commit failed), and at the end of a session, whose last commit the
// disconnect makes. The client reads what the table holds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;
using zor_test::shell_quoted;
using zor_test::split_result;

std::string csv_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each change breaks a deferred constraint, which only the commit checks.
struct refused_change {
    const char* what;
    std::vector<std::string> setup;
    std::string arguments;  // after the LIBNAME options
    const char* constraint;
    std::string table, query;
    std::vector<std::string> held;
};

TEST(ZorCommitOutcome, AChangeTheCommitRefusesFailsUnderEveryCommitMode) {
    const std::string csv = csv_file("kst_co_update.csv", "id,v\n1,2\n");
    const std::vector<refused_change> cases = {
        {"update",
         {"DROP TABLE IF EXISTS kst_co_uq",
          "CREATE TABLE kst_co_uq (id int PRIMARY KEY, v int, CONSTRAINT kst_co_uqv UNIQUE (v) DEFERRABLE INITIALLY "
          "DEFERRED)",
          "INSERT INTO kst_co_uq VALUES (1, 1), (2, 2)"},
         "kst_co_uq --key id " + csv,
         "kst_co_uqv",
         "kst_co_uq",
         "SELECT id, v FROM kst_co_uq ORDER BY id",
         {"1|1", "2|2"}},
        {"delete",
         {"DROP TABLE IF EXISTS kst_co_child", "DROP TABLE IF EXISTS kst_co_parent",
          "CREATE TABLE kst_co_parent (id int PRIMARY KEY)",
          "CREATE TABLE kst_co_child (p int, CONSTRAINT kst_co_fk FOREIGN KEY (p) REFERENCES kst_co_parent (id) "
          "DEFERRABLE INITIALLY DEFERRED)",
          "INSERT INTO kst_co_parent VALUES (1), (2)", "INSERT INTO kst_co_child VALUES (1)"},
         "kst_co_parent --where 'id = 1'",
         "kst_co_fk",
         "kst_co_parent",
         "SELECT id FROM kst_co_parent ORDER BY id",
         {"1", "2"}},
    };
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        for (const refused_change& c : cases) {
            for (const char* mode : {" AUTOCOMMIT=YES", ""}) {
                SCOPED_TRACE(std::string(c.what) + mode);
                ASSERT_TRUE(testenv::client_run(d, c.setup));
                const split_result r = run_zor_split(std::string(c.what) + " " +
                                                     shell_quoted(readroad::libname_options(d) + mode) + " " +
                                                     c.arguments);
                EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
                EXPECT_TRUE(mentions(r.err, c.constraint)) << r.err;
                EXPECT_EQ(testenv::client_rows(d, c.query), c.held);
            }
        }
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE kst_co_uq", "DROP TABLE kst_co_child", "DROP TABLE kst_co_parent"}));
    });
}

// zor sql without autocommit: the statement's change waits for the commit
// of the session's end, which the data source refuses.
TEST(ZorCommitOutcome, ACommitRefusedAtTheEndOfTheSessionFailsTheCommand) {
    testenv::for_each_source({source::pg_ansi}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS kst_co_dc",
                "CREATE TABLE kst_co_dc (a int, CONSTRAINT kst_co_dcu UNIQUE (a) DEFERRABLE INITIALLY DEFERRED)",
                "INSERT INTO kst_co_dc VALUES (1)"}));
        const split_result r = run_zor_split("sql " + shell_quoted(readroad::libname_options(d)) + " " +
                                             shell_quoted("insert into kst_co_dc values (1)"));
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_TRUE(mentions(r.err, "zor: commit at the end of the session: ")) << r.err;
        EXPECT_TRUE(mentions(r.err, "kst_co_dcu")) << r.err;
        EXPECT_TRUE(mentions(r.err, "kept none of them")) << r.err;
        EXPECT_FALSE(mentions(r.err, "disconnect")) << r.err;
        EXPECT_EQ(testenv::client_rows(d, "SELECT count(*) FROM kst_co_dc"), std::vector<std::string>{"1"});
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_co_dc"}));
    });
}

}  // namespace

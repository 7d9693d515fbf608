// zor update and zor delete against PostgreSQL: rows changed through the
// update road, counted, and nothing kept when a step fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"

namespace {

using testenv::source;
using zor_test::run_zor;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

std::string write_csv(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(ZorUpdate, UpdatesKeyedRowsAndDeletesMatchingOnesPrintingTheCount) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"DROP TABLE IF EXISTS zor_upd",
                  "CREATE TABLE zor_upd (id integer PRIMARY KEY, name varchar(20), amount double precision)",
                  "INSERT INTO zor_upd VALUES (1, 'one', 1), (2, 'two', 2), (3, 'three', 3)"});
    const std::string csv = write_csv("zor_upd.csv", "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n9,none,9\n");
    auto r = run_zor("update " + libname(d) + " zor_upd --key id " + csv);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "2 rows updated\n");
    r = run_zor("delete " + libname(d) + " zor_upd --where \"name = 'one'\"");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "1 row deleted\n");
    r = run_zor("read " + libname(d) + " zor_upd --csv");
    EXPECT_EQ(r.output, "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n");

    // A value that cannot be set stops the command and keeps nothing.
    const std::string bad = write_csv("zor_upd_bad.csv", "id,amount\n2,7\n3,x\n");
    r = run_zor("update " + libname(d) + " zor_upd --key id " + bad);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("'x' is not a number"), std::string::npos) << r.output;
    r = run_zor("read " + libname(d) + " zor_upd --csv");
    EXPECT_EQ(r.output, "id,name,amount\n2,\"deux, bis\",22.5\n3,trois,\n");

    EXPECT_EQ(run_zor("delete " + libname(d) + " zor_upd --where 'name ~ x'").exit_code, 2);
    s.run_sql(d, {"DROP TABLE zor_upd"});
}

}  // namespace

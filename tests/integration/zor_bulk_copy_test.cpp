// zor --emulate sqlserver write --bulk-copy through the built command: the
// rows go through the bulk-copy service into the real PostgreSQL table and
// read back as they were written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::run_zor_split;

std::string libname(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return "'" + text + "'";
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Numbers, dates, datetimes with a fraction, text with a comma and
// non-ASCII characters, and a missing value of each kind.
const char k_rows[] =
    "id,price,sold,at,name\n"
    "1,52000.5,2021-03-04,2021-03-04T10:11:12.5,\"Volvo, V70\"\n"
    "2,-0.25,,2021-03-04T00:00:00,K\xC3\xB6ln \xE2\x82\xAC\n"
    "3,,1959-12-31,,\n";

TEST(ZorBulkCopy, RowsWrittenThroughTheBulkCopyServiceReadBackUnchanged) {
    const std::string file = write_file("bulk_rows", k_rows);
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = d.kind == testenv::source::pg_ansi ? "kst_zor_bcp_pa" : "kst_zor_bcp_pu";
        readroad::library_session side;
        side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
        const auto w = run_zor_split("--emulate sqlserver write --bulk-copy " + libname(d) + " " + table + " '" +
                                     file + "'");
        ASSERT_EQ(w.exit_code, 0) << w.err;
        EXPECT_EQ(w.out, "3 rows written to " + table + "\n");
        const auto r = run_zor_split("read " + libname(d) + " " + table + " --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, k_rows);
        side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    });
    std::remove(file.c_str());
}

// The bulk copy's own connection takes the library's password where the
// library took it: from ZOR_PASSWORD_FILE when the options give none.
TEST(ZorBulkCopy, TheBulkCopyConnectionTakesThePasswordFileToo) {
    const std::string file = write_file("bulk_pwfile", k_rows);
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const char* password_file = std::getenv("KESTRION_TEST_PG_PWD_FILE");
    if (!password_file || !*password_file) GTEST_SKIP() << "no password file";
    const std::string table = "kst_zor_bcp_pwfile";
    readroad::library_session side;
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    const auto w = zor_test::run_zor("--emulate sqlserver write --bulk-copy 'DB=" + d.dsn + " UID=" + d.uid + "' " +
                                         table + " '" + file + "'",
                                     "2>&1", std::string("ZOR_PASSWORD_FILE='") + password_file + "'");
    EXPECT_EQ(w.exit_code, 0) << w.output;
    EXPECT_EQ(w.output, "3 rows written to " + table + "\n");
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    std::remove(file.c_str());
}

// A batch the table refuses is named by the line of the row it refused.
TEST(ZorBulkCopy, ARefusedBatchNamesTheRowsLine) {
    std::string csv = "id,name\n";
    for (int i = 1; i <= 200; ++i) csv += std::to_string(i) + "," + (i == 150 ? "long" : "n") + "\n";
    const std::string file = write_file("bulk_refused", csv);
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const std::string table = "kst_zor_bcp_refused";
    readroad::library_session side;
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    const auto w = run_zor_split("--emulate sqlserver write --bulk-copy " + libname(d) + " " + table + " '" + file +
                                 "' 'COLUMN_TYPES=(name=\"varchar(1)\")'");
    EXPECT_EQ(w.exit_code, 1);
    EXPECT_NE(w.err.find("zor: write of the row on line 151: "), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("value too long"), std::string::npos) << w.err;
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    std::remove(file.c_str());
}

// A text that is no date or datetime is refused by its line and the value
// as given: never cut to its leading part, never sent as "0000-00-00".
TEST(ZorBulkCopy, ATextThatIsNoDateIsRefusedAsGiven) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    struct bad_value {
        const char* type;
        const char* text;
    };
    const bad_value cases[] = {
        {"date", "2021-03-04x"}, {"date", "2021-02-30"}, {"date", "foo"}, {"timestamp", "2021-03-04T25:00:00"}};
    const std::string table = "kst_zor_bcp_baddate";
    readroad::library_session side;
    for (const bad_value& v : cases) {
        SCOPED_TRACE(v.text);
        const std::string file = write_file("bulk_baddate", std::string("id,d\n1,2021-03-04\n2,") + v.text + "\n");
        side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
        const auto w = run_zor_split("--emulate sqlserver write --bulk-copy " + libname(d) + " " + table + " '" +
                                     file + "' 'COLUMN_TYPES=(d=\"" + v.type + "\")'");
        EXPECT_EQ(w.exit_code, 1) << w.err;
        EXPECT_NE(w.err.find("zor: write of the row on line 3: "), std::string::npos) << w.err;
        EXPECT_NE(w.err.find(std::string("\"") + v.text + "\""), std::string::npos) << w.err;
        EXPECT_EQ(w.err.find("0000-00-00"), std::string::npos) << w.err;
        std::remove(file.c_str());
    }
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
}

TEST(ZorBulkCopy, BulkCopyNeedsTheSqlServerEmulation) {
    const auto w = run_zor_split("write --bulk-copy 'DB=x' t '/nonexistent.csv'");
    EXPECT_EQ(w.exit_code, 2);
    EXPECT_NE(w.err.find("--bulk-copy needs --emulate sqlserver"), std::string::npos) << w.err;
}

}  // namespace

// Timestamps with 0, 3 and 6 fraction digits written from a CSV file and
// copied into SQLite and PostgreSQL, against each client: PostgreSQL keeps
// every digit; SQLite's timestamp holds milliseconds, so the values are
// stored cut to 3 digits and zor's warning names the column. (MariaDB: the
// MariaDB tests.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;
using zor_test::split_result;

std::string libname(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

const char* const k_csv =
    "id,ts0,ts3,ts6\n"
    "1,2024-01-02T10:11:12,2024-01-02T10:11:12.123,2024-01-02T10:11:12.123456\n"
    "2,9999-12-31T23:59:59,1999-12-31T23:59:59.999,1999-12-31T23:59:59.999999\n"
    "3,,,9999-12-31T23:59:59.999999\n";

// Each client row against the expected one; the last value of 9999-12-31
// to the digits the host's double holds there (some 30 microseconds).
void expect_rows(const std::vector<std::string>& got, const std::vector<std::vector<std::string>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < got.size(); ++r) {
        std::vector<std::string> fields;
        size_t at = 0;
        for (size_t bar; (bar = got[r].find('|', at)) != std::string::npos; at = bar + 1)
            fields.push_back(got[r].substr(at, bar - at));
        fields.push_back(got[r].substr(at));
        ASSERT_EQ(fields.size(), want[r].size()) << got[r];
        for (size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(fields[k].substr(0, want[r][k].size()), want[r][k]) << "row " << r << " column " << k;
    }
}

TEST(ZorTimestampFractions, WriteAndCopyKeepWhatTheCreatedTypeHolds) {
    const std::string csv = ::testing::TempDir() + "zor_ts_fractions.csv";
    std::ofstream(csv) << k_csv;
    testenv::for_each_source({source::sqlite, source::pg_ansi}, [&](const testenv::dsn_info& d) {
        const bool lite = d.kind == source::sqlite;
        const std::string null = testenv::CLIENT_NULL;
        // SQLite's driver stores the text of the timestamp, cut to milliseconds.
        const std::vector<std::vector<std::string>> want =
            lite ? std::vector<std::vector<std::string>>{
                       {"1", "2024-01-02 10:11:12.000", "2024-01-02 10:11:12.123", "2024-01-02 10:11:12.123"},
                       {"2", "9999-12-31 23:59:59.000", "1999-12-31 23:59:59.999", "1999-12-31 23:59:59.999"},
                       // Read back for the copy as the nearest double, some 7
                       // microseconds below .999, then cut again.
                       {"3", null, null, "9999-12-31 23:59:59.99"}}
                 : std::vector<std::vector<std::string>>{
                       {"1", "2024-01-02 10:11:12.000000", "2024-01-02 10:11:12.123000", "2024-01-02 10:11:12.123456"},
                       {"2", "9999-12-31 23:59:59.000000", "1999-12-31 23:59:59.999000", "1999-12-31 23:59:59.999999"},
                       {"3", null, null, "9999-12-31 23:59:59.9999"}};
        auto select = [&](const std::string& table) {
            if (lite) return "SELECT id, ts0, ts3, ts6 FROM " + table + " ORDER BY id";
            const std::string us = "'YYYY-MM-DD HH24:MI:SS.US'";
            return "SELECT id, to_char(ts0, " + us + "), to_char(ts3, " + us + "), to_char(ts6, " + us + ") FROM " +
                   table + " ORDER BY id";
        };
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS zor_tsf_w", "DROP TABLE IF EXISTS zor_tsf_c"}));
        const split_result w = run_zor_split("write " + libname(d) + " zor_tsf_w " + csv);
        ASSERT_EQ(w.exit_code, 0) << w.err;
        expect_rows(testenv::client_rows(d, select("zor_tsf_w")), want);
        const std::string cut = "WARNING: The column ts6 is created with a type that holds 3 fraction digits";
        EXPECT_EQ(w.err.find(cut) != std::string::npos, lite) << w.err;
        EXPECT_EQ(w.err.find("column ts0"), std::string::npos) << w.err;
        const split_result c = run_zor_split("copy " + libname(d) + " zor_tsf_w " + libname(d) + " zor_tsf_c");
        ASSERT_EQ(c.exit_code, 0) << c.err;
        expect_rows(testenv::client_rows(d, select("zor_tsf_c")), want);
        testenv::client_run(d, {"DROP TABLE zor_tsf_w", "DROP TABLE zor_tsf_c"});
    });
}

}  // namespace

// Numbers that no double holds as a number (Infinity, -Infinity, NaN, and
// a value the driver's conversion carries past the largest double) read as
// missing values on every road, with one warning per column naming the
// count, as dates outside the calendar are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct road {
    const char* name;
    const char* args;  // after the table
};

void expect_roads(const testenv::dsn_info& d, const std::string& table, const std::vector<road>& roads,
                  const std::string& csv, const std::vector<std::string>& warnings) {
    for (const road& r : roads) {
        SCOPED_TRACE(r.name);
        const auto out =
            run_zor_split("read '" + readroad::libname_options(d) + "' " + table + " " + r.args + " --csv");
        ASSERT_EQ(out.exit_code, 0) << out.err;
        // The threads deliver the rows in their own order.
        std::vector<std::string> got, want;
        for (const std::string* text : {&out.out, &csv}) {
            std::vector<std::string>& lines = text == &csv ? want : got;
            size_t from = 0;
            for (size_t nl; (nl = text->find('\n', from)) != std::string::npos; from = nl + 1)
                lines.push_back(text->substr(from, nl - from));
            std::sort(lines.begin(), lines.end());
        }
        EXPECT_EQ(got, want);
        for (const std::string& w : warnings) EXPECT_EQ(count_of(out.err, w), 1u) << w << "\n" << out.err;
    }
}

TEST(ZorSpecialNumbers, InfinityAndNaNReadAsMissingWithAWarningPerColumn) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_special_numbers";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id integer, d float8, r real, n numeric)",
                "INSERT INTO " + table + " VALUES (1, 'Infinity', '-Infinity', 'NaN'), (2, 'NaN', 'Infinity', 1.5), "
                                        "(3, -0.5, 2.5, '-Infinity'), (4, '-Infinity', 'NaN', 'Infinity')"}));
        expect_roads(d, table, {{"row", ""}, {"block", "'READBUFF=3'"}, {"threads", "--threads 2"}},
                     "id,d,r,n\n1,,,\n2,,,1.5\n3,-0.5,2.5,\n4,,,\n",
                     {"WARNING: Column d: 3 values that are no finite number",
                      "WARNING: Column r: 3 values that are no finite number",
                      "WARNING: Column n: 3 values that are no finite number"});
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

// The SQLite driver converts a double with 15 significant digits: the
// largest doubles come back past the largest one.
TEST(ZorSpecialNumbers, ADoubleTheDriverCarriesPastTheLargestReadsAsMissing) {
    testenv::for_each_source({source::sqlite}, [&](const testenv::dsn_info& d) {
        const std::string table = "zor_special_numbers";
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id integer, d real)",
                "INSERT INTO " + table + " VALUES (1, 1.7976931348623157e308), (2, -1.7976931348623157e308), "
                                        "(3, 9e999), (4, 1e308)"}));
        expect_roads(d, table, {{"row", ""}, {"block", "'READBUFF=3'"}}, "id,d\n1,\n2,\n3,\n4,1e+308\n",
                     {"WARNING: Column d: 3 values that are no finite number"});
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

}  // namespace

#include "engine/query/sqlstate_lists.h"

#include <gtest/gtest.h>

TEST(SqlstateLists, TheGeneralErrorCountsInBothOdbcVersionsAndNothingElseSlipsIn) {
    struct row {
        const char* state;
        bool not_found, probe_absent, drop_as_view;
    } rows[] = {
        {"42P01", true, true, true},   {"42S02", true, true, true},  {"S1000", true, true, true},
        {"HY000", true, true, true},   {"42000", false, true, false}, {"51024", false, false, false},
        {"42S0", false, false, false}, {"42P011", false, false, false}, {"", false, false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(sqlstate_table_not_found(r.state), r.not_found) << r.state;
        EXPECT_EQ(sqlstate_probe_absent(r.state), r.probe_absent) << r.state;
        EXPECT_EQ(sqlstate_drop_retry_as_view(r.state), r.drop_as_view) << r.state;
    }
    EXPECT_FALSE(sqlstate_table_not_found(nullptr));
}

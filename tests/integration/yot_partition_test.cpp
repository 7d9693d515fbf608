// The partition clauses the set-up writes for a PostgreSQL open, one table
// per case: which column partitions the read and the exact text of each
// clause, and the questions DRAVELLO asks about the open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/query/threaded_read.h"
#include "host/threaded_read.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;

using read_op = int32_t (*)(stmt_ctx*, yot_host_read*);
using mod_op = int32_t (*)(stmt_ctx*, int32_t*, int32_t*);
using info_op = int32_t (*)(void*, int32_t, void*);

std::vector<std::string> clauses_of(const stmt_ctx* ctx) {
    std::vector<std::string> out;
    const optentry* entry = dravello_partition_entry(&ctx->dataset_opts);
    const int32_t count = dravello_partition_count(entry);
    const dravello_list_node* node = dravello_list_head(entry);
    for (int32_t i = 0; i < count && node; ++i, node = node->next)
        out.emplace_back(node->value, static_cast<size_t>(node->value_length));
    return out;
}

struct clause_case {
    const char* columns;
    int32_t asked;
    int32_t status;
    std::vector<std::string> clauses;
};

TEST(YotPartition, ColumnChoiceAndClausesOnPostgresql) {
    KST_REQUIRE_DSN(d, source::pg_unicode);
    const std::string n3 = "       3)})} = ", n2 = "       2)})} = ";
    const clause_case cases[] = {
        // The first integer column that is not nullable, at once.
        {"(a INT NOT NULL, b SMALLINT NOT NULL)", 3, 0,
         {"({FN ABS({FN MOD(\"a\"," + n3 + "       0)", "({FN ABS({FN MOD(\"a\"," + n3 + "       1)",
          "({FN ABS({FN MOD(\"a\"," + n3 + "       2)"}},
        // A nullable one first: the not-nullable one after it wins.
        {"(a INT, b SMALLINT NOT NULL)", 2, 0,
         {"({FN ABS({FN MOD(\"b\"," + n2 + "       0)", "({FN ABS({FN MOD(\"b\"," + n2 + "       1)"}},
        // Only a nullable one: its NULLs go to partition 0. No count asked: 3.
        {"(x TEXT, a INT)", 0, 0,
         {"({FN ABS({FN MOD(\"a\"," + n3 + "       0 OR \"a\" IS NULL )",
          "({FN ABS({FN MOD(\"a\"," + n3 + "       1)", "({FN ABS({FN MOD(\"a\"," + n3 + "       2)"}},
        // Approximate numbers are never partition columns.
        {"(r REAL NOT NULL, f DOUBLE PRECISION NOT NULL)", 2, YOT_NO_PARTITION_COLUMN, {}},
        // Ten digits before the point are too many outside the DB2 family.
        {"(n NUMERIC(12,2) NOT NULL)", 2, YOT_NO_PARTITION_COLUMN, {}},
    };
    for (const clause_case& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string table = "yot_part_" + std::to_string(std::hash<std::string>{}(c.columns) % 100000);
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        s.run_sql(d, {"DROP TABLE IF EXISTS " + table, std::string("CREATE TABLE ") + table + " " + c.columns});
        table_cursor* cursor = nullptr;
        ASSERT_EQ(s.open(table, "", {}, READREQ_NO_CURSOR, &cursor), 0);
        stmt_ctx* ctx = cursor->ctx;
        yot_host_read read{};
        ASSERT_EQ(s.vector()->op<read_op>(598)(ctx, &read), 0);
        EXPECT_TRUE(read.flags & YOTREAD_PREPARED);
        int32_t state = 0, partitions = c.asked;
        EXPECT_EQ(s.vector()->op<mod_op>(607)(ctx, &state, &partitions), c.status);
        EXPECT_EQ(clauses_of(ctx), c.clauses);
        EXPECT_EQ(state, c.status == 0 ? 2 : 0);
        // A state word of 1 refuses at once and leaves the list alone.
        state = 1;
        EXPECT_EQ(s.vector()->op<mod_op>(607)(ctx, &state, &partitions), YOT_PARTITION_REFUSED);
        EXPECT_EQ(clauses_of(ctx), c.clauses);
        EXPECT_EQ(s.vector()->op<read_op>(601)(ctx, &read), 0);
        EXPECT_EQ(read.info, nullptr);
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
        s.disconnect();
        s.run_sql(d, {"DROP TABLE " + table});
    }
}

// A column that needs a conversion is no candidate where the driver reports
// the conversion but no CONVERT function (MariaDB Connector/ODBC refuses the
// clause with "Unknown data type"): the read is not partitioned.
TEST(YotPartition, NoConvertedColumnWhereTheDriverHasNoConvertFunction) {
    KST_REQUIRE_DSN(d, source::mariadb);
    const std::string table = "yot_part_convert";
    readroad::library_session s;
    ASSERT_EQ(s.connect(d), 0);
    s.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (n DECIMAL(8,0) NOT NULL)"});
    table_cursor* cursor = nullptr;
    ASSERT_EQ(s.open(table, "", {}, READREQ_NO_CURSOR, &cursor), 0);
    yot_host_read read{};
    ASSERT_EQ(s.vector()->op<read_op>(598)(cursor->ctx, &read), 0);
    int32_t state = 0, partitions = 2;
    EXPECT_EQ(s.vector()->op<mod_op>(607)(cursor->ctx, &state, &partitions), YOT_NO_PARTITION_COLUMN);
    EXPECT_TRUE(clauses_of(cursor->ctx).empty());
    EXPECT_EQ(s.vector()->op<read_op>(601)(cursor->ctx, &read), 0);
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

TEST(YotPartition, QuestionsAboutTheOpen) {
    KST_REQUIRE_DSN(d, source::pg_unicode);
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "CONNECTION=GLOBAL SCHEMA=public"), 0);
    s.run_sql(d, {"DROP TABLE IF EXISTS yot_questions", "CREATE TABLE yot_questions (a INT)"});
    table_cursor* cursor = nullptr;
    ASSERT_EQ(s.open("yot_questions", "", {}, READREQ_NO_CURSOR, &cursor), 0);
    yot_caller caller{cursor->ctx};
    const auto ask = s.vector()->op<info_op>(602);
    int32_t answer = 0;
    EXPECT_EQ(ask(&caller, YOEINF_THREADS_OK, &answer), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(ask(&caller, YOEINF_NO_LIMIT, &answer), 0);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(ask(&caller, 12, &answer), X_ENOSUP);
    yot_option_list given{};
    EXPECT_EQ(ask(&caller, YOEINF_GIVEN_OPTIONS, &given), 0);
    std::vector<std::string> names;
    for (int i = 0; i < given.count; ++i) names.emplace_back(given.entries[i].name, given.entries[i].length);
    EXPECT_EQ(names, (std::vector<std::string>{"CONNECTION", "SCHEMA"}));
    // The set-up of a GLOBAL library shares its connection.
    yot_host_read read{};
    ASSERT_EQ(s.vector()->op<read_op>(598)(cursor->ctx, &read), 0);
    ASSERT_NE(read.info, nullptr);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(read.info), 0);
    EXPECT_EQ(s.vector()->op<read_op>(601)(cursor->ctx, &read), 0);
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    s.disconnect();
    s.run_sql(d, {"DROP TABLE yot_questions"});
}

}  // namespace

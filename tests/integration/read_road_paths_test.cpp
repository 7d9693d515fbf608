// The read road's other paths on the real drivers: a missing table with and
// without the not-found probe (and a view whose table is gone, which is
// not missing), a bad data-set option, a type override, a
// column subset, varying character values, a table whose name holds the
// identifier quote, and every allocation of an open, its describe, read
// and close failing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;
constexpr int32_t PREPARE_FAILED = static_cast<int32_t>(0x8012781Cu);
constexpr int32_t NOT_FOUND = -12345;

std::vector<std::string> small_table(const std::string& name) {
    return {"DROP TABLE IF EXISTS " + name, "CREATE TABLE " + name + " (n NUMERIC(10,2), c CHAR(4), v VARCHAR(8))",
            "INSERT INTO " + name + " VALUES (12.5, 'ab', 'xyz')", "INSERT INTO " + name + " VALUES (NULL, NULL, NULL)"};
}

std::string text_at(const table_cursor* cursor, const table_column& c) {
    return std::string(static_cast<const char*>(cursor->row) + c.value_offset, static_cast<size_t>(c.value_length));
}

TEST(ReadRoadPaths, AMissingTableBadOptionsAndTheProbe) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        ASSERT_EQ(session.connect(d), 0);
        table_cursor* cursor = nullptr;
        // SQLite and MariaDB refuse the prepare; psqlODBC prepares late, so
        // its describe fails. Each with the data source's own words.
        struct refusal {
            int32_t status;
            const char* words;
            const char* state;
        };
        const refusal want = d.kind == source::sqlite    ? refusal{PREPARE_FAILED, "no such table", "SQLSTATE HY000"}
                             : d.kind == source::mariadb ? refusal{PREPARE_FAILED, "doesn't exist", "SQLSTATE 42S02"}
                                                         : refusal{DBU_DESCRIBE, "does not exist", "SQLSTATE 42P01"};
        const int32_t status = session.open("road_no_such_table", "", {}, 0, &cursor);
        EXPECT_EQ(status, want.status);
        EXPECT_EQ(cursor, nullptr);
        const std::string message = standin::status_message(status);
        EXPECT_NE(message.find(want.words), std::string::npos) << message;
        EXPECT_NE(message.find(want.state), std::string::npos) << message;

        EXPECT_EQ(session.open("road_no_such_table", "", {}, READREQ_NOT_FOUND_PROBE, &cursor), NOT_FOUND);
        // A view whose table is gone is there: the probe names its failure.
        // (PostgreSQL drops no table a view reads.)
        if (d.kind == source::sqlite || d.kind == source::mariadb) {
        session.run_sql(d, {"DROP VIEW IF EXISTS road_broken_view", "DROP TABLE IF EXISTS road_view_base",
                            "CREATE TABLE road_view_base (a INTEGER)",
                            "CREATE VIEW road_broken_view AS SELECT a FROM road_view_base",
                            "DROP TABLE road_view_base"});
        const int32_t broken = session.open("road_broken_view", "", {}, READREQ_NOT_FOUND_PROBE, &cursor);
        EXPECT_NE(broken, NOT_FOUND) << d.name << ": " << standin::status_message(broken);
        EXPECT_NE(broken, 0);
        EXPECT_EQ(cursor, nullptr);
        session.run_sql(d, {"DROP VIEW IF EXISTS road_broken_view"});
        }
        EXPECT_EQ(session.open("road_no_such_table", "NO_SUCH_OPTION=1", {}, 0, &cursor), OPT_UNKNOWN);
        EXPECT_EQ(standin::status_message(OPT_UNKNOWN), "ERROR: The option NO_SUCH_OPTION is not known.");
        EXPECT_EQ(cursor, nullptr);
    });
}

TEST(ReadRoadPaths, ATypeOverrideAColumnSubsetAndVaryingValues) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, small_table("road_paths"));
        ASSERT_EQ(session.connect(d), 0);
        table_cursor* cursor = nullptr;

        ASSERT_EQ(session.open("road_paths", "DBZORTYPE=\"(n=CHAR(6))\"", {}, 0, &cursor), 0);
        const table_column& n = cursor->ctx->table->columns[0];
        EXPECT_EQ(n.host_kind, HOST_KIND_CHAR);
        EXPECT_EQ(n.value_length, 6);
        ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
        // psqlODBC writes NUMERIC(10,2) with its scale.
        EXPECT_EQ(text_at(cursor, n), d.kind == source::sqlite ? "12.5  " : "12.50 ");
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);

        // The subset in the order asked for, in any case of the names.
        ASSERT_EQ(session.open("road_paths", "", {"V", "n"}, 0, &cursor), 0);
        ASSERT_EQ(cursor->column_count, 2);
        EXPECT_EQ(cursor->columns[0], 2);
        EXPECT_EQ(cursor->columns[1], 0);
        ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
        const table_desc* t = cursor->ctx->table;
        // Every driver here counts the characters of VARCHAR(8): 32 bytes of UTF-8 room.
        const size_t v_room = 32;
        EXPECT_EQ(t->columns[2].value_length, static_cast<int32_t>(v_room));
        EXPECT_EQ(text_at(cursor, t->columns[2]), "xyz" + std::string(v_room - 3, ' '));
        double value = 0;
        std::memcpy(&value, static_cast<const char*>(cursor->row) + t->columns[0].value_offset, sizeof value);
        EXPECT_EQ(value, 12.5);
        ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
        EXPECT_EQ(text_at(cursor, t->columns[2]), std::string(v_room, ' '));
        EXPECT_EQ(session.ops()->next_row(session.vector(), cursor), X_WEOF);
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);

        // Varying values: a pointer into the open's varying-value area and a length.
        ASSERT_EQ(session.open("road_paths", "", {}, READREQ_VARYING, &cursor), 0);
        const table_column& v = cursor->ctx->table->columns[2];
        EXPECT_EQ(v.host_kind, HOST_KIND_VARYING);
        for (int32_t want : {3, -1}) {
            ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
            const char* text = nullptr;
            int32_t length = 0;
            std::memcpy(&text, static_cast<const char*>(cursor->row) + v.value_offset, sizeof text);
            std::memcpy(&length, static_cast<const char*>(cursor->row) + v.varying_length_offset, sizeof length);
            EXPECT_EQ(length, want);
            if (want > 0) {
                EXPECT_EQ(std::string(text, 3), "xyz");
                const char* area = static_cast<const char*>(*cursor->ctx->varying_area);
                EXPECT_GE(text, area);
                EXPECT_LT(text, area + cursor->ctx->varying_area_size);
            }
        }
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
    });
}

// A name holding the identifier quote is written quoted with the quote
// doubled, so it names its own table and nothing more.
TEST(ReadRoadPaths, ATableWhoseNameHoldsTheQuoteReadsBack) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        // MariaDB quotes names with the backtick.
        const std::string q = d.kind == source::mariadb ? "`" : "\"";
        const std::string quoted = q + "road" + q + q + "q" + q;
        session.run_sql(d, {"DROP TABLE IF EXISTS " + quoted, "CREATE TABLE " + quoted + " (x INT)",
                            "INSERT INTO " + quoted + " VALUES (42)"});
        ASSERT_EQ(session.connect(d), 0);
        table_cursor* cursor = nullptr;
        ASSERT_EQ(session.open("road" + q + "q", "", {}, 0, &cursor), 0) << standin::status_message(PREPARE_FAILED);
        ASSERT_EQ(session.ops()->next_row(session.vector(), cursor), 0);
        double x = 0;
        std::memcpy(&x, static_cast<const char*>(cursor->row) + cursor->ctx->table->columns[0].value_offset, sizeof x);
        EXPECT_EQ(x, 42);
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
        // A name that tries to end its identifier finds no table.
        EXPECT_NE(session.open("road" + q + "q" + q + " x; --", "", {}, 0, &cursor), 0);
        EXPECT_EQ(cursor, nullptr);
    });
}

// ---- allocation sweeps --------------------------------------------------

// Statement handles allocated and freed through the ODBC layer, counted by
// wrapping its two slots in a copy of its vector.
odbc_vector g_counting{};
const void* g_alloc_stmt = nullptr;
const void* g_free_stmt = nullptr;
int64_t g_handles = 0;
const odbc_vector* g_vallomir = nullptr;
int32_t counting_alloc(void* hdbc, void** hstmt, int32_t number, diag_record* diag) {
    const int32_t rc = reinterpret_cast<ov_allochandle_stmt_fn>(g_alloc_stmt)(hdbc, hstmt, number, diag);
    if ((rc == 0 || rc == 1) && *hstmt) ++g_handles;
    return rc;
}
int32_t counting_free(conn_block* conn, void* hstmt, int32_t option, int32_t number, diag_record* diag) {
    const int32_t rc = reinterpret_cast<ov_freestmt_fn>(g_free_stmt)(conn, hstmt, option, number, diag);
    if (option == 1 && (rc == 0 || rc == 1)) --g_handles;
    return rc;
}
void count_statement_handles() {
    void* const* table = standin::host()->groups[ODBC_SERVICE_GROUP];
    g_vallomir = reinterpret_cast<const odbc_vector*>(table - 3);
    g_counting = *g_vallomir;
    g_alloc_stmt = g_counting.slot[OV_SQLALLOCHANDLE_STMT];
    g_free_stmt = g_counting.slot[OV_SQLFREESTMT];
    g_counting.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&counting_alloc);
    g_counting.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&counting_free);
    g_handles = 0;
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &g_counting);
}

TEST(ReadRoadPaths, EveryFailedAllocationOfOpenDescribeReadAndCloseIsReportedAndLeavesNothing) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, small_table("road_sweep"));
        ASSERT_EQ(session.connect(d), 0);
        count_statement_handles();
        const int64_t blocks = standin::blocks_outstanding();
        // One row per fetch, and blocks: the row array and its status array.
        for (const std::string dataset : {"", "READBUFF=3"}) {
            for (int64_t nth = 1;; ++nth) {
                SCOPED_TRACE((dataset.empty() ? "" : dataset + ", ") + "allocation " + std::to_string(nth));
                standin::fail_allocation(nth);
                const int64_t start = standin::allocations_made();
                table_cursor* cursor = nullptr;
                int32_t rc = session.open("road_sweep", dataset, {}, READREQ_VARYING, &cursor);
                int rows = 0;
                while (rc == 0 && (rc = session.ops()->next_row(session.vector(), cursor)) == 0) ++rows;
                int32_t closed = 0;
                if (cursor) closed = session.ops()->close_table(session.vector(), cursor);
                const bool failure_hit = standin::allocations_made() - start >= nth;
                standin::fail_allocation(0);
                EXPECT_EQ(standin::blocks_outstanding(), blocks);
                EXPECT_EQ(g_handles, 0) << "no statement handle remains";
                if (!failure_hit) {
                    EXPECT_EQ(rc, X_WEOF);
                    EXPECT_EQ(closed, 0);
                    EXPECT_EQ(rows, 2);
                    break;
                }
                EXPECT_TRUE(rc < 0 || closed < 0) << "a failure is reported: " << rc << " " << closed;
                ASSERT_LT(nth, 400);
            }
        }
        // vallomir's own vector back, for the disconnect.
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, g_vallomir);
    });
}

}  // namespace

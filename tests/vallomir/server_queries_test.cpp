// The untraced call table and the worker entry that two services hand out,
// and the two server queries. Their SQL is SQL Server's: against PostgreSQL
// the test creates functions of those names in a schema of its own; SQLite
// has none of them and shows the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/option_names.h"
#include "records/yot_info.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector_table.h"
#include "odbclayer/raw_call_table.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/server_queries.h"
#include "tests/vallomir/worker_fixture.h"

namespace {

using testenv::source;

// Fills the record with 0xAB first, so any byte written outside the call table would show up as
// changed. The table is then read as thirteen consecutive pointers starting at the raw member.
TEST(RawCallTable, ThirteenEntriesInTheirOrderAndNothingElseTouched) {
    yot_info info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(fill_raw_odbc_ops(&info), 0);
    const void* expected[] = {
        reinterpret_cast<const void*>(&raw_sqlallochandle_dbc), reinterpret_cast<const void*>(&raw_sqlconnect),
        reinterpret_cast<const void*>(&raw_sqlallochandle_stmt), reinterpret_cast<const void*>(&raw_sqlsetconnectattr),
        reinterpret_cast<const void*>(&raw_sqlsetstmtattr),      reinterpret_cast<const void*>(&raw_sqlbindcol),
        reinterpret_cast<const void*>(&raw_sqlexecdirect),       reinterpret_cast<const void*>(&raw_sqlfetch),
        reinterpret_cast<const void*>(&raw_sqlfreestmt),         reinterpret_cast<const void*>(&raw_sqldisconnect),
        reinterpret_cast<const void*>(&raw_sqlgetconnectattr),   reinterpret_cast<const void*>(&raw_sqlfetchscroll),
        reinterpret_cast<const void*>(&raw_sqldriverconnect),
    };
    // The raw member is read as an array of pointers. The check therefore relies on the thirteen
    // entries being laid out in this order with no gaps between them.
    const auto* entries = reinterpret_cast<const void* const*>(&info.raw);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(entries[i], expected[i]) << "entry " << i;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // Only the bytes before the raw member are compared against the fill. Anything stored after
    // the thirteenth entry is not examined.
    for (size_t i = 0; i < offsetof(yot_info, raw); ++i) ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;

    // The vector's slots hand out the same.
    EXPECT_EQ(k_odbc_vector.slot[OV_FILL_RAW_ODBC_OPS], reinterpret_cast<const void*>(&fill_raw_odbc_ops));
    // The slot holds the worker entry as a plain pointer, so it is cast to ov_get_stmt_worker_fn
    // before the no-argument call that must return stmt_worker's address.
    const auto worker_entry = reinterpret_cast<ov_get_stmt_worker_fn>(k_odbc_vector.slot[OV_GET_STMT_WORKER]);
    EXPECT_EQ(worker_entry(), &stmt_worker);
}

// A LIBNAME table of the engine's size with its pool, as connect hands it over.
struct libname_table {
    // Holds one value-initialised entry per LIBNAME option, sized to the engine's count, which
    // pair hands to du_gtsch as its driver table.
    std::vector<optentry> entries = std::vector<optentry>(LIBNAME_OPTION_COUNT);
    optpair pair{};
    host_pool* pool = nullptr;
    explicit libname_table(host_vector* hv) {
        // Each table creates its own pool. Nothing here frees it, so every test ends with an
        // explicit pool_destroy.
        EXPECT_EQ(host_call<svc::pool_create>(hv, &pool, 0, 0, 0, hv->task), 0);
        pair.driver_table = entries.data();
        pair.driver_count = LIBNAME_OPTION_COUNT;
        pair.pool = pool;
    }
    // This is the default-schema entry that du_gtsch fills in.
    optentry& schema() { return entries[LIB_DEFAULT_SCHEMA]; }
    std::string schema_text() {
        const optentry& e = schema();
        return e.value && e.value->value.text ? std::string(e.value->value.text, e.value->value.length) : "<none>";
    }
};

// Remembers the schema it last created, so drop_functions can remove it, together with both
// functions, through CASCADE.
class ServerQueries : public wt::WorkerHost {
protected:
    // Functions of the server's names in a schema of the test's own, first in the search path.
    void server_functions(vt::connection& conn, const std::string& schema_body, const std::string& edition_body) {
        schema_ = conn.new_table("srvq");
        conn.exec("CREATE SCHEMA " + schema_);
        // The body is pasted verbatim into a plpgsql block, so a row can return a name, an empty
        // string or NULL, or raise an error.
        conn.exec("CREATE FUNCTION " + schema_ + ".schema_name() RETURNS text LANGUAGE plpgsql AS $$ BEGIN " +
                  schema_body + " END $$");
        // Any property other than EngineEdition returns NULL. Only EngineEdition runs
        // edition_body.
        conn.exec("CREATE FUNCTION " + schema_ + ".serverproperty(p text) RETURNS integer LANGUAGE plpgsql AS $$ " +
                  "BEGIN IF p <> 'EngineEdition' THEN RETURN NULL; END IF; " + edition_body + " END $$");
        SQLHSTMT s = conn.new_stmt();
        // Putting the test schema ahead of public makes the unqualified schema_name() and
        // serverproperty(...) in the queries resolve to these functions.
        std::string set = "SET search_path TO " + schema_ + ", public";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, vt::sqlc(set), SQL_NTS)));
        SQLFreeStmt(s, SQL_CLOSE);
    }
    void drop_functions(vt::connection& conn) {
        if (!schema_.empty()) conn.exec("DROP SCHEMA " + schema_ + " CASCADE");
    }
    std::string schema_;
};

TEST_F(ServerQueries, DefaultSchemaOfThreeBytesWithTrace) {
    for (source kind : {source::pg_ansi, source::pg_unicode}) {
        SCOPED_TRACE(testenv::source_name(kind));
        VT_CONNECT(conn, kind);
        server_functions(conn, "RETURN 'dbo';", "RETURN 6;");
        libname_table lib(hv);
        SQLHSTMT s = conn.new_stmt();
        // This first trace_take discards lines traced before the call under test, so the later
        // comparison sees only du_gtsch's own lines.
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        standin::trace_take();
        EXPECT_EQ(du_gtsch(s, &lib.pair, lib.pool), SQL_SUCCESS);
        EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{
                                             "SQLSRV: du_gtsch: ENTER",
                                             "SQLSRV: du_gtsch: executing SELECT schema_name() returns 0",
                                             "SQLSRV: du_gtsch: bind col returns 0",
                                             "SQLSRV: du_gtsch: fetch returns 0",
                                             "SQLSRV: du_gtsch: schema name: dbo",
                                             "SQLSRV: du_gtsch: EXIT, rc = 0",
                                         }));
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        const optentry& e = lib.schema();
        EXPECT_EQ(lib.schema_text(), "dbo");
        // A capacity of 4 is the three bytes of "dbo" plus the terminator checked at text[3].
        EXPECT_EQ(e.value->value.capacity, 4);
        EXPECT_EQ(e.value->value.owner, lib.pool);
        EXPECT_EQ(e.value->value.text[3], '\0');
        EXPECT_EQ(e.value->last, nullptr);
        EXPECT_EQ(e.present, 1);
        EXPECT_EQ(e.default_mark, 1);
        // The statement is closed and unbound: the next query runs on it.
        std::string next = "SELECT 1";
        // This execute would fail if a cursor were still open on the handle. Success therefore
        // shows that du_gtsch closed the statement before returning.
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, vt::sqlc(next), SQL_NTS)));
        SQLFreeStmt(s, SQL_CLOSE);
        drop_functions(conn);
        host_call<svc::pool_destroy>(hv, lib.pool);
    }
}

TEST_F(ServerQueries, DefaultSchemaLengthsAndFailures) {
    VT_CONNECT(conn, source::pg_unicode);
    struct row {
        const char* body;
        int32_t rc;
        std::string stored;  // "<none>": nothing stored
    };
    const std::string long_name(128, 'n');
    // A 128-byte name comes back cut to 127 bytes with SQL_SUCCESS_WITH_INFO. An empty string or
    // NULL succeeds but stores nothing, and a raised error stores nothing either. Each row creates
    // and drops its own schema.
    const row rows[] = {
        {"RETURN repeat('n', 128);", SQL_SUCCESS_WITH_INFO, long_name.substr(0, 127)},
        {"RETURN '';", SQL_SUCCESS, "<none>"},
        {"RETURN NULL;", SQL_SUCCESS, "<none>"},
        {"RAISE EXCEPTION 'no schema here';", SQL_ERROR, "<none>"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        server_functions(conn, r.body, "RETURN 5;");
        libname_table lib(hv);
        SQLHSTMT s = conn.new_stmt();
        EXPECT_EQ(du_gtsch(s, &lib.pair, lib.pool), r.rc);
        EXPECT_EQ(lib.schema_text(), r.stored);
        // present is 1 exactly when a name was stored.
        EXPECT_EQ(lib.schema().present, r.stored == "<none>" ? 0 : 1);
        drop_functions(conn);
        host_call<svc::pool_destroy>(hv, lib.pool);
    }
}

TEST_F(ServerQueries, DefaultSchemaOutOfMemoryMarksNothing) {
    VT_CONNECT(conn, source::pg_ansi);
    server_functions(conn, "RETURN 'dbo';", "RETURN 6;");
    // The schema functions are created once and shared by both iterations. Each iteration gets a
    // fresh table and pool, so an earlier failure cannot leak into the next.
    for (int n : {1, 2}) {  // the value record, then its text
        SCOPED_TRACE(n);
        libname_table lib(hv);
        SQLHSTMT s = conn.new_stmt();
        standin::fail_allocation(n);
        EXPECT_EQ(du_gtsch(s, &lib.pair, lib.pool), X_ENOMEM);
        // Failing allocations are switched off right after the call, so pool_destroy and the
        // follow-up query run normally.
        standin::fail_allocation(0);
        // Whichever allocation fails, neither present nor default_mark is set.
        EXPECT_EQ(lib.schema().present, 0);
        EXPECT_EQ(lib.schema().default_mark, 0);
        std::string next = "SELECT 1";
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, vt::sqlc(next), SQL_NTS))) << "closed after the failure";
        SQLFreeStmt(s, SQL_CLOSE);
        host_call<svc::pool_destroy>(hv, lib.pool);
    }
    drop_functions(conn);
}

TEST_F(ServerQueries, EngineEditionSixMarksAzureAndOthersChangeNothing) {
    VT_CONNECT(conn, source::pg_ansi);
    struct row {
        const char* body;
        uint32_t after;
        const char* trace;  // null: no line
    };
    // Only edition 6 ORs DBMS_AZURE into the flag word, and the bit already there (0x40) survives
    // in every row. A NULL edition changes nothing and traces no line.
    const row rows[] = {
        {"RETURN 6;", 0x40u | DBMS_AZURE, "SQLSRV: du_gssv: EngineEdition=6"},
        {"RETURN 5;", 0x40u, "SQLSRV: du_gssv: EngineEdition=5"},
        {"RETURN NULL;", 0x40u, nullptr},
    };
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        server_functions(conn, "RETURN 'dbo';", r.body);
        SQLHSTMT s = conn.new_stmt();
        uint32_t type = 0x40;
        standin::trace_take();
        EXPECT_EQ(du_gssv(s, &type), SQL_SUCCESS);
        EXPECT_EQ(type, r.after);
        EXPECT_EQ(standin::trace_take(), r.trace ? std::vector<std::string>{r.trace} : std::vector<std::string>{});
        // No flag word: the query still runs and traces.
        EXPECT_EQ(du_gssv(s, nullptr), SQL_SUCCESS);
        EXPECT_EQ(standin::trace_take().size(), r.trace ? 1u : 0u);
        drop_functions(conn);
    }
    standin::trace_switch(TRACE_ODBC_CALLS, false);
}

TEST_F(ServerQueries, WithoutTheServerFunctionsBothQueriesFail) {
    // SQLite defines neither schema_name nor serverproperty, so the execute in both queries fails.
    VT_CONNECT(conn, source::sqlite);
    libname_table lib(hv);
    SQLHSTMT s = conn.new_stmt();
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_take();
    EXPECT_EQ(du_gtsch(s, &lib.pair, lib.pool), SQL_ERROR);
    // The trace stops at the failed execute: there are no bind, fetch or name lines, and the EXIT
    // line carries rc -1.
    EXPECT_EQ(standin::trace_take(), (std::vector<std::string>{
                                         "SQLSRV: du_gtsch: ENTER",
                                         "SQLSRV: du_gtsch: executing SELECT schema_name() returns -1",
                                         "SQLSRV: du_gtsch: EXIT, rc = -1",
                                     }));
    EXPECT_EQ(lib.schema().present, 0);
    uint32_t type = 0x40;
    EXPECT_EQ(du_gssv(s, &type), SQL_ERROR);
    // On failure the flag word keeps its prior 0x40, and du_gssv traces nothing.
    EXPECT_EQ(type, 0x40u);
    EXPECT_TRUE(standin::trace_take().empty());
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    host_call<svc::pool_destroy>(hv, lib.pool);
}

}  // namespace

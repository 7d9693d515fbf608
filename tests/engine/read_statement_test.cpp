// The qualified table reference, the read statement and its preparation:
// catalog, schema, temporary tables, lock hints and DBCOLS; the DEBUG
// statement log; the not-found probe; pass-through procedure calls; the
// Access re-preparation of the connection's other opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/query/dbms_name_append.h"
#include "engine/query/qualified_name.h"
#include "engine/query/read_status.h"
#include "engine/query/select_prepare.h"
#include "records/stmt_state.h"
#include "engine/query/table_open.h"
#include "host/status_codes.h"
#include "platform/dravello/read_road.h"
#include "tests/engine/settings_fixture.h"

namespace {

using settings_test::recorded;
using lines = std::vector<std::string>;

// The code rec_prepare answers; 0 and 1 count as success and leave the diagnostic untouched, any
// other code fills it in; SetUp resets both globals so one test's failure does not carry into the
// next.
int32_t g_prepare_rc = 0;
const char* g_prepare_sqlstate = "";

// Records "prepare " and exactly length bytes of the text, so the tests can compare the statement
// the engine sent; on a failing code it copies at most five characters of the scripted SQLSTATE
// and native error 7, and only when a diagnostic record is given.
int32_t rec_prepare(stmt_ctx*, void*, const char* text, int32_t length, diag_record* diag) {
    recorded().push_back("prepare " + std::string(text, static_cast<size_t>(length)));
    if (g_prepare_rc != 0 && g_prepare_rc != 1 && diag) {
        std::strncpy(diag->sqlstate, g_prepare_sqlstate, 5);
        diag->native_error = 7;
    }
    return g_prepare_rc;
}
int32_t rec_execdirect(stmt_ctx*, void*, const char* text, int32_t length, const char*, int32_t, diag_record*) {
    // A negative length marks a zero-terminated text, which strlen then measures; the direct
    // execution always answers success.
    recorded().push_back("execdirect " + std::string(text, static_cast<size_t>(length < 0 ? std::strlen(text) : length)));
    return 0;
}

class ReadRoadStatement : public settings_test::settings_host {
protected:
    // The two recorders go into the recording vector's slots before the vector is bound, so every
    // open in a test prepares and executes through them.
    void SetUp() override {
        settings_host::SetUp();
        odbc_vector* v = settings_test::recording_vector();
        v->slot[OV_SQLPREPARE] = reinterpret_cast<const void*>(&rec_prepare);
        v->slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&rec_execdirect);
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, v);
        g_prepare_rc = 0;
        g_prepare_sqlstate = "";
    }
    void TearDown() override {
        // Only tables opened by open_table are listed here; each leaves the connection's open
        // list, and only those still holding statement state are closed.
        for (stmt_ctx* c : opens_) {
            open_tables_remove(vector_.get(), c);
            if (c->state) duclose(c);
        }
        settings_host::TearDown();
    }
    // A table opened for input on the library's connection 0.
    stmt_ctx* open_table(const std::string& libname, const std::string& dataset, uint32_t dbms,
                         const char* name = "t") {
        open(libname, dataset);
        info->dbms_type = dbms;
        // With -1 the schema is written into the qualified name; the 0x8 row of QualifiedNames
        // shows it left out ("SCHEMA=public" gives plain "t").
        info->schema_usage = -1;
        // Cleared so duopen starts with no statement state; TearDown later closes only contexts
        // whose state is set.
        ctx->state = nullptr;
        ctx->open_flags = OPEN_INPUT;
        ctx->table = &table_;
        ctx->dbms_table_name = name;
        ctx->dbms_table_name_length = static_cast<int32_t>(std::strlen(name));
        EXPECT_EQ(duopen(ctx), 0);
        // Registering the open is what lets a prepare on the same connection find the other opens,
        // as the Access test needs.
        EXPECT_EQ(open_tables_add(vector_.get(), ctx), 0);
        opens_.push_back(ctx);
        return ctx;
    }
    // Starts a 16-byte buffer holding head, lets duqualtbl append the table reference after it,
    // keeps its status in status_ and returns the text; head "FROM " and table t give "FROM t".
    std::string qualified(const std::string& head) {
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 16);
        vector_->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(head.data(), static_cast<int32_t>(head.size()), &sql);
        status_ = duqualtbl(ctx, &sql);
        std::string text(sql.text, static_cast<size_t>(sql.length));
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
        return text;
    }
    std::string read_text() const {
        // Valid only after dubldsel has built the read statement into the open's state.
        const sql_buffer& s = static_cast<stmt_state*>(ctx->state)->read_stmt->sql;
        return std::string(s.text, static_cast<size_t>(s.length));
    }

    table_desc table_{};
    std::vector<stmt_ctx*> opens_;
    int32_t status_ = 0;
};

// (libname, data set, DBMS, schema usage, temporary, head, table) → text, status.
TEST_F(ReadRoadStatement, QualifiedNames) {
    struct row {
        std::string libname, dataset;
        uint32_t dbms;
        int32_t schema_usage;
        bool temporary;
        std::string head, table, text;
        int32_t status;
    } rows[] = {
        {"", "", DBMS_POSTGRESQL, -1, false, "FROM ", "t", "FROM t", 0},
        {"SCHEMA=public", "", DBMS_POSTGRESQL, -1, false, "", "t", "\"public\".t", 0},  // an ODBC reserved word
        {"SCHEMA=public", "SCHEMA=other", DBMS_POSTGRESQL, -1, false, "", "t", "other.t", 0},
        {"SCHEMA=public", "", DBMS_POSTGRESQL, 0x8, false, "", "t", "t", 0},
        {"QUALIFIER=cat", "", DBMS_SQLSERVER, -1, false, "", "t", "cat..t", 0},
        {"QUALIFIER=cat SCHEMA=dbo READ_LOCK=NOLOCK", "", DBMS_SQLSERVER, -1, false, "", "t",
         "cat.dbo.t WITH (NOLOCK) ", 0},
        {"QUALIFIER=cat SCHEMA=dbo READ_LOCK=NOLOCK", "", DBMS_POSTGRESQL, -1, false, "", "t", "cat.dbo.t",
         DBU_NOLOCK_REFUSED},
        {"QUALIFIER=cat KEEP_TABLE_NAMES=YES", "", DBMS_SQLSERVER, -1, true, "", "t", "\"##t\"", 0},
        {"", "", DBMS_SQLSERVER | DBMS_AZURE, -1, true, "", "t", "#t", 0},
        {"SCHEMA=app", "", DBMS_DB2, -1, true, "", "t", "SESSION.t", 0},
        {"", "SCHEMA=app", DBMS_DB2, -1, true, "", "t", "app.t", 0},
        {"", "DBCOLS='a, b'", DBMS_POSTGRESQL, -1, false, "SELECT * FROM ", "t", "SELECT a, b FROM t", 0},
        {"", "DBCOLS='a, b'", DBMS_POSTGRESQL, -1, false, "SELECT x FROM ", "t", "SELECT x FROM t", 0},
        {"", "", DBMS_POSTGRESQL, -1, false, "", "a\"b", "\"a\"\"b\"", 0},
        {"KEEP_TABLE_NAMES=YES", "", DBMS_POSTGRESQL, -1, false, "", "we\"ird", "\"we\"\"ird\"", 0},
    };
    // release_all before each row keeps the previous row's libname and data set options from
    // carrying over; e.g. "QUALIFIER=cat" on SQL Server with no schema gives "cat..t", the empty
    // schema left between the dots, while READ_LOCK=NOLOCK on PostgreSQL drops the hint and
    // reports DBU_NOLOCK_REFUSED.
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.dataset + " / " + r.table);
        release_all();
        open(r.libname, r.dataset);
        info->dbms_type = r.dbms;
        info->schema_usage = r.schema_usage;
        ctx->dbms_table_name = r.table.c_str();
        ctx->dbms_table_name_length = static_cast<int32_t>(r.table.size());
        // A temporary table takes "##" on SQL Server (quoted under KEEP_TABLE_NAMES), "#" with the
        // Azure flag, and SESSION on DB2 unless the data set names its own schema.
        ctx->second_flags = r.temporary ? CTX2_TEMPORARY_TABLE : 0;
        ctx->open_flags = OPEN_INPUT;
        EXPECT_EQ(qualified(r.head), r.text);
        EXPECT_EQ(status_, r.status);
    }
}

TEST_F(ReadRoadStatement, TheReadStatementAndTheReadOnlyClause) {
    open_table("SCHEMA=app", "", DBMS_POSTGRESQL);
    ASSERT_EQ(dubldsel(ctx), 0);
    EXPECT_EQ(read_text(), "SELECT * FROM app.t");
    // The DB2 read-only flag adds " FOR READ ONLY " after the same text.
    info->dbms_type = DBMS_DB2 | DBMS_DB2_READONLY;
    ASSERT_EQ(dubldsel(ctx), 0);
    EXPECT_EQ(read_text(), "SELECT * FROM app.t FOR READ ONLY ");
}

// DEBUG value (null: not set) → whether the prepared statement is logged.
TEST_F(ReadRoadStatement, DebugLogsThePreparedStatementOnlyForAPrefixOfDbmsSelect) {
    struct row {
        const char* debug;
        bool logged;
    } rows[] = {{nullptr, false}, {"", false}, {"dbms_select", true}, {"DBMS", true},
                {"d", true},      {"DBMS_X", false}, {"other", false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.debug ? r.debug : "(unset)");
        if (r.debug) standin::system_option_set("DEBUG", r.debug);
        open_table("", "", DBMS_POSTGRESQL);
        ASSERT_EQ(dubldsel(ctx), 0);
        // Discards what the open and build logged, so only duprep's lines are searched.
        standin::log_take();
        ASSERT_EQ(duprep(ctx), 0);
        bool logged = false;
        for (const std::string& line : standin::log_take())
            logged = logged || line.find("DBMS_SELECT: SELECT * FROM t ") != std::string::npos;
        EXPECT_EQ(logged, r.logged);
    }
}

// SQLSTATE of a failed prepare × probe → status; the message and the SQL
// text are the two substitution texts.
TEST_F(ReadRoadStatement, AFailedPrepareAndTheNotFoundProbe) {
    struct row {
        const char* sqlstate;
        bool probe;
        int32_t status;
    } rows[] = {
        {"42S02", true, DBU_TABLE_NOT_FOUND}, {"42P01", true, DBU_TABLE_NOT_FOUND},
        // A general error is a missing table only in the driver's own words.
        {"HY000", true, DBU_PREPARE},         {"S1000", true, DBU_PREPARE},
        {"42S02", false, DBU_PREPARE},        {"42000", true, DBU_PREPARE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.sqlstate) + (r.probe ? " probe" : ""));
        open_table("", "", DBMS_POSTGRESQL);
        // The probe alone decides whether a missing-table SQLSTATE becomes DBU_TABLE_NOT_FOUND;
        // without it the same 42S02 is a plain DBU_PREPARE.
        ctx->not_found_probe = r.probe ? 1 : 0;
        ASSERT_EQ(dubldsel(ctx), 0);
        // Any code other than 0 or 1 makes rec_prepare write the row's SQLSTATE.
        g_prepare_rc = -1;
        g_prepare_sqlstate = r.sqlstate;
        EXPECT_EQ(duprep(ctx), r.status);
        const lines params = standin::message_params();
        ASSERT_EQ(params.size(), 2u);
        EXPECT_NE(params[0].find(r.sqlstate), std::string::npos) << params[0];
        EXPECT_EQ(params[1], "SELECT * FROM t");
        EXPECT_EQ(ctx->error.kind, ERRKIND_ODBC);
    }
    open_table("", "", DBMS_POSTGRESQL);
    ASSERT_EQ(dubldsel(ctx), 0);
    // A prepare answering 100 is no-data rather than failure: status DBU_NODATA, with the code
    // itself in the native-error field.
    g_prepare_rc = 100;
    EXPECT_EQ(duprep(ctx), DBU_NODATA);
    EXPECT_EQ(ctx->error.native_error, 100);
}

TEST_F(ReadRoadStatement, PassThroughProceduresRunAtOnceAndQueriesArePrepared) {
    struct row {
        const char* text;
        bool executed;
    } rows[] = {{"EXEC sp_who", true}, {"select * from t", false}, {"With x AS (SELECT 1) SELECT * FROM x", false},
                {"SELECTED", true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        open_table("", "", DBMS_SQLSERVER);
        // Usage 16 is the pass-through case this test covers.
        ctx->conn->usage = 16;
        // The text goes straight into the read statement, without dubldsel, so duprep sees exactly
        // the pass-through text.
        sql_buffer& sql = static_cast<stmt_state*>(ctx->state)->read_stmt->sql;
        vector_->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(r.text, static_cast<int32_t>(std::strlen(r.text)), &sql);
        // Cleared so the last recorded call is the one duprep made.
        recorded().clear();
        ASSERT_EQ(duprep(ctx), 0);
        const std::string verb = r.executed ? "execdirect " : "prepare ";
        EXPECT_EQ(recorded().back(), verb + r.text);
        EXPECT_EQ((static_cast<stmt_state*>(ctx->state)->read_stmt->flags & READ_EXECUTED_DIRECTLY) != 0, r.executed);
    }
}

TEST_F(ReadRoadStatement, AnAccessPrepareMarksTheConnectionsOtherOpens) {
    static int direct_statement;
    // The address stands for the connection's direct statement, whose cursor the Access prepare
    // closes.
    record.hstmt_main = &direct_statement;
    stmt_ctx* first = open_table("", "", DBMS_ACCESS);
    ASSERT_EQ(dubldsel(first), 0);
    ASSERT_EQ(duprep(first), 0);
    // The first open is flagged after its own prepare, so only the second prepare can mark it.
    first->second_flags = CTX2_REPREPARE_AT_OPEN;
    stmt_ctx* second = open_table("", "", DBMS_ACCESS, "u");
    ASSERT_EQ(dubldsel(second), 0);
    const auto* closed = static_cast<const uint64_t*>(vector_->slot_address(SLOT_STANDIN_CURSORS_CLOSED_COUNT));
    // The counter is read before the second prepare; exactly one cursor close is expected from it.
    const uint64_t before = *closed;
    recorded().clear();
    ASSERT_EQ(duprep(second), 0);
    // The other open gets STATE_REPREPARE; the open being prepared does not mark itself.
    EXPECT_NE(static_cast<stmt_state*>(first->state)->flags & STATE_REPREPARE, 0u);
    EXPECT_EQ(static_cast<stmt_state*>(second->state)->flags & STATE_REPREPARE, 0u);
    EXPECT_EQ(*closed, before + 1);
    // The access mode goes to read-only and back right after the direct
    // statement's cursor is closed.
    const lines& calls = recorded();
    // Closing the direct statement's cursor is recorded as "free stmt 0"; the two access-mode sets
    // must follow it directly, and the second open's own prepare comes last.
    const auto at = std::find(calls.begin(), calls.end(), "free stmt 0");
    ASSERT_NE(at, calls.end());
    ASSERT_GE(calls.end() - at, 3);
    EXPECT_EQ(at[1], "set conn 101=1");
    EXPECT_EQ(at[2], "set conn 101=0");
    EXPECT_EQ(calls.back(), "prepare SELECT * FROM u");
}

}  // namespace

// The branches of the result-set describe that no data source here reaches
// (SQL Server, Oracle, DB2, Dremio, procedure calls, catalog pseudo-queries,
// failing services), through an odbc_vector that answers as such a data
// source would and records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "engine/query/table_describe.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/describe_fixture.h"

namespace {

using describe_test::column;

// ---- the scripted data source --------------------------------------------

struct script {
    // SQLNumResultCols answers from the front, but the front is popped only while more than one
    // answer is left, so the last one repeats for every later call: {0, 0, 3} gives 0, 0, 3, 3,
    // and so on. An empty queue answers 0.
    std::deque<int16_t> counts;            // SQLNumResultCols answers, in turn
    // A non-zero code makes the count fail: the call is still recorded, the diagnostics get
    // count_sqlstate, and the code is returned as is.
    int32_t count_rc = 0;                  // SQLNumResultCols return code
    std::string count_sqlstate = "42000";
    // An empty queue answers 100, the ODBC no-more-data code, so a procedure loop always ends once
    // its scripted results run out.
    std::deque<int32_t> more_results;      // SQLMoreResults return codes, in turn
    // Copied into the describe's entries by position, up to the number of entries the describe
    // asks for; entries beyond the script are left as the describe made them.
    std::vector<col_desc> columns;         // what the describe answers
    int32_t describe_rc = 0;
    // Read back through the statement-attribute service as four bytes, whatever attribute is asked
    // for.
    uint32_t max_rows = 0;                 // SQL_ATTR_MAX_ROWS
    // Applies only to option 0, the close; a drop always succeeds.
    int32_t close_rc = 0;                  // SQLFreeStmt(SQL_CLOSE)
    // Written through the bound target at the fetch; scanned_null makes the indicator -1
    // (SQL_NULL_DATA) instead of 8.
    double scanned = 0;                    // the scan's fetched value
    bool scanned_null = false;
};
// Reset in each SetUp, so no test sees another's script.
script g_script;
// The call log, in order; calls_take returns it and empties it.
std::vector<std::string> g_calls;
// Only its address is used: it is the connection handle, the statement handle and the handle every
// statement allocation returns.
int g_handle;

// Fills the diagnostics as a failing driver would. The sqlstate is copied with its terminator, six
// bytes, so callers pass five-character states. The text is written only when both a buffer and a
// length are given; for "42S02" it is "[scripted] 42S02 failed", 23 units long in either form.
void fail(diag_record* diag, const std::string& sqlstate, bool wide) {
    diag->native_error = 4711;
    std::memcpy(diag->sqlstate, sqlstate.c_str(), 6);
    const std::string text = "[scripted] " + sqlstate + " failed";
    if (!diag->msg_text || !diag->msg_length) return;
    // The text is ASCII, so each byte widens to one UTF-16 unit unchanged.
    if (wide) {  // a UTF-8 session's capture is UTF-16, its length in units
        auto* units = static_cast<char16_t*>(diag->msg_text);
        for (size_t i = 0; i < text.size(); ++i) units[i] = static_cast<char16_t>(text[i]);
        units[text.size()] = 0;
    } else {
        std::memcpy(diag->msg_text, text.c_str(), text.size() + 1);
    }
    *diag->msg_length = static_cast<int32_t>(text.size());
}

// The call is logged before the failure check, so a failed count still shows up as "numresultcols"
// in the expected call lists.
int32_t s_numresultcols(void*, int16_t* count, diag_record* diag) {
    g_calls.push_back("numresultcols");
    if (g_script.count_rc != 0) {
        // Only the count failure follows the host's session: on a UTF-8 session it writes UTF-16,
        // which is the text the failed-count test expects the engine to transcode back.
        fail(diag, g_script.count_sqlstate, host_session_utf8(standin::host()));
        return g_script.count_rc;
    }
    *count = g_script.counts.empty() ? int16_t{0} : g_script.counts.front();
    if (g_script.counts.size() > 1) g_script.counts.pop_front();
    return 0;
}
// The log line carries the describe's own entry count, so a test can check how many columns the
// engine asked for (e.g. "describecol 2").
int32_t s_describecol(conn_block*, void*, col_list* list, diag_record* diag) {
    g_calls.push_back("describecol " + std::to_string(list->count));
    // A failing describe records HY000 and returns the scripted code; nothing is copied into the
    // entries.
    if (g_script.describe_rc != 0) {
        fail(diag, "HY000", false);
        return g_script.describe_rc;
    }
    for (int32_t i = 0; i < list->count && i < static_cast<int32_t>(g_script.columns.size()); ++i)
        list->entries[i] = g_script.columns[static_cast<size_t>(i)];
    return 0;
}
// Pops one scripted code per call; -1 also fills the diagnostics so the engine has a failure
// message to report.
int32_t s_moreresults(void*, diag_record* diag) {
    g_calls.push_back("moreresults");
    const int32_t rc = g_script.more_results.empty() ? 100 : g_script.more_results.front();
    if (!g_script.more_results.empty()) g_script.more_results.pop_front();
    if (rc == -1) fail(diag, "HY000", false);
    return rc;
}
// Logs "conn" when a connection handle is passed and "ALL" when it is null, then the completion
// type: 1 is a rollback and 0 a commit in ODBC, as the tests expect.
int32_t s_endtran(conn_block*, void*, void* hdbc, int32_t completion, diag_record*) {
    g_calls.push_back(std::string("endtran ") + (hdbc ? "conn " : "ALL ") + std::to_string(completion));
    return 0;
}
// Always answers max_rows, whatever the attribute; the SQL Server test reads attribute 1, ODBC's
// maximum-rows attribute.
int32_t s_getstmtattr(conn_block*, void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_calls.push_back("get stmt " + std::to_string(attribute));
    std::memcpy(value, &g_script.max_rows, 4);
    return 0;
}
// ODBC passes integer attributes in the pointer itself, so the value is logged as a number: "set
// stmt 1=0" clears the row limit.
int32_t s_setstmtattr(conn_block*, void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_calls.push_back("set stmt " + std::to_string(attribute) + "=" + std::to_string(reinterpret_cast<intptr_t>(value)));
    return 0;
}
// Option 0 is ODBC's close and 1 its drop; only the close can be scripted to fail, with sqlstate
// 24000.
int32_t s_freestmt(conn_block*, void*, int32_t option, int32_t, diag_record* diag) {
    g_calls.push_back("free stmt " + std::to_string(option));
    if (option == 0 && g_script.close_rc != 0) {
        fail(diag, "24000", false);
        return g_script.close_rc;
    }
    return 0;
}
// Every statement allocation answers the same shared handle.
int32_t s_allocstmt(void*, void** hstmt, int32_t, diag_record*) {
    g_calls.push_back("alloc stmt");
    *hstmt = &g_handle;
    return 0;
}
// Logs exactly the given length of the text, so the scan test can compare the whole generated
// SELECT.
int32_t s_execdirect(stmt_ctx*, void*, const char* text, int32_t length, const char*, int32_t, diag_record*) {
    g_calls.push_back("execdirect " + std::string(text, static_cast<size_t>(length)));
    return 0;
}
// Set by the bind service and written by the fetch service, so the engine must bind before it
// fetches for the scripted value to land in its buffer.
double* g_bound_value = nullptr;
int64_t* g_bound_indicator = nullptr;
int32_t s_bindcol(void*, int32_t column, int32_t c_type, void* target, int64_t, int64_t* indicator, diag_record*) {
    g_calls.push_back("bindcol " + std::to_string(column) + " as " + std::to_string(c_type));
    g_bound_value = static_cast<double*>(target);
    g_bound_indicator = indicator;
    return 0;
}
// The indicator is 8, the size of a double, or -1 for a null result.
int32_t s_fetch(stmt_ctx*, void*, diag_record*) {
    g_calls.push_back("fetch");
    *g_bound_value = g_script.scanned;
    *g_bound_indicator = g_script.scanned_null ? -1 : 8;
    return 0;
}

// Global so that its address stays valid for as long as any test runs with it bound.
odbc_vector g_vector;

// Reset first, so every slot not listed below is empty and only these eleven services answer.
void bind_script() {
    g_vector = odbc_vector{};
    g_vector.slot[OV_SQLNUMRESULTCOLS] = reinterpret_cast<const void*>(&s_numresultcols);
    g_vector.slot[OV_SQLDESCRIBECOL] = reinterpret_cast<const void*>(&s_describecol);
    g_vector.slot[OV_SQLMORERESULTS] = reinterpret_cast<const void*>(&s_moreresults);
    g_vector.slot[OV_SQLENDTRAN] = reinterpret_cast<const void*>(&s_endtran);
    g_vector.slot[OV_SQLGETSTMTATTR] = reinterpret_cast<const void*>(&s_getstmtattr);
    g_vector.slot[OV_SQLSETSTMTATTR] = reinterpret_cast<const void*>(&s_setstmtattr);
    g_vector.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&s_freestmt);
    g_vector.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&s_allocstmt);
    g_vector.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&s_execdirect);
    g_vector.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&s_bindcol);
    g_vector.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&s_fetch);
    // Bound under the ODBC interface number, so the engine's ODBC service lookups reach the script
    // functions.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &g_vector);
}

// The qualified name of the open table, as duqualtbl writes it.
int32_t qualified_name(stmt_ctx* ctx, sql_buffer* sql) {
    // Takes the engine's SQL-buffer append from the connection's vector and appends the three
    // bytes "t" in double quotes, so a scan over table t ends in FROM "t".
    const auto append = ctx->conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    return append("\"t\"", 3, sql);
}

class DescribeScripted : public describe_test::describe_host {
protected:
    // The script and log are cleared and the vector bound before the open, so nothing from an
    // earlier test is replayed.
    void SetUp() override {
        describe_host::SetUp();
        g_script = script{};
        g_calls.clear();
        bind_script();
        // Slot 552 is given qualified_name, so any code that calls that slot gets the quoted name
        // "t".
        vector_->set_slot(552, reinterpret_cast<const void*>(&qualified_name));
        ASSERT_NO_FATAL_FAILURE(open_with("", "", {}));
        // Both handles point at the shared handle so the describe has a connection and a statement
        // to pass on; the scripted services never look at them.
        record.hdbc = &g_handle;
        first.hstmt = &g_handle;
        // Null until a describe builds a list; count() then answers -1, which tells "no list"
        // apart from a list of zero columns.
        first.columns = nullptr;
        table.described_count = table.visible_count = 0;
    }
    std::vector<std::string> calls_take() { return std::exchange(g_calls, {}); }
    int32_t count() const { return first.columns ? first.columns->count : -1; }
    // The session encoding of the running host, changed for one test.
    void session_encoding(int32_t encoding) {
        // Writes through the host's locale record; tests that change it set 20 back before they
        // end.
        const_cast<host_locale_record*>(standin::host()->locale)->session_encoding = encoding;
    }
};

// With a row limit of 10 the limit is read, cleared before the count and restored before the
// columns are described; with 0 only the read remains.
TEST_F(DescribeScripted, SqlServerDescribesWithMaxRowsClearedAndRestoresIt) {
    info->dbms_type = DBMS_SQLSERVER;
    g_script.max_rows = 10;
    g_script.counts = {2};
    g_script.columns = {column("a", 4, 10, 4), column("b", 12, 5, 5)};
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"get stmt 1", "set stmt 1=0", "numresultcols", "set stmt 1=10",
                                                      "describecol 2"}));
    EXPECT_EQ(table.described_count, 2);

    g_script.max_rows = 0;
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"get stmt 1", "numresultcols", "describecol 2"}));
}

// A count of zero is taken as one column only for Oracle; PostgreSQL and DB2 keep zero columns and
// zero visible columns.
TEST_F(DescribeScripted, AResultWithoutColumnsIsOneColumnOnOracleOnly) {
    struct case_ {
        uint32_t dbms_type;
        int32_t columns;
    };
    for (const case_ c : {case_{DBMS_ORACLE, 1}, case_{DBMS_POSTGRESQL, 0}, case_{DBMS_DB2, 0}}) {
        SCOPED_TRACE(c.dbms_type);
        info->dbms_type = c.dbms_type;
        g_script.counts = {0};
        g_script.columns = {column("x", 12, 1, 1)};
        ASSERT_EQ(duudesc(ctx), 0);
        EXPECT_EQ(count(), c.columns);
        EXPECT_EQ(table.visible_count, c.columns);
    }
}

// A procedure call's first results may be row counts: the describe moves on
// to the first result that has columns, or ends with none.
TEST_F(DescribeScripted, AProcedureCallIsDescribedFromItsFirstResultWithColumns) {
    first.flags = READ_DIRECT_EXEC;
    // Two row-count results, then one with three columns: count, more, count, more, count,
    // describe. The last count is repeated by the script but not asked again.
    g_script.counts = {0, 0, 3};
    g_script.more_results = {0, 0};
    g_script.columns = {column("a", 4, 10, 4), column("b", 4, 10, 4), column("c", 4, 10, 4)};
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "moreresults", "numresultcols", "moreresults",
                                                      "numresultcols", "describecol 3"}));

    g_script.counts = {0};
    // The single scripted count of 0 repeats, and the second more-results answers 100, so the
    // describe ends with an empty list.
    g_script.more_results = {0, 100};
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(count(), 0);

    ctx->not_found_probe = 1;  // no columns after a direct execute is no sign of a missing table
    g_script.counts = {0};
    // A failing more-results ends the describe with DBU_DESCRIBE even with the probe on.
    g_script.more_results = {-1};
    EXPECT_EQ(duudesc(ctx), DBU_DESCRIBE);
}

// A failed count ends this connection's transaction only; the UTF-16 text
// of the failure comes back as session text.
TEST_F(DescribeScripted, AFailedCountRollsBackThisConnectionOnly) {
    host_toolkit* tk = standin::host()->toolkit;
    // The transcoder turns the UTF-16 failure text into session text; the test releases it at its
    // end.
    engine->tc_utf16_to_session = tk->ops->nls_create_transcoder(tk, 25, 20);
    g_script.count_rc = -1;
    // Each sqlstate is run with the probe on and off, ten describes in all.
    for (const std::string sqlstate : {"42S02", "42P01", "HY000", "S1000", "42000"}) {
        SCOPED_TRACE(sqlstate);
        g_script.count_sqlstate = sqlstate;
        for (const bool probe : {true, false}) {
            ctx->not_found_probe = probe ? 1 : 0;
            describe_test::dravello_calls().clear();
            // A general error is a missing table only where the driver's own
            // words name it; this driver has none.
            const bool missing = probe && (sqlstate == "42S02" || sqlstate == "42P01");
            EXPECT_EQ(duudesc(ctx), missing ? DESCRIBE_NOT_FOUND : DBU_DESCRIBE);
            // Each failure makes exactly one rollback (completion 1) of this connection and never
            // an "ALL" rollback.
            EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "endtran conn 1"}));
            EXPECT_EQ(describe_test::dravello_calls(), (std::vector<std::string>{"cursors closed"}));
            const std::string message(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length));
            // rfind at position 0 checks that the message starts with the scripted text.
            EXPECT_EQ(message.rfind("[scripted] " + sqlstate + " failed", 0), 0u) << message;
        }
    }
    // Without a connection handle there is no transaction of this connection
    // to end; the environment's others are left alone.
    record.hdbc = nullptr;
    info->cursor_rollback_behavior = 2;
    describe_test::dravello_calls().clear();
    EXPECT_EQ(duudesc(ctx), DBU_DESCRIBE);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols"}));
    EXPECT_TRUE(describe_test::dravello_calls().empty()) << "the rollback preserves cursors";

    // A text that cannot be transcoded is that failure.
    record.hdbc = &g_handle;
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_take();
    // Conversions are made to fail with TC_BADCHAR; the describe returns that code instead of
    // DBU_DESCRIBE and traces the transcode failure.
    standin::fail_conversion(1, TC_BADCHAR);
    EXPECT_EQ(duudesc(ctx), TC_BADCHAR);
    standin::fail_conversion(0, 0);
    const auto lines = standin::trace_take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "XCODE"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "****ERROR***** Failed to transcode SQL Error Message"), lines.end());
    standin::trace_switch(TRACE_ODBC_CALLS, false);
    engine->tc_utf16_to_session->ops->release(engine->tc_utf16_to_session);
    engine->tc_utf16_to_session = nullptr;
}

// No rollback follows a failed describe service: the log ends at "describecol 1" and the driver's
// sqlstate is kept.
TEST_F(DescribeScripted, AFailedDescribeServiceIsADescribeErrorWithoutRollback) {
    g_script.counts = {1};
    g_script.describe_rc = -1;
    EXPECT_EQ(duudesc(ctx), DBU_DESCRIBE);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "describecol 1"}));
    EXPECT_EQ(std::string(ctx->error.sqlstate), "HY000");
}

TEST_F(DescribeScripted, Db2CommitsAfterDescribingAPreparedStatement) {
    info->dbms_type = DBMS_DB2;
    g_script.counts = {1};
    g_script.columns = {column("a", 4, 10, 4)};
    ASSERT_EQ(duudesc(ctx), 0);
    // A prepared statement on DB2 is committed (completion 0) after the describe, and the
    // cursors-closed notice follows.
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "describecol 1", "endtran conn 0"}));
    EXPECT_EQ(describe_test::dravello_calls(), (std::vector<std::string>{"cursors closed"}));

    // 2 is ODBC's preserve behaviour: the commit keeps cursors, so DRAVELLO hears nothing.
    info->cursor_commit_behavior = 2;
    describe_test::dravello_calls().clear();
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_TRUE(describe_test::dravello_calls().empty());

    // A direct execute is not committed after the describe.
    first.flags = READ_DIRECT_EXEC;
    calls_take();
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "describecol 1"}));
}

// The catalog pseudo-queries: the fixed ones ask the data source nothing,
// the described ones take the catalog's names.
TEST_F(DescribeScripted, CatalogPseudoQueriesGetTheirColumns) {
    struct case_ {
        uint32_t flag;
        std::vector<std::string> names;
        // asks is true where the query is described from the data source, which then makes one
        // recorded call; the fixed ones make none.
        bool asks;
    };
    const std::vector<case_> cases = {
        {READ_DATA_SOURCES, {"DATA_SOURCE_NAME", "DESCRIPTION"}, false},
        {READ_DBMS_INFO, {"SERVER", "VERSION"}, false},
        {READ_STATISTICS, {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "ROW_COUNT"}, false},
        {READ_NO_PRIMARY_KEYS, {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ"}, false},
        {READ_NO_FOREIGN_KEYS,
         {"PKTABLE_QUALIFIER", "PKTABLE_OWNER", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_QUALIFIER", "FKTABLE_OWNER",
          "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ"},
         false},
        {READ_PRIMARY_KEYS, {"TABLE_QUALIFIER", "TABLE_OWNER", "c3", "c4", "c5"}, true},
        {READ_FOREIGN_KEYS,
         {"PKTABLE_QUALIFIER", "PKTABLE_OWNER", "c3", "c4", "FKTABLE_QUALIFIER", "FKTABLE_OWNER", "c7", "c8", "c9"},
         true},
        {READ_INDEX_INFO,
         {"TABLE_QUALIFIER", "TABLE_OWNER", "c3", "UNIQUE", "c5", "c6", "SEQ_IN_INDEX", "COLUMN_NAME"}, true},
        {READ_TABLE_LIST, {"c1", "c2", "c3", "c4"}, true},
    };
    // Nine scripted names c1 to c9, so the expected lists show which positions keep the driver's
    // name and which the describe renames.
    for (int i = 1; i <= 9; ++i) g_script.columns.push_back(column("c" + std::to_string(i), 4, 10, 4));
    for (const case_& c : cases) {
        SCOPED_TRACE(c.flag);
        first.flags = c.flag;
        ASSERT_EQ(duudesc(ctx), 0);
        ASSERT_EQ(count(), static_cast<int32_t>(c.names.size()));
        for (size_t k = 0; k < c.names.size(); ++k) EXPECT_EQ(first.columns->entries[k].name, c.names[k]);
        EXPECT_EQ(calls_take().size(), c.asks ? 1u : 0u);
    }
    // The loop ends on the table list: its fourth column is VARCHAR (12) though the script
    // answered INTEGER.
    const col_desc* e = first.columns->entries;  // the table list
    EXPECT_EQ(e[3].sql_type, 12);
    first.flags = READ_DBMS_INFO;
    ASSERT_EQ(duudesc(ctx), 0);
    e = first.columns->entries;
    // The fixed DBMS-info columns: the version is a DOUBLE (8) of eight bytes, the server name 65
    // long and not nullable.
    EXPECT_EQ(e[1].sql_type, 8);
    EXPECT_EQ(e[1].octet_length, 8);
    EXPECT_EQ(e[0].column_size, 65u);
    EXPECT_EQ(e[0].nullable, 0);
    first.flags = READ_INDEX_INFO;
    ASSERT_EQ(duudesc(ctx), 0);
    // The index-info query also retypes: the index sequence becomes SMALLINT (5) and the column
    // name 128 bytes.
    EXPECT_EQ(first.columns->entries[6].sql_type, 5);
    EXPECT_EQ(first.columns->entries[7].octet_length, 128);
}

TEST_F(DescribeScripted, PerColumnFixUpsFollowTheOptionsAndTheSession) {
    g_script.counts = {6};
    // Six columns: CHAR, a TIMESTAMP with three fraction digits, a GUID, type -154, a VARCHAR past
    // the cap, and a BIGINT.
    g_script.columns = {column("c", 1, 10, 10),      column("ts", 93, 23, 16, 3), column("g", -11, 36, 36),
                        column("t2", -154, 16, 16),  column("big", 12, 99999, 99999), column("rid", -5, 19, 20)};
    first.flags = READ_HIDDEN_LAST;
    // The type table's size for TIMESTAMP is what the string-dates option sizes timestamps from
    // later in this test.
    info->type_table[93].column_size = 27;
    record.flags |= CONN_PRESERVE_GUID_NO;
    // The hidden last column counts as described but not visible: six described, five visible.
    ctx->open_flags = 0x10000000;  // an update open: the hidden column is not visible
    ASSERT_EQ(duudesc(ctx), 0);
    const col_desc* e = first.columns->entries;
    EXPECT_EQ(e[0].sql_type, 1);
    EXPECT_EQ(e[1].octet_length, 16);
    EXPECT_EQ(e[2].octet_length, 36) << "GUIDs are read as text on input opens only";
    EXPECT_EQ(e[3].octet_length, 12);
    // An oversized VARCHAR is capped at 32767 octets.
    EXPECT_EQ(e[4].octet_length, 32767);
    // With CONN_PRESERVE_GUID_NO the BIGINT becomes VARCHAR with its octet length, 20.
    EXPECT_EQ(e[5].sql_type, 12);
    EXPECT_EQ(e[5].column_size, 20u);
    EXPECT_EQ(e[5].octet_length, 20);
    EXPECT_EQ(table.described_count, 6);
    EXPECT_EQ(table.visible_count, 5);
    release_all();

    // A new input open with string dates and char-as-binary; the repeated count of 4 describes the
    // first four scripted columns.
    ASSERT_NO_FATAL_FAILURE(open_with("STRINGDATES=YES", "CHAR_AS_BINARY=YES", {}));
    record.hdbc = first.hstmt = &g_handle;
    first.flags = 0;
    g_script.counts = {4};
    ASSERT_EQ(duudesc(ctx), 0);
    e = first.columns->entries;
    EXPECT_EQ(e[0].sql_type, -3);
    EXPECT_EQ(e[1].sql_type, 12);
    // String dates make the timestamp VARCHAR, sized from the type table's 27 plus 6 octets.
    EXPECT_EQ(e[1].octet_length, 27 + 6);
    EXPECT_EQ(e[2].column_size, 38u);
    EXPECT_EQ(e[2].octet_length, 38);
    EXPECT_EQ(e[2].param_length, 38);
    EXPECT_EQ(e[3].sql_type, 12);
    // With no size in the type table the timestamp text falls back to 30 octets.
    info->type_table[93].column_size = 0;
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(first.columns->entries[1].octet_length, 30);
    EXPECT_EQ(table.visible_count, 4) << "an input open sees every column";
}

// NVARCHAR(20): a session without a UTF-16 transcoder keeps a character a
// byte, one with it three; a UTF-8 session keeps the driver's length.
TEST_F(DescribeScripted, WideTextOctetLengthsFollowTheSession) {
    g_script.counts = {1};
    g_script.columns = {column("nv", -9, 20, 80)};
    host_toolkit* tk = standin::host()->toolkit;
    struct case_ {
        int32_t encoding;
        bool transcoder;
        int64_t octets;
    };
    // Driver length 80 for 20 characters: one byte a character without a transcoder, three with
    // one, and the driver's 80 kept under encoding 20.
    for (const case_ c : {case_{28, false, 20}, case_{28, true, 60}, case_{20, false, 80}}) {
        SCOPED_TRACE(c.encoding);
        session_encoding(c.encoding);
        engine->tc_session_to_utf16 = c.transcoder ? tk->ops->nls_create_transcoder(tk, 20, 25) : nullptr;
        ASSERT_EQ(duudesc(ctx), 0);
        EXPECT_EQ(first.columns->entries[0].octet_length, c.octets);
        // Each case releases its own transcoder so the next starts without one.
        if (engine->tc_session_to_utf16) engine->tc_session_to_utf16->ops->release(engine->tc_session_to_utf16);
        engine->tc_session_to_utf16 = nullptr;
    }
    session_encoding(20);
}

// Dremio's described lengths are measured: one scan statement over the
// columns that have a length function; other data sources send none.
TEST_F(DescribeScripted, TheStringLengthScanMeasuresDremioColumns) {
    // The open is redone so the scan option takes effect.
    release_all();
    ASSERT_NO_FATAL_FAILURE(open_with("", "SCAN_STRINGS=YES", {}));
    record.hdbc = first.hstmt = &g_handle;
    ctx->table_name = "t";
    ctx->table_name_length = 1;
    info->dbms_type = DBMS_DREMIO;
    g_script.counts = {2};
    // Only the VARCHAR is measured; the INTEGER gets no length function.
    g_script.columns = {column("c", 12, 65536, 65536), column("i", 4, 10, 4)};
    g_script.scanned = 42;
    ASSERT_EQ(duudesc(ctx), 0);
    // The scan binds its one column as a double (8 in ODBC), fetches once and drops its statement
    // (free option 1).
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"numresultcols", "describecol 2", "alloc stmt",
                                                      "execdirect SELECT MAX(OCTET_LENGTH(c)) FROM \"t\"",
                                                      "bindcol 1 as 8", "fetch", "free stmt 1"}));
    // The measured maximum, 42, replaces the described 65536.
    EXPECT_EQ(first.columns->entries[0].octet_length, 42);

    // Outside UTF-8 the scan counts characters: an empty table gives one
    // character of the client's bytes per character.
    session_encoding(28);
    record.cl_max_bytes = 4;
    g_script.scanned_null = true;
    ASSERT_EQ(duudesc(ctx), 0);
    EXPECT_EQ(calls_take()[3], "execdirect SELECT MAX(LENGTH(c)) FROM \"t\"");
    // A null maximum gives one character at cl_max_bytes, 4 octets.
    EXPECT_EQ(first.columns->entries[0].octet_length, 4);
    session_encoding(20);

    // No other data source is scanned: no execdirect is logged.
    info->dbms_type = DBMS_SQLSERVER;
    ASSERT_EQ(duudesc(ctx), 0);
    for (const std::string& call : calls_take()) EXPECT_EQ(call.find("execdirect"), std::string::npos) << call;
}

TEST_F(DescribeScripted, TheEndOfADescribeClosesTheCursorAndReportsAFailedClose) {
    table.described_count = table.visible_count = 1;
    // The report closes the cursor with free option 0 and answers 0.
    EXPECT_EQ(dudesct_report(ctx), 0);
    EXPECT_EQ(calls_take(), (std::vector<std::string>{"free stmt 0"}));

    g_script.close_rc = -1;
    // A failed close still lets the report answer 0; only dudesct_closerr turns it into
    // DBU_CLOSERR and passes its message on.
    EXPECT_EQ(dudesct_report(ctx), 0);
    EXPECT_EQ(dudesct_closerr(ctx), DBU_CLOSERR);
    const std::string message(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length));
    EXPECT_EQ(standin::message_params(), (std::vector<std::string>{message}));
    calls_take();

    // Nothing to close: no describe table, DRAVELLO's mark, a running bulk
    // load, an interrupted statement, or no statement handle.
    for (const char* why : {"mark", "bulk load", "interrupted", "no handle", "no table"}) {
        SCOPED_TRACE(why);
        const std::string w = why;
        if (w == "mark") table.flags = TABLE_FLAG_NO_DESCRIBE_CLOSE;
        if (w == "bulk load") state.flags = STATE_BULK_LOAD_RUNNING;
        if (w == "interrupted") ctx->status = CTXSTAT_INTERRUPTED;
        if (w == "no handle") first.hstmt = nullptr;
        if (w == "no table") ctx->table = nullptr;
        EXPECT_EQ(dudesct_closerr(ctx), 0);
        EXPECT_TRUE(calls_take().empty());
        table.flags = 0;
        state.flags = 0;
        ctx->status = 0;
        first.hstmt = &g_handle;
        ctx->table = &table;
    }
    // Without an open's state both forms answer at once.
    ctx->state = nullptr;
    EXPECT_EQ(dudesct_report(ctx), 0);
    EXPECT_EQ(dudesct_closerr(ctx), 0);
    EXPECT_TRUE(calls_take().empty());
    ctx->state = &state;
}

TEST_F(DescribeScripted, TraceLinesNameEachStepAndItsOutcome) {
    ctx->table_name = "T1";
    ctx->table_name_length = 2;
    ctx->statement_number = 7;
    g_script.counts = {2};
    g_script.columns = {column("a", 4, 10, 4), column("b", 12, 5, 5)};
    standin::trace_switch(TRACE_DRIVER, true);
    standin::trace_take();
    ASSERT_EQ(duudesc(ctx), 0);
    ASSERT_EQ(describe_table(), 0);
    ASSERT_EQ(dudesct_closerr(ctx), 0);
    // The failed count's exit line shows the return code in hex, not SUCCESS.
    g_script.count_rc = -1;
    EXPECT_EQ(duudesc(ctx), DBU_DESCRIBE);
    // Without a table name the enter line leaves out the table part, as the last two expected
    // lines show.
    ctx->table_name = nullptr;
    EXPECT_EQ(dudesc(ctx), 0);
    standin::trace_switch(TRACE_DRIVER, false);
    EXPECT_EQ(standin::trace_take(),
              (std::vector<std::string>{"SQLSRV: Enter duudesc, table is T1, statement 7, connection 0",
                                        "SQLSRV: Exit duudesc, rc = SUCCESS, num_cols = 2",
                                        "SQLSRV: Enter dudesc, table is T1, statement 7, connection 0",
                                        "SQLSRV: Exit dudesc, rc = SUCCESS",
                                        "SQLSRV: Enter dudesct, table is T1, statement 7, connection 0",
                                        "SQLSRV: Exit dudesct, rc = SUCCESS",
                                        "SQLSRV: Enter duudesc, table is T1, statement 7, connection 0",
                                        "SQLSRV: Exit duudesc, rc = 0x80127807",
                                        "SQLSRV: Enter dudesc, statement 7, connection 0",
                                        "SQLSRV: Exit dudesc, rc = SUCCESS"}));
}

}  // namespace

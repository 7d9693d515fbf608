// The direct execute on a scripted data source: the pseudo-commands, the
// autocommit bracket, the statement handles, and how each ODBC answer maps
// to a status with its diagnosis kept for the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/query/direct_exec.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;

// Each test opens a connection on DBMS_SQLSERVER before it runs. exec keeps the text in buffer_, a
// NUL-terminated copy owned by the fixture, so duexec can rewrite it in place and text() can read
// the rewritten form after the call returns.
class PassThrough : public write_test::write_host {
protected:
    void SetUp() override {
        write_host::SetUp();
        open_on(DBMS_SQLSERVER);
    }
    int32_t exec(const std::string& text) {
        // The terminator is pushed after the characters because duexec receives only a char
        // pointer and no length. text() likewise reads up to that first NUL.
        buffer_.assign(text.begin(), text.end());
        buffer_.push_back('\0');
        return duexec(ctx, buffer_.data());
    }
    std::string text() const { return buffer_.data(); }
    std::vector<char> buffer_;
};

// Each row pairs a text with its status and the one ODBC call it should make. Leading blanks and a
// lower-case value are accepted, and 'COMMITTED' still commits. An unquoted or empty value, an
// unknown value, a missing second argument, an unknown option or an unknown command gives
// DBU_PSEUDO_INVALID and no call at all.
TEST_F(PassThrough, PseudoCommandsCallOdbcAndRunNoStatement) {
    struct row {
        const char* text;
        int32_t status;
        const char* call;  // the ODBC call made, "" none
    };
    const row rows[] = {
        {"ODBC::SQLTransact('COMMIT')", 0, "endtran 0"},
        {"  ODBC::SQLTransact(\"rollback\")", 0, "endtran 1"},
        {"ODBC::SQLTransact('COMMITTED')", 0, "endtran 0"},
        {"ODBC::SQLTransact(ROLLBACK)", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLTransact('')", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLTransact('SAVE')", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLSetConnectOption('AUTOCOMMIT','ON')", 0, "set 102=1"},
        {"ODBC::SQLSetConnectOption('autocommit', 'off')", 0, "set 102=0"},
        {"ODBC::SQLSetConnectOption('AUTOCOMMIT')", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLSetConnectOption('AUTOCOMMIT','MAYBE')", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLSetConnectOption('TRACE','ON')", DBU_PSEUDO_INVALID, ""},
        {"ODBC::SQLCommit('COMMIT')", DBU_PSEUDO_INVALID, ""},
    };
    // The record is cleared per row so each row is checked only against the calls its own text
    // made.
    for (const row& r : rows) {
        current().calls.clear();
        EXPECT_EQ(exec(r.text), r.status) << r.text;
        // An empty call string (first character NUL) expects an empty call list rather than a list
        // holding "".
        const std::vector<std::string> expected =
            *r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{};
        EXPECT_EQ(current().calls, expected) << r.text;
    }
}

// setattr_rc = -1 makes the scripted set-attribute call fail. The scripted diagnostic (native 77,
// state HY024) must reach ctx->error, and the AUTOCOMMIT line must be traced even though the call
// failed.
TEST_F(PassThrough, FailedPseudoCommandReportsItsDiagnosticAndTheAutocommitLineStillPrints) {
    current().setattr_rc = -1;
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    // Draining the trace here leaves only the lines of this exec for the later trace_take.
    standin::trace_take();
    EXPECT_EQ(exec("ODBC::SQLSetConnectOption('AUTOCOMMIT','ON')"), DBU_PSEUDO_FAILED);
    EXPECT_EQ(ctx->error.native_error, 77);
    EXPECT_STREQ(ctx->error.sqlstate, "HY024");
    EXPECT_NE(std::string(ctx->error.msg_text, ctx->error.msg_length).find("[scripted] HY024"), std::string::npos);
    const auto lines = standin::trace_take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SQLSRV: AUTOCOMMIT turned ON for connection " +
                                                        std::to_string(conn->connection_number) + "."),
              lines.end());
    // The statement log is switched back off so its setting does not reach the other tests.
    standin::trace_switch(TRACE_STATEMENT_LOG, false);
}

// The pseudo-command prefix is looked for only at the start of the text given to duexec. Inside an
// INSERT literal it is plain SQL, and duexec_statement runs a text that starts with it as one
// statement.
TEST_F(PassThrough, OdbcPrefixInsideAStatementIsSqlAndTheDriversOwnEntryNeverLooksForIt) {
    EXPECT_EQ(exec("INSERT INTO t VALUES ('ODBC::SQLTransact(''COMMIT'')')"), 0);
    EXPECT_EQ(statements(), (std::vector<std::string>{"INSERT INTO t VALUES ('ODBC::SQLTransact(''COMMIT'')')"}));
    // Clearing the record makes the second statements() check see only the DROP.
    current().calls.clear();
    std::string drop = "DROP TABLE ODBC::SQLTransact('COMMIT')";
    EXPECT_EQ(duexec_statement(ctx, drop.data()), 0);
    EXPECT_EQ(statements(), (std::vector<std::string>{"DROP TABLE ODBC::SQLTransact('COMMIT')"}));
}

// Both enclosing quotes become blanks, so the text keeps its length. With only a leading quote,
// that one is blanked and the tail is left as written.
TEST_F(PassThrough, EnclosingDoubleQuotesBecomeBlanks) {
    EXPECT_EQ(exec("\"UPDATE t SET a = 1\""), 0);
    EXPECT_EQ(text(), " UPDATE t SET a = 1 ");
    EXPECT_EQ(exec("\"UPDATE t SET b = 'x'"), 0);
    EXPECT_EQ(text(), " UPDATE t SET b = 'x'");
}

// A WHERE CURRENT OF statement is executed on the second handle, and "free 0" is still recorded
// after it.
TEST_F(PassThrough, PositionedStatementsRunOnTheSecondHandleButTheFirstIsClosed) {
    EXPECT_EQ(exec("DELETE FROM t WHERE CURRENT OF SQL_CUR1"), 0);
    EXPECT_EQ(current().calls, (std::vector<std::string>{"exec second DELETE FROM t WHERE CURRENT OF SQL_CUR1",
                                                         "free 0"}));
}

// With STATE_EXEC_AUTOCOMMIT set and autocommit off, the current value is read, turned on around
// the statement, and set back to 0 even though the statement fails. When it is already on, only
// the read is made.
TEST_F(PassThrough, AutocommitIsOnForTheStatementAloneWhenAskedAndRestoredAfterAFailure) {
    state.flags |= STATE_EXEC_AUTOCOMMIT;
    current().autocommit = 0;
    // The scripted answer for the DROP text is rc -1 with state 42S02 and native 3701, so the exec
    // maps to DBU_EXECUTE.
    current().answers = {{"DROP", -1, "42S02", 3701}};
    EXPECT_EQ(exec("DROP TABLE gone"), DBU_EXECUTE);
    EXPECT_EQ(current().calls, (std::vector<std::string>{"get 102", "set 102=1", "exec first DROP TABLE gone",
                                                         "set 102=0", "free 0", "get 1209"}));
    EXPECT_EQ(current().autocommit, 0u);

    current().calls.clear();
    current().autocommit = 1;
    EXPECT_EQ(exec("DROP TABLE gone"), DBU_EXECUTE);
    EXPECT_EQ(current().calls, (std::vector<std::string>{"get 102", "exec first DROP TABLE gone", "free 0", "get 1209"}))
        << "autocommit already on is left alone";
}

// Rows map an answer to a status and to what stays in ctx->error. The 01000 answers with native
// 5701 or 5703 under autocommit keep nothing. 01004 keeps its diagnostic (kind 5) but gives
// DBU_EXEC_INFO only with CONN_FLAG_AUTOCOMMIT set. rc 100 gives DBU_NODATA_WARN with native 100
// and state "100" (kind 3), and rc -1 gives DBU_EXECUTE with the driver's diagnostic.
TEST_F(PassThrough, EachAnswerMapsToItsStatusAndKeepsTheFirstDiagnostic) {
    struct row {
        int32_t rc;
        const char* sqlstate;
        int32_t native;
        uint32_t conn_flags;
        int32_t status;
        int32_t block_native;
        const char* block_sqlstate;
        int32_t kind;
    };
    const row rows[] = {
        {0, "", 0, 0, 0, 0, "", 0},
        // The database change of SQL Server is no warning.
        {1, "01000", 5701, CONN_FLAG_AUTOCOMMIT, 0, 0, "", 0},
        {1, "01000", 5703, CONN_FLAG_AUTOCOMMIT, 0, 0, "", 0},
        {1, "01004", 0, 0, 0, 1, "01004", 5},
        {1, "01004", 0, CONN_FLAG_AUTOCOMMIT, DBU_EXEC_INFO, 1, "01004", 5},
        {100, "", 0, 0, DBU_NODATA_WARN, 100, "100", 3},
        {-1, "42000", 102, 0, DBU_EXECUTE, 102, "42000", 5},
    };
    for (const row& r : rows) {
        // The error block and the exec_native/exec_sqlstate fields outlive a call, so they are
        // reset per row. Otherwise a row that keeps nothing would still see the previous row's
        // values.
        ctx->error = {};
        state.exec_native = 0;
        std::memset(state.exec_sqlstate, 0, 6);
        conn->flags = r.conn_flags;
        current().answers = {{"SELECT", r.rc, r.sqlstate, r.native}};
        EXPECT_EQ(exec("SELECT 1"), r.status) << r.rc << " " << r.sqlstate;
        EXPECT_EQ(ctx->error.native_error, r.block_native) << r.rc << " " << r.sqlstate;
        EXPECT_STREQ(ctx->error.sqlstate, r.block_sqlstate) << r.rc << " " << r.sqlstate;
        EXPECT_EQ(ctx->error.kind, r.kind) << r.rc << " " << r.sqlstate;
        // The state copies are checked only where a diagnostic is kept. An empty scripted state is
        // expected there as "0", as in the rc 100 row.
        if (r.kind != 0) {
            EXPECT_EQ(state.exec_native, r.native);
            EXPECT_STREQ(state.exec_sqlstate, *r.sqlstate ? r.sqlstate : "0");
        }
    }
}

// With ZOR_ODBC_SQL_PT_GIVE_ERROR set to YES, a no-data answer gives DBU_NODATA. Once it is unset,
// the same answer gives DBU_NODATA_WARN again, and unsetting it also keeps it out of later tests.
TEST_F(PassThrough, NoDataGivesTheErrorFormWhenTheSettingIsSet) {
    current().answers = {{"DELETE", 100, "", 0}};
    standin::env_set("ZOR_ODBC_SQL_PT_GIVE_ERROR", "YES");
    EXPECT_EQ(exec("DELETE FROM t"), DBU_NODATA);
    standin::env_unset("ZOR_ODBC_SQL_PT_GIVE_ERROR");
    EXPECT_EQ(exec("DELETE FROM t"), DBU_NODATA_WARN);
}

TEST_F(PassThrough, PendingCreateAsKeepsTheStatementTextAlsoAfterInformation) {
    record.flags |= CONN_CREATE_AS_PENDING;
    const std::string create = "CREATE TABLE X AS ( SELECT A FROM T ) DEFINITION ONLY";
    current().answers = {{"CREATE", 1, "01000", 0}};
    EXPECT_EQ(exec(create), 0);
    EXPECT_EQ(std::string(state.sql.text, state.sql.length), create);
    current().answers = {{"DELETE", 100, "", 0}};
    EXPECT_EQ(exec("DELETE FROM t"), 0) << "no data while a create-as waits";
}

TEST_F(PassThrough, RowCountLineUsesTheWholeCount) {
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    standin::trace_take();
    // 5000000000 is above 4294967295, so the expected line appears only if the count is printed at
    // its full width and not cut to 32 bits.
    current().rowcount = 5000000000LL;
    EXPECT_EQ(exec("UPDATE t SET a = 2"), 0);
    const auto lines = standin::trace_take();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "SQLSRV: 5000000000 row(s) affected by INSERT/UPDATE/DELETE or other statement."),
              lines.end());
    standin::trace_switch(TRACE_STATEMENT_LOG, false);
}

}  // namespace

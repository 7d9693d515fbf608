// The end of output on a scripted data source: when it commits, what it
// leaves untouched during a bulk load, the DB2 create-as fill, and how a
// failed commit is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/query/direct_exec.h"
#include "engine/write/end_output.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;
using strings = std::vector<std::string>;

// Fixture on an output open of a DBMS_ORACLE connection; the scripted source's calls, answers and
// statuses are reached through current().
class EndOutput : public write_test::write_host {
protected:
    void SetUp() override {
        write_host::SetUp();
        open_on(DBMS_ORACLE);
        ctx->open_flags = OPEN_OUTPUT;
    }
    // A pointer-sized count read from the vector slot; tests use differences.
    intptr_t cursor_notices() const {
        return reinterpret_cast<intptr_t>(vector_->slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT));
    }
};

TEST_F(EndOutput, CommitsOnlyWhenAutocommitIsOffOrUnknown) {
    struct row {
        uint32_t autocommit;
        int32_t getattr_rc;
        strings calls;
    };
    // Every row first records the attribute read "get 102"; autocommit 1 read successfully skips
    // the commit, 0 commits with "endtran 0", and a failed read (-1) commits as if autocommit were
    // off.
    const row rows[] = {
        {1, 0, {"get 102"}},
        {0, 0, {"get 102", "endtran 0"}},
        {1, -1, {"get 102", "endtran 0"}},  // a failing read counts as off
    };
    for (const row& r : rows) {
        // Calls are cleared per row so each list holds only that row's duforc.
        current().calls.clear();
        current().autocommit = r.autocommit;
        current().getattr_rc = r.getattr_rc;
        EXPECT_EQ(duforc(ctx), 0);
        EXPECT_EQ(current().calls, r.calls) << r.autocommit << " " << r.getattr_rc;
    }
}

TEST_F(EndOutput, RunningBulkLoadMakesNoCallAtAll) {
    // With the bulk-load flag set, duforc makes neither the attribute read nor the commit.
    state.flags |= STATE_BULK_LOAD_RUNNING;
    standin::trace_switch(TRACE_DRIVER, true);
    // Earlier trace lines are drained so the take after duforc holds only its own.
    standin::trace_take();
    EXPECT_EQ(duforc(ctx), 0);
    EXPECT_TRUE(current().calls.empty());
    const auto lines = standin::trace_take();
    EXPECT_EQ(lines.back(), "SQLSRV: Exit duforc (BULKLOAD), rc = SUCCESS");
    standin::trace_switch(TRACE_DRIVER, false);
}

TEST_F(EndOutput, ArrayFlagWithoutPendingRowsFlushesNothingAndCommits) {
    // The buffered-rows flag alone, with nothing pending, still lets the commit run.
    state.flags |= STATE_ROWS_BUFFERED;
    EXPECT_EQ(duforc(ctx), 0);
    EXPECT_FALSE(current().calls.empty()) << "the commit ran";
}

TEST_F(EndOutput, CursorNoticeUnlessTheDataSourcePreservesCursors) {
    for (int16_t behaviour : {int16_t{2}, int16_t{0}, int16_t{1}, int16_t{-1}}) {
        info->cursor_commit_behavior = behaviour;
        // The flag is cleared on each pass so it shows only this call; behaviour 2 gives neither a
        // notice nor the flag, while 0, 1 and -1 give both.
        record.flags &= ~CONN_COMMIT_CLOSED_CURSORS;
        const intptr_t before = cursor_notices();
        EXPECT_EQ(duforc(ctx), 0);
        const bool notice = behaviour != 2;
        EXPECT_EQ(cursor_notices() - before, notice ? 1 : 0) << behaviour;
        EXPECT_EQ((record.flags & CONN_COMMIT_CLOSED_CURSORS) != 0, notice) << behaviour;
    }
}

TEST_F(EndOutput, FailedCommitIsDbuCommitWithTheDiagnosticAsText) {
    // The scripted commit fails; duforc returns DBU_COMMIT and fills ctx->error from the scripted
    // diagnostic: native 99, SQLSTATE 08S01, ODBC kind.
    current().endtran_rc = -1;
    EXPECT_EQ(duforc(ctx), DBU_COMMIT);
    EXPECT_EQ(ctx->error.native_error, 99);
    EXPECT_STREQ(ctx->error.sqlstate, "08S01");
    EXPECT_EQ(ctx->error.kind, ERRKIND_ODBC);
    // Exactly one message parameter is passed, and it carries the diagnostic text.
    const auto params = standin::message_params();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_NE(params[0].find("[scripted] 08S01"), std::string::npos);
}

class EndOutputCreateAs : public EndOutput {
protected:
    // Marks a pending create-as for name on a DBMS_DB2 connection with CONN_DB2_BELOW_11, and
    // resets state.sql before the append so it holds only text, the statement duforc takes the
    // query from.
    void pending(const std::string& text, const char* name = "X") {
        info->dbms_type = DBMS_DB2;
        record.flags |= CONN_CREATE_AS_PENDING | CONN_DB2_BELOW_11;
        std::strcpy(record.create_as_name, name);
        ASSERT_EQ(vector_->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&state.sql), 0);
        ASSERT_EQ(vector_->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(
                      text.data(), static_cast<int32_t>(text.size()), &state.sql),
                  0);
    }
};

TEST_F(EndOutputCreateAs, FillsTheTableFromTheQueryThenCommits) {
    pending("CREATE TABLE \"X\" AS ( SELECT a FROM t ) DEFINITION ONLY");
    EXPECT_EQ(duforc(ctx), 0);
    // The query is the text between "AS ( " and " ) DEFINITION ONLY"; the plain name X is written
    // unquoted although the CREATE quoted it.
    EXPECT_EQ(statements(), strings{"INSERT INTO    X SELECT a FROM t"}) << "the query keeps its case";
    EXPECT_EQ(current().calls.back(), "endtran 0");
    EXPECT_FALSE(record.flags & CONN_CREATE_AS_PENDING);
}

TEST_F(EndOutputCreateAs, FailedFillDropsTheTableThroughTheNameWriterAndReturnsTheInsertStatus) {
    // A name with a space and a quote: the name writer encloses it and doubles the quote, in both
    // the INSERT and the DROP.
    pending("CREATE TABLE \"a b\"\"c\" AS ( SELECT a FROM t ) DEFINITION ONLY", "a b\"c");
    current().answers = {{"INSERT", -1, "42501", -551}};
    // The insert fails, so the table is dropped and duforc returns DBU_EXECUTE, keeping the
    // insert's native error -551.
    EXPECT_EQ(duforc(ctx), DBU_EXECUTE);
    EXPECT_EQ(statements(), (strings{"INSERT INTO    \"a b\"\"c\" SELECT a FROM t", "DROP TABLE \"a b\"\"c\""}));
    EXPECT_EQ(ctx->error.native_error, -551);
    EXPECT_EQ(current().calls.back(), "endtran 0") << "the commit still runs";
}

TEST_F(EndOutputCreateAs, MissingMarkerRunsNothingAndSays) {
    // Without the spaces inside the parentheses the marker is not found: no statement runs, a
    // message is issued, and the pending flag is still cleared.
    pending("CREATE TABLE X AS (SELECT a FROM t) DEFINITION ONLY");
    EXPECT_EQ(duforc(ctx), DBU_EXECUTE);
    EXPECT_TRUE(statements().empty());
    EXPECT_FALSE(record.flags & CONN_CREATE_AS_PENDING);
    EXPECT_FALSE(standin::message_params().empty());
}

TEST_F(EndOutputCreateAs, CreateAsThatFailedIsNotFilled) {
    pending("CREATE TABLE \"X\" AS ( SELECT a FROM t ) DEFINITION ONLY");
    // A create that failed leaves nothing to fill; duforc returns 0 and clears the pending flag.
    state.flags |= STATE_EXEC_FAILED;
    EXPECT_EQ(duforc(ctx), 0);
    EXPECT_TRUE(statements().empty());
    EXPECT_FALSE(record.flags & CONN_CREATE_AS_PENDING);
}

}  // namespace

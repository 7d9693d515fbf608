// Existence check, drop and rename on scripted data sources: the statement
// each DBMS gets, the answers that mean "no such table", the retries, and
// the diagnosis the caller is left with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/query/direct_exec.h"
#include "engine/query/table_manage.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;
using strings = std::vector<std::string>;

// The fixture adds nothing to write_host; open_on, release_all, statements, current and the ctx
// pointer used below come from there.
class TableExist : public write_test::write_host {};

// Table-driven: each row opens a library and dataset on one DBMS and checks the single statement
// duexist sends. USE_SP_TABLES=YES picks sp_tables, with the qualifier and owner taken from the
// dataset options, and KEEP_TABLE_NAMES quotes the name. The SQL Server plus Azure flag set uses
// sp_tables by default, and USE_SP_TABLES=NO turns that off. Every other case falls back to a
// SELECT that can return no rows, and DB2 read-only adds FOR READ ONLY.
TEST_F(TableExist, StatementOfEachMethod) {
    struct row {
        uint32_t dbms;
        const char* libname;
        const char* dataset;
        uint32_t second_flags;
        // The expected statements in order; every row here expects exactly one.
        strings statements;
    };
    const row rows[] = {
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES", "QUALIFIER=DB1 SCHEMA=dbo", 0,
         {"sp_tables @table_name =T1, @table_qualifier =DB1, @table_owner =dbo"}},
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES KEEP_TABLE_NAMES=YES", "", 0, {"sp_tables @table_name =\"T1\""}},
        // A temporary table carries its prefix and no qualifier.
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES", "QUALIFIER=DB1", CTX2_TEMPORARY_TABLE,
         {"sp_tables @table_name =##T1"}},
        {DBMS_SQLSERVER | DBMS_AZURE, "DB=x", "", 0, {"sp_tables @table_name =T1"}},
        {DBMS_SQLSERVER | DBMS_AZURE, "DB=x USE_SP_TABLES=NO", "", 0, {"SELECT * FROM T1 WHERE 0=1 "}},
        {DBMS_SQLSERVER, "DB=x", "", 0, {"SELECT * FROM T1 WHERE 0=1 "}},
        {DBMS_DB2 | DBMS_DB2_READONLY, "DB=x", "SCHEMA=S", 0, {"SELECT * FROM S.T1 WHERE 0=1  FOR READ ONLY "}},
        {DBMS_ORACLE, "DB=x", "", 0, {"SELECT * FROM T1 WHERE 0=1 "}},
    };
    for (const row& r : rows) {
        // Releases the previous row's open, so statements() holds only what this row's duexist
        // sent.
        release_all();
        open_on(r.dbms, r.libname, r.dataset);
        // Set after open_on, so the flag applies to this row only. The third row shows it adds the
        // ## prefix and drops the QUALIFIER.
        ctx->second_flags = r.second_flags;
        // No answers are scripted here, so every probe succeeds and 0 means the table was found.
        EXPECT_EQ(duexist(ctx), 0) << r.libname << " " << r.dataset;
        EXPECT_EQ(statements(), r.statements) << r.libname << " " << r.dataset;
    }
}

// Each row scripts one answer and checks duexist's verdict. SQL Server 42S02/208 and PostgreSQL
// 42P01 give TABLE_ABSENT, and DB2's -575 counts as existing. A link failure (08S01) or a timeout
// gives DBU_EXISTCHK. An Oracle probe with no result columns counts as absent. For sp_tables the
// last value decides: 100 gives TABLE_ABSENT and 0 gives 0.
TEST_F(TableExist, AnswersOfTheProbeAndOfSpTables) {
    struct row {
        uint32_t dbms;
        const char* libname;
        // One scripted reply: the statement prefix it matches, the return code, the SQLSTATE, the
        // native error, then optional trailing values.
        write_test::answer answer;
        int32_t expected;
    };
    const row rows[] = {
        {DBMS_SQLSERVER, "DB=x", {"SELECT", -1, "42S02", 208}, TABLE_ABSENT},
        {DBMS_POSTGRESQL, "DB=x", {"SELECT", -1, "42P01", 7}, TABLE_ABSENT},
        {DBMS_DB2, "DB=x", {"SELECT", -1, "51024", -575}, 0},  // an inoperative view exists
        {DBMS_DB2, "DB=x", {"SELECT", -1, "08S01", -30081}, DBU_EXISTCHK},
        {DBMS_ORACLE, "DB=x", {"SELECT", 0, "", 0, 0}, TABLE_ABSENT},  // no result columns
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES", {"sp_tables", 0, "", 0, 1, 100}, TABLE_ABSENT},
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES", {"sp_tables", 0, "", 0, 1, 0}, 0},
        {DBMS_SQLSERVER, "DB=x USE_SP_TABLES=YES", {"sp_tables", -1, "HYT00", 0}, DBU_EXISTCHK},
    };
    for (const row& r : rows) {
        release_all();
        open_on(r.dbms, r.libname);
        current().answers = {r.answer};
        EXPECT_EQ(duexist(ctx), r.expected) << r.answer.prefix << " " << r.answer.sqlstate;
        // Only a failed check is expected to leave the ODBC diagnosis in ctx->error; the absent
        // and present verdicts are not checked for it.
        if (r.expected == DBU_EXISTCHK) {
            EXPECT_EQ(std::string(ctx->error.sqlstate), r.answer.sqlstate);
            EXPECT_EQ(ctx->error.kind, ERRKIND_ODBC);
        }
        // Whatever the verdict, the log must contain "free 0", so the probe's cursor is released
        // on every path, failures included.
        EXPECT_NE(std::find(current().calls.begin(), current().calls.end(), "free 0"), current().calls.end())
            << "the probe's cursor is closed";
    }
}

// Even when the DB2 probe fails with -204 (table missing), the free is followed by an
// end-transaction call, and the closed-cursor counter is bumped once.
TEST_F(TableExist, Db2CommitsAfterTheProbeEvenForAMissingTable) {
    open_on(DBMS_DB2);
    // A commit behavior of 0 is the setting under which the test expects endtran after the free
    // and the counter slot at 1.
    info->cursor_commit_behavior = 0;
    current().answers = {{"SELECT", -1, "42704", -204}};
    EXPECT_EQ(duexist(ctx), TABLE_ABSENT);
    EXPECT_EQ(current().calls, (strings{"prepare SELECT * FROM T1 WHERE 0=1 ", "free 0", "endtran 0"}));
    // The slot keeps its count in a pointer-sized value, so it is cast back to an integer to
    // compare.
    EXPECT_EQ(reinterpret_cast<intptr_t>(vector_->slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT)), 1);
}

// DROP TABLE fails with the row's answer, and whether DROP VIEW follows depends on DBMS and error.
// SQL Server retries on native 3705 whatever the SQLSTATE, PostgreSQL retries on 42809, and
// Oracle's 42000/942 is not retried. When the view attempt also fails, the table attempt's
// diagnosis is what remains.
TEST_F(TableExist, DropRetriesAViewThroughTheDirectExecuteAndKeepsTheTableAttemptsDiagnosis) {
    struct row {
        uint32_t dbms;
        write_test::answer table_answer;
        int32_t view_rc;
        int32_t expected;
        // The number of statements the log must hold: 1 when no view retry happened, 2 when DROP
        // VIEW followed.
        size_t statements;
    };
    const row rows[] = {
        {DBMS_SQLSERVER, {"DROP  TABLE", -1, "42000", 3705}, 0, 0, 2},
        {DBMS_SQLSERVER, {"DROP  TABLE", -1, "S0001", 3705}, 0, 0, 2},  // by the native error alone
        {DBMS_POSTGRESQL, {"DROP  TABLE", -1, "42809", 7}, 0, 0, 2},
        {DBMS_ORACLE, {"DROP  TABLE", -1, "42000", 942}, 0, DBU_EXECUTE, 1},  // 42000 retries on SQL Server only
        {DBMS_POSTGRESQL, {"DROP  TABLE", -1, "42P01", 7}, -1, DBU_EXECUTE, 2},
    };
    for (const row& r : rows) {
        release_all();
        open_on(r.dbms);
        // Autocommit starts off, so the checks below can see it switched on for each DROP and
        // restored afterwards.
        current().autocommit = 0;
        // The view answer fails only when view_rc is -1. Its SQLSTATE 42P01 and native 8 differ
        // from every table answer, so the error checks prove which attempt's diagnosis survives.
        current().answers = {r.table_answer, {"DROP  VIEW", r.view_rc, "42P01", 8}};
        EXPECT_EQ(dudelm(ctx), r.expected) << r.table_answer.sqlstate;
        const strings all = statements();
        // ASSERT rather than EXPECT, because all[1] below would index past the end if fewer
        // statements ran.
        ASSERT_EQ(all.size(), r.statements) << r.table_answer.sqlstate;
        EXPECT_EQ(all[0], "DROP  TABLE T1");
        if (r.statements == 2) {
            EXPECT_EQ(all[1], "DROP  VIEW T1");
        }
        // Both attempts ran with autocommit on, and it was switched back.
        EXPECT_EQ(std::count(current().calls.begin(), current().calls.end(), "set 102=1"),
                  static_cast<long>(r.statements));
        EXPECT_EQ(current().autocommit, 0u);
        // For a failure the diagnosis must be the first answer's. For example, the last PostgreSQL
        // row expects native 7, not the view's 8.
        if (r.expected != 0) {
            EXPECT_EQ(std::string(ctx->error.sqlstate), r.table_answer.sqlstate);
            EXPECT_EQ(ctx->error.native_error, r.table_answer.native);
            EXPECT_EQ(ctx->error.kind, ERRKIND_ODBC);
        }
    }
}

// For an Oracle temporary table dudelm sends TRUNCATE before DROP. The second call scripts a
// TRUNCATE failure (native 54) and expects DBU_EXECUTE with no DROP sent.
TEST_F(TableExist, OracleTemporaryTableIsTruncatedFirstAndAFailedTruncateStopsTheDrop) {
    open_on(DBMS_ORACLE);
    ctx->second_flags = CTX2_TEMPORARY_TABLE;
    EXPECT_EQ(dudelm(ctx), 0);
    EXPECT_EQ(statements(), (strings{"TRUNCATE TABLE T1", "DROP  TABLE T1"}));
    // Clearing the call log makes statements() show only the second call's statements.
    current().calls.clear();
    current().answers = {{"TRUNCATE", -1, "42000", 54}};
    EXPECT_EQ(dudelm(ctx), DBU_EXECUTE);
    EXPECT_EQ(statements(), (strings{"TRUNCATE TABLE T1"}));
    EXPECT_EQ(ctx->error.native_error, 54);
}

// Copies both names into the short-form fields without a terminating nul and sets their lengths.
// Value-initialising the request leaves every other field, including the long forms and the flags,
// zero.
rename_request request(const char* old_name, const char* new_name) {
    rename_request r{};
    r.old_name.short_length = static_cast<int16_t>(std::strlen(old_name));
    std::memcpy(r.old_name.short_text, old_name, std::strlen(old_name));
    r.new_name.short_length = static_cast<int16_t>(std::strlen(new_name));
    std::memcpy(r.new_name.short_text, new_name, std::strlen(new_name));
    return r;
}

// Each row renames one table and checks the single statement and ctx's DBMS table name afterwards.
// Oracle uses RENAME, and PostgreSQL and Netezza use ALTER TABLE … RENAME TO. DB2 uses RENAME
// TABLE with only the old name qualified, while Teradata qualifies both names. SQL Server calls
// SP_RENAME, quoting both arguments under KEEP_TABLE_NAMES.
TEST_F(TableExist, RenameStatementOfEachDbms) {
    struct row {
        uint32_t dbms;
        const char* libname;
        const char* dataset;
        const char* old_name;
        const char* new_name;
        const char* statement;
        const char* names_after;  // the open's DBMS table name afterwards
    };
    const row rows[] = {
        {DBMS_ORACLE, "DB=x", "", "A", "B", "RENAME A TO B", "B"},
        {DBMS_POSTGRESQL, "DB=x", "SCHEMA=s", "a", "b", "ALTER TABLE s.a RENAME TO b", "b"},
        {DBMS_NETEZZA, "DB=x", "", "a", "b", "ALTER TABLE a RENAME TO b", "b"},
        {DBMS_DB2, "DB=x", "SCHEMA=S", "A", "B", "RENAME TABLE S.A TO B", "A"},
        {DBMS_TERADATA, "DB=x", "SCHEMA=S", "A", "B", "RENAME TABLE S.A TO S.B", "B"},
        {DBMS_SQLSERVER, "DB=x", "SCHEMA=dbo", "a", "b", "SP_RENAME dbo.a, b", "b"},
        {DBMS_SQLSERVER, "DB=x KEEP_TABLE_NAMES=YES", "SCHEMA=dbo", "a", "b", "SP_RENAME \"dbo.a\", \"b\"", "b"},
        // A quote inside a name is doubled inside SP_RENAME's quotes, and a
        // bare name that holds one is quoted.
        {DBMS_SQLSERVER, "DB=x KEEP_TABLE_NAMES=YES", "", "a\"b", "c", "SP_RENAME \"a\"\"b\", \"c\"", "c"},
        {DBMS_SQLSERVER, "DB=x", "", "a\"b", "c", "SP_RENAME \"a\"\"b\", c", "c"},
        {DBMS_SQLSERVER, "DB=x QUOTE_CHAR=\"[\"", "", "x[y", "z", "SP_RENAME [x[[y[, z", "z"},
    };
    // The last row shows a chosen quote character, [, used on both sides and doubled inside the
    // name: x[y becomes [x[[y[.
    for (const row& r : rows) {
        release_all();
        open_on(r.dbms, r.libname, r.dataset);
        rename_request rq = request(r.old_name, r.new_name);
        EXPECT_EQ(durnmm(ctx, &rq), 0) << r.statement;
        EXPECT_EQ(statements(), strings{r.statement});
        // DB2 is the only row whose name afterwards stays the old one, A; every other row expects
        // the new name.
        EXPECT_EQ(std::string(ctx->dbms_table_name, ctx->dbms_table_name_length), r.names_after) << r.statement;
    }
}

// A failed RENAME TABLE is retried once as RENAME VIEW. When that fails too, the error keeps the
// view attempt's native 3808, the reverse of the drop retry above.
TEST_F(TableExist, TeradataRetriesAFailedRenameAsAViewOnce) {
    open_on(DBMS_TERADATA);
    current().answers = {{"RENAME TABLE", -1, "42000", 3807}, {"RENAME VIEW", -1, "42000", 3808}};
    rename_request rq = request("A", "B");
    EXPECT_EQ(durnmm(ctx, &rq), DBU_EXECUTE);
    EXPECT_EQ(statements(), (strings{"RENAME TABLE A TO B", "RENAME VIEW A TO B"}));
    EXPECT_EQ(ctx->error.native_error, 3808);
}

// Access, Excel and text sources get DBU_NORENAME and send nothing. An Oracle rename with a long
// new name then keeps the short form while conn->name_form is unset, and uses the long text once
// it points at NAME_FORM_LONG.
TEST_F(TableExist, RenameIsRefusedWhereTheDataSourceCannotAndTheLongFormIsTakenWhenSwitchedOn) {
    for (uint32_t dbms : {DBMS_ACCESS, DBMS_EXCEL, DBMS_TEXT}) {
        release_all();
        open_on(dbms);
        rename_request rq = request("A", "B");
        EXPECT_EQ(durnmm(ctx, &rq), DBU_NORENAME);
        EXPECT_TRUE(statements().empty());
    }
    release_all();
    open_on(DBMS_ORACLE);
    rename_request rq = request("A", "B");
    const std::string long_name = "A_NAME_LONGER_THAN_THE_SHORT_FORM_HOLDS";
    // long_text points into long_name, which lives until both durnmm calls have returned.
    rq.new_name.long_text = long_name.c_str();
    rq.new_name.long_length = static_cast<int16_t>(long_name.size());
    rq.new_name.flags = RENAME_LONG_FORM;
    EXPECT_EQ(durnmm(ctx, &rq), 0);
    EXPECT_EQ(statements(), strings{"RENAME A TO B"}) << "the library's switch is off";
    // name_form is a pointer, so it is aimed at this local byte and reset to nullptr before the
    // test ends, leaving the connection no pointer to a dead local.
    const uint8_t long_form = NAME_FORM_LONG;
    conn->name_form = &long_form;
    current().calls.clear();
    EXPECT_EQ(durnmm(ctx, &rq), 0);
    EXPECT_EQ(statements(), strings{"RENAME A TO " + long_name});
    conn->name_form = nullptr;
}

}  // namespace

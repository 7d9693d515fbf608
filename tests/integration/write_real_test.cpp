// The write operations on the real drivers: pass-through statements and the
// pseudo-commands, existence, drop (with the view retry) and rename, the
// CREATE TABLE of a new output table read back from the catalog, and the
// commit at the end of output seen from a second connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/query/column_record.h"
#include "host/status_codes.h"
#include "tests/integration/write_real_fixture.h"
#include "tests/support/engine_session.h"

namespace {

using testenv::source;
constexpr int SLOT_DUOLOAD = 539;
constexpr int SLOT_DUFORC = 543;
constexpr int SLOT_DUOUTCOLS = 545;
constexpr int SLOT_DUDELM = 563;
constexpr int SLOT_DUEXIST = 594;
constexpr int SLOT_DURNMM = 608;
using ctx_op = int32_t (*)(stmt_ctx*);
using rename_op = int32_t (*)(stmt_ctx*, rename_request*);
// Status the existence operation returns for a name with neither table nor view behind it; the
// tests compare against it where a present name gives 0.
constexpr int32_t ABSENT = -12345;

// Every test here runs on these four sources, except the allocation sweep, which runs on SQLite
// only.
const auto k_all = {source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb};

// Gives each source its own table names, so "kst_pt" becomes "kst_pt_sl" on SQLite and "kst_pt_ma"
// on MariaDB; pg_unicode and any other kind get "_pu".
std::string suffix(const testenv::dsn_info& d) {
    switch (d.kind) {
        case source::sqlite: return "_sl";
        case source::pg_ansi: return "_pa";
        case source::mariadb: return "_ma";
        default: return "_pu";
    }
}

class PassThroughReal : public write_real::write_real_host {};

TEST_F(PassThroughReal, StatementsRunAndThePseudoCommandsSteerTheTransaction) {
    testenv::for_each_source(k_all, [&](const testenv::dsn_info& d) {
        const std::string t = "kst_pt" + suffix(d);
        testenv::odbc_link other(d);
        ASSERT_TRUE(other.ok);
        // Clears a table left by an earlier run; the result is not checked, since the table is
        // usually not there.
        other.exec(other.new_stmt(), "DROP TABLE " + t);
        conn_block* lib = connect(d);
        ASSERT_NE(lib, nullptr);
        stmt_ctx* ctx = open(lib, t);
        // The explicit COMMIT that follows settles the CREATE before autocommit goes off, so the
        // later rollback only has the insert to undo.
        EXPECT_EQ(exec(ctx, "CREATE TABLE " + t + " (a INTEGER)"), 0) << ctx->error.msg_text;
        EXPECT_EQ(exec(ctx, "ODBC::SQLTransact('COMMIT')"), 0);
        // With autocommit off, each insert stays pending until one of the transaction
        // pseudo-commands ends it.
        EXPECT_EQ(exec(ctx, "ODBC::SQLSetConnectOption('AUTOCOMMIT','OFF')"), 0);
        EXPECT_EQ(exec(ctx, "INSERT INTO " + t + " VALUES (1)"), 0);
        EXPECT_EQ(exec(ctx, "ODBC::SQLTransact('ROLLBACK')"), 0);
        // Counted through the second connection, which sees only committed rows.
        EXPECT_EQ(write_real::row_count(other, t), 0) << "rolled back";
        EXPECT_EQ(exec(ctx, "INSERT INTO " + t + " VALUES (2)"), 0);
        // The lower-case argument is expected to work like the upper-case one.
        EXPECT_EQ(exec(ctx, "ODBC::SQLTransact('commit')"), 0);
        EXPECT_EQ(write_real::row_count(other, t), 1) << "committed";
        // Autocommit goes back on, so the failing statement and the final drop do not run inside
        // an open transaction.
        EXPECT_EQ(exec(ctx, "ODBC::SQLSetConnectOption('AUTOCOMMIT','ON')"), 0);

        // A failing statement: its first diagnostic is kept for the caller.
        EXPECT_EQ(exec(ctx, "INSERT INTO kst_no_such_table VALUES (1)"), DBU_EXECUTE);
        // After a failed execute, the statement's own state keeps a SQLSTATE that differs from
        // "0", and the caller's error block gets a kind and a message of nonzero length.
        auto* state = static_cast<stmt_state*>(ctx->state);
        EXPECT_STRNE(state->exec_sqlstate, "0");
        EXPECT_EQ(ctx->error.kind, 5);
        EXPECT_GT(ctx->error.msg_length, 0);
        EXPECT_EQ(exec(ctx, "DROP TABLE " + t), 0);
        close(ctx);
        disconnect(lib);
    });
}

class TableExistReal : public write_real::write_real_host {};

TEST_F(TableExistReal, ExistsDropsViewsAndRenames) {
    testenv::for_each_source(k_all, [&](const testenv::dsn_info& d) {
        const std::string a = "kst_ex_a" + suffix(d), b = "kst_ex_b" + suffix(d), v = "kst_ex_v" + suffix(d);
        testenv::odbc_link other(d);
        ASSERT_TRUE(other.ok);
        // The view is dropped before its base table, because PostgreSQL refuses to drop a table
        // that a view still depends on.
        for (const std::string& name : {v}) other.exec(other.new_stmt(), "DROP VIEW " + name);
        for (const std::string& name : {a, b}) other.exec(other.new_stmt(), "DROP TABLE " + name);
        // The table and the view are made through the second connection, so the library only finds
        // them in the catalog.
        ASSERT_TRUE(other.exec(other.new_stmt(), "CREATE TABLE " + a + " (x INTEGER)"));
        ASSERT_TRUE(other.exec(other.new_stmt(), "CREATE VIEW " + v + " AS SELECT x FROM " + a));
        conn_block* lib = connect(d);
        ASSERT_NE(lib, nullptr);

        // Each name gets its own context; b's context is opened before that table exists and later
        // serves the existence checks and drops after the rename.
        stmt_ctx* ta = open(lib, a);
        stmt_ctx* tb = open(lib, b);
        stmt_ctx* tv = open(lib, v);
        EXPECT_EQ(op<ctx_op>(SLOT_DUEXIST, ta), 0);
        // The error text is streamed only to explain the failure if a missing table does not come
        // back as ABSENT.
        EXPECT_EQ(op<ctx_op>(SLOT_DUEXIST, tb), ABSENT) << tb->error.msg_text;
        EXPECT_EQ(op<ctx_op>(SLOT_DUEXIST, tv), 0) << "a view exists too";

        // The view is dropped by the retry, then the table renamed.
        EXPECT_EQ(op<ctx_op>(SLOT_DUDELM, tv), 0) << tv->error.msg_text;
        // Once dropped, the view is reported absent like a name that never existed.
        EXPECT_EQ(op<ctx_op>(SLOT_DUEXIST, tv), ABSENT);
        // The request is zero-filled, so each name needs only its bytes and an int16 length and no
        // terminator.
        rename_request rq{};
        std::memcpy(rq.old_name.short_text, a.data(), a.size());
        rq.old_name.short_length = static_cast<int16_t>(a.size());
        std::memcpy(rq.new_name.short_text, b.data(), b.size());
        rq.new_name.short_length = static_cast<int16_t>(b.size());
        // The rename runs through a's context, with both names taken from the request.
        EXPECT_EQ(op<rename_op>(SLOT_DURNMM, ta, &rq), 0) << ta->error.msg_text;
        // Through the second connection, b now exists empty (0 rows) and a is gone (-1).
        EXPECT_EQ(write_real::row_count(other, b), 0);
        EXPECT_EQ(write_real::row_count(other, a), -1);
        EXPECT_EQ(op<ctx_op>(SLOT_DUEXIST, tb), 0);

        // Dropping what is gone reports the data source's diagnosis.
        EXPECT_EQ(op<ctx_op>(SLOT_DUDELM, tb), 0);
        EXPECT_EQ(write_real::row_count(other, b), -1);
        // Dropping b a second time fails with DBU_EXECUTE and keeps the data source's SQLSTATE,
        // whose first character is set.
        EXPECT_EQ(op<ctx_op>(SLOT_DUDELM, tb), DBU_EXECUTE);
        EXPECT_EQ(tb->error.kind, 5);
        EXPECT_NE(tb->error.sqlstate[0], 0);
        // Each context is closed before the connection block is released.
        for (stmt_ctx* c : {ta, tb, tv}) close(c);
        disconnect(lib);
    });
}

// Builds the table description that the output operations read from ctx->table, from a short list
// of host columns.
class OutputCreateReal : public write_real::write_real_host {
protected:
    struct host_column {
        const char* name;
        uint8_t kind;
        int16_t width, decimals;
        int32_t format_class;
    };
    // columns_ and desc_ are members, so the pointers in ctx->table and desc_.columns stay valid
    // after describe returns and until the next describe rebuilds them.
    void describe(stmt_ctx* ctx, const std::vector<host_column>& columns) {
        columns_.clear();
        for (const host_column& c : columns) {
            table_column t{};
            t.name = c.name;
            t.name_length = static_cast<int16_t>(std::strlen(c.name));
            t.host_kind = c.kind;
            t.format_width = c.width;
            t.format_decimals = c.decimals;
            t.format_class = c.format_class;
            // Only a numeric column with no format class gets format kind 4; a dated numeric such
            // as "born" and every character column get 0.
            t.format_kind = c.kind == HOST_KIND_NUMERIC && c.format_class == 0 ? 4 : 0;
            // A numeric value always takes 8 bytes, whatever its display width; a character column
            // takes its width, so "label" gets 20.
            t.value_length = t.data_length = c.kind == HOST_KIND_NUMERIC ? 8 : c.width;
            columns_.push_back(t);
        }
        // Both counts are equal, so every described column is visible.
        desc_.visible_count = desc_.described_count = static_cast<int32_t>(columns_.size());
        desc_.columns = columns_.data();
        ctx->table = &desc_;
    }
    std::vector<table_column> columns_;
    table_desc desc_{};
};

TEST_F(OutputCreateReal, CreatedTableHasTheChosenColumnTypes) {
    // The width and decimals decide each type: "amount" (8, 2) becomes decimal(7,2) on MariaDB,
    // since the width counts the point; "qty" (width 6) fits an integer; "big" (width 12) needs
    // bigint or an exact 12-digit type.
    const std::vector<host_column> columns = {
        {"amount", HOST_KIND_NUMERIC, 8, 2, 0}, {"qty", HOST_KIND_NUMERIC, 6, 0, 0},
        {"big", HOST_KIND_NUMERIC, 12, 0, 0},   {"born", HOST_KIND_NUMERIC, 10, 0, FORMAT_CLASS_DATE},
        {"label", HOST_KIND_CHAR, 20, 0, 0},    {"ratio", HOST_KIND_NUMERIC, 0, 0, 0},
    };
    testenv::for_each_source(k_all, [&](const testenv::dsn_info& d) {
        const std::string t = "kst_oc" + suffix(d);
        testenv::odbc_link other(d);
        ASSERT_TRUE(other.ok);
        other.exec(other.new_stmt(), "DROP TABLE " + t);
        conn_block* lib = connect(d);
        ASSERT_NE(lib, nullptr);
        // The table was just dropped, so this output open has to create it.
        stmt_ctx* ctx = open(lib, t, "", OPEN_OUTPUT);
        describe(ctx, columns);
        // The columns must be handed over before the load, because the load creates the table from
        // them.
        ASSERT_EQ(op<ctx_op>(SLOT_DUOUTCOLS, ctx), 0);
        ASSERT_EQ(op<ctx_op>(SLOT_DUOLOAD, ctx), 0) << ctx->error.msg_text;
        // Where DDL is transactional the table comes with the rows' commit.
        if (d.kind != source::sqlite && d.kind != source::mariadb) {
            EXPECT_EQ(write_real::column_types(other, d.kind, t), std::vector<std::string>{});
        }
        // The end-of-output operation commits, and only then do the catalog queries below find the
        // columns on every source.
        ASSERT_EQ(op<ctx_op>(SLOT_DUFORC, ctx), 0) << ctx->error.msg_text;
        const std::vector<std::string> types = write_real::column_types(other, d.kind, t);
        const std::vector<std::string> expected =
            d.kind == source::sqlite
                // SQLite reports no exact numeric type: whole numbers go into
                // its 64-bit BIGINT, the others fall back to DOUBLE.
                ? std::vector<std::string>{"double", "integer", "bigint", "date", "varchar(20)", "double"}
            : d.kind == source::mariadb
                // An approximate column without precision and scale: DOUBLE(p,s) would round.
                ? std::vector<std::string>{"decimal(7,2)", "int(11)", "decimal(12,0)", "date", "varchar(20)", "double"}
                : std::vector<std::string>{"numeric", "integer", "numeric", "date", "character varying",
                                           "double precision"};
        EXPECT_EQ(types, expected);
        EXPECT_EQ(exec(ctx, "DROP TABLE " + t), 0);
        close(ctx);
        disconnect(lib);
    });
}

// Makes the nth allocation fail, for n from 1 upward, until the column hand-over and the create
// both get through with no failure injected, and checks each failed run for a negative status and
// unchanged block counts.
TEST_F(OutputCreateReal, AllocationFailuresOfTheColumnsAndTheCreateReturnTheirStatusAndLeakNothing) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const std::string t = "kst_oc_sweep";
    testenv::odbc_link other(d);
    ASSERT_TRUE(other.ok);
    other.exec(other.new_stmt(), "DROP TABLE " + t);
    conn_block* lib = connect(d);
    ASSERT_NE(lib, nullptr);
    bool created = false;
    // The loop stops at the first n beyond the number of allocations the two operations make; 200
    // only bounds a run that never succeeds.
    for (int64_t nth = 1; nth < 200 && !created; ++nth) {
        // The count is taken before open, so the context's own blocks must also be freed by close.
        const int64_t before = standin::blocks_outstanding();
        stmt_ctx* ctx = open(lib, t, "", OPEN_OUTPUT);
        ASSERT_NE(ctx, nullptr);
        describe(ctx, {{"a", HOST_KIND_NUMERIC, 8, 2, 0}, {"b", HOST_KIND_CHAR, 10, 0, 0}});
        standin::fail_allocation(nth);
        int32_t rc = op<ctx_op>(SLOT_DUOUTCOLS, ctx);
        // The load runs only if the hand-over succeeded, so rc holds the first failing status.
        if (rc == 0) rc = op<ctx_op>(SLOT_DUOLOAD, ctx);
        // Injection is switched off before the commit and close, so the sweep covers only the
        // hand-over and the create.
        standin::fail_allocation(0);
        created = rc == 0;
        if (created) {
            EXPECT_EQ(op<ctx_op>(SLOT_DUFORC, ctx), 0) << ctx->error.msg_text;
        }
        if (!created) {
            EXPECT_LT(rc, 0) << nth;
        }
        close(ctx);
        // After close the outstanding count must equal the count taken before, whichever
        // allocation failed.
        EXPECT_EQ(standin::blocks_outstanding(), before) << nth;
    }
    EXPECT_TRUE(created);
    // The table that was finally created is committed with no rows.
    EXPECT_EQ(write_real::row_count(other, t), 0);
    other.exec(other.new_stmt(), "DROP TABLE " + t);
    disconnect(lib);
}

class EndOutputReal : public write_real::write_real_host {};

TEST_F(EndOutputReal, CommitAtTheEndOfOutputIsSeenByASecondConnection) {
    testenv::for_each_source(k_all, [&](const testenv::dsn_info& d) {
        const std::string t = "kst_eo" + suffix(d);
        testenv::odbc_link other(d);
        ASSERT_TRUE(other.ok);
        other.exec(other.new_stmt(), "DROP TABLE " + t);
        // The table is created through the second connection, so only the insert depends on the
        // commit at the end of output.
        ASSERT_TRUE(other.exec(other.new_stmt(), "CREATE TABLE " + t + " (a INTEGER)"));
        // With autocommit off, the insert stays pending until the end-of-output operation commits
        // it.
        conn_block* lib = connect(d, "AUTOCOMMIT=NO");
        ASSERT_NE(lib, nullptr);
        stmt_ctx* ctx = open(lib, t, "", OPEN_OUTPUT);
        EXPECT_EQ(exec(ctx, "INSERT INTO " + t + " VALUES (7)"), 0);
        EXPECT_EQ(op<ctx_op>(SLOT_DUFORC, ctx), 0) << ctx->error.msg_text;
        // The row is visible before close and disconnect, so it was the end-of-output operation
        // that committed it.
        EXPECT_EQ(write_real::row_count(other, t), 1);
        close(ctx);
        disconnect(lib);
        other.exec(other.new_stmt(), "DROP TABLE " + t);
    });
}

}  // namespace

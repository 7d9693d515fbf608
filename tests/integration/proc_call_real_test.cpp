// Stored-procedure calls through pass-through on PostgreSQL: the :name
// arguments bound from macro variables, the output parameters handed back,
// over both psqlODBC drivers.
#include <gtest/gtest.h>

#include <string>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/write_real_fixture.h"
#include "tests/support/engine_session.h"

namespace {

using testenv::source;

std::string macro(const std::string& name) {
    std::string value;
    return standin::macro_lookup(name, &value) ? value : "<unset>";
}

class ProcCallReal : public write_real::write_real_host {
protected:
    void make_routines(const testenv::dsn_info& d) {
        testenv::odbc_link side(d);
        ASSERT_TRUE(side.ok);
        const char* ddl[] = {
            "CREATE OR REPLACE PROCEDURE kst_proc_add(a integer, INOUT total integer, INOUT label varchar(10)) "
            "LANGUAGE plpgsql AS $$ BEGIN total := total + a; label := 'sum' || a; END $$",
            "CREATE OR REPLACE FUNCTION kst_fn_out(a integer, b varchar(12), OUT doubled integer, OUT tagged text, "
            "OUT ratio double precision) AS $$ SELECT a * 2, '<' || b || '>', a / 4.0 $$ LANGUAGE sql",
            "CREATE OR REPLACE FUNCTION kst_fn_ret(a integer) RETURNS integer AS $$ SELECT a + 100 $$ LANGUAGE sql",
            "CREATE OR REPLACE FUNCTION kstXfn_ret(a integer, b integer) RETURNS integer AS $$ SELECT a $$ LANGUAGE sql",
            "CREATE OR REPLACE FUNCTION kst_fn_echo(a varchar(10)) RETURNS varchar AS $$ SELECT coalesce(a, 'null') $$ "
            "LANGUAGE sql",
        };
        for (const char* s : ddl) side.exec(side.new_stmt(), s);
    }
};

// Which call forms psqlODBC maps: a procedure runs with plain CALL (its
// INOUT values come back); a function with OUT parameters or a return value
// needs the canonical {CALL ...} form, which psqlODBC turns into a SELECT.
TEST_F(ProcCallReal, ParametersGoInAndComeBack) {
    testenv::for_each_source({source::pg_ansi}, [&](const testenv::dsn_info& d) {
        make_routines(d);
        conn_block* lib = connect(d);
        ASSERT_NE(lib, nullptr);
        stmt_ctx* ctx = open(lib, "kst_proc");
        standin::macro_set("A", "5");
        standin::macro_set("TOTAL", "10");
        standin::macro_set("LABEL", "x");
        EXPECT_EQ(exec(ctx, "CALL kst_proc_add(:a, :total, :label)"), 0) << ctx->error.msg_text;
        EXPECT_EQ(macro("TOTAL"), "15");
        EXPECT_EQ(macro("LABEL"), "sum5");
        EXPECT_EQ(exec(ctx, "{:rc = CALL kst_fn_ret(:a)}"), 0) << ctx->error.msg_text;
        EXPECT_EQ(macro("RC"), "105");
        EXPECT_EQ(exec(ctx, "{CALL kst_fn_out(:a, :label, :doubled, :tagged, :ratio)}"), 0) << ctx->error.msg_text;
        EXPECT_EQ(macro("DOUBLED"), "10");
        EXPECT_EQ(macro("TAGGED"), "<sum5>");
        EXPECT_EQ(macro("RATIO"), "1.25");
        // A failed call writes nothing back.
        EXPECT_EQ(exec(ctx, "CALL kst_fn_out(:a, :label, :doubled, :tagged, :ratio)"), DBU_EXECUTE);
        EXPECT_EQ(macro("DOUBLED"), "10");
        // An undefined input goes as NULL.
        EXPECT_EQ(exec(ctx, "{:rc = CALL kst_fn_echo(:kst_not_defined)}"), 0) << ctx->error.msg_text;
        EXPECT_EQ(macro("RC"), "null");
        close(ctx);
        disconnect(lib);
    });
}

// A call read as a pass-through query: its result set is the host's to
// read, and its outputs come back when the cursor closes, after it.
TEST(ProcCallRead, OutputsComeBackWhenTheReadEnds) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, {"CREATE OR REPLACE PROCEDURE kst_rproc(a integer, INOUT total integer) LANGUAGE plpgsql AS "
                  "$$ BEGIN total := total + a; END $$"});
    ASSERT_EQ(s.connect(d, "AUTOCOMMIT=YES"), 0);
    s.library()->usage = CONN_USAGE_PASS_THROUGH;
    standin::macro_set("A", "5");
    standin::macro_set("TOTAL", "10");
    table_cursor* cursor = nullptr;
    ASSERT_EQ(s.open("CALL kst_rproc(:a, :total)", "", {}, READREQ_PASS_THROUGH, &cursor), 0)
        << standin::status_message(-1);
    EXPECT_EQ(s.ops()->next_row(s.vector(), cursor), 0);
    EXPECT_EQ(s.ops()->next_row(s.vector(), cursor), X_WEOF);
    EXPECT_EQ(macro("TOTAL"), "10") << "not before the read ends";
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    EXPECT_EQ(macro("TOTAL"), "15");
    s.run_sql(d, {"DROP PROCEDURE kst_rproc"});
}

}  // namespace

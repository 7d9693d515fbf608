// SQL submission through the real drivers: prepare, execute and execute
// direct with their trace lines, the comment prefix, the statement log, the
// UTF-16 text of a UTF-8 session and the hand-off to the statement worker.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/module_form.h"
#include "host/status_codes.h"
#include "odbclayer/sql_submit.h"
#include "platform/host/standin.h"
#include "tests/platform/host_test_support.h"
#include "tests/vallomir/odbc_fixture.h"
#include "tests/vallomir/submit_fixture.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

using testenv::source;

class Submit : public testing::Test {
protected:
    void start(int32_t encoding = ENC_LATIN1) {
        standin::host_options options;
        options.session_encoding = encoding;
        hv = standin::host_start(options);
        mcn_main(hv, nullptr);
        vt::use_utf8_process_locale();
        eng = std::make_unique<sub::engine>(hv);
    }
    void TearDown() override {
        eng.reset();
        if (!hv) return;
        EXPECT_EQ(standin::macro_values_outstanding(), 0);
        EXPECT_EQ(standin::blocks_outstanding(), 0);
        standin::host_stop();
    }

    int32_t prepare(SQLHSTMT s, const std::string& sql) {
        return trc_sqlprepare(eng->ctx(), s, sql.c_str(), SQL_NTS, &diag.rec);
    }
    int32_t execute(SQLHSTMT s) { return trc_sqlexecute(eng->ctx(), s, &diag.rec); }
    int32_t execdirect(SQLHSTMT s, const std::string& sql) {
        return trc_sqlexecdirect(eng->ctx(), s, sql.c_str(), SQL_NTS, nullptr, 0, &diag.rec);
    }

    void fresh_diag() {
        diag.rec = {};
        diag.rec.msg_text = diag.text.get();
        diag.rec.msg_length = &diag.length;
    }

    host_vector* hv = nullptr;
    std::unique_ptr<sub::engine> eng;
    vt::narrow_diag diag{static_cast<size_t>(2 * DIAG_TEXT_LIMIT)};  // room for a wide capture too
};

// The first column of every row of the statement's result, then the cursor closed.
std::vector<std::string> rows_of(SQLHSTMT s) {
    std::vector<std::string> out;
    char value[256];
    SQLLEN indicator = 0;
    while (SQL_SUCCEEDED(SQLFetch(s))) {
        SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        out.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
    }
    SQLFreeStmt(s, SQL_CLOSE);
    return out;
}

// ---- trace lines -------------------------------------------------------------

TEST_F(Submit, PrepareAndExecuteTraceTheirCallsTimeThemAndCallTheHooks) {
    start();
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::clock_manual(0, 250'000'000);
    eng->ctx()->timer_on = 1;
    SQLHSTMT s = conn.new_stmt();

    const char text[] = "SELECT 1 UNION SELECT 2";
    ASSERT_EQ(trc_sqlprepare(eng->ctx(), s, text, 8, &diag.rec), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"1"});  // the length bounds the statement
    ASSERT_EQ(prepare(s, "SELECT 2"), SQL_SUCCESS);

    const std::vector<std::string> expected = {
        "SQLSRV: ENTER SQLPrepare",
        "             0x@",
        "             0x@ [       8] \"SELECT 1\"",
        "                              8",
        "SQLSRV: EXIT SQLPrepare with return code 0 (SQL_SUCCESS)",
        "             0x@",
        "             0x@ [       8] \"SELECT 1\"",
        "                              8",
        "SQLSRV: ENTER SQLExecute",
        "             0x@",
        "SQLSRV: EXIT SQLExecute with return code 0 (SQL_SUCCESS)",
        "             0x@",
        "SQLSRV: ENTER SQLPrepare",
        "             0x@",
        "             0x@ [SQL_NTS] \"SELECT 2\"",
        "                             -3  SQL_NTS",
        "SQLSRV: EXIT SQLPrepare with return code 0 (SQL_SUCCESS)",
        "             0x@",
        "             0x@ [SQL_NTS] \"SELECT 2\"",
        "                             -3  SQL_NTS",
    };
    EXPECT_EQ(sub::masked_trace(), expected);
    auto hooks = sub::hooks_take();
    ASSERT_EQ(hooks.size(), 6u);
    for (size_t i = 0; i < hooks.size(); ++i) {
        EXPECT_EQ(hooks[i].begin, i % 2 == 0);
        EXPECT_EQ(hooks[i].kind, 8);
        EXPECT_EQ(hooks[i].lock, nullptr);
    }
    EXPECT_DOUBLE_EQ(eng->ctx()->prepare_timer.total, 0.5);
    EXPECT_DOUBLE_EQ(eng->ctx()->execute_timer.last, 0.25);
}

TEST_F(Submit, ExecDirectClosesTheCursorFirstAndHoldsTheConnectionLockForItsHooks) {
    start();
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    SQLHSTMT s = conn.new_stmt();
    ASSERT_EQ(execdirect(s, "SELECT 1"), SQL_SUCCESS);
    // The open cursor of the first statement is closed by the second.
    ASSERT_EQ(execdirect(s, "SELECT 2"), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"2"});

    auto lines = sub::masked_trace();
    const std::vector<std::string> expected = {
        "SQLSRV: ENTER SQLFreeStmt",
        "             0x@",
        "                              0 <SQL_CLOSE>",
        "SQLSRV: EXIT SQLFreeStmt with return code 0 (SQL_SUCCESS)",
        "             0x@",
        "                              0 <SQL_CLOSE>",
        "SQLSRV: ENTER SQLExecDirect",
        "             0x@",
        "             0x@ [SQL_NTS] \"SELECT 2\"",
        "                             -3",
        "SQLSRV: EXIT SQLExecDirect with return code 0 (SQL_SUCCESS)",
        "             0x@",
        "             0x@ [SQL_NTS] \"SELECT 2\"",
        "                             -3",
    };
    ASSERT_EQ(lines.size(), 2 * expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(expected.size()), lines.end()), expected);
    for (const auto& h : sub::hooks_take()) EXPECT_EQ(h.lock, &eng->connection().lock);
}

TEST_F(Submit, AFailedCursorCloseSubmitsNothingLogsNothingAndAnswersItsOwnCode) {
    start();
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    EXPECT_EQ(execdirect(SQL_NULL_HSTMT, "CREATE TABLE never (a int)"), SQL_INVALID_HANDLE);
    auto lines = sub::masked_trace();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "SQLSRV: EXIT SQLFreeStmt with return code -2 (SQL_INVALID_HANDLE)");
    EXPECT_EQ(eng->log_seq(), 1);
    EXPECT_EQ(sub::hooks_take().size(), 2u);  // the hooks and the timer still run
    EXPECT_TRUE(diag.cleared());
}

// ---- the drivers -------------------------------------------------------------

struct session_text {
    int32_t encoding;
    const char* column;   // a quoted identifier in the session encoding
    const char* literal;  // a character value in the session encoding
};
const session_text UTF8_TEXT = {ENC_UTF8, "\"n\xC3\xA4m\xC3\xA9\"", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"};
const session_text LATIN1_TEXT = {ENC_LATIN1, "\"n\xE4m\xE9\"", "Gr\xFC\xDF" "e"};

class SubmitEverywhere : public Submit, public testing::WithParamInterface<std::tuple<source, bool>> {
protected:
    source kind() const { return std::get<0>(GetParam()); }
    bool utf8() const { return std::get<1>(GetParam()); }
    const session_text& text() const { return utf8() ? UTF8_TEXT : LATIN1_TEXT; }
    // A single-byte session speaks Latin-1 to the server.
    void speak_session_encoding(vt::connection& conn) const {
        if (!utf8() && kind() != source::sqlite) conn.exec("SET client_encoding TO 'LATIN1'");
    }
    // Runs the body on the calling thread, then with a statement worker.
    template <typename Body>
    void on_both_threads(Body body) {
        watchdog dog(std::chrono::seconds(60));
        for (bool with_worker : {false, true}) {
            SCOPED_TRACE(with_worker ? "with the worker" : "on the calling thread");
            std::unique_ptr<sub::worker> w;
            if (with_worker) w = std::make_unique<sub::worker>(hv, *eng);
            body(w.get());
        }
    }
};

// Non-ASCII identifiers and literals survive prepare, execute and execute
// direct, through the wide calls in a UTF-8 session and the narrow ones in
// a single-byte session, with or without the statement worker.
TEST_P(SubmitEverywhere, NonAsciiStatementsRunInTheSessionEncoding) {
    const session_text& t = text();
    start(t.encoding);
    VT_CONNECT(conn, kind());
    speak_session_encoding(conn);
    on_both_threads([&](sub::worker* w) {
        const std::string table = conn.new_table("nonascii");
        SQLHSTMT s = conn.new_stmt();
        ASSERT_EQ(execdirect(s, "CREATE TABLE " + table + " (" + t.column + " varchar(20))"), SQL_SUCCESS);
        ASSERT_EQ(prepare(s, "INSERT INTO " + table + " (" + t.column + ") VALUES ('" + t.literal + "')"),
                  SQL_SUCCESS);
        ASSERT_EQ(execute(s), SQL_SUCCESS);
        ASSERT_EQ(execute(s), SQL_SUCCESS);
        ASSERT_EQ(execdirect(s, std::string("SELECT ") + t.column + " FROM " + table), SQL_SUCCESS);
        EXPECT_EQ(rows_of(s), (std::vector<std::string>{t.literal, t.literal}));
        if (w) {
            const std::vector<int32_t> ops = utf8() ? std::vector<int32_t>{WRK_EXECDIRECTW, WRK_PREPAREW, WRK_EXECUTE,
                                                                            WRK_EXECUTE, WRK_EXECDIRECTW}
                                                    : std::vector<int32_t>{WRK_EXECDIRECT, WRK_PREPARE, WRK_EXECUTE,
                                                                            WRK_EXECUTE, WRK_EXECDIRECT};
            EXPECT_EQ(w->ops_seen(), ops);
        }
    });
}

// A failed statement leaves its diagnostics in the caller's record, as text
// in the session encoding also after a wide call.
TEST_P(SubmitEverywhere, AFailingStatementLeavesItsDiagnosticsInSessionText) {
    start(text().encoding);
    VT_CONNECT(conn, kind());
    speak_session_encoding(conn);
    const std::string utf8_missing = "kst_missing_\xC3\xBC";
    const std::string missing = utf8() ? utf8_missing : "kst_missing_\xFC";
    on_both_threads([&](sub::worker*) {
        SQLHSTMT s = conn.new_stmt();
        fresh_diag();
        ASSERT_EQ(execdirect(s, "SELECT * FROM " + missing), SQL_ERROR);
        const std::string message = diag.str();
        // The SQLite driver takes single-byte text as Latin-1 but words its
        // messages in UTF-8.
        EXPECT_NE(message.find(kind() == source::sqlite ? utf8_missing : missing), std::string::npos) << message;
        EXPECT_EQ(diag.length, static_cast<int32_t>(message.size()) + 1) << "the length counts the terminator";
        EXPECT_EQ(vt::sqlstate_of(diag.rec), kind() == source::sqlite ? "HY000" : "42P01");

        // A prepare fails at once or, where the driver defers it, at the
        // execute. (psqlODBC leaks a prepared statement that fails to
        // execute, so only SQLite shows this.)
        if (kind() != source::sqlite) return;
        fresh_diag();  // a capture drops a native error the record has seen
        int32_t rc = prepare(s, "SELEC 1");
        if (rc == SQL_SUCCESS) rc = execute(s);
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_NE(diag.str().find("SELEC"), std::string::npos) << diag.str();
    });
}

INSTANTIATE_TEST_SUITE_P(Drivers, SubmitEverywhere,
                         testing::Combine(testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode),
                                          testing::Bool()),
                         [](const auto& info) {
                             std::string name = testenv::source_name(std::get<0>(info.param));
                             std::string out;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             return out + (std::get<1>(info.param) ? "Utf8" : "Latin1");
                         });

// ---- the comment prefix --------------------------------------------------------

TEST_F(Submit, TheCommentValueGoesInFrontOfTheStatement) {
    start();
    VT_CONNECT(conn, source::sqlite);
    standin::macro_set("SQLSERVER_SQL_COMMENT", "hello");
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    SQLHSTMT s = conn.new_stmt();
    ASSERT_EQ(prepare(s, "SELECT 1"), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"1"});
    auto lines = sub::masked_trace();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], "/* hello */ SELECT 1");  // the statement log
    EXPECT_EQ(lines[6], "             0x@ [      20] \"/* hello */ SELECT 1\"");
    EXPECT_EQ(lines[7], "                             20");
    EXPECT_EQ(eng->eng().comment_cap, 21);

    // A missing statement or a bad length stays the failure it is, not an
    // empty statement behind the comment.
    EXPECT_EQ(trc_sqlprepare(eng->ctx(), s, nullptr, SQL_NTS, &diag.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(diag.rec), "HY009");
    fresh_diag();
    EXPECT_EQ(trc_sqlexecdirect(eng->ctx(), s, "SELECT 1", -5, nullptr, 0, &diag.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(diag.rec), "HY090");
}

// The value is outside input: neither "*/" nor "/*" in it can end the
// comment early or open one that swallows the statement.
TEST_F(Submit, ACommentValueCannotTurnIntoSql) {
    start();
    for (source kind : {source::pg_ansi, source::sqlite}) {
        SCOPED_TRACE(testenv::source_name(kind));
        VT_CONNECT(conn, kind);
        const std::string keep = conn.new_table("keepme");
        conn.exec("CREATE TABLE " + keep + " (a int)");
        struct row {
            std::string value;
            std::string sent;
        } rows[] = {
            {"x */ DROP TABLE " + keep + "; /* ", "/* x *  DROP TABLE " + keep + ";  *  */ SELECT 7"},
            {"open /* only", "/* open  * only */ SELECT 7"},
            {"*/*", "/* * * */ SELECT 7"},
            {"plain text, kept as it is: 50% / 2 * 3", "/* plain text, kept as it is: 50% / 2 * 3 */ SELECT 7"},
        };
        standin::trace_switch(TRACE_STATEMENT_LOG, true);
        for (const row& r : rows) {
            // The SQLite driver refuses a text with a ';' before its end, in a comment or not.
            if (kind == source::sqlite && r.value.find(';') != std::string::npos) continue;
            standin::macro_set("SQLSERVER_SQL_COMMENT", r.value);
            SQLHSTMT s = conn.new_stmt();
            ASSERT_EQ(execdirect(s, "SELECT 7"), SQL_SUCCESS) << r.value;
            EXPECT_EQ(rows_of(s), std::vector<std::string>{"7"}) << r.value;
            auto lines = standin::trace_take();
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[2], r.sent);
        }
        EXPECT_EQ(conn.column_values("SELECT count(*) FROM " + keep), std::vector<std::string>{"0"});
    }
}

TEST_F(Submit, TheCommentBufferIsReusedWhileItFitsAndAFailedGrowthLeavesItAbsent) {
    start();
    VT_CONNECT(conn, source::sqlite);
    SQLHSTMT s = conn.new_stmt();
    standin::macro_set("SQLSERVER_SQL_COMMENT", "abcde");
    ASSERT_EQ(execdirect(s, "SELECT 1"), SQL_SUCCESS);  // 5 + 8 + 7 bytes and the terminator
    EXPECT_EQ(eng->eng().comment_cap, 21);
    standin::macro_set("SQLSERVER_SQL_COMMENT", "abcd");
    int64_t before = standin::allocations_made();
    ASSERT_EQ(execdirect(s, "SELECT 12"), SQL_SUCCESS);  // exactly as long: reused
    ASSERT_EQ(execdirect(s, "SELECT 2"), SQL_SUCCESS);   // shorter: reused
    EXPECT_EQ(standin::allocations_made(), before);
    ASSERT_EQ(execdirect(s, "SELECT 123"), SQL_SUCCESS);  // one byte longer: a new buffer
    EXPECT_EQ(standin::allocations_made(), before + 1);
    EXPECT_EQ(eng->eng().comment_cap, 22);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"123"});

    sub::hooks_take();
    standin::trace_switch(TRACE_DRIVER, true);
    standin::fail_allocation(1);
    EXPECT_EQ(prepare(s, "SELECT 1234567"), X_ENOMEM);
    EXPECT_EQ(eng->eng().comment_buf, nullptr);
    EXPECT_EQ(eng->eng().comment_cap, 0);
    EXPECT_EQ(standin::trace_take(),
              std::vector<std::string>{"SQLSRV: du_check_for_sql_comments; failed to alloc comment buffer"});
    EXPECT_TRUE(sub::hooks_take().empty());
    EXPECT_TRUE(diag.cleared());
    ASSERT_EQ(execdirect(s, "SELECT 5"), SQL_SUCCESS);  // and it grows again
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"5"});
}

// ---- the statement log ---------------------------------------------------------

class StatementLog : public Submit {
protected:
    void SetUp() override { start(); }
    std::string log() { return sub::joined(standin::trace_take()); }
    static std::string entry(int seq, const char* word, const std::string& text) {
        return " \nSQLSRV_" + std::to_string(seq) + ": " + word + " on connection 3\n" + text + "\n \n";
    }
};

TEST_F(StatementLog, TheFullLogNumbersEveryPrepareAndExecution) {
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    SQLHSTMT s = conn.new_stmt();
    ASSERT_EQ(prepare(s, "SELECT 1"), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    const char text[] = "SELECT 2 -- and a tail the length leaves out";
    ASSERT_EQ(trc_sqlexecdirect(eng->ctx(), s, text, 8, nullptr, 0, &diag.rec), SQL_SUCCESS);
    EXPECT_EQ(log(), entry(1, "Prepared:", "SELECT 1") + entry(2, "Executed:", "Prepared statement SQLSRV_1") +
                         entry(3, "Executed:", "Prepared statement SQLSRV_1") + entry(4, "Executed:", "SELECT 2"));
    EXPECT_EQ(eng->ctx()->prepared_seq, 1);
    EXPECT_EQ(eng->log_seq(), 5);
}

TEST_F(StatementLog, QuietRepeatsLogTheFirstExecutionAndSayOnceThatTheRestAreSuppressed) {
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    standin::trace_switch(TRACE_QUIET_REPEATS, true);
    SQLHSTMT s = conn.new_stmt();
    const std::string suppressed =
        "SQLSRV: Remaining Execute messages will be suppressed from the log due to the setting of ZORTRACE=',,,b'\n";
    ASSERT_EQ(prepare(s, "SELECT 1"), SQL_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(execute(s), SQL_SUCCESS);
        rows_of(s);
    }
    EXPECT_EQ(log(), entry(1, "Prepared:", "SELECT 1") + entry(2, "Executed:", "Prepared statement SQLSRV_1") +
                         suppressed);
    EXPECT_EQ(eng->log_seq(), 6);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(execdirect(s, "SELECT 2"), SQL_SUCCESS);
    EXPECT_EQ(log(), entry(6, "Executed:", "SELECT 2") + suppressed);
    EXPECT_EQ(eng->log_seq(), 9);
    EXPECT_EQ(eng->state().exec_count, 4);
    EXPECT_EQ(eng->state().direct_exec_count, 3);
}

TEST_F(StatementLog, TheBriefLogShowsWhatWasReadCreatedOrInsertedAndWhatFailedToPrepare) {
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_STATEMENT_LOG_BRIEF, true);
    SQLHSTMT s = conn.new_stmt();
    const std::string table = conn.new_table("brief");

    // A direct CREATE or INSERT is logged, within the length it was given.
    const std::string create = "CREATE TABLE " + table + " (a int)";
    const std::string with_tail = create + "garbage";
    ASSERT_EQ(trc_sqlexecdirect(eng->ctx(), s, with_tail.c_str(), static_cast<int32_t>(create.size()), nullptr, 0,
                                &diag.rec),
              SQL_SUCCESS);
    ASSERT_EQ(execdirect(s, "SELECT 1"), SQL_SUCCESS);
    rows_of(s);
    EXPECT_EQ(log(), entry(1, "Executed:", create));
    // A display text stands for the statement, which alone decides.
    ASSERT_EQ(trc_sqlexecdirect(eng->ctx(), s, ("INSERT INTO " + table + " VALUES (1)").c_str(), SQL_NTS,
                                "load of 1 row", 13, &diag.rec),
              SQL_SUCCESS);
    EXPECT_EQ(log(), entry(2, "Executed:", "load of 1 row"));

    // Executions show the read statement, except "SELECT * " exactly.
    eng->set_read_text("SELECT * FROM " + table);
    ASSERT_EQ(prepare(s, "SELECT a FROM " + table), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(eng->log_seq(), 4);
    eng->set_read_text("select * from " + table);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    EXPECT_EQ(log(), entry(4, "Executed:", "select * from " + table));

    // A prepare that does not succeed is logged after its call (these
    // drivers defer the statement's checks to the execute).
    ASSERT_EQ(prepare(SQL_NULL_HSTMT, "SELEC 1"), SQL_INVALID_HANDLE);
    EXPECT_EQ(log(), entry(5, "Prepared:", "SELEC 1"));
    EXPECT_EQ(eng->ctx()->prepared_seq, 5);
    ASSERT_EQ(prepare(s, "SELECT 1"), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    EXPECT_EQ(log(), entry(6, "Executed:", "select * from " + table + " SQLSRV_5"));

    // With a comment in front the statement no longer begins with CREATE.
    standin::macro_set("SQLSERVER_SQL_COMMENT", "job 7");
    ASSERT_EQ(execdirect(s, "CREATE TABLE " + conn.new_table("brief") + " (a int)"), SQL_SUCCESS);
    EXPECT_EQ(log(), "");
}

TEST_F(StatementLog, WithEveryLogSwitchOffNothingIsPrintedOrCounted) {
    VT_CONNECT(conn, source::sqlite);
    standin::trace_switch(TRACE_QUIET_REPEATS, true);
    SQLHSTMT s = conn.new_stmt();
    ASSERT_EQ(prepare(s, "SELECT 1"), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    rows_of(s);
    ASSERT_EQ(execdirect(s, "SELECT 1"), SQL_SUCCESS);
    EXPECT_TRUE(standin::trace_take().empty());
    EXPECT_EQ(eng->log_seq(), 1);
    EXPECT_EQ(eng->state().exec_count, 0);
    EXPECT_EQ(eng->ctx()->prepared_seq, 0);
}

// ---- a UTF-8 session -------------------------------------------------------------

TEST_F(Submit, TheUtf16BufferGrowsToTheStatementAndAFailedGrowthLeavesItAbsent) {
    start(ENC_UTF8);
    VT_CONNECT(conn, source::pg_unicode);
    SQLHSTMT s = conn.new_stmt();
    const std::string literal(1500, 'x');
    const std::string long_statement = "SELECT length('" + literal + "')";
    ASSERT_EQ(execdirect(s, long_statement), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"1500"});
    EXPECT_EQ(eng->eng().utf16_cap, static_cast<int32_t>(2 * long_statement.size() + 2));

    sub::hooks_take();
    standin::fail_allocation(1);
    EXPECT_EQ(prepare(s, "SELECT '" + literal + literal + "'"), X_ENOMEM);
    EXPECT_EQ(eng->eng().utf16_buf, nullptr);
    EXPECT_EQ(eng->eng().utf16_cap, 0);
    EXPECT_TRUE(sub::hooks_take().empty());
    ASSERT_EQ(execdirect(s, "SELECT 3"), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"3"});
}

TEST_F(Submit, AStatementThatCannotBeTranscodedIsNotSubmitted) {
    start(ENC_UTF8);
    VT_CONNECT(conn, source::pg_unicode);
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    SQLHSTMT s = conn.new_stmt();
    EXPECT_EQ(prepare(s, "SELECT '\xFF'"), TC_BADCHAR);
    auto lines = standin::trace_take();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "SQLSRV: ****ERROR***** Failed to transcode SQL");
    EXPECT_TRUE(sub::hooks_take().empty());
    const auto said = diag.str();
    EXPECT_NE(std::string(said.begin(), said.end()).find("cannot be converted"), std::string::npos)
        << "the call's own diagnostic names the failure";
}

// A wide message whose session text is longer than its UTF-16 form (three
// bytes for each euro sign against two) is kept whole while the caller's
// buffer holds it, else cut at a whole character; never beyond the buffer.
TEST_F(Submit, AWideMessageLongerInSessionTextStaysInTheCallersBuffer) {
    start(ENC_UTF8);
    std::string euros;
    for (int i = 0; i < 120; ++i) euros += "\xE2\x82\xAC";
    for (source kind : {source::pg_unicode, source::pg_ansi}) {
        SCOPED_TRACE(testenv::source_name(kind));
        VT_CONNECT(conn, kind);
        SQLHSTMT s = conn.new_stmt();
        fresh_diag();
        ASSERT_EQ(execdirect(s, "SELECT '" + euros + "'::int"), SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(diag.rec), "22P02");
        EXPECT_NE(diag.str().find("\"" + euros + "\""), std::string::npos) << diag.str();
        EXPECT_EQ(diag.length, static_cast<int32_t>(diag.str().size()) + 1);
    }

    // Longer than the drivers here give a wide message: a full capture of
    // 511 euro signs, whose session text does not fit the caller's buffer.
    fresh_diag();
    auto* units = reinterpret_cast<char16_t*>(diag.text.get());
    for (int i = 0; i < DIAG_TEXT_LIMIT - 1; ++i) units[i] = u'\u20AC';
    units[DIAG_TEXT_LIMIT - 1] = 0;
    diag.length = DIAG_TEXT_LIMIT - 1;
    sub::engine& e = *eng;
    submit_scope scope;
    ASSERT_TRUE(submit_scope_of(e.ctx(), &scope));
    ASSERT_EQ(wide_diag_to_session(scope, &diag.rec), 0);
    const std::string text = diag.str();
    EXPECT_EQ(text.size(), 3u * 341);  // as many whole signs as 1023 bytes hold
    EXPECT_EQ(diag.length, static_cast<int32_t>(text.size()));
    EXPECT_EQ(text.compare(text.size() - 3, 3, "\xE2\x82\xAC"), 0);
}

// A data source limited to the narrow calls gets the statement as session
// text; UTF-16 text behind a narrow call would not be the statement.
TEST_F(Submit, ANarrowOnlyDataSourceGetsTheSessionText) {
    start(ENC_UTF8);
    eng->info().dbms_type = DBMS_POSTGRESQL | DBMS_NARROW_ONLY;
    VT_CONNECT(conn, source::pg_ansi);
    SQLHSTMT s = conn.new_stmt();
    const std::string literal = UTF8_TEXT.literal;
    ASSERT_EQ(execdirect(s, "SELECT '" + literal + "'"), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{literal});
    sub::worker w(hv, *eng);
    ASSERT_EQ(prepare(s, "SELECT '" + literal + "'"), SQL_SUCCESS);
    ASSERT_EQ(execute(s), SQL_SUCCESS);
    EXPECT_EQ(rows_of(s), std::vector<std::string>{literal});
    EXPECT_EQ(w.ops_seen(), (std::vector<int32_t>{WRK_PREPARE, WRK_EXECUTE}));
}

// ---- the statement worker ------------------------------------------------------
// The engine's own worker runs the statements of every driver in
// tests/integration/worker_submit_test.cpp (explicit lengths after longer
// statements, the attention that cancels a statement); this test-side worker
// stays for what that one cannot show: the op code of each request and a
// worker that ends without answering.

// The calls trace the same with the worker as without it.
TEST_F(Submit, TheWorkerLeavesTheTraceAsItIs) {
    start(ENC_UTF8);
    VT_CONNECT(conn, source::pg_unicode);
    watchdog dog(std::chrono::seconds(30));
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    std::vector<std::string> traces[2];
    for (int with_worker = 0; with_worker < 2; ++with_worker) {
        std::unique_ptr<sub::worker> w;
        if (with_worker) w = std::make_unique<sub::worker>(hv, *eng);
        eng->vector().set_word32(BYTE_STMT_LOG_SEQ, 1);
        SQLHSTMT s = conn.new_stmt();
        EXPECT_EQ(prepare(s, "SELECT 'caf\xC3\xA9'"), SQL_SUCCESS);
        EXPECT_EQ(execute(s), SQL_SUCCESS);
        rows_of(s);
        EXPECT_EQ(execdirect(s, "SELECT nothing_here"), SQL_ERROR);
        traces[with_worker] = sub::masked_trace();
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_GT(traces[0].size(), 20u);
}

TEST_F(Submit, AWorkerThatEndsWithoutAnsweringDoesNotStrandItsCaller) {
    start();
    VT_CONNECT(conn, source::sqlite);
    watchdog dog(std::chrono::seconds(30));
    sub::worker w(hv, *eng);
    w.end_without_answer();
    SQLHSTMT s = conn.new_stmt();
    EXPECT_EQ(execdirect(s, "SELECT 1"), SQL_ERROR);
    EXPECT_EQ(w.requests_served(), 0);
    EXPECT_EQ(execute(s), SQL_ERROR);  // and the next request does not wait either
}

}  // namespace

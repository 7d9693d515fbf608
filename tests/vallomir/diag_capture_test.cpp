// The diagnostic capture over real drivers' failures: what reaches the
// caller's record, how diagnostics of two handles and two captures combine,
// the cut of long texts, line breaks and the wide form.
#include "odbclayer/diag_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbclayer/raw_odbc.h"
#include "tests/vallomir/odbc_fixture.h"

namespace {

using testenv::source;

class DiagCapture : public ::testing::Test {
protected:
    void SetUp() override { vt::set_session(ENC_LATIN1, false); }
};

// Runs SQL that must fail on the statement.
SQLHSTMT fail_on(SQLHSTMT s, const std::string& sql) {
    std::string text = sql;
    EXPECT_EQ(SQLExecDirect(s, vt::sqlc(text), SQL_NTS), SQL_ERROR) << sql;
    return s;
}

// The driver manager refuses isolation value 16 and leaves HY024 (native 0)
// on the connection handle, where later calls on its statements do not clear
// it (allocating a statement does).
void leave_connection_diagnostic(vt::connection& c) {
    ASSERT_EQ(SQLSetConnectAttr(c.dbc(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(16), 0), SQL_ERROR);
}

enum class failing { bad_table, syntax_error, wrong_password, unknown_dsn };

struct failure_case {
    source kind;
    failing what;
    const char* sqlstate;
    int32_t native;
    const char* text_part;
};

const failure_case k_failures[] = {
    {source::sqlite, failing::bad_table, "HY000", 1, "[SQLite]no such table: kstv_missing (1)"},
    {source::sqlite, failing::syntax_error, "HY000", 1, "[SQLite]near \"SELEC\": syntax error (1)"},
    {source::sqlite, failing::unknown_dsn, "IM002", DIAG_NATIVE_ZERO,
     "[unixODBC][Driver Manager]Data source name not found"},
    {source::pg_ansi, failing::bad_table, "42P01", 1,
     "ERROR: relation \"kstv_missing\" does not exist; Error while executing the query"},
    {source::pg_ansi, failing::syntax_error, "42601", 1, "ERROR: syntax error at or near \"SELEC\""},
    {source::pg_ansi, failing::wrong_password, "08001", 101, "password authentication failed for user"},
    {source::pg_unicode, failing::bad_table, "42P01", 1, "ERROR: relation \"kstv_missing\" does not exist"},
    {source::pg_unicode, failing::wrong_password, "08001", 101, "password authentication failed for user"},
};

// Bad SQL and failed connects of each driver reach the record: the text, its
// length with the terminator, the first native error and SQLSTATE, and the
// table entry of that error without a copy of its text.
TEST_F(DiagCapture, DriverFailuresReachTheRecord) {
    for (const failure_case& c : k_failures) {
        SCOPED_TRACE(std::string(testenv::source_name(c.kind)) + " case " + std::to_string(int(c.what)));
        auto dsn = testenv::find(c.kind);
        if (!dsn) {
            if (testenv::in_ci()) ADD_FAILURE() << "data source not configured in CI";
            continue;
        }
        vt::narrow_diag d;
        int32_t rc;
        if (c.what == failing::bad_table || c.what == failing::syntax_error) {
            vt::connection conn(*dsn);
            ASSERT_TRUE(conn.ok());
            std::string sql = c.what == failing::bad_table ? "SELECT * FROM kstv_missing" : "SELEC 1";
            rc = raw_sqlexecdirect(conn.new_stmt(), vt::sqlc(sql), SQL_NTS, &d.rec);
        } else {
            vt::environment env;
            std::string cs = c.what == failing::unknown_dsn ? std::string("DSN=kstv_no_such_dsn;")
                                                            : vt::connect_string_with_password(*dsn, "not-it");
            rc = raw_sqldriverconnect(env.new_dbc(), nullptr, vt::sqlc(cs), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT, &d.rec);
        }
        EXPECT_EQ(rc, SQL_ERROR);
        const std::string text = d.str();
        EXPECT_NE(text.find(c.text_part), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_EQ(d.length, static_cast<int32_t>(text.size()) + 1);
        EXPECT_EQ(d.rec.native_error, c.native);
        EXPECT_EQ(vt::sqlstate_of(d.rec), c.sqlstate);
        EXPECT_EQ(d.rec.entries_used, 1);
        EXPECT_EQ(d.rec.entries[0].native_error, c.native);
        EXPECT_EQ(std::string(d.rec.entries[0].sqlstate, 5), c.sqlstate);
        EXPECT_EQ(d.rec.entries[0].count, 1);
        EXPECT_EQ(d.rec.entries[0].msg_length, 0);
    }
}

TEST_F(DiagCapture, NoDiagnosticLeavesTheDefaultTextAndKeepsTheFirstFields) {
    VT_CONNECT(conn, source::sqlite);
    SQLHSTMT s = conn.new_stmt();

    vt::narrow_diag d;
    d.rec.native_error = 4711;
    std::memcpy(d.rec.sqlstate, "ZZ999", 6);
    EXPECT_EQ(collect_diag(nullptr, nullptr, s, 512, &d.rec), 0);
    EXPECT_EQ(d.str(), DIAG_NO_MESSAGE);
    EXPECT_EQ(d.length, 34);
    EXPECT_EQ(d.rec.native_error, 4711);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "ZZ999");
    EXPECT_EQ(d.rec.entries_used, 0);

    vt::wide_diag w;
    EXPECT_EQ(collect_diag_w(nullptr, nullptr, s, 512, &w.rec), 0);
    EXPECT_EQ(w.str(), vt::widen(DIAG_NO_MESSAGE));
    EXPECT_EQ(w.text[33], 0);
    EXPECT_EQ(w.length, 34);
}

// Statement first, then connection: joined with " : "; the connection's
// native 0 is entered as -1234567890 with its message. A record limit of 1
// stops after the statement's diagnostic.
TEST_F(DiagCapture, DiagnosticsOfTwoHandlesJoinAndEnterTheTable) {
    testenv::for_each_source({source::pg_ansi, source::sqlite, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        SQLHSTMT s = conn.new_stmt();
        leave_connection_diagnostic(conn);
        fail_on(s, "SELECT * FROM kstv_missing");
        const auto stmt_diag = vt::diagnostics_of(SQL_HANDLE_STMT, s).at(0);
        const std::string dbc_message = vt::first_message(SQL_HANDLE_DBC, conn.dbc());
        const std::string joined = vt::without_line_breaks(stmt_diag.message) + " : " + dbc_message;

        vt::narrow_diag d;
        collect_diag(nullptr, conn.dbc(), s, 512, &d.rec);
        EXPECT_EQ(d.str(), joined);
        EXPECT_EQ(d.length, static_cast<int32_t>(joined.size()) + 1);
        EXPECT_EQ(d.rec.native_error, stmt_diag.native);
        EXPECT_EQ(vt::sqlstate_of(d.rec), stmt_diag.sqlstate);
        ASSERT_EQ(d.rec.entries_used, 2);
        EXPECT_EQ(d.rec.entries[1].native_error, DIAG_NATIVE_ZERO);
        EXPECT_EQ(std::string(d.rec.entries[1].sqlstate, 5), "HY024");
        EXPECT_EQ(vt::entry_text(d.rec.entries[1]), dbc_message);

        vt::narrow_diag first_only;
        first_only.rec.record_limit = 1;
        collect_diag(nullptr, conn.dbc(), s, 512, &first_only.rec);
        EXPECT_EQ(first_only.str(), vt::without_line_breaks(stmt_diag.message));
        EXPECT_EQ(first_only.rec.entries_used, 1);
    });
}

// SQLite reports both "option value changed" warnings with native -1: the
// second, on the connection, is dropped and counted.
TEST_F(DiagCapture, SameNativeErrorOnTwoHandlesIsTakenOnce) {
    VT_CONNECT(conn, source::sqlite);
    SQLHSTMT s = conn.new_stmt();
    ASSERT_EQ(
        SQLSetConnectAttr(conn.dbc(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0),
        SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
              SQL_SUCCESS_WITH_INFO);

    vt::narrow_diag d;
    collect_diag(nullptr, conn.dbc(), s, 512, &d.rec);
    EXPECT_EQ(d.str(), vt::first_message(SQL_HANDLE_STMT, s));
    EXPECT_EQ(d.rec.native_error, -1);
    EXPECT_EQ(d.rec.entries_used, 1);
    EXPECT_EQ(d.rec.entries[0].count, 2);
}

// A record that serves two failing calls without being zeroed: the second
// failure repeats the native error, so its text is the default one while the
// first failure's native error and SQLSTATE stay.
TEST_F(DiagCapture, RepeatedNativeErrorAcrossCapturesLeavesTheDefaultText) {
    VT_CONNECT(conn, source::pg_ansi);
    vt::narrow_diag d;
    std::string syntax = "SELEC 1", missing = "SELECT * FROM kstv_missing";
    ASSERT_EQ(raw_sqlexecdirect(conn.new_stmt(), vt::sqlc(syntax), SQL_NTS, &d.rec), SQL_ERROR);
    ASSERT_EQ(raw_sqlexecdirect(conn.new_stmt(), vt::sqlc(missing), SQL_NTS, &d.rec), SQL_ERROR);
    EXPECT_EQ(d.str(), DIAG_NO_MESSAGE);
    EXPECT_EQ(d.length, 34);
    EXPECT_EQ(d.rec.native_error, 1);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "42601");
    EXPECT_EQ(d.rec.entries_used, 1);
    EXPECT_EQ(d.rec.entries[0].count, 2);
}

// SQLite messages of chosen lengths ("no such table: " and a name): a joined
// text over 511 characters is cut to exactly 511 with length 511; a message
// of exactly 512 characters fits the buffer and is cut in the text. (No
// driver here hands out a longer message: SQLite stops at 512, psqlODBC cuts
// to the buffer and answers SQL_SUCCESS; the rules for those are checked over
// a scripted source.)
TEST_F(DiagCapture, LongMessagesAreCutAt511) {
    VT_CONNECT(conn, source::sqlite);
    auto missing_table = [](size_t n) { return "SELECT * FROM t" + std::string(n - 1, 'x'); };
    // The driver wraps the name: measure what it adds once.
    const size_t overhead = vt::first_message(SQL_HANDLE_STMT, fail_on(conn.new_stmt(), missing_table(1))).size() - 1;

    struct long_case {
        const char* name;
        size_t message_length;
        bool connection_diagnostic;
    };
    const long_case cases[] = {
        {"joined text over the limit", 480, true},
        {"a message of exactly 512 characters", 512, false},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLHSTMT s = conn.new_stmt();
        if (c.connection_diagnostic) leave_connection_diagnostic(conn);
        fail_on(s, missing_table(c.message_length - overhead));
        const std::string stmt_message = vt::first_message(SQL_HANDLE_STMT, s);
        ASSERT_EQ(stmt_message.size(), c.message_length);
        const std::string dbc_message = c.connection_diagnostic ? vt::first_message(SQL_HANDLE_DBC, conn.dbc()) : "";

        vt::narrow_diag d;
        collect_diag(nullptr, c.connection_diagnostic ? conn.dbc() : nullptr, s, 512, &d.rec);
        EXPECT_EQ(d.length, 511);
        EXPECT_EQ(d.str(), (stmt_message + " : " + dbc_message).substr(0, 511));
        EXPECT_EQ(d.rec.entries_used, c.connection_diagnostic ? 2 : 1);
    }
}

// SQL whose one diagnostic on SQLite is a "no such table" message (native
// 1) of exactly `length` characters (at most 512, where the driver stops).
// The first call measures the driver's wrapping on a statement of its own,
// so call it before leaving a diagnostic on the connection.
std::string sql_failing_with_message_of(vt::connection& conn, size_t length) {
    auto missing_table = [](size_t n) { return "SELECT * FROM t" + std::string(n - 1, 'x'); };
    static size_t overhead = 0;
    if (overhead == 0)
        overhead = vt::first_message(SQL_HANDLE_STMT, fail_on(conn.new_stmt(), missing_table(1))).size() - 1;
    return missing_table(length - overhead);
}

// Messages of exact lengths around the separator and cut limits, each
// followed by the driver manager's diagnostic on the connection (native 0,
// entered as -1234567890): a separator only while fewer than 509 characters
// are written, at most 511 characters, and a length that counts the
// terminator unless the text has reached 511.
TEST_F(DiagCapture, SeparatorAndCutLimitsOverMessagesOfExactLengths) {
    VT_CONNECT(conn, source::sqlite);
    struct limit_case {
        size_t message_length;
        bool connection_diagnostic;
        size_t dbc_characters;  // of the connection's message that reach the text
        bool separator;
        int32_t length;
    };
    const limit_case cases[] = {
        {506, true, 2, true, 511},  {508, true, 0, true, 511}, {509, true, 0, false, 510},
        {510, true, 0, false, 511}, {511, false, 0, false, 511}, {512, false, 0, false, 511},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.message_length);
        const std::string sql = sql_failing_with_message_of(conn, c.message_length);
        SQLHSTMT s = conn.new_stmt();
        if (c.connection_diagnostic) leave_connection_diagnostic(conn);
        fail_on(s, sql);
        const std::string stmt_message = vt::first_message(SQL_HANDLE_STMT, s);
        ASSERT_EQ(stmt_message.size(), c.message_length);
        const std::string dbc_message = c.connection_diagnostic ? vt::first_message(SQL_HANDLE_DBC, conn.dbc()) : "";

        vt::narrow_diag d;
        collect_diag(nullptr, c.connection_diagnostic ? conn.dbc() : nullptr, s, 512, &d.rec);
        const std::string expected = stmt_message.substr(0, 511) + (c.separator ? " : " : "") +
                                     dbc_message.substr(0, c.dbc_characters);
        EXPECT_EQ(d.str(), expected);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.rec.native_error, 1);
        ASSERT_EQ(d.rec.entries_used, c.connection_diagnostic ? 2 : 1);
        if (c.connection_diagnostic) {
            EXPECT_EQ(d.rec.entries[1].native_error, DIAG_NATIVE_ZERO);
            EXPECT_EQ(vt::entry_text(d.rec.entries[1]), dbc_message);
        }
    }
}

// A small limit cuts the text, and the default text, to the limit less one.
TEST_F(DiagCapture, ASmallLimitCutsTheText) {
    VT_CONNECT(conn, source::sqlite);
    SQLHSTMT failed = fail_on(conn.new_stmt(), "SELECT * FROM kstv_missing");
    vt::narrow_diag d(10);
    collect_diag(nullptr, nullptr, failed, 10, &d.rec);
    EXPECT_EQ(d.str(), vt::first_message(SQL_HANDLE_STMT, failed).substr(0, 9));
    EXPECT_EQ(d.length, 9);

    vt::narrow_diag nothing(10);
    collect_diag(nullptr, nullptr, conn.new_stmt(), 10, &nothing.rec);
    EXPECT_EQ(nothing.str(), "Unable to");
    EXPECT_EQ(nothing.length, 9);
}

// A message of exactly 512 characters fits the buffer: the text holds 511
// of them, while a table entry other than the first keeps all 512. Two
// captures into one record give the second native error (a trigger's own
// message, native 19) an entry of its own.
TEST_F(DiagCapture, AMessageOf512CharactersIsKeptWholeInItsEntry) {
    VT_CONNECT(conn, source::sqlite);
    conn.exec("CREATE TEMP TABLE kstv_refusing (v TEXT)");
    const size_t raised = 512 - std::string("[SQLite] (19)").size();
    conn.exec("CREATE TEMP TRIGGER kstv_refuse BEFORE INSERT ON kstv_refusing BEGIN SELECT RAISE(ABORT, '" +
              std::string(raised, 'm') + "'); END");
    vt::narrow_diag d;
    collect_diag(nullptr, nullptr, fail_on(conn.new_stmt(), sql_failing_with_message_of(conn, 40)), 512, &d.rec);
    SQLHSTMT s = fail_on(conn.new_stmt(), "INSERT INTO kstv_refusing VALUES ('a')");
    const std::string message = vt::first_message(SQL_HANDLE_STMT, s);
    ASSERT_EQ(message.size(), 512u);

    collect_diag(nullptr, nullptr, s, 512, &d.rec);
    EXPECT_EQ(d.str(), message.substr(0, 511));
    EXPECT_EQ(d.length, 511);
    EXPECT_EQ(d.rec.native_error, 19);
    ASSERT_EQ(d.rec.entries_used, 2);
    EXPECT_EQ(d.rec.entries[0].native_error, 1);
    EXPECT_EQ(d.rec.entries[1].native_error, 19);
    EXPECT_EQ(d.rec.entries[1].msg_length, 512);
    EXPECT_EQ(vt::entry_text(d.rec.entries[1]), message);
}

// The wide capture's buffer holds 511 UTF-16 units: a message of 511 is
// taken whole, one of 512 ends its handle and the connection's diagnostic
// (the driver manager's native 0, reported as -1) is read instead.
TEST_F(DiagCapture, WideCaptureTakesMessagesOfUpTo511Units) {
    vt::use_utf8_process_locale();
    VT_CONNECT(conn, source::sqlite);
    SQLHSTMT fits = fail_on(conn.new_stmt(), sql_failing_with_message_of(conn, 511));
    ASSERT_EQ(vt::first_message(SQL_HANDLE_STMT, fits).size(), 511u);
    vt::wide_diag w;
    collect_diag_w(nullptr, nullptr, fits, 512, &w.rec);
    EXPECT_EQ(w.str(), vt::widen(vt::first_message(SQL_HANDLE_STMT, fits)));
    EXPECT_EQ(w.length, 511);
    EXPECT_EQ(w.rec.native_error, 1);

    const std::string sql = sql_failing_with_message_of(conn, 512);
    SQLHSTMT too_long = conn.new_stmt();
    leave_connection_diagnostic(conn);
    fail_on(too_long, sql);
    vt::wide_diag next;
    collect_diag_w(nullptr, conn.dbc(), too_long, 512, &next.rec);
    EXPECT_EQ(next.str(), vt::widen(vt::first_message(SQL_HANDLE_DBC, conn.dbc())));
    EXPECT_EQ(next.rec.native_error, -1);
    EXPECT_EQ(vt::sqlstate_of(next.rec), "HY024");
}

// psqlODBC's messages carry a line feed: replaced by a blank unless the
// session is multi-byte.
TEST_F(DiagCapture, LineBreaksFollowTheSessionLocale) {
    VT_CONNECT(conn, source::pg_ansi);
    struct locale_case {
        bool record;
        bool multibyte;
        bool kept;
    };
    const locale_case cases[] = {{true, false, false}, {true, true, true}, {false, false, false}};
    for (const locale_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "locale record " << c.record << ", multi-byte " << c.multibyte);
        if (c.record)
            vt::set_session(ENC_UTF8, c.multibyte);
        else
            vt::set_session_without_locale();
        SQLHSTMT s = fail_on(conn.new_stmt(), "SELECT * FROM kstv_missing");
        const std::string message = vt::first_message(SQL_HANDLE_STMT, s);
        ASSERT_NE(message.find('\n'), std::string::npos);
        vt::narrow_diag d;
        collect_diag(nullptr, nullptr, s, 512, &d.rec);
        EXPECT_EQ(d.str(), c.kept ? message : vt::without_line_breaks(message));
    }
}

// The wide capture of a real driver: UTF-16 text (a non-ASCII name survives),
// the driver manager's native 0 reported as -1, no table.
TEST_F(DiagCapture, WideCaptureWritesUtf16) {
    vt::use_utf8_process_locale();
    testenv::for_each_source({source::pg_unicode, source::sqlite, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        SQLHSTMT s = fail_on(conn.new_stmt(), "SELECT * FROM \"kstv_caf\xC3\xA9\"");
        vt::wide_diag w;
        collect_diag_w(nullptr, nullptr, s, 512, &w.rec);
        const std::string narrow = vt::without_line_breaks(vt::first_message(SQL_HANDLE_STMT, s));
        EXPECT_EQ(w.str(), vt::utf16_of(narrow));
        EXPECT_NE(w.str().find(u"kstv_caf\u00e9"), std::u16string::npos);
        EXPECT_EQ(w.length, static_cast<int32_t>(w.str().size()) + 1);
        EXPECT_EQ(w.rec.entries_used, 0);

        SQLHSTMT unprepared = conn.new_stmt();
        SQLSMALLINT columns = 0;
        ASSERT_EQ(SQLNumResultCols(unprepared, &columns), SQL_ERROR);
        vt::wide_diag sequence;
        collect_diag_w(nullptr, nullptr, unprepared, 512, &sequence.rec);
        EXPECT_EQ(sequence.str(), u"[unixODBC][Driver Manager]Function sequence error");
        EXPECT_EQ(sequence.rec.native_error, -1);
        EXPECT_EQ(vt::sqlstate_of(sequence.rec), "HY010");
        EXPECT_EQ(sequence.rec.entries[0].native_error, 0);
    });
}

TEST_F(DiagCapture, ServiceOverAConnectionHandleAlone) {
    VT_CONNECT(conn, source::sqlite);
    leave_connection_diagnostic(conn);
    vt::narrow_diag d;
    EXPECT_EQ(collect_diag_service(nullptr, conn.dbc(), nullptr, 512, &d.rec), 0);
    EXPECT_EQ(d.str(), vt::first_message(SQL_HANDLE_DBC, conn.dbc()));
    EXPECT_EQ(d.rec.native_error, DIAG_NATIVE_ZERO);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY024");
}

}  // namespace

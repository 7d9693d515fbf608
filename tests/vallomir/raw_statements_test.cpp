// The untraced statement calls over every driver here: submit, bind, fetch,
// scroll, position, and what each captures when it does not succeed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "tests/vallomir/odbc_fixture.h"

namespace {

using testenv::source;

// Runs each TEST_P once per driver listed in the instantiation at the end of the file.
class RawStatements : public ::testing::TestWithParam<source> {
protected:
    // Each test starts from a Latin-1 session and a UTF-8 process locale. Tests that need another
    // session set it themselves.
    void SetUp() override {
        vt::set_session(ENC_LATIN1, false);
        vt::use_utf8_process_locale();
    }
};

// Turns each driver parameter into the suffix of the test's name. The final return covers values
// outside the listed enumerators.
std::string source_label(const ::testing::TestParamInfo<source>& p) {
    switch (p.param) {
        case source::sqlite:
            return "SQLite";
        case source::pg_ansi:
            return "PgAnsi";
        case source::pg_unicode:
            return "PgUnicode";
        case source::mariadb:
            return "MariaDB";
    }
    return "unknown";
}

// A table (id, name) holding (1,'a'), (2,'b'), (3,'c').
std::string abc_table(vt::connection& conn, const std::string& stem) {
    // The name comes from new_table, and the table is created and filled by that connection.
    const std::string t = conn.new_table(stem);
    conn.exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    conn.exec("INSERT INTO " + t + " VALUES (1, 'a')");
    conn.exec("INSERT INTO " + t + " VALUES (2, 'b')");
    conn.exec("INSERT INTO " + t + " VALUES (3, 'c')");
    return t;
}

TEST_P(RawStatements, PrepareBindExecuteAndFetch) {
    VT_CONNECT(conn, GetParam());
    const std::string t = conn.new_table("submit");
    conn.exec("CREATE TABLE " + t + " (id INTEGER, name VARCHAR(20))");
    vt::narrow_diag d;
    SQLHSTMT s = conn.new_stmt();

    std::string insert = "INSERT INTO " + t + " VALUES (?, ?)";
    ASSERT_EQ(raw_sqlprepare(s, vt::sqlc(insert), SQL_NTS, &d.rec), SQL_SUCCESS);
    // The parameters are bound by address, so changing id and name before each execute changes
    // what is inserted. The id has no indicator, while name's SQL_NTS marks it as null-terminated.
    SQLINTEGER id = 0;
    char name[21] = {};
    SQLLEN name_indicator = SQL_NTS;
    ASSERT_EQ(raw_sqlbindparameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr, &d.rec),
              SQL_SUCCESS);
    ASSERT_EQ(raw_sqlbindparameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof name,
                                   &name_indicator, &d.rec),
              SQL_SUCCESS);
    // Three executes insert (1,'a'), (2,'b'), (3,'c'); each reports exactly one affected row.
    for (const char* value : {"a", "b", "c"}) {
        ++id;
        std::strcpy(name, value);
        ASSERT_EQ(raw_sqlexecute(s, &d.rec), SQL_SUCCESS) << d.str();
        // The count starts at -5 so a call that writes nothing would fail the check.
        SQLLEN rows = -5;
        EXPECT_EQ(raw_sqlrowcount(s, &rows, &d.rec), SQL_SUCCESS);
        EXPECT_EQ(rows, 1);
    }
    // Drops the parameter bindings before the statement is reused for a query with no markers.
    ASSERT_EQ(raw_sqlfreestmt(s, SQL_RESET_PARAMS, &d.rec), SQL_SUCCESS);

    std::string select = "SELECT id, name FROM " + t + " ORDER BY id";
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(select), static_cast<SQLINTEGER>(select.size()), &d.rec), SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    EXPECT_EQ(raw_sqlnumresultcols(s, &columns, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(columns, 2);
    SQLINTEGER got_id = 0;
    SQLLEN id_indicator = 0;
    ASSERT_EQ(raw_sqlbindcol(s, 1, SQL_C_SLONG, &got_id, 0, &id_indicator, &d.rec), SQL_SUCCESS);
    // The name buffer and its indicator are reused as the output target for column 2.
    ASSERT_EQ(raw_sqlbindcol(s, 2, SQL_C_CHAR, name, sizeof name, &name_indicator, &d.rec), SQL_SUCCESS);
    std::string seen;
    while (raw_sqlfetch(s, &d.rec) == SQL_SUCCESS) seen += std::to_string(got_id) + name;
    EXPECT_EQ(seen, "1a2b3c");
    EXPECT_EQ(raw_sqlfetch(s, &d.rec), SQL_NO_DATA);
    // Closes the cursor and drops the column bindings so that later statements on this handle
    // neither meet an open cursor nor write into these buffers.
    ASSERT_EQ(raw_sqlfreestmt(s, SQL_CLOSE, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(raw_sqlfreestmt(s, SQL_UNBIND, &d.rec), SQL_SUCCESS);

    // The wide forms, converted by the driver manager for ANSI drivers.
    std::u16string query = vt::widen("SELECT name FROM " + t + " WHERE id = 2");
    ASSERT_EQ(raw_sqlpreparew(s, vt::sqlw(query), SQL_NTS, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(raw_sqlexecute(s, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(raw_sqlfetch(s, &d.rec), SQL_SUCCESS);
    // With no columns bound, the value is read with SQLGetData into the reused name buffer.
    SQLGetData(s, 1, SQL_C_CHAR, name, sizeof name, &name_indicator);
    EXPECT_STREQ(name, "b");
    // The cursor must be closed before the next direct execute on the same statement.
    raw_sqlfreestmt(s, SQL_CLOSE, &d.rec);
    std::u16string update = vt::widen("UPDATE " + t + " SET name = 'z' WHERE id > 1");
    ASSERT_EQ(raw_sqlexecdirectw(s, vt::sqlw(update), SQL_NTS, &d.rec), SQL_SUCCESS);
    SQLLEN rows = 0;
    EXPECT_EQ(raw_sqlrowcount(s, &rows, &d.rec), SQL_SUCCESS);
    // Rows 2 and 3 match id > 1, so two rows are updated.
    EXPECT_EQ(rows, 2);

    EXPECT_TRUE(d.untouched()) << d.str();
}

// SQL_NO_DATA is an answer for a fetch and a failure for an execute: a
// searched delete that meets no row leaves the default text, since the
// driver has no diagnostic for it.
TEST_P(RawStatements, NoDataIsCapturedExceptFromFetches) {
    VT_CONNECT(conn, GetParam());
    const std::string t = abc_table(conn, "nodata");
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;
    std::string del = "DELETE FROM " + t + " WHERE id = 99";
    // MariaDB Connector/ODBC answers such a delete with success.
    if (GetParam() != source::mariadb) {
        EXPECT_EQ(raw_sqlexecdirect(s, vt::sqlc(del), SQL_NTS, &d.rec), SQL_NO_DATA);
        EXPECT_EQ(d.str(), DIAG_NO_MESSAGE);
        EXPECT_EQ(d.length, 34);
    }

    vt::narrow_diag fetch;
    std::string none = "SELECT id FROM " + t + " WHERE id = 99";
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(none), SQL_NTS, &fetch.rec), SQL_SUCCESS);
    // The same result from a fetch is an answer, so this record must stay untouched.
    EXPECT_EQ(raw_sqlfetch(s, &fetch.rec), SQL_NO_DATA);
    EXPECT_TRUE(fetch.untouched());
}

TEST_P(RawStatements, WideExecDirectCapturesUtf16) {
    VT_CONNECT(conn, GetParam());
    SQLHSTMT s = conn.new_stmt();
    std::u16string bad = vt::widen("SELECT * FROM kstv_missing");
    vt::wide_diag w;
    ASSERT_EQ(raw_sqlexecdirectw(s, vt::sqlw(bad), SQL_NTS, &w.rec), SQL_ERROR);
    // The wide capture is the statement's first diagnostic with its line breaks removed, converted
    // to UTF-16.
    EXPECT_EQ(w.str(), vt::utf16_of(vt::without_line_breaks(vt::first_message(SQL_HANDLE_STMT, s))));
    EXPECT_NE(w.str().find(u"kstv_missing"), std::u16string::npos);
    // The captured length is one more than the number of UTF-16 units in the text.
    EXPECT_EQ(w.length, static_cast<int32_t>(w.str().size()) + 1);
}

// The column count's failure is captured in UTF-16 under a UTF-8 session,
// in bytes otherwise.
TEST_P(RawStatements, NumResultColsCaptureFollowsTheSessionEncoding) {
    VT_CONNECT(conn, GetParam());
    const std::string expected = "[unixODBC][Driver Manager]Function sequence error";
    struct session_case {
        bool record;
        int32_t encoding;
        bool wide;
    };
    // Three sessions: with a locale record and UTF-8, capture is wide. With a locale record and
    // Latin-1, or with no locale record at all, it is narrow.
    for (const session_case& c : {session_case{true, ENC_UTF8, true}, session_case{true, ENC_LATIN1, false},
                                  session_case{false, ENC_UTF8, false}}) {
        SCOPED_TRACE(testing::Message() << "locale record " << c.record << ", encoding " << c.encoding);
        if (c.record)
            vt::set_session(c.encoding, false);
        else
            vt::set_session_without_locale();
        // A new statement that was never prepared or executed makes the column count a function
        // sequence error.
        SQLHSTMT unprepared = conn.new_stmt();
        SQLSMALLINT columns = 0;
        if (c.wide) {
            vt::wide_diag w;
            EXPECT_EQ(raw_sqlnumresultcols(unprepared, &columns, &w.rec), SQL_ERROR);
            EXPECT_EQ(w.str(), vt::widen(expected));
            // In the wide case the native code comes back as -1; in the narrow case below it is
            // the zero constant.
            EXPECT_EQ(w.rec.native_error, -1);
        } else {
            vt::narrow_diag d;
            EXPECT_EQ(raw_sqlnumresultcols(unprepared, &columns, &d.rec), SQL_ERROR);
            EXPECT_EQ(d.str(), expected);
            EXPECT_EQ(d.rec.native_error, DIAG_NATIVE_ZERO);
        }
    }
}

// A static cursor scrolled to chosen rows; past the end is no failure, and
// the rows-fetched and row-status addresses are not handed to ODBC.
TEST_P(RawStatements, FetchScrollOnAStaticCursor) {
    VT_CONNECT(conn, GetParam());
    const std::string t = abc_table(conn, "scroll");
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;
    // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, in case a driver adjusts the cursor type.
    ASSERT_TRUE(SQL_SUCCEEDED(
        raw_sqlsetstmtattr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0, &d.rec)));
    std::string select = "SELECT id FROM " + t + " ORDER BY id";
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(select), SQL_NTS, &d.rec), SQL_SUCCESS);
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(raw_sqlbindcol(s, 1, SQL_C_SLONG, &id, 0, &indicator, &d.rec), SQL_SUCCESS);

    // These values must come through unchanged, which shows the wrapper does not pass these
    // addresses to ODBC.
    SQLULEN rows_fetched = 4711;
    SQLUSMALLINT row_status = 4711;
    struct scroll_case {
        int32_t orientation;
        SQLLEN offset;
        int32_t rc;
        SQLINTEGER id;
    };
    // Traced over ids 1 to 3: LAST gives 3, ABSOLUTE 2 gives 2, PRIOR gives 1, FIRST gives 1, and
    // RELATIVE 2 from row 1 gives 3. ABSOLUTE 10 lies past the end and yields SQL_NO_DATA.
    const scroll_case cases[] = {{SQL_FETCH_LAST, 0, SQL_SUCCESS, 3},     {SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, 2},
                                 {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 1},    {SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1},
                                 {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 3}, {SQL_FETCH_ABSOLUTE, 10, SQL_NO_DATA, 0}};
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " offset " << c.offset);
        // Resetting the bound id keeps a stale value from passing the check.
        id = 0;
        EXPECT_EQ(raw_sqlfetchscroll(s, c.orientation, c.offset, &rows_fetched, &row_status, &d.rec), c.rc);
        if (c.rc == SQL_SUCCESS) {
            EXPECT_EQ(id, c.id);
        }
    }
    EXPECT_EQ(rows_fetched, 4711u);
    EXPECT_EQ(row_status, 4711);
    EXPECT_TRUE(d.untouched()) << d.str();

    // 99 is not an orientation, so the call fails with HY106.
    EXPECT_EQ(raw_sqlfetchscroll(s, 99, 0, nullptr, nullptr, &d.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY106");
}

class RawSetPos : public ::testing::Test {
protected:
    void SetUp() override { vt::set_session(ENC_LATIN1, false); }
};

// Updating, refreshing, adding, positioning and deleting rows of a static
// cursor: operation 4 goes to SQLBulkOperations and ignores the row number;
// the others go to SQLSetPos with the row number taken as 16 bits.
TEST_F(RawSetPos, BulkOperationsAndSetPos) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        const std::string t = abc_table(conn, "setpos");
        SQLHSTMT s = conn.new_stmt();
        vt::narrow_diag d;
        // A static cursor with row-version concurrency; the set-position and bulk cases below run
        // against it.
        raw_sqlsetstmtattr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0, &d.rec);
        raw_sqlsetstmtattr(s, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0, &d.rec);
        std::string select = "SELECT id, name FROM " + t + " ORDER BY id";
        // A null record pointer is passed where the test does not check any capture.
        ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(select), SQL_NTS, nullptr), SQL_SUCCESS);
        SQLINTEGER id = 0;
        char name[21] = {};
        SQLLEN id_indicator = 0, name_indicator = 0;
        raw_sqlbindcol(s, 1, SQL_C_SLONG, &id, 0, &id_indicator, nullptr);
        raw_sqlbindcol(s, 2, SQL_C_CHAR, name, sizeof name, &name_indicator, nullptr);
        // The cursor now sits on id 2, which is row 1 of the one-row rowset.
        ASSERT_EQ(raw_sqlfetchscroll(s, SQL_FETCH_ABSOLUTE, 2, nullptr, nullptr, nullptr), SQL_SUCCESS);

        struct setpos_case {
            const char* name;
            SQLULEN row;
            int32_t operation;
            SQLINTEGER id;
            const char* value;
        };
        // Traced: id 2 becomes 'upd', the refresh keeps it, and (9,'new') is added. Row 1 is
        // positioned again, then id 2 is deleted. This leaves a, c, new.
        const setpos_case cases[] = {
            {"update the current row", 1, SQL_UPDATE, 2, "upd"},
            {"refresh it", 1, SQL_REFRESH, 2, "upd"},
            {"add a row; the row number is not used", 999, SQL_ADD, 9, "new"},
            {"position on row 65537, which is row 1 in 16 bits", 65537, SQL_POSITION, 0, nullptr},
            {"delete the current row", 1, SQL_DELETE, 0, nullptr},
        };
        // MariaDB Connector/ODBC answers a positioned delete of a row it has
        // updated through the same cursor with success and deletes nothing.
        const bool deletes_updated_row = src.kind != source::mariadb;
        for (const setpos_case& c : cases) {
            SCOPED_TRACE(c.name);
            // For MariaDB the delete is skipped, so the final expectation keeps the updated row.
            if (c.operation == SQL_DELETE && !deletes_updated_row) continue;
            // Cases that carry values load the bound buffers first. The indicators are reset so
            // the id counts as present and the name as null-terminated.
            if (c.value) {
                id = c.id;
                std::strcpy(name, c.value);
                id_indicator = 0;
                name_indicator = SQL_NTS;
            }
            vt::narrow_diag op;
            EXPECT_EQ(raw_sqlsetpos(s, c.row, c.operation, SQL_LOCK_NO_CHANGE, &op.rec), SQL_SUCCESS) << op.str();
        }
        // The cursor is closed before the table is read back through the connection.
        raw_sqlfreestmt(s, SQL_CLOSE, nullptr);
        EXPECT_EQ(conn.column_values("SELECT name FROM " + t + " ORDER BY id"),
                  deletes_updated_row ? (std::vector<std::string>{"a", "c", "new"})
                                      : (std::vector<std::string>{"a", "upd", "c", "new"}));
    });
}

// (SQLite and MariaDB Connector/ODBC do not check the row number.)
TEST_F(RawSetPos, RowOutsideTheRowsetIsCaptured) {
    VT_CONNECT(conn, source::pg_ansi);
    const std::string t = abc_table(conn, "setposfail");
    SQLHSTMT s = conn.new_stmt();
    raw_sqlsetstmtattr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0, nullptr);
    std::string select = "SELECT id FROM " + t;
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(select), SQL_NTS, nullptr), SQL_SUCCESS);
    ASSERT_EQ(raw_sqlfetch(s, nullptr), SQL_SUCCESS);
    vt::narrow_diag d;
    // Only one row has been fetched, so row 2 lies outside the rowset and psqlODBC fails with
    // HY107.
    EXPECT_EQ(raw_sqlsetpos(s, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE, &d.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY107");
}

TEST_P(RawStatements, CancelRowCountAndCursorName) {
    VT_CONNECT(conn, GetParam());
    const std::string t = abc_table(conn, "cursorname");
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;
    // Cancelling a statement with nothing running succeeds and captures nothing.
    EXPECT_EQ(raw_sqlcancel(s, &d.rec), SQL_SUCCESS);
    std::string select = "SELECT id FROM " + t;
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(select), SQL_NTS, &d.rec), SQL_SUCCESS);
    SQLCHAR cursor[128];
    SQLSMALLINT length = -1;
    // With no name set, a cursor name still comes back. Its reported length must match the
    // terminated text in the buffer.
    ASSERT_EQ(raw_sqlgetcursorname(s, cursor, sizeof cursor, &length, &d.rec), SQL_SUCCESS);
    EXPECT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(reinterpret_cast<char*>(cursor)));
    EXPECT_EQ(raw_sqlcancel(s, &d.rec), SQL_SUCCESS);
    raw_sqlfreestmt(s, SQL_CLOSE, &d.rec);
    EXPECT_TRUE(d.untouched());

    // Ids 1 and 2 match id < 3, so the row count is 2.
    std::string update = "UPDATE " + t + " SET name = 'x' WHERE id < 3";
    ASSERT_EQ(raw_sqlexecdirect(s, vt::sqlc(update), SQL_NTS, &d.rec), SQL_SUCCESS);
    SQLLEN rows = 0;
    EXPECT_EQ(raw_sqlrowcount(s, &rows, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(rows, 2);
}

// Calls the driver manager refuses: each is captured over the statement.
TEST_P(RawStatements, RefusedCallsAreCaptured) {
    VT_CONNECT(conn, GetParam());
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    SQLLEN rows = 0;
    struct refused_case {
        const char* name;
        // Captureless lambdas convert to this pointer type. The shared signature lets each case
        // use only the arguments it needs.
        int32_t (*call)(SQLHSTMT, diag_record*, SQLINTEGER*, SQLLEN*, SQLLEN*);
        const char* sqlstate;
    };
    const refused_case cases[] = {
        {"execute without prepare",
         [](SQLHSTMT s, diag_record* r, SQLINTEGER*, SQLLEN*, SQLLEN*) { return raw_sqlexecute(s, r); }, "HY010"},
        {"bind a column with an unknown C type",
         [](SQLHSTMT s, diag_record* r, SQLINTEGER* v, SQLLEN* i, SQLLEN*) {
             return raw_sqlbindcol(s, 1, 999, v, 0, i, r);
         },
         "HY003"},
        {"bind a parameter with an unknown C type",
         [](SQLHSTMT s, diag_record* r, SQLINTEGER* v, SQLLEN* i, SQLLEN*) {
             return raw_sqlbindparameter(s, 1, SQL_PARAM_INPUT, 999, SQL_INTEGER, 0, 0, v, 0, i, r);
         },
         "HY003"},
        {"row count before any statement",
         [](SQLHSTMT s, diag_record* r, SQLINTEGER*, SQLLEN*, SQLLEN* n) { return raw_sqlrowcount(s, n, r); }, "HY010"},
        {"fetch before any statement",
         [](SQLHSTMT s, diag_record* r, SQLINTEGER*, SQLLEN*, SQLLEN*) { return raw_sqlfetch(s, r); }, "HY010"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new statement, so no earlier call changes its state.
        SQLHSTMT s = conn.new_stmt();
        vt::narrow_diag d;
        EXPECT_EQ(c.call(s, &d.rec, &value, &indicator, &rows), SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(d.rec), c.sqlstate);
        // The captured text must equal the first diagnostic the driver manager left on the
        // statement.
        EXPECT_EQ(d.str(), vt::first_message(SQL_HANDLE_STMT, s));
    }
}

// A prepare without text is refused by the driver manager: captured in
// bytes even for the wide prepare, under a UTF-8 session.
TEST_P(RawStatements, WidePrepareCapturesNarrow) {
    // The UTF-8 session is set before connecting; the null-pointer refusal is still captured in
    // bytes.
    vt::set_session(ENC_UTF8, false);
    VT_CONNECT(conn, GetParam());
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag d;
    EXPECT_EQ(raw_sqlpreparew(s, nullptr, SQL_NTS, &d.rec), SQL_ERROR);
    EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Invalid use of null pointer");
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY009");
    vt::narrow_diag n;
    EXPECT_EQ(raw_sqlprepare(s, nullptr, SQL_NTS, &n.rec), SQL_ERROR);
    // The narrow prepare refused the same way yields the same text.
    EXPECT_EQ(n.str(), d.str());
}

// psqlODBC answers a NOTICE with SQL_SUCCESS_WITH_INFO: captured like a failure.
TEST(RawStatementsPostgres, SuccessWithInfoIsCaptured) {
    vt::set_session(ENC_LATIN1, false);
    VT_CONNECT(conn, source::pg_ansi);
    SQLHSTMT s = conn.new_stmt();
    // The anonymous block raises a NOTICE, which psqlODBC reports as a warning on a successful
    // execute.
    std::string notice = "DO $$ BEGIN RAISE NOTICE 'kstv notice'; END $$";
    vt::narrow_diag d;
    EXPECT_EQ(raw_sqlexecdirect(s, vt::sqlc(notice), SQL_NTS, &d.rec), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(d.str(), "NOTICE: kstv notice");
    EXPECT_EQ(d.rec.native_error, -1);
}

// Instantiates every TEST_P in this file for SQLite, both PostgreSQL drivers and MariaDB, named
// through source_label.
INSTANTIATE_TEST_SUITE_P(Drivers, RawStatements,
                         ::testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb),
                         source_label);

}  // namespace

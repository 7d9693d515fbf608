// The read buffers, binds and fetches against a scripted odbc_vector: the
// layouts and rows per fetch, the branches of data sources no driver here
// reaches (DB2, SQL Server, the SQORA32 driver), the failure paths, the
// character steps of cut and unmeasured values, the pseudo-table rows, and
// allocation failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/query/block_fetch.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/read_buffers.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/fetch_fixture.h"
#include "tests/engine/read_script.h"

namespace {

using read_script::value;

// Every described column is nullable, so any scripted column can return NULL. type is the ODBC SQL
// type code, e.g. 12 in the VARCHAR cases.
col_desc desc(int16_t type, uint64_t size, int64_t octet, int16_t digits = 0) {
    col_desc d{};
    d.sql_type = type;
    d.column_size = size;
    d.octet_length = octet;
    d.decimal_digits = digits;
    d.nullable = 1;
    return d;
}

// A successful fetch returning these rows; each inner vector is one row's values in column order.
read_script::fetch_answer answer(std::vector<std::vector<value>> rows) {
    read_script::fetch_answer a;
    a.rows = std::move(rows);
    return a;
}

// A fetch that returns -1, the ODBC error return.
read_script::fetch_answer failed_fetch() {
    read_script::fetch_answer a;
    a.rc = -1;
    return a;
}

// The script logs calls as text such as "SQLBindCol 1 8 8", and the match must be exact.
bool has_call(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Trace lines carry more than the part a test checks, so they match on a substring.
bool traced(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class FetchScripted : public fetch_test::fetch_host {
protected:
    // The script is unbound and environment settings such as ZOR_ODBC_EFTCH_INFO_ERROR are cleared
    // before the base teardown, so neither reaches the next test.
    void TearDown() override {
        read_script::unbind();
        standin::env_clear();
        fetch_host::TearDown();
    }
    // An open over the script with these columns.
    void start(const read_script::script& s, const std::vector<col_desc>& cols, const fetch_test::read_options& o,
               const std::string& libname = "", uint32_t dbms_type = 0) {
        // libname carries open options, as "DUMMY_CONNECT=YES" does below. dbms_type is set after
        // the open and selects the data-source branch the read takes.
        open_library(libname);
        info->dbms_type = dbms_type;
        // The statement handle only has to be non-null: it is fake_statement's address, and the
        // bound script answers the driver calls.
        first.hstmt = &fake_statement;
        sql_text = "SELECT * FROM scripted";
        // The SQL text pointer points into sql_text, so sql_text must not change while this open
        // is in use.
        first.sql.text = sql_text.data();
        first.sql.length = static_cast<int32_t>(sql_text.size());
        read_script::bind(s);
        describe_as(cols);
        lay_out(o);
        // The driver trace is switched on and emptied last, so a test's trace_take sees only lines
        // from its own set-up and reads.
        standin::trace_switch(TRACE_DRIVER, true);
        standin::trace_take();
    }
    int fake_statement = 0;
};

// ---- layouts and rows per fetch -----------------------------------------------

TEST_F(FetchScripted, ReadBuffersRowsPerFetchGuessedAndCappedSoTheRowArrayStaysWithinItsLimit) {
    // Each case gives the columns, the READBUFF asked for (-1 to guess), the expected rows per
    // fetch and row stride, and a trace line to find, if any.
    struct row_case {
        const char* name;
        std::vector<col_desc> columns;
        int32_t readbuff;
        int32_t rows;
        int32_t stride;
        const char* trace;
    };
    // Worked numbers: a CHAR(80) row is 96 bytes and the guess gives 341 rows, 32736 bytes. Two
    // 32767-byte columns make a 65552-byte row, twice the single column's 32776, and the guess
    // falls to 1. Ten numbers take 16 bytes each, 160 per row. READBUFF=32767 over a 32776-byte
    // row is reduced to 2047 rows, 67092472 bytes.
    const std::vector<row_case> cases = {
        {"CHAR(80), guessed", {desc(1, 80, 80)}, -1, 341, 96, "Autoguess READBUFF = 341"},
        {"a row wider than the guess", {desc(1, 32767, 32767), desc(1, 32767, 32767)}, -1, 1, 65552,
         "Autoguess READBUFF = 1"},
        {"ten numbers, READBUFF=5", std::vector<col_desc>(10, desc(4, 10, 4)), 5, 5, 160, nullptr},
        {"a wide row and a large READBUFF", {desc(1, 32767, 32767)}, 32767, 2047, 32776,
         "READBUFF = 32767 reduced to 2047 rows"},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        start({}, c.columns, fetch_test::reading(c.readbuff), "", DBMS_DB2);  // the DB2 family guesses by default
        ASSERT_EQ(set_up_buffers(), 0);
        // The set-up is checked in the state's rows per fetch and in the statement's stride, array
        // rows and row buffer size, which is stride × rows.
        EXPECT_EQ(state.rows_per_fetch, c.rows);
        EXPECT_EQ(first.row_stride, c.stride);
        EXPECT_EQ(first.array_rows, static_cast<uint32_t>(c.rows));
        EXPECT_EQ(first.row_buffer_size, c.stride * c.rows);
        const auto calls = read_script::calls_take();
        // Attribute 27 (the ODBC row array size) is checked only where rows were guessed or
        // reduced. Attribute 5, the bind type, must carry the stride in every case.
        if (c.readbuff != 5) {
            EXPECT_TRUE(has_call(calls, "SQLSetStmtAttr 27=" + std::to_string(c.rows)));
        }
        EXPECT_TRUE(has_call(calls, "SQLSetStmtAttr 5=" + std::to_string(c.stride)));
        if (c.trace) {
            EXPECT_TRUE(traced(standin::trace_take(), c.trace));
        }
        // A second set-up of the same open changes nothing.
        void* base = host_row.data();
        // A second dugbfie with the same base on the same open must make no driver call, because
        // the layout stands.
        ASSERT_EQ(dugbfie(ctx, &base), 0);
        EXPECT_TRUE(read_script::calls_take().empty());
        // New value places lay the array out again: the old arrays are
        // freed with the sizes they were allocated with.
        const int64_t misuse = standin::pool_misuse_count();
        // Clearing every column's value pointer makes dugbfie lay the array out again. An
        // unchanged pool_misuse_count shows the old arrays were freed with their allocated sizes.
        for (table_column& t : columns) t.value_pointer = nullptr;
        ASSERT_EQ(dugbfie(ctx, &base), 0);
        EXPECT_EQ(standin::pool_misuse_count(), misuse);
        // The new layout keeps the rows per fetch and sets the stride again.
        EXPECT_EQ(first.array_rows, static_cast<uint32_t>(c.rows));
        EXPECT_TRUE(has_call(read_script::calls_take(), "SQLSetStmtAttr 5=" + std::to_string(c.stride)));
        release_read_buffers(ctx);
    }
}

// One row per fetch: numbers and narrow text bind straight into the host row, while wide text and
// dates bind into a separate row buffer whose size is checked.
TEST_F(FetchScripted, ReadBuffersSingleRowBindsNumbersAndTextIntoTheHostRowAndUtf16ThroughTheRowBuffer) {
    struct bind_case {
        const char* name;
        std::vector<col_desc> columns;
        bool wide;
        std::string bind;
        bool into_row_buffer;
        int32_t row_buffer_size;
    };
    // Worked sizes: WVARCHAR(10) bound wide takes 10 two-byte characters plus a two-byte
    // terminator, 22 bytes, in a 24-byte row buffer. Bound narrow it takes 10 + 1 = 11 bytes in
    // the host row. The DATE binds 6 bytes into an 8-byte row buffer.
    const std::vector<bind_case> cases = {
        {"numbers only", {desc(4, 10, 4), desc(8, 15, 8)}, true, "SQLBindCol 1 8 8", false, 0},
        {"WVARCHAR(10), wide binding", {desc(-9, 10, 10)}, true, "SQLBindCol 1 -8 22", true, 24},
        {"WVARCHAR(10), narrow binding", {desc(-9, 10, 10)}, false, "SQLBindCol 1 1 11", false, 0},
        {"DATE", {desc(91, 10, 6)}, true, "SQLBindCol 1 91 6", true, 8},
    };
    for (const bind_case& c : cases) {
        SCOPED_TRACE(c.name);
        fetch_test::read_options o = fetch_test::reading(0);
        o.wide = c.wide;
        start({}, c.columns, o);
        ASSERT_EQ(set_up_buffers(), 0);
        // Only the first logged call is checked: column 1's bind, with its C type and buffer
        // length.
        EXPECT_EQ(read_script::calls_take().front(), c.bind);
        EXPECT_EQ(first.row_buffer_size, c.row_buffer_size);
        // A row buffer exists exactly when a size is expected, and column 1's driver buffer lies
        // in it, or else in the host row.
        EXPECT_EQ(first.row_buffer == nullptr, c.row_buffer_size == 0);
        void* expected = c.into_row_buffer ? first.row_buffer : static_cast<void*>(host_row.data());
        EXPECT_EQ(read_script::bound_buffer(1), expected);
        release_read_buffers(ctx);
    }
}

// With DUMMY_CONNECT=YES, neither the set-up nor the open reaches the driver: the script logs no
// call at all.
TEST_F(FetchScripted, ReadBuffersDummyConnectBindsNothingAndOpensNothing) {
    start({}, {desc(4, 10, 4)}, fetch_test::reading(0), "DUMMY_CONNECT=YES");
    EXPECT_EQ(set_up_buffers(), 0);
    EXPECT_EQ(dugeti(ctx, nullptr), 0);
    EXPECT_TRUE(read_script::calls_take().empty());
}

// ---- failure paths ----------------------------------------------------------------

TEST_F(FetchScripted, FetchFailuresGoThroughTheErrorPath) {
    // Each case makes one script step fail and gives the expected status, the DBMS family, the
    // READBUFF, and a driver call the error path must have made.
    struct failure_case {
        const char* name;
        std::function<void(read_script::script&)> tweak;
        uint32_t dbms_type;
        int32_t readbuff;
        int32_t status;
        const char* call;  // a call that must have been made
    };
    // The row status array and bind type cases read in blocks of 3, which set those attributes. A
    // DB2 fetch failure must be followed by the UNPREPARE call. The close case is reached because
    // an empty script gives X_WEOF at the first fetch.
    const std::vector<failure_case> cases = {
        {"bind", [](read_script::script& s) { s.fail_bind_column = 1; }, 0, 0, DBU_BIND_FAILED, nullptr},
        {"row status array", [](read_script::script& s) { s.fail_attribute = 25; }, 0, 3, DBU_ROW_ARRAY_ATTR, nullptr},
        {"bind type", [](read_script::script& s) { s.fail_attribute = 5; }, 0, 3, DBU_ROW_ARRAY_ATTR, nullptr},
        {"execute", [](read_script::script& s) { s.execute_rc = -1; }, 0, 0, DBU_OPENERR, "SQLExecute"},
        {"execute without rows", [](read_script::script& s) { s.execute_rc = 100; }, 0, 0, DBU_NODATA, "SQLExecute"},
        {"fetch", [](read_script::script& s) { s.fetches = {failed_fetch()}; }, 0, 0, DBU_FETCH_FAILED, "SQLFetch"},
        {"DB2 fetch", [](read_script::script& s) { s.fetches = {failed_fetch()}; }, DBMS_DB2, 0, DBU_FETCH_FAILED,
         "SQLExecDirect UNPREPARE"},
        {"block fetch", [](read_script::script& s) { s.fetches = {failed_fetch()}; }, 0, 3, DBU_BLOCK_FETCH_FAILED,
         "SQLFetchScroll"},
        {"DB2 block fetch", [](read_script::script& s) { s.fetches = {failed_fetch()}; }, DBMS_DB2, 3, DBU_BLOCK_FETCH_FAILED,
         "SQLExecDirect UNPREPARE"},
        {"close", [](read_script::script& s) { s.close_rc = -1; }, 0, 0, DBU_CLOSERR, "SQLFreeStmt 0"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        read_script::script s;
        c.tweak(s);
        start(s, {desc(4, 10, 4), desc(12, 10, 10)}, fetch_test::reading(c.readbuff), "", c.dbms_type);
        // Leftover message parameters are taken and discarded, so the check below sees only this
        // case's parameters.
        standin::message_params();
        // Steps run in order (set-up, open, fetch) and stop at the first non-zero status; the
        // close runs only after the fetch reached the end. The last status is the one compared.
        int32_t rc = set_up_buffers();
        if (rc == 0) rc = dugeti(ctx, nullptr);
        if (rc == 0) rc = duget(ctx);
        if (rc == X_WEOF) rc = dugett(ctx);
        EXPECT_EQ(rc, c.status);
        // DBU_NODATA is the only status here without a message. Every other failure must carry the
        // script's failure text in its first parameter.
        if (c.status != DBU_NODATA) {
            const auto params = standin::message_params();
            ASSERT_FALSE(params.empty());
            EXPECT_NE(params[0].find(read_script::FAILURE_MESSAGE), std::string::npos) << params[0];
        }
        if (c.call) {
            EXPECT_TRUE(has_call(read_script::calls_take(), c.call));
        }
        release_read_buffers(ctx);
    }
}

// ---- values --------------------------------------------------------------------------

TEST_F(FetchScripted, FetchCharacterStepsCutUnmeasuredAndOverlongValuesAtWholeCharacters) {
    // The column is VARCHAR(10): the host value is 10 blank-padded bytes with a terminator at byte
    // 10. marked says whether invalid_value flags the value as cut.
    struct value_case {
        const char* name;
        value fetched;
        std::string host;  // the 10 bytes of the host value
        bool marked;
    };
    // cut writes 10 bytes but reports a total of 12. no_total gives no measured length, so even a
    // value that fits is marked. The last case ends on the first byte of a two-byte character,
    // which is blanked rather than delivered half.
    const std::vector<value_case> cases = {
        {"short", read_script::text("ab"), "ab        ", false},
        {"NULL", read_script::null(), "          ", false},
        {"longer than the host value", read_script::cut("abcdefghij", 12), "abcdefghij", true},
        {"no total, whole characters", read_script::no_total("abcdefgh\xc3\xa9"), "abcdefgh\xc3\xa9", true},
        {"no total, a character cut in two", read_script::no_total("abcdefghi\xc3"), "abcdefghi ", true},
    };
    // Every case is run one row per fetch and in blocks of 2, and the two must agree.
    for (int readbuff : {0, 2}) {
        for (const value_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (readbuff ? " in a block" : ""));
            read_script::script s;
            s.fetches = {answer({{c.fetched}})};
            start(s, {desc(12, 10, 10)}, fetch_test::reading(readbuff));
            ASSERT_EQ(set_up_buffers(), 0);
            ASSERT_EQ(dugeti(ctx, nullptr), 0);
            ASSERT_EQ(duget(ctx), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(host_row.data()), 10), c.host);
            EXPECT_EQ(host_row[10], 0);
            EXPECT_EQ(columns[0].invalid_value, c.marked ? 1 : 0);
            // There is only one scripted row, so the second fetch ends the read.
            EXPECT_EQ(duget(ctx), X_WEOF);
            release_read_buffers(ctx);
        }
    }
}

TEST_F(FetchScripted, FetchVaryingValuesKeepWholeCharactersWithinTheColumnLimit) {
    struct varying_case {
        const char* name;
        value fetched;
        std::string text;
        bool marked;
    };
    // LONGVARCHAR of at most 3 characters in 10 bytes.
    const std::vector<varying_case> cases = {
        {"fits", read_script::text("日本"), "日本", false},
        {"more characters than the column allows", read_script::text("日本語x"), "日本語", true},
        {"no total", read_script::no_total("ab日本"), "ab日", true},
        {"NULL", read_script::null(), "", false},
    };
    // The limit counts characters, not bytes. "日本語x" is four characters and keeps three. "ab日本",
    // with no total, keeps "ab日": three characters, 5 bytes.
    for (const varying_case& c : cases) {
        SCOPED_TRACE(c.name);
        read_script::script s;
        s.fetches = {answer({{c.fetched}})};
        start(s, {desc(-1, 3, 10)}, fetch_test::reading(0, true));
        ASSERT_EQ(set_up_buffers(), 0);
        ASSERT_EQ(dugeti(ctx, nullptr), 0);
        ASSERT_EQ(duget(ctx), 0);
        const fetch_test::cell v = cells()[0];
        EXPECT_EQ(v.text, c.text);
        // The length slot is checked for -1 only in the NULL case; the other cases check the text
        // alone.
        if (c.fetched.indicator == -1) {
            EXPECT_EQ(v.varying_length, -1);
        }
        EXPECT_EQ(columns[0].invalid_value, c.marked ? 1 : 0);
        release_read_buffers(ctx);
    }
}

// A driver that answers a value's full length and writes nothing into the
// buffer (one does so for a wide text it cannot convert, with success): the
// value is read as cut, with nothing of it, never as the row before; the
// rows around it read as they were written.
TEST_F(FetchScripted, AValueTheDriverDidNotWriteIsReadAsCutNotAsTheRowBefore) {
    struct unwritten_case {
        const char* name;
        col_desc column;
        value written;
        int64_t buffer_length;
        std::string host;  // the host value of the written rows
    };
    // The wide value: five letters as two-byte little-endian units, 10 bytes.
    const std::string utf16_alpha("a\0l\0p\0h\0a\0", 10);
    // Narrow: a 6-byte host value and a 7-byte buffer. Wide: a 12-byte host value, so "alpha" is
    // padded with seven blanks.
    const std::vector<unwritten_case> cases = {
        {"narrow", desc(12, 6, 6), read_script::text("alpha"), 7, "alpha "},
        {"wide", desc(-9, 6, 12), read_script::text(utf16_alpha), 26, "alpha       "},
    };
    for (int readbuff : {0, 2}) {
        for (const unwritten_case& c : cases) {
            // A full length with no bytes, and nothing at all: the indicator
            // then still holds the length of the row before, in its place.
            for (const value& missing : {read_script::unwritten(c.buffer_length), read_script::untouched()}) {
                SCOPED_TRACE(std::string(c.name) + (readbuff ? " in blocks" : "") +
                             (missing.indicator_written ? ", a length" : ", nothing written"));
                read_script::script s;
                // The unwritten value lands where the row before was written.
                if (readbuff) {
                    // In blocks of 2, the unwritten value is the second block's first row, in the
                    // slot row 0 filled. One row per fetch, every row shares one slot, and the
                    // third fetch is the unwritten one.
                    s.fetches = {answer({{c.written}, {c.written}}), answer({{missing}, {c.written}})};
                } else {
                    s.fetches = {answer({{c.written}}), answer({{c.written}}), answer({{missing}}), answer({{c.written}})};
                }
                start(s, {c.column}, fetch_test::reading(readbuff));
                ASSERT_EQ(set_up_buffers(), 0);
                const auto rows = read_rows();
                ASSERT_EQ(rows.size(), 4u);
                EXPECT_EQ(rows[0][0].text, c.host);
                EXPECT_EQ(rows[1][0].text, c.host);
                // The unwritten row reads as blanks across the host width, and the column is
                // marked cut.
                EXPECT_EQ(rows[2][0].text, std::string(c.host.size(), ' '));
                EXPECT_EQ(rows[3][0].text, c.host);
                EXPECT_EQ(columns[0].invalid_value, 1);
                release_read_buffers(ctx);
            }
        }
    }
}

// A wide text longer than its buffer whose written part, transcoded, fills
// the host value exactly: the driver's length says it was cut, and the cut
// is marked whatever the transcoded length is.
TEST_F(FetchScripted, AWideTextTheDriverCutIsMarkedCutAfterItsTranscoding) {
    // Fourteen letters as two-byte units make 28 bytes. cut reports all 28 as the total, but only
    // part of it fits the column's 12 bytes.
    std::string utf16;
    for (char ch : std::string("abcdefghijklmn")) utf16 += std::string{ch, '\0'};
    for (int readbuff : {0, 2}) {
        SCOPED_TRACE(readbuff ? "in blocks" : "one row per fetch");
        read_script::script s;
        s.fetches = {answer({{read_script::cut(utf16, static_cast<int64_t>(utf16.size()))}})};
        start(s, {desc(-9, 14, 12)}, fetch_test::reading(readbuff));
        ASSERT_EQ(set_up_buffers(), 0);
        const auto rows = read_rows();
        ASSERT_EQ(rows.size(), 1u);
        // The first 12 letters fill the host value exactly; invalid_value is still 1 because the
        // driver's length exceeded what it wrote.
        EXPECT_EQ(rows[0][0].text, "abcdefghijkl");
        EXPECT_EQ(columns[0].invalid_value, 1);
        release_read_buffers(ctx);
    }
}

// A BIT is fetched as a one-byte integer on every data source, DB2 or not.
TEST_F(FetchScripted, FetchBitsAreOneOrZero) {
    // Both with DB2 and without, one row per fetch and in blocks of 2: the BIT binds as C type -26
    // with length 8 every time and delivers 1, then 0.
    for (const uint32_t dbms : {DBMS_DB2, 0u})
    for (int readbuff : {0, 2}) {
        SCOPED_TRACE(readbuff);
        SCOPED_TRACE(dbms);
        read_script::script s;
        if (readbuff) s.fetches = {answer({{read_script::byte(1)}, {read_script::byte(0)}})};
        else s.fetches = {answer({{read_script::byte(1)}}), answer({{read_script::byte(0)}})};
        start(s, {desc(-7, 1, 1)}, fetch_test::reading(readbuff), "", dbms);
        ASSERT_EQ(set_up_buffers(), 0);
        EXPECT_TRUE(has_call(read_script::calls_take(), "SQLBindCol 1 -26 8"));
        ASSERT_EQ(dugeti(ctx, nullptr), 0);
        ASSERT_EQ(duget(ctx), 0);
        EXPECT_EQ(cells()[0].number, 1.0);
        ASSERT_EQ(duget(ctx), 0);
        EXPECT_EQ(cells()[0].number, 0.0);
        release_read_buffers(ctx);
    }
}

// ---- pseudo-tables ---------------------------------------------------------------------

TEST_F(FetchScripted, FetchDataSourceRowsEndAndAFailedListIsAnErrorEveryTime) {
    // The two listed data sources become two rows of name and description, each padded to its
    // column size; the third fetch ends the read.
    read_script::script s;
    s.data_sources = {{"alpha", "first"}, {"beta", "second"}};
    start(s, {desc(12, 32, 32), desc(12, 64, 64)}, fetch_test::reading(0));
    // READ_DATA_SOURCES is set after start and before the set-up, so fetches ask SQLDataSources
    // for entries.
    first.flags |= READ_DATA_SOURCES;
    ASSERT_EQ(set_up_buffers(), 0);
    ASSERT_EQ(duget(ctx), 0);
    EXPECT_EQ(cells()[0].text.substr(0, 6), "alpha ");
    EXPECT_EQ(cells()[1].text.substr(0, 6), "first ");
    ASSERT_EQ(duget(ctx), 0);
    EXPECT_EQ(cells()[0].text.substr(0, 5), "beta ");
    EXPECT_EQ(duget(ctx), X_WEOF);
    const auto calls = read_script::calls_take();
    // The list starts with direction 2 and continues with 1, the ODBC first and next directions.
    EXPECT_TRUE(has_call(calls, "SQLDataSources 2"));
    EXPECT_TRUE(has_call(calls, "SQLDataSources 1"));
    release_read_buffers(ctx);

    // The same script with the list call failing: each fetch, the third included, reports
    // DBU_FETCH_FAILED and never the end of data.
    s.data_sources_rc = -1;
    start(s, {desc(12, 32, 32), desc(12, 64, 64)}, fetch_test::reading(0));
    first.flags |= READ_DATA_SOURCES;
    ASSERT_EQ(set_up_buffers(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(duget(ctx), DBU_FETCH_FAILED);
}

TEST_F(FetchScripted, FetchDbmsInformationIsOneRow) {
    // READ_DBMS_INFO makes the read a single row built from info: the name, blank-padded to the
    // 20-character column, and the version as a number.
    start({}, {desc(12, 20, 20), desc(8, 15, 8)}, fetch_test::reading(0));
    std::strcpy(info->dbms_name, "ScriptedDB");
    info->dbms_name_length = 10;
    info->dbms_version = 15.25;
    first.flags |= READ_DBMS_INFO;
    ASSERT_EQ(set_up_buffers(), 0);
    ASSERT_EQ(duget(ctx), 0);
    EXPECT_EQ(cells()[0].text, "ScriptedDB          ");
    EXPECT_EQ(cells()[1].number, 15.25);
    EXPECT_EQ(duget(ctx), X_WEOF);
}

// ---- blocks ------------------------------------------------------------------------------

// A GUID of a block is its 36 characters (in braces with PRESERVE_GUID=NO),
// a NULL blanks over as many: nothing after them is padded or terminated.
TEST_F(FetchScripted, FetchBlockGuidsAreNeitherPaddedNorTerminated) {
    // A block of a 36-character GUID column and an integer whose value sits at host offset 40.
    // Only 36 or 38 of the first 40 bytes may be written.
    const std::string guid = "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11";
    for (const bool braces : {false, true}) {
        SCOPED_TRACE(braces ? "PRESERVE_GUID=NO" : "as it is");
        read_script::script s;
        s.fetches.push_back(answer({{read_script::text(guid), read_script::number(1)},
                                    {read_script::null(), read_script::number(2)}}));
        if (braces) record.flags |= CONN_PRESERVE_GUID_NO;
        start(s, {desc(-11, 36, 36), desc(4, 10, 4)}, fetch_test::reading(3));
        // Each value copied from the row on its own: the bytes after the
        // GUID are what the delivery writes, and only that.
        ctx->second_flags |= CTX2_KEEP_READ_BUFFERS;
        ASSERT_EQ(set_up_buffers(), 0);
        // 38 is the 36 characters plus the two braces.
        const size_t length = braces ? 38 : 36;
        ASSERT_EQ(columns[1].value_offset, 40);
        ASSERT_EQ(dugeti(ctx, nullptr), 0);
        for (const std::string& want : {braces ? "{" + guid + "}" : guid, std::string(length, ' ')}) {
            // Bytes 0–39 are set to 'Z' before each delivery, so any byte written past the GUID
            // would show.
            std::memset(host_row.data(), 'Z', 40);
            ASSERT_EQ(duget(ctx), 0);
            const std::string delivered(reinterpret_cast<const char*>(host_row.data()), 40);
            EXPECT_EQ(delivered, want + std::string(40 - length, 'Z'));
        }
        EXPECT_EQ(duget(ctx), X_WEOF);
        // Both flags are cleared so the next pass starts without them.
        ctx->second_flags &= ~CTX2_KEEP_READ_BUFFERS;
        record.flags &= ~CONN_PRESERVE_GUID_NO;
    }
}

TEST_F(FetchScripted, FetchBlocksOfThreeThenTheEndWithItsTrace) {
    read_script::script s;
    // Blocks of 3, 3 and 1 rows carry the values 0 to 6: each value is the number of blocks
    // already scripted × 3 plus the row's index.
    for (int block : {3, 3, 1}) {
        read_script::fetch_answer a;
        for (int r = 0; r < block; ++r) a.rows.push_back({read_script::number(static_cast<double>(s.fetches.size() * 3 + r))});
        s.fetches.push_back(a);
    }
    start(s, {desc(8, 15, 8)}, fetch_test::reading(3));
    ASSERT_EQ(set_up_buffers(), 0);
    ASSERT_EQ(dugeti(ctx, nullptr), 0);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(duget(ctx), 0) << i;
        EXPECT_EQ(cells()[0].number, i);
    }
    EXPECT_EQ(duget(ctx), X_WEOF);
    const auto calls = read_script::calls_take();
    // Four block fetches: the three scripted blocks and one more that finds no data.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SQLFetchScroll"), 4);
    EXPECT_TRUE(traced(standin::trace_take(), "Exit dugete, rc = X_WEOF, table is mixed, statement 1, connection 1"));
}

// One block returns with info (rc 1) and two diagnostics. The environment variable chooses the
// error form of the message instead of the warning form.
TEST_F(FetchScripted, FetchBlockWithInfoGivesTheWarningFormUnlessAskedForTheError) {
    for (bool error_form : {false, true}) {
        SCOPED_TRACE(error_form ? "error form" : "warning form");
        if (error_form) standin::env_set("ZOR_ODBC_EFTCH_INFO_ERROR", "YES");
        read_script::script s;
        read_script::fetch_answer a;
        a.rc = 1;
        a.rows = {{read_script::number(1)}, {read_script::number(2)}, {read_script::number(3)}};
        a.diagnostics = {{"01004", "first warning", 2}, {"01S07", "second warning", 1}};
        s.fetches = {a};
        start(s, {desc(8, 15, 8)}, fetch_test::reading(3));
        ASSERT_EQ(set_up_buffers(), 0);
        ASSERT_EQ(dugeti(ctx, nullptr), 0);
        const uint32_t form = error_form ? BLOCK_INFO_ERROR_FORM : BLOCK_INFO_WARNING_FORM;
        // The first row returns the chosen form combined with 88. Its parameters hold both
        // diagnostics, the first's text within params[1] and the second's as params[3].
        EXPECT_EQ(static_cast<uint32_t>(duget(ctx)), form | 88u);
        const auto params = standin::message_params();
        ASSERT_EQ(params.size(), 4u);
        EXPECT_NE(params[1].find("first warning"), std::string::npos);
        EXPECT_EQ(params[3], "second warning");
        // Later rows of the same block return a plain 0.
        EXPECT_EQ(duget(ctx), 0);
        EXPECT_EQ(cells()[0].number, 2);
        EXPECT_EQ(duget(ctx), 0);
        release_read_buffers(ctx);
    }
}

// The script writes 8-byte status entries for the SQORA32 type and 2-byte entries otherwise; the
// read must step through the array by that entry size.
TEST_F(FetchScripted, FetchRowStatusesAreReadWithTheEntrySizeOfTheArray) {
    for (bool sqora : {false, true}) {
        SCOPED_TRACE(sqora ? "8-byte entries" : "2-byte entries");
        read_script::script s;
        s.status_entry_bytes = sqora ? 8 : 2;
        read_script::fetch_answer a;
        a.rows = {{read_script::number(1)}, {read_script::number(2)}, {read_script::number(3)}};
        // Statuses 0, 5 and 3 for rows 1 to 3. In ODBC, 5 is a row in error and 3 is no row, so
        // row 2 comes with a message and row 3 ends the read.
        a.statuses = {0, 5, 3};
        s.fetches = {a};
        start(s, {desc(8, 15, 8)}, fetch_test::reading(3), "", sqora ? DBMS_DRIVER_SQORA32 : 0);
        ASSERT_EQ(set_up_buffers(), 0);
        ASSERT_EQ(dugeti(ctx, nullptr), 0);
        EXPECT_EQ(duget(ctx), 0);
        // A failed row is delivered with the error form of the message.
        EXPECT_EQ(static_cast<uint32_t>(duget(ctx)), BLOCK_INFO_ERROR_FORM | 87u);
        EXPECT_EQ(cells()[0].number, 2);
        EXPECT_EQ(duget(ctx), X_WEOF);
        release_read_buffers(ctx);
    }
}

// ---- allocation failures ---------------------------------------------------------------

TEST_F(FetchScripted, ReadBuffersAllocationFailuresReturnXEnomemAndLeaveNothingBehind) {
    // Four columns of different kinds: an integer, a DATE, a WVARCHAR and a VARCHAR.
    const std::vector<col_desc> cols = {desc(4, 10, 4), desc(91, 10, 6), desc(-9, 10, 20), desc(12, 10, 10)};
    for (int readbuff : {0, 3}) {
        for (bool update : {false, true}) {
            SCOPED_TRACE(std::string(readbuff ? "block" : "single row") + (update ? ", update open" : ""));
            bool done = false;
            // Allocation n is made to fail for n = 1, 2, … until a set-up succeeds with no
            // failure. Each failure must return X_ENOMEM and, after dufreebuf and
            // release_read_buffers, leave blocks_outstanding as before. 20 bounds the tries, and
            // done must end true.
            for (int64_t n = 1; n < 20 && !done; ++n) {
                read_script::script s;
                s.fetches = {answer({{read_script::number(1), read_script::null(), read_script::null(), read_script::text("x")}})};
                start(s, cols, fetch_test::reading(readbuff, true));
                // 0x8 in open_flags gives the update open that the trace line names.
                if (update) ctx->open_flags |= 0x8;
                const int64_t before = standin::blocks_outstanding();
                standin::fail_allocation(n);
                const int32_t rc = set_up_buffers();
                // Failures are switched off before any check, so the reads and the cleanup
                // allocate normally.
                standin::fail_allocation(0);
                if (rc == 0) {
                    done = true;
                    // Rows cost no allocation.
                    const int64_t made = standin::allocations_made();
                    ASSERT_EQ(dugeti(ctx, nullptr), 0);
                    ASSERT_EQ(duget(ctx), 0);
                    EXPECT_EQ(duget(ctx), X_WEOF);
                    EXPECT_EQ(dugett(ctx), 0);
                    EXPECT_EQ(standin::allocations_made(), made);
                } else {
                    EXPECT_EQ(rc, X_ENOMEM) << "allocation " << n;
                }
                EXPECT_EQ(dufreebuf(ctx), 0);
                release_read_buffers(ctx);
                EXPECT_EQ(standin::blocks_outstanding(), before) << "allocation " << n;
            }
            EXPECT_TRUE(done);
        }
    }
}

}  // namespace

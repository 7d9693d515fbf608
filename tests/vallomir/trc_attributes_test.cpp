// Connection and statement attributes through their traced services: the
// names of attributes and values with their fall-throughs, and reading and
// setting isolation, autocommit, the current catalog, the row-array size,
// the query time-out and the concurrency on the real drivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbclayer/trc_attributes.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

using lines = std::vector<std::string>;

// Integer attribute values travel in ODBC's pointer parameter, so the number is passed as the
// pointer itself.
SQLPOINTER as_value(uintptr_t v) { return reinterpret_cast<SQLPOINTER>(v); }
using tt::pointer_line;

// Each test gets its own traced host with the call trace on, and one diagnostic record that is
// handed to every traced service.
class TracedAttributes : public testing::Test {
protected:
    tt::traced_host host;
    vt::narrow_diag diag;
};

// Get and set tables are separate, so one code can be named in one table and unknown in the other:
// 108 is unknown to the get table, and 27 is named only by the set table.
TEST_F(TracedAttributes, AttributeNamesFallThroughToTheirUnknownTexts) {
    struct {
        const char* (*table)(int32_t);
        int32_t attribute;
        const char* name;
    } rows[] = {
        {get_conn_attr_name, 102, "SQL_ATTR_AUTOCOMMIT"},
        {get_conn_attr_name, 109, "SQL_ATTR_CURRENT_CATALOG"},
        {get_conn_attr_name, 108, "UNKNOWN OPTION!"},
        {set_conn_attr_name, 101, "SQL_ACCESS_MODE"},
        {set_conn_attr_name, 105, "SQL_OPT_TRACEFILE"},
        {set_conn_attr_name, 1219, "SQL_COPT_SS_BCP"},
        {set_conn_attr_name, 103, "UNKNOWN CONNECTION ATTRIBUTE!"},
        {get_stmt_attr_name, 7, "SQL_ATTR_CONCURRENCY"},
        {get_stmt_attr_name, 27, "UNKNOWN OPTION!"},
        {set_stmt_attr_name, 0, "SQL_ATTR_QUERY_TIMEOUT"},
        {set_stmt_attr_name, 21, "SQL_ATTR_PARAMS_PROCESSED_PTR"},
        {set_stmt_attr_name, 27, "SQL_ATTR_ROW_ARRAY_SIZE"},
        {set_stmt_attr_name, 9, "UNKNOWN STATEMENT ATTRIBUTE!"},
    };
    // The attribute is streamed into a failure because several rows expect the same unknown text.
    for (const auto& r : rows) EXPECT_STREQ(r.table(r.attribute), r.name) << r.attribute;
}

// (attribute, value, length) → the value line of a connection attribute.
TEST_F(TracedAttributes, ConnectionValueLines) {
    // The static array gives a stable address for the pointer lines. A length of 14 stops the text
    // after odbc-trace.log, while SQL_NTS reads all of it and shows -3 in the bracket.
    static char trace_file[] = "odbc-trace.log and more";
    struct {
        int32_t attribute;
        SQLPOINTER value;
        int32_t length;
        std::string line;
    } rows[] = {
        {101, as_value(1), -6, "                              1 <SQL_MODE_READ_ONLY>"},
        {101, as_value(2), -6, "                              2 <UNKNOWN VALUE RETURNED!!!>"},
        {102, as_value(0), -6, "                              0 <SQL_AUTOCOMMIT_OFF>"},
        {102, as_value(0x10001), -6, "                              1 <SQL_AUTOCOMMIT_ON>"},  // low 16 bits
        {104, as_value(1), -6, "                              1 <SQL_OPT_TRACE_ON>"},
        {108, as_value(4), -6, "                              4 <SQL_TXN_REPEATABLE_READ>"},
        {108, as_value(16), -6, "                             16 <UNKNOWN TRANSACTION TYPE!!!>"},
        {110, as_value(2), -6, "                              2 <SQL_CUR_USE_DRIVER>"},
        {110, as_value(3), -6, "                              3 <UNKNOWN VALUE RETURNED!!!>"},
        {1219, as_value(1), -6, "                              1 <SQL_BCP_ON>"},
        {1219, as_value(0), -6, "                              0 <UNKNOWN VALUE RETURNED!!!>"},
        {103, as_value(30), -6, "                            103 <UNKNOWN CONNECTION ATTRIBUTE!>"},
        {109, as_value(5), -6, "                            109 <UNKNOWN CONNECTION ATTRIBUTE!>"},
        {105, nullptr, 0, "             0x0000000000000000 [       0] NULL"},
        {105, trace_file, 14, pointer_line(trace_file) + " [      14] \"odbc-trace.log\""},
        {105, trace_file, SQL_NTS, pointer_line(trace_file) + " [      -3] \"odbc-trace.log and more\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.attribute);
        // Each call writes exactly one value line. For 103 and 109, which are outside this table,
        // the line shows the attribute number and its unknown text rather than the value, so 30
        // prints as 103.
        trace_conn_attr_value(r.attribute, r.value, r.length);
        EXPECT_EQ(standin::trace_take(), lines{r.line});
    }
}

// (attribute, value) → the value line of a statement attribute.
TEST_F(TracedAttributes, StatementValueLines) {
    // Attributes 25 and 20 print their value as an address line rather than a number.
    const auto address = as_value(0x123456789abcull);
    struct {
        int32_t attribute;
        SQLPOINTER value;
        std::string line;
    } rows[] = {
        {0, as_value(30), "                             30"},
        {27, as_value(0x100000005ull), "                              5"},  // low 32 bits
        {22, as_value(0xFFFFFFFFull), "                     4294967295"},   // unsigned
        {5, as_value(0), "                              0 <SQL_BIND_BY_COLUMN>"},
        {5, as_value(328), "                            328"},
        {6, as_value(3), "                              3 <SQL_CURSOR_STATIC>"},
        {6, as_value(9), "                              9 <UNKNOWN VALUE!!!>"},
        {7, as_value(4), "                              4 <SQL_CONCUR_VALUES>"},
        {7, as_value(0), "                              0 <UNKNOWN CONCURRENCY TYPE!>"},
        {10, as_value(2), "                              2 <SQL_SC_UNIQUE>"},
        {10, as_value(3), "                              3 <UNKNOWN VALUE!!!>"},
        {18, as_value(0), "                              0 <SQL_PARAM_BIND_BY_COLUMN>"},
        {18, as_value(64), "                             64"},
        {25, address, "             0x0000123456789abc"},
        {20, address, "             0x0000123456789abc"},
        {9, as_value(1), "                              9 <UNKNOWN STATEMENT ATTRIBUTE!>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.attribute);
        // Numeric values use the low 32 bits as unsigned: 0x100000005 prints as 5, and 0xFFFFFFFF
        // prints as 4294967295 rather than -1. Attributes 5 and 18 name only their 0 value and
        // print other values bare.
        trace_stmt_attr_value(r.attribute, r.value);
        EXPECT_EQ(standin::trace_take(), lines{r.line});
    }
}

TEST_F(TracedAttributes, IsolationAndAutocommitAreSetAndReadBack) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        // SQLite keeps only SERIALIZABLE.
        const uintptr_t level = d.kind == testenv::source::sqlite ? SQL_TXN_SERIALIZABLE : SQL_TXN_REPEATABLE_READ;
        EXPECT_EQ(trc_sqlsetconnectattr(c.dbc, SQL_ATTR_TXN_ISOLATION, as_value(level), SQL_IS_INTEGER, &diag.rec),
                  SQL_SUCCESS)
            << diag.str();
        SQLUINTEGER now = 0;
        // The level is read back with plain ODBC so the check does not depend on the code under
        // test.
        SQLGetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, &now, SQL_IS_INTEGER, nullptr);
        EXPECT_EQ(now, level);
        const auto set_lines = standin::trace_take();
        // A set call writes 10 lines: enter, handle, attribute, value, length and exit, followed
        // by the handle, attribute, value and length again.
        ASSERT_EQ(set_lines.size(), 10u);
        EXPECT_EQ(set_lines[2], "                            108 <SQL_TXN_ISOLATION>");
        // The value is right-aligned to column 31; for example, level 4 gets 30 blanks, and 8 is
        // SQL_TXN_SERIALIZABLE.
        EXPECT_EQ(set_lines[3], std::string(31 - std::to_string(level).size(), ' ') + std::to_string(level) + " <" +
                                    (level == 8 ? "SQL_TXN_SERIALIZABLE" : "SQL_TXN_REPEATABLE_READ") + ">");
        EXPECT_EQ(set_lines[4], "                             -6 <SQL_IS_INTEGER>");
        EXPECT_EQ(set_lines[5], "SQLSRV: EXIT SQLSetConnectAttr with return code 0 (SQL_SUCCESS)");

        // The driver manager refuses a level outside ODBC's.
        EXPECT_EQ(trc_sqlsetconnectattr(c.dbc, SQL_ATTR_TXN_ISOLATION, as_value(16), SQL_IS_INTEGER, &diag.rec),
                  SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(diag.rec), "HY024");
        // Even a refused value is named in the value line of the trace.
        EXPECT_EQ(standin::trace_take().at(3), "                             16 <UNKNOWN TRANSACTION TYPE!!!>");

        for (uintptr_t on : {0u, 1u}) {
            ASSERT_EQ(trc_sqlsetconnectattr(c.dbc, SQL_ATTR_AUTOCOMMIT, as_value(on), SQL_IS_INTEGER, &diag.rec),
                      SQL_SUCCESS);
            SQLUINTEGER value = 7;
            ASSERT_EQ(trc_sqlgetconnectattr(c.dbc, SQL_ATTR_AUTOCOMMIT, &value, SQL_IS_INTEGER, &diag.rec),
                      SQL_SUCCESS);
            EXPECT_EQ(value, on);
            const auto out = standin::trace_take();
            // 10 lines from the set call and 10 from the get call. In the get call, the entry
            // value line shows only the output address, and the exit value line adds the answer
            // and its name.
            ASSERT_EQ(out.size(), 20u);
            EXPECT_EQ(out[13], pointer_line(&value));
            EXPECT_EQ(out[17], "                            102 <SQL_ATTR_AUTOCOMMIT>");
            EXPECT_EQ(out[18], pointer_line(&value) + (on ? " (1) <SQL_AUTCOMMIT_ON>" : " (0) <SQL_AUTCOMMIT_OFF>"));
            EXPECT_EQ(out[19], "                             -6 <SQL_IS_INTEGER>");
        }
        // The connection attribute services make no hook calls.
        EXPECT_TRUE(standin::hook_calls_take().empty());
    }
}

TEST_F(TracedAttributes, TheCurrentCatalogIsTracedAsText) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    tt::plain_connection c(d);
    ASSERT_NE(c.dbc, nullptr);
    // The zeroed buffer's size is passed as the length, which the last trace line shows as 255.
    char catalog[255] = {};
    ASSERT_EQ(trc_sqlgetconnectattr(c.dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &diag.rec),
              SQL_SUCCESS)
        << diag.str();
    // A non-empty catalog makes the quoted text in the exit line meaningful.
    ASSERT_NE(catalog[0], '\0');
    const auto out = standin::trace_take();
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[2], "                            109 <SQL_ATTR_CURRENT_CATALOG>");
    EXPECT_EQ(out[8], pointer_line(catalog) + " \"" + catalog + "\"");
    EXPECT_EQ(out[9], "                            255");
}

TEST_F(TracedAttributes, StatementAttributesAreSetAndReadBack) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        SQLHSTMT stmt = c.new_stmt();

        ASSERT_EQ(trc_sqlsetstmtattr(host.conn(), stmt, SQL_ATTR_ROW_ARRAY_SIZE, as_value(25), SQL_IS_INTEGER,
                                     &diag.rec),
                  SQL_SUCCESS);
        SQLULEN rows = 0;
        // The plain ODBC read confirms that the traced set reached the driver.
        SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr);
        EXPECT_EQ(rows, 25u);
        const lines row_array = {
            "SQLSRV: ENTER SQLSetStmtAttr", pointer_line(stmt), "                             27 <SQL_ATTR_ROW_ARRAY_SIZE>",
            "                             25", "                             -6 <SQL_IS_INTEGER>",
            "SQLSRV: EXIT SQLSetStmtAttr with return code 0 (SQL_SUCCESS)", pointer_line(stmt),
            "                             27 <SQL_ATTR_ROW_ARRAY_SIZE>", "                             25",
            "                             -6 <SQL_IS_INTEGER>",
        };
        EXPECT_EQ(standin::trace_take(), row_array);

        // A pointer attribute is traced whole.
        SQLUSMALLINT status[25];
        ASSERT_EQ(trc_sqlsetstmtattr(host.conn(), stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0, &diag.rec), SQL_SUCCESS);
        // A pointer value prints as an address line, with no length or name added.
        EXPECT_EQ(standin::trace_take().at(3), pointer_line(status));

        // The query time-out: PostgreSQL keeps it, SQLite accepts it and
        // answers 0, MariaDB refuses it with a warning (01S02) and answers 0.
        const bool mariadb = d.kind == testenv::source::mariadb;
        EXPECT_EQ(trc_sqlsetstmtattr(host.conn(), stmt, SQL_ATTR_QUERY_TIMEOUT, as_value(7), SQL_IS_INTEGER, &diag.rec),
                  mariadb ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS)
            << diag.str();
        SQLULEN timeout = 99;
        SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr);
        EXPECT_EQ(timeout, d.kind == testenv::source::pg_ansi || d.kind == testenv::source::pg_unicode ? 7u : 0u);
        // The trace shows the value passed, 7, whatever the driver then keeps.
        EXPECT_EQ(standin::trace_take().at(3), "                              7");

        SQLULEN plain = 0, concurrency = 0;  // ODBC answers SQLULEN for it
        SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &plain, 0, nullptr);
        ASSERT_EQ(trc_sqlgetstmtattr(host.conn(), stmt, SQL_ATTR_CONCURRENCY, &concurrency, SQL_IS_INTEGER, &diag.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(concurrency, plain);
        const auto got = standin::trace_take();
        ASSERT_EQ(got.size(), 10u);
        EXPECT_EQ(got[2], "                              7 <SQL_ATTR_CONCURRENCY>");
        EXPECT_EQ(got[3], pointer_line(&concurrency));
        // The exit line shows the answer in parentheses and its name from concurrency_name.
        EXPECT_EQ(got[8], pointer_line(&concurrency) + " (" + std::to_string(plain) + ") <" +
                              concurrency_name(static_cast<int64_t>(plain)) + ">");
        // The driver's concurrency must be a value the name table knows.
        EXPECT_STRNE(concurrency_name(static_cast<int64_t>(plain)), "UNKNOWN CONCURRENCY TYPE!");

        // An attribute outside both tables is passed on and named unknown.
        SQLULEN array_size = 0;
        // 27 is outside the get table, yet the call still reaches the driver and returns the 25
        // set above.
        EXPECT_EQ(trc_sqlgetstmtattr(host.conn(), stmt, SQL_ATTR_ROW_ARRAY_SIZE, &array_size, SQL_IS_INTEGER, &diag.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(array_size, 25u);
        const auto other = standin::trace_take();
        EXPECT_EQ(other.at(2), "                             27 <UNKNOWN OPTION!>");
        EXPECT_EQ(other.at(8), pointer_line(&array_size));
        EXPECT_TRUE(standin::hook_calls_take().empty());
    }
}

// The callers read statement attributes into 32-bit integers; some drivers
// (SQLite) write ODBC's 64-bit answer whatever length they are given.
TEST_F(TracedAttributes, AThirtyTwoBitAnswerIsNeverWrittenPast) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        SQLHSTMT stmt = c.new_stmt();
        // 0xAAAAAAAA differs from the expected answers, so an unwritten value fails, and the guard
        // right after the 32-bit field catches any write past it.
        for (int32_t attribute : {SQL_ATTR_CONCURRENCY, SQL_ATTR_CURSOR_TYPE, SQL_ATTR_ROW_ARRAY_SIZE}) {
            SQLULEN plain = 0;
            SQLGetStmtAttr(stmt, attribute, &plain, 0, nullptr);
            struct {
                SQLUINTEGER value;
                SQLUINTEGER guard;
            } answer{0xAAAAAAAAu, 0x5A5A5A5Au};
            EXPECT_EQ(trc_sqlgetstmtattr(host.conn(), stmt, attribute, &answer.value, SQL_IS_INTEGER, &diag.rec),
                      SQL_SUCCESS);
            EXPECT_EQ(answer.value, plain) << attribute;
            EXPECT_EQ(answer.guard, 0x5A5A5A5Au) << attribute;
        }
        // The lines from this source are discarded so the next source starts with an empty trace.
        standin::trace_take();
    }
}

TEST_F(TracedAttributes, LoginTimeoutIsNamedUnknownInBothLines) {
    // The attribute is set on an unconnected handle, with no data source needed.
    vt::environment env;
    SQLHDBC dbc = env.new_dbc();
    EXPECT_EQ(trc_sqlsetconnectattr(dbc, SQL_ATTR_LOGIN_TIMEOUT, as_value(30), SQL_IS_INTEGER, &diag.rec), SQL_SUCCESS);
    SQLUINTEGER timeout = 0;
    SQLGetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0, nullptr);
    EXPECT_EQ(timeout, 30u);
    const auto out = standin::trace_take();
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[2], "                            103 <UNKNOWN CONNECTION ATTRIBUTE!>");
    // The value line shows the attribute number 103 instead of the 30 passed, as for any attribute
    // outside the set table.
    EXPECT_EQ(out[3], "                            103 <UNKNOWN CONNECTION ATTRIBUTE!>");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

}  // namespace

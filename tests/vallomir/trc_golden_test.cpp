// Golden traces: the lines of a describe of a mixed-type result and of a
// block fetch loop, compared line by line with handles and times masked.
#include <gtest/gtest.h>

#include <algorithm>

#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

using st::source;
using StatementGoldenTrace = st::TracedSession;

// Integer, double, text and date columns of SQLite: each column's describe,
// the fixed-precision query of the two numbers, the updatable query of all.
const char* const k_describe_golden = R"(
SQLSRV: ENTER SQLDescribeCol
             0x<H>
                              1
             0x<H>
                            257
             0x<H>
             0x<H>
             0x<H>
             0x<H>
             0x<H>
SQLSRV: EXIT SQLDescribeCol with return code 0 (SQL_SUCCESS)
             0x<H>
                              1
             0x<H> [       2] "id"
                            257
             0x<H> (2)
             0x<H> (4) <SQL_INTEGER>
             0x<H> (10)
             0x<H> (0)
             0x<H> (1)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              1
                              9 <SQL_DESC_FIXED_PREC_SCALE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              1
                              9 <SQL_DESC_FIXED_PREC_SCALE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (0)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              1
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              1
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (1)
SQLSRV: ENTER SQLDescribeCol
             0x<H>
                              2
             0x<H>
                            257
             0x<H>
             0x<H>
             0x<H>
             0x<H>
             0x<H>
SQLSRV: EXIT SQLDescribeCol with return code 0 (SQL_SUCCESS)
             0x<H>
                              2
             0x<H> [       5] "price"
                            257
             0x<H> (5)
             0x<H> (8) <SQL_DOUBLE>
             0x<H> (54)
             0x<H> (0)
             0x<H> (1)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              2
                              9 <SQL_DESC_FIXED_PREC_SCALE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              2
                              9 <SQL_DESC_FIXED_PREC_SCALE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (0)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              2
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              2
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (1)
SQLSRV: ENTER SQLDescribeCol
             0x<H>
                              3
             0x<H>
                            257
             0x<H>
             0x<H>
             0x<H>
             0x<H>
             0x<H>
SQLSRV: EXIT SQLDescribeCol with return code 0 (SQL_SUCCESS)
             0x<H>
                              3
             0x<H> [       4] "name"
                            257
             0x<H> (4)
             0x<H> (12) <SQL_VARCHAR>
             0x<H> (20)
             0x<H> (0)
             0x<H> (1)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              3
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              3
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (1)
SQLSRV: ENTER SQLDescribeCol
             0x<H>
                              4
             0x<H>
                            257
             0x<H>
             0x<H>
             0x<H>
             0x<H>
             0x<H>
SQLSRV: EXIT SQLDescribeCol with return code 0 (SQL_SUCCESS)
             0x<H>
                              4
             0x<H> [       4] "born"
                            257
             0x<H> (4)
             0x<H> (91) <SQL_TYPE_DATE>
             0x<H> (10)
             0x<H> (0)
             0x<H> (1)
SQLSRV: ENTER SQLColAttribute
             0x<H>
                              4
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H>
SQLSRV: EXIT SQLColAttribute with return code 0 (SQL_SUCCESS)
             0x<H>
                              4
                             10 <SQL_DESC_UPDATABLE>
             0x0000000000000000
                              0
             0x0000000000000000
             0x<H> (1)
)";

// Five rows fetched two at a time.
const char* const k_fetch_golden = R"(
SQLSRV: ENTER SQLFetchScroll
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: Fetch time in seconds for 2 rows is <T>
SQLSRV: EXIT SQLFetchScroll with return code 0 (SQL_SUCCESS)
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: ENTER SQLFetchScroll
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: Fetch time in seconds for 2 rows is <T>
SQLSRV: EXIT SQLFetchScroll with return code 0 (SQL_SUCCESS)
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: ENTER SQLFetchScroll
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: Fetch time in seconds for 1 rows is <T>
SQLSRV: EXIT SQLFetchScroll with return code 0 (SQL_SUCCESS)
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: ENTER SQLFetchScroll
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
SQLSRV: Fetch time in seconds for 0 rows is <T>
SQLSRV: EXIT SQLFetchScroll with return code 100 (SQL_NO_DATA_FOUND)
             0x<H>
                              1 <SQL_FETCH_NEXT>
                              0
)";

void expect_golden(const std::vector<std::string>& traced, const char* golden) {
    // The raw text begins with a line end of its own.
    const std::vector<std::string> expected = st::text_lines(golden + (golden[0] == '\n' ? 1 : 0));
    // Masking comes before any comparison, because raw handle values and timings change from run
    // to run while the golden text holds only the placeholders.
    const std::vector<std::string> got = st::masked(traced);
    // Uses the larger size so that a trailing difference is still checked; stopping at the smaller
    // size would let an extra line pass.
    for (size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        const std::string e = i < expected.size() ? expected[i] : "<no line>";
        const std::string g = i < got.size() ? got[i] : "<no line>";
        EXPECT_EQ(g, e) << "line " << i + 1;
        if (g != e) break;  // the first difference tells; the rest follow from it
    }
    // Checked on its own because the loop stops at the first mismatch, and this reports the full
    // line counts either way.
    EXPECT_EQ(got.size(), expected.size());
}

// A SQLite describe of an integer, double, varchar and date column. The golden text expects a
// fixed-precision query for the two number columns only, and an updatable query for all four.
TEST_F(StatementGoldenTrace, DescribeOfAMixedTypeResult) {
    VT_CONNECT(c, source::sqlite);
    const std::string t = c.new_table("golden");
    c.exec("CREATE TABLE " + t + " (id INTEGER, price DOUBLE, name VARCHAR(20), born DATE)");
    SQLHSTMT s = c.new_stmt();
    st::exec_direct(s, "SELECT id, price, name, born FROM " + t);
    // Four entries, one for each selected column, so the describe call walks columns 1 to 4 in
    // order, as the golden text lists them.
    st::column_list cols(4);
    vt::narrow_diag d;
    // Tracing starts only after the table is created and the select has run, so the lines hold
    // nothing but the describe and its attribute queries.
    trace(true);
    // The describe returns 0 when it succeeds; the trace lines are compared only after that.
    ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
    expect_golden(lines(), k_describe_golden);
}

// Five rows fetched with a row array of two come back as blocks of 2, 2 and 1. A fourth call then
// finds no data, returns 100 and ends the loop, so that call is also traced in the golden text.
TEST_F(StatementGoldenTrace, BlockFetchLoop) {
    VT_CONNECT(c, source::sqlite);
    const std::string t = c.new_table("golden");
    c.exec("CREATE TABLE " + t + " (id INTEGER)");
    // Inserted one row at a time so that ids 1 to 5 exist and the ordered select hands them back
    // in that order.
    for (int i = 1; i <= 5; ++i) c.exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ")");
    SQLHSTMT s = c.new_stmt();
    SQLULEN fetched = 0;
    // The array size is an integer passed in the pointer argument, which is how SQLSetStmtAttr
    // takes integer-valued attributes.
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
    // The driver writes each block's row count here. The same variable is passed to the traced
    // fetch, whose timing line reports that count (2, 2, 1, 0).
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Both arrays hold exactly as many elements as the row array size; a larger size would make
    // the driver write past them.
    SQLINTEGER ids[2];
    SQLLEN ind[2];
    // Bound before the statement runs, so every block of the fetch fills ids and ind.
    SQLBindCol(s, 1, SQL_C_SLONG, ids, 0, ind);
    st::exec_direct(s, "SELECT id FROM " + t + " ORDER BY id");
    // The times themselves never reach the comparison, since they are masked to <T>; only the
    // presence of each fetch-time line is checked.
    standin::clock_manual(0, 1000);
    // With these switches and the context timer on, the golden text expects one "Fetch time in
    // seconds" line between each ENTER and EXIT of SQLFetchScroll.
    standin::trace_switch(TRACE_FINE_TIMING, true);
    standin::trace_switch(TRACE_TIMING_LINES, true);
    ctx.timer_on = 1;
    vt::narrow_diag d;
    // Tracing is turned on after setup, so the statement attributes, binding and execution leave
    // no lines.
    trace(true);
    // Counts only the calls that return SQL_SUCCESS; the final no-data call ends the loop without
    // being counted.
    int blocks = 0;
    while (trc_sqlfetchscroll(&ctx, s, SQL_FETCH_NEXT, 0, &fetched, nullptr, &d.rec) == SQL_SUCCESS) ++blocks;
    // Three blocks are 5 rows divided into blocks of two, rounded up: 2 + 2 + 1.
    EXPECT_EQ(blocks, 3);
    // The golden text holds four call pairs: three successful blocks and the traced no-data call
    // that ends the loop.
    expect_golden(lines(), k_fetch_golden);
}

}  // namespace

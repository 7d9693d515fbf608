// The column describe and the binds through the real drivers: a mixed-type
// result with the buffer length each type gets, wide text types, names cut
// by the driver, names and values in Greek and CJK, and the bind lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

using st::source;

struct expected_column {
    const char* name;
    int16_t sql_type;
    uint64_t column_size;
    int64_t octet_length;
};

int count_lines_with(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Whether a text is whole UTF-8 (every sequence complete and valid).
bool whole_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

using Describe = st::TracedDrivers;

// Each driver's own types for one set of columns; the buffer length follows
// the SQL type, and 9 to 11 would come back as 91 to 93.
TEST_P(Describe, AMixedTypeResultGetsTheBufferLengthOfEachType) {
    VT_CONNECT(c, GetParam());
    SQLHSTMT s = c.new_stmt();
    std::vector<expected_column> expected;
    if (GetParam() == source::sqlite) {
        const std::string t = c.new_table("mixed");
        c.exec("CREATE TABLE " + t +
               " (i INTEGER, s SMALLINT, b BIGINT, d DOUBLE, r REAL, n NUMERIC(10,2), v VARCHAR(20), ch CHAR(5),"
               " tx TEXT, dt DATE, tm TIME, ts TIMESTAMP, bl BLOB, bt BIT, ti TINYINT)");
        st::exec_direct(s, "SELECT * FROM " + t);
        expected = {{"i", 4, 10, 4},     {"s", 5, 6, 2},      {"b", -5, 20, 20},    {"d", 8, 54, 8},
                    {"r", 8, 54, 8},     {"n", 8, 10, 8},     {"v", 12, 20, 20},    {"ch", 12, 5, 5},
                    {"tx", -1, 65536, 65536}, {"dt", 91, 10, 6}, {"tm", 92, 8, 6},  {"ts", 93, 32, 16},
                    {"bl", -2, 255, 255}, {"bt", -7, 1, 1},    {"ti", -6, 4, 1}};
    } else {
        st::exec_direct(s,
                        "SELECT 1::int AS i, 2::smallint AS s, 3::bigint AS b, 1.5::float8 AS d, 1.5::real AS r,"
                        " 12.34::numeric(10,2) AS n, 'x'::varchar(20) AS v, 'y'::char(5) AS ch, 'z'::text AS tx,"
                        " date '2024-01-02' AS dt, time '10:11:12' AS tm, timestamp '2024-01-02 10:11:12' AS ts,"
                        " 'ab'::bytea AS bl");
        // A bytea has no size: it keeps the 0, which the type mapping turns into a length of its own.
        expected = {{"i", 4, 10, 4},  {"s", 5, 5, 2},          {"b", -5, 19, 20},  {"d", 6, 17, 8},
                    {"r", 7, 9, 4},   {"n", 2, 10, 12},        {"v", 12, 20, 20},  {"ch", 1, 5, 5},
                    {"tx", -1, 8190, 8190}, {"dt", 91, 10, 6}, {"tm", 92, 8, 6},   {"ts", 93, 26, 16},
                    {"bl", -4, 0, 0}};
    }
    vt::narrow_diag d;
    trace(true);
    SQLSMALLINT count = 0;
    ASSERT_EQ(trc_sqlnumresultcols(s, &count, &d.rec), SQL_SUCCESS);
    ASSERT_EQ(count, static_cast<SQLSMALLINT>(expected.size()));
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLNumResultCols",
                                       "             0x<H>",
                                       "             0x<H>",
                                       "SQLSRV: EXIT SQLNumResultCols with return code 0 (SQL_SUCCESS)",
                                       "             0x<H>",
                                       "             0x<H> (" + std::to_string(count) + ")",
                                   }));
    st::column_list cols(count);
    ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
    const auto all = lines();
    EXPECT_EQ(hooks(), bracketed_once());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cols.name(i), expected[i].name);
        EXPECT_EQ(cols[i].sql_type, expected[i].sql_type);
        EXPECT_EQ(cols[i].column_size, expected[i].column_size);
        EXPECT_EQ(cols[i].octet_length, expected[i].octet_length);
        EXPECT_EQ(cols[i].nullable, SQL_NULLABLE);
    }
    if (GetParam() != source::sqlite) {
        EXPECT_EQ(cols[5].decimal_digits, 2);
    }
    // Every column asks for its updatable property; the numbers (bit and
    // tinyint, bigint, numeric to double) for the fixed precision too; no
    // column here is wide text, so none asks for its octet length.
    const auto numbers = std::count_if(expected.begin(), expected.end(), [](const expected_column& e) {
        return e.sql_type == -7 || e.sql_type == -6 || e.sql_type == -5 || (e.sql_type >= 2 && e.sql_type <= 8);
    });
    EXPECT_EQ(count_lines_with(all, "ENTER SQLDescribeCol"), static_cast<int>(expected.size()));
    EXPECT_EQ(count_lines_with(all, "<SQL_DESC_UPDATABLE>"), 2 * static_cast<int>(expected.size()));
    EXPECT_EQ(count_lines_with(all, "<SQL_DESC_FIXED_PREC_SCALE>"), 2 * static_cast<int>(numbers));
    EXPECT_EQ(count_lines_with(all, "<SQL_DESC_OCTET_LENGTH>"), 0);
    EXPECT_TRUE(d.untouched());
}

// Names and values in Greek and CJK come through describe and fetch as
// they are, by the wide describe of a UTF-8 session and by the narrow one.
TEST_P(Describe, GreekAndCjkNamesAndValuesComeThroughUnchanged) {
    VT_CONNECT(c, GetParam());
    const std::string greek = "όνομα", cjk = "名前";
    const std::string greek_value = "Ωμέγα", cjk_value = "中文字";
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow describe" : "wide describe");
        info->dbms_type = narrow ? DBMS_NARROW_ONLY : 0;
        SQLHSTMT s = c.new_stmt();
        st::exec_direct(s, "SELECT '" + greek_value + "' AS \"" + greek + "\", '" + cjk_value + "' AS \"" + cjk + "\"");
        st::column_list cols(2);
        vt::narrow_diag d;
        ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
        EXPECT_EQ(cols.name(0), greek);
        EXPECT_EQ(cols.name(1), cjk);
        EXPECT_EQ(std::strlen(cols[1].name), cjk.size());
        char first[64] = {}, second[64] = {};
        SQLLEN first_ind = 0, second_ind = 0;
        ASSERT_EQ(trc_sqlbindcol(s, 1, SQL_C_CHAR, first, sizeof first, &first_ind, &d.rec), SQL_SUCCESS);
        ASSERT_EQ(trc_sqlbindcol(s, 2, SQL_C_CHAR, second, sizeof second, &second_ind, &d.rec), SQL_SUCCESS);
        ASSERT_EQ(trc_sqlfetch(&ctx, s, &d.rec), SQL_SUCCESS);
        EXPECT_EQ(std::string(first), greek_value);
        EXPECT_EQ(std::string(second), cjk_value);
        EXPECT_EQ(first_ind, static_cast<SQLLEN>(greek_value.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Describe, ::testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode),
                         st::source_label);

using DescribeWide = st::TracedSession;

// psqlODBC connected by the wide call describes text as wide types, whose
// buffer length is the driver's octet length.
TEST_F(DescribeWide, WideTextTypesTakeTheDriversOctetLength) {
    KST_REQUIRE_DSN(pgw, source::pg_unicode);
    st::wide_connection c(pgw);
    ASSERT_TRUE(c.ok);
    SQLHSTMT s = c.new_stmt();
    st::exec_direct(s, "SELECT 'x'::varchar(20) AS v, 'y'::char(5) AS ch, 'z'::text AS tx");
    st::column_list cols(3);
    vt::narrow_diag d;
    trace(true);
    ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
    EXPECT_EQ(cols[0].sql_type, SQL_WVARCHAR);
    EXPECT_EQ(cols[1].sql_type, SQL_WCHAR);
    EXPECT_EQ(cols[2].sql_type, SQL_WLONGVARCHAR);
    // Two bytes a character, as this driver counts them.
    EXPECT_EQ(cols[0].octet_length, 40);
    EXPECT_EQ(cols[1].octet_length, 10);
    EXPECT_EQ(cols[2].octet_length, 16380);
    EXPECT_EQ(count_lines_with(lines(), "<SQL_DESC_OCTET_LENGTH>"), 6);
}

// The SQLite driver cuts a long column name at 256 bytes without a warning,
// inside a character when the name is not all one width. The describe keeps
// the whole characters and goes on, by either call.
using DescribeCutNames = st::TracedSession;

TEST_F(DescribeCutNames, ANameTheDriverCutIsKeptToItsLastWholeCharacter) {
    VT_CONNECT(c, source::sqlite);
    const std::string greek_name = "a" + repeat("β", 150);   // 301 bytes
    const std::string ascii_name = "a" + repeat("b", 299);   // 300 bytes
    const std::string query = "SELECT 1 AS \"" + greek_name + "\", 2 AS \"" + ascii_name + "\", 3 AS later";
    {
        SCOPED_TRACE("narrow");
        info->dbms_type = DBMS_NARROW_ONLY;
        SQLHSTMT s = c.new_stmt();
        st::exec_direct(s, query);
        st::column_list cols(3);
        vt::narrow_diag d;
        ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
        EXPECT_EQ(cols.name(0), "a" + repeat("β", 127));  // 255 bytes: the 256th was half a β
        EXPECT_EQ(cols[0].name[255], '\0');
        EXPECT_EQ(cols.name(1), ascii_name.substr(0, 256));
        EXPECT_EQ(cols.name(2), "later");
    }
    {
        // The driver manager widens the cut name byte by byte when it cannot
        // convert it; what it hands back still takes more than 256 bytes in
        // UTF-8, and is cut at a character boundary.
        SCOPED_TRACE("wide");
        info->dbms_type = 0;
        SQLHSTMT s = c.new_stmt();
        st::exec_direct(s, query);
        st::column_list cols(3);
        vt::narrow_diag d;
        ASSERT_EQ(trc_sqldescribecol(&conn, s, &cols.list, &d.rec), 0);
        const std::string first = cols.name(0);
        EXPECT_LE(first.size(), 256u);
        EXPECT_GE(first.size(), 255u);
        EXPECT_TRUE(whole_utf8(first));
        EXPECT_EQ(std::strlen(cols[0].name), first.size());
        EXPECT_EQ(cols.name(1), ascii_name.substr(0, 256));
        EXPECT_EQ(cols.name(2), "later");
    }
}

TEST_F(DescribeCutNames, NoColumnsMeansNoCallButBothHooks) {
    st::column_list none(0);
    vt::narrow_diag d;
    trace(true);
    EXPECT_EQ(trc_sqldescribecol(&conn, nullptr, &none.list, &d.rec), 0);
    none.list.count = -3;
    EXPECT_EQ(trc_sqldescribecol(&conn, nullptr, &none.list, &d.rec), 0);
    EXPECT_TRUE(lines().empty());
    auto twice = bracketed_once();
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(hooks(), twice);
}

using Bind = st::TracedDrivers;

// Parameters bound through the traced call insert the values they point
// at; the lines name direction, C type and SQL type, and the indicator's
// value after the call.
TEST_P(Bind, ParametersAndColumnsBoundThroughTheTracedCalls) {
    VT_CONNECT(c, GetParam());
    const std::string t = c.new_table("bind");
    c.exec("CREATE TABLE " + t + " (id INTEGER, amount DOUBLE PRECISION, name VARCHAR(20))");
    SQLHSTMT s = c.new_stmt();
    std::string insert = "INSERT INTO " + t + " VALUES (?, ?, ?)";
    ASSERT_EQ(SQLPrepare(s, vt::sqlc(insert), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER id = 0;
    double amount = 0;
    char name[21] = {};
    SQLLEN name_ind = SQL_NTS;
    vt::narrow_diag d;
    trace(true);
    ASSERT_EQ(trc_sqlbindparameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr, &d.rec),
              SQL_SUCCESS);
    ASSERT_EQ(trc_sqlbindparameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, nullptr, &d.rec),
              SQL_SUCCESS);
    ASSERT_EQ(trc_sqlbindparameter(s, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof name, &name_ind,
                                   &d.rec),
              SQL_SUCCESS);
    const auto all = st::masked(lines());
    ASSERT_EQ(all.size(), 3u * 22u);
    const std::vector<std::string> third_exit(all.begin() + 55, all.end());
    EXPECT_EQ(third_exit, (std::vector<std::string>{
                              "SQLSRV: EXIT SQLBindParameter with return code 0 (SQL_SUCCESS)",
                              "             0x<H>",
                              "                              3",
                              "                              1 <SQL_PARAM_INPUT>",
                              "                              1 <SQL_C_CHAR>",
                              "                             12 <SQL_VARCHAR>",
                              "                             20",
                              "                              0",
                              "             0x<H>",
                              "                             21",
                              "             0x<H> (-3)",
                          }));
    EXPECT_EQ(all[10], "             0x0000000000000000");  // the first's indicator, as given
    EXPECT_EQ(all[21], "             0x0000000000000000 (NULL)");
    trace(false);
    for (int i = 1; i <= 3; ++i) {
        id = i;
        amount = i * 1.25;
        std::snprintf(name, sizeof name, "row%d", i);
        ASSERT_EQ(SQLExecute(s), SQL_SUCCESS) << vt::first_message(SQL_HANDLE_STMT, s);
    }
    EXPECT_EQ(c.column_values("SELECT name FROM " + t + " WHERE amount > 2 ORDER BY id"),
              (std::vector<std::string>{"row2", "row3"}));

    // A direction no name knows: traced as such, refused by the driver
    // manager, the refusal in the record.
    trace(true);
    EXPECT_EQ(trc_sqlbindparameter(s, 1, 3, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr, &d.rec), SQL_ERROR);
    const auto refused = lines();
    EXPECT_EQ(refused.at(3), "                              3 <UNKNOWN!!>");
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY105");

    // A column bound through the traced call receives the fetched value.
    SQLHSTMT q = c.new_stmt();
    SQLINTEGER got = 0;
    SQLLEN got_ind = 0;
    EXPECT_EQ(trc_sqlbindcol(q, 1, SQL_C_SLONG, &got, 0, &got_ind, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(st::masked(lines()), (std::vector<std::string>{
                                       "SQLSRV: ENTER SQLBindCol",
                                       "             0x<H>",
                                       "                              1",
                                       "                            -16 <SQL_C_SLONG>",
                                       "             0x<H>",
                                       "                              0",
                                       "             0x<H>",
                                       "SQLSRV: EXIT SQLBindCol with return code 0 (SQL_SUCCESS)",
                                       "             0x<H>",
                                       "                              1",
                                       "                            -16 <SQL_C_SLONG>",
                                       "             0x<H>",
                                       "                              0",
                                       "             0x<H>",
                                   }));
    st::exec_direct(q, "SELECT max(id) FROM " + t);
    EXPECT_EQ(trc_sqlfetch(nullptr, q, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(got, 3);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Bind, ::testing::Values(source::sqlite, source::pg_ansi, source::pg_unicode),
                         st::source_label);

}  // namespace

// The information call: the names of information types and answers with
// their fall-throughs, the joined names of bit masks, and SQLGetInfo on the
// real drivers with its answers decoded in the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbclayer/trc_info.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

using lines = std::vector<std::string>;

// Each test gets a new trace host and diagnostic record, so lines and states never leak from one
// test into the next.
class TracedInfo : public testing::Test {
protected:
    tt::traced_host host;
    vt::narrow_diag diag;
};

// Type names fall back to "UNKNOWN INFO TYPE!". Isolation levels fall back to "UNKNOWN TRANSACTION
// TYPE!!!". The three single-answer tables share "UNKNOWN VALUE RETURNED!!!". For example,
// isolation 3 is two bits set at once, so it names no single level.
TEST_F(TracedInfo, NamesOfTypesAndSingleAnswersFallThroughToTheirUnknownTexts) {
    struct {
        const char* (*table)(int32_t);
        int32_t value;
        const char* name;
    } rows[] = {
        {info_type_name, 0, "SQL_MAX_DRIVER_CONNECTIONS"},
        {info_type_name, 17, "SQL_DBMS_NAME"},
        {info_type_name, 91, "SQL_SCHEMA_USAGE"},
        {info_type_name, 92, "SQL_CATALOG_USAGE"},
        {info_type_name, 101, "SQL_MAX_COLUMNS_IN_TABLE"},
        {info_type_name, 81, "UNKNOWN INFO TYPE!"},
        {info_type_name, -1, "UNKNOWN INFO TYPE!"},
        {txn_isolation_name, 8, "SQL_TXN_SERIALIZABLE"},
        {txn_isolation_name, 16, "UNKNOWN TRANSACTION TYPE!!!"},
        {txn_isolation_name, 3, "UNKNOWN TRANSACTION TYPE!!!"},
        {cursor_behavior_name, 2, "SQL_CB_PRESERVE"},
        {cursor_behavior_name, 3, "UNKNOWN VALUE RETURNED!!!"},
        {identifier_case_name, 4, "SQL_IC_MIXED"},
        {identifier_case_name, 0, "UNKNOWN VALUE RETURNED!!!"},
        {txn_capable_name, 4, "SQL_TC_DDL_IGNORE"},
        {txn_capable_name, 5, "UNKNOWN VALUE RETURNED!!!"},
    };
    for (const auto& r : rows) EXPECT_STREQ(r.table(r.value), r.name) << r.value;
    // These information types are traced as text, with a length and a quoted string. The types in
    // the next list are traced as numbers or masks.
    for (int32_t t : {2, 6, 7, 17, 18, 25, 29, 47, 77}) EXPECT_TRUE(info_answer_is_text(t)) << t;
    for (int32_t t : {0, 23, 49, 81}) EXPECT_FALSE(info_answer_is_text(t)) << t;
}

// (information type, answer) → the value line and what follows it.
TEST_F(TracedInfo, ValueLinesByInformationType) {
    // Each row is an information type, the raw 32-bit answer handed to the trace, and every line
    // the trace should print for it. Extra lines appear for mask bits that have no name.
    struct row {
        int32_t type;
        uint32_t answer;
        lines expected;
    } rows[] = {
        {SQL_MAX_CONCURRENT_ACTIVITIES, 65535, {"             0x{1} (65535)"}},
        {SQL_MAX_COLUMN_NAME_LEN, 0x10040, {"             0x{1} (64)"}},  // a 16-bit answer
        {SQL_CURSOR_COMMIT_BEHAVIOR, 2, {"             0x{1} (2) <SQL_CB_PRESERVE>"}},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, 7, {"             0x{1} (7) <UNKNOWN VALUE RETURNED!!!>"}},
        {SQL_IDENTIFIER_CASE, 3, {"             0x{1} (3) <SQL_IC_SENSITIVE>"}},
        {SQL_TXN_CAPABLE, 9, {"             0x{1} (9) <UNKNOWN VALUE RETURNED!!!>"}},
        {SQL_DEFAULT_TXN_ISOLATION, 8, {"             0x{1} (8) <SQL_TXN_SERIALIZABLE>"}},
        {SQL_DEFAULT_TXN_ISOLATION, 16, {"             0x{1} (16) <UNKNOWN TRANSACTION TYPE!!!>"}},
        {SQL_DEFAULT_TXN_ISOLATION, 0x10002, {"             0x{1} (2) <SQL_TXN_READ_COMMITTED>"}},  // low 16 bits
        {SQL_STRING_FUNCTIONS, 0x1 | 0x20000 | 0x40000,
         {"             0x{1} (393217) <SQL_FN_STR_CONCAT | SQL_FN_STR_SOUNDEX | SQL_FN_STR_SPACE >"}},
        {SQL_CONVERT_DECIMAL, 0x1 | 0x40000 | 0x1000000,
         {"             0x{1} (17039361) <SQL_CVT_CHAR | SQL_CVT_LONGVARBINARY >",
          "SQLSRV: Unknown mask value(16777216) returned from SQLGetInfo"}},
        {SQL_NUMERIC_FUNCTIONS, 0x10000 | 0x80000000u,
         {"             0x{1} (-2147418112) <SQL_FN_NUM_PI >",
          "SQLSRV: Unknown mask value(-2147483648) returned for SQL_NUMERIC_FUNCTIONS"}},
        {SQL_TIMEDATE_FUNCTIONS, 0x200000, {"             0x{1} (2097152) <>",
                                            "SQLSRV: Unknown mask value(2097152) returned for SQL_TIMEDATE_FUNCTIONS"}},
        {SQL_STRING_FUNCTIONS, 0x1000000, {"             0x{1} (16777216) <>",
                                           "SQLSRV: Unknown mask value(16777216) returned for SQL_STRING_FUNCTIONS"}},
        {SQL_TIMEDATE_FUNCTIONS, 0, {"             0x{1} (0) <>"}},
        {SQL_SCHEMA_USAGE, 0x11, {"             0x{1} (17) <SQL_SU_DML_STATEMENTS | SQL_SU_PRIVILEGE_DEFINITION>"}},
        {SQL_SCHEMA_USAGE, 0x3, {"             0x{1} (3) <SQL_SU_DML_STATEMENTS | SQL_SU_PROCEDURE_INVOCATION >"}},
        {SQL_CATALOG_USAGE, 0x14, {"             0x{1} (20) <SQL_CU_TABLE_DEFINITION | SQL_CU_PRIVILEGE_DEFINITION>"}},
        {SQL_TXN_ISOLATION_OPTION, 0x3F,  // unknown bits of a table in code are ignored
         {"             0x{1} (63) <SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | "
          "SQL_TXN_SERIALIZABLE >"}},
        {SQL_LOCK_TYPES, 0x5, {"             0x{1} (5) <SQL_LCK_NO_CHANGE | SQL_LCK_UNLOCK>"}},
        {SQL_POS_OPERATIONS, 0x10, {"             0x{1} (16) <SQL_POS_ADD >"}},
        {SQL_POSITIONED_STATEMENTS, 0x3, {"             0x{1} (3) <SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE >"}},
        {SQL_POSITIONED_STATEMENTS, 0x4, {"             0x{1} (4) <SQL_PS_SELECT_FOR_UPDATE>"}},
        {SQL_GETDATA_EXTENSIONS, 3, {"                             81 <UNKNOWN INFO DATA!>"}},
    };
    // Each row is traced through a local copy of its answer. tt::masked swaps the copy's address
    // for {1}, so the expected lines need not hold a real pointer.
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.answer));
        uint32_t answer = r.answer;
        trace_getinfo_value(r.type, &answer, 4);
        EXPECT_EQ(tt::masked(standin::trace_take()), r.expected);
    }
}

// The trace prints an address right after its 13-space indent. substr(13, 18) cuts out that 0x
// plus 16 hex digits. A data-table type shows the caller's answer address there. A type whose
// table is in code shows a different address: the trace's own copy.
TEST_F(TracedInfo, ADataTableShowsTheCallersAnswerAndATableInCodeItsOwnCopy) {
    uint32_t answer = 0x1;
    trace_getinfo_value(SQL_CONVERT_REAL, &answer, 4);
    EXPECT_EQ(standin::trace_take().at(0).substr(13, 18), tt::address_text(&answer));
    trace_getinfo_value(SQL_LOCK_TYPES, &answer, 4);
    EXPECT_NE(standin::trace_take().at(0).substr(13, 18), tt::address_text(&answer));
}

// Passing all 32 bits set shows two things. The returned leftover is 0xFFFFFFFF shifted left by
// the table's row count, so the rows' bits fill exactly the lowest bits in order; a table of 5
// rows would leave 0xFFFFFFE0. The text is every name, each followed by a space, with "| " between
// names.
TEST_F(TracedInfo, EveryNameOfAFullMaskIsJoinedInFull) {
    for (int32_t type : {SQL_NUMERIC_FUNCTIONS, SQL_STRING_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS, SQL_CONVERT_TIMESTAMP}) {
        const mask_name_table& table = *info_mask_table(type);
        char text[MASK_TEXT_CAPACITY];
        EXPECT_EQ(join_mask_names(table, 0xFFFFFFFFu, text), 0xFFFFFFFFu << table.count) << type;
        std::string expected;
        // This rebuilds the joined text by hand: "A B" comes out as "A | B ", with no separator
        // before the first name.
        for (int i = 0; i < table.count; ++i) expected += std::string(i ? "| " : "") + table.rows[i].name + " ";
        EXPECT_EQ(text, expected) << type;
    }
}

// A null number, a null coded answer and a null mask all print (NULL) after a zero address. A null
// text prints a zero length in brackets, then NULL.
TEST_F(TracedInfo, NullAnswersAndTextsHaveTheirNullForms) {
    trace_getinfo_value(SQL_MAX_TABLE_NAME_LEN, nullptr, 0);
    trace_getinfo_value(SQL_TXN_CAPABLE, nullptr, 0);
    trace_getinfo_value(SQL_SCHEMA_USAGE, nullptr, 0);
    trace_getinfo_value(SQL_DBMS_NAME, nullptr, 0);
    char text[] = "PostgreSQL-and-more";
    // Only the stated 10 characters are printed, so "PostgreSQL" stops there. The rest of the
    // array is never read.
    trace_getinfo_value(SQL_DBMS_NAME, text, 10);  // no further than the length
    EXPECT_EQ(tt::masked(standin::trace_take()), (lines{
                                                     "             0x0000000000000000 (NULL)",
                                                     "             0x0000000000000000 (NULL)",
                                                     "             0x0000000000000000 (NULL)",
                                                     "             0x0000000000000000 [       0] NULL",
                                                     "             0x{1} [      10] \"PostgreSQL\"",
                                                 }));
}

// What each driver answers, read with plain ODBC, against the traced call.
TEST_F(TracedInfo, AnswersOfTheRealDriversAreDecodedInTheTrace) {
    // The trace reaches the driver through the host's connection record. That record is pointed at
    // this source's connection before each traced call.
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::plain_connection c(d);
        ASSERT_NE(c.dbc, nullptr);
        host.record()->hdbc = c.dbc;

        char name[64];
        // Filling the buffer with '#' first shows exactly where the driver wrote and where it
        // stopped.
        std::memset(name, '#', sizeof name);
        SQLSMALLINT length = -1;
        ASSERT_EQ(trc_sqlgetinfo(host.conn(), SQL_DBMS_NAME, name, sizeof name, &length, &diag.rec), SQL_SUCCESS);
        const std::string dbms = testenv::dbms_name(d.kind);
        EXPECT_EQ(std::string(name), dbms);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(dbms.size()));
        char width[16];
        // The length in the value line is right-aligned in 8 columns, which matches the "[%8d]"
        // form built here.
        std::snprintf(width, sizeof width, "%8d", static_cast<int>(dbms.size()));
        // Each trace has 12 lines. The ENTER line and its five argument lines come first, then the
        // EXIT line and the same five arguments with outputs. Index 9 is the answer's value line,
        // and index 11 is the returned length.
        EXPECT_EQ(tt::masked(standin::trace_take()),
                  (lines{"SQLSRV: ENTER SQLGetInfo", "             0x{1}", "                             17 <SQL_DBMS_NAME>",
                         "             0x{2}", "                             64", "             0x{3}",
                         "SQLSRV: EXIT SQLGetInfo with return code 0 (SQL_SUCCESS)", "             0x{1}",
                         "                             17 <SQL_DBMS_NAME>",
                         "             0x{2} [" + std::string(width) + "] \"" + dbms + "\"",
                         "                             64", "             0x{3} (" + std::to_string(dbms.size()) + ")"}));

        // Coded and bit-mask answers carry the names of what the driver said.
        struct {
            int32_t type;
            const char* (*name_of)(int32_t);
        } coded[] = {{SQL_IDENTIFIER_CASE, identifier_case_name},
                     {SQL_TXN_CAPABLE, txn_capable_name},
                     {SQL_CURSOR_COMMIT_BEHAVIOR, cursor_behavior_name}};
        for (const auto& k : coded) {
            // Both answers start as 0xFFFF, so an answer the driver never writes can't pass by
            // chance. The plain call and the traced call must agree.
            SQLUSMALLINT plain = 0xFFFF, traced = 0xFFFF;
            ASSERT_EQ(SQLGetInfo(c.dbc, static_cast<SQLUSMALLINT>(k.type), &plain, sizeof plain, nullptr), SQL_SUCCESS);
            ASSERT_EQ(trc_sqlgetinfo(host.conn(), k.type, &traced, sizeof traced, &length, &diag.rec), SQL_SUCCESS);
            EXPECT_EQ(traced, plain);
            const auto out = standin::trace_take();
            ASSERT_EQ(out.size(), 12u);
            EXPECT_EQ(out[9], std::string(13, ' ') + tt::address_text(&traced) + " (" + std::to_string(plain) + ") <" +
                                  k.name_of(plain) + ">");
        }
        SQLUINTEGER isolation = 0;
        ASSERT_EQ(trc_sqlgetinfo(host.conn(), SQL_DEFAULT_TXN_ISOLATION, &isolation, sizeof isolation, &length,
                                 &diag.rec),
                  SQL_SUCCESS);
        // The isolation answer is checked only for its name in angle brackets. The number and
        // address parts of the line are left unchecked.
        EXPECT_NE(standin::trace_take().at(9).find(std::string("<") + txn_isolation_name(static_cast<int32_t>(isolation)) + ">"),
                  std::string::npos);

        SQLUINTEGER functions = 0;
        ASSERT_EQ(trc_sqlgetinfo(host.conn(), SQL_STRING_FUNCTIONS, &functions, sizeof functions, &length, &diag.rec),
                  SQL_SUCCESS);
        const std::string mask_line = standin::trace_take().at(9);
        for (int i = 0; i < info_mask_table(SQL_STRING_FUNCTIONS)->count; ++i) {
            const mask_bit_name& row = info_mask_table(SQL_STRING_FUNCTIONS)->rows[i];
            // A name must appear exactly when its bit is set in the driver's answer. The trailing
            // space keeps a name that is a prefix of another from matching.
            EXPECT_EQ(mask_line.find(std::string(row.name) + " ") != std::string::npos, (functions & row.bit) != 0)
                << row.name << " in " << mask_line;
        }

        // A type outside the name table goes to the driver all the same.
        SQLUINTEGER extensions = 0;
        EXPECT_EQ(trc_sqlgetinfo(host.conn(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, &length,
                                 &diag.rec),
                  SQL_SUCCESS);
        const auto out = standin::trace_take();
        // A type without a name is still sent to the driver. The trace shows it as 81 with the
        // unknown-type text on entry and the unknown-data text on exit.
        EXPECT_EQ(out.at(2), "                             81 <UNKNOWN INFO TYPE!>");
        EXPECT_EQ(out.at(9), "                             81 <UNKNOWN INFO DATA!>");
        EXPECT_TRUE(standin::hook_calls_take().empty());
    }
}

// A cut answer is traced at the buffer's capacity, and the service writes
// nothing into the caller's buffer past what ODBC wrote.
TEST_F(TracedInfo, ACutTextAnswerIsTracedAtTheCapacity) {
    // The test runs only where the pg_ansi source is configured. Its DBMS name is the 10-character
    // "PostgreSQL" seen in the null-forms test.
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    tt::plain_connection c(d);
    ASSERT_NE(c.dbc, nullptr);
    host.record()->hdbc = c.dbc;
    char name[16];
    std::memset(name, '#', sizeof name);
    SQLSMALLINT length = 0;
    // A capacity of 4 holds three characters and the terminator. The driver truncates with 01004
    // and still reports the full length, 10.
    ASSERT_EQ(trc_sqlgetinfo(host.conn(), SQL_DBMS_NAME, name, 4, &length, &diag.rec), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(vt::sqlstate_of(diag.rec), "01004");
    EXPECT_EQ(length, 10);
    EXPECT_STREQ(name, "Pos");
    // name[4] is still '#', so nothing past the stated capacity was written by the driver or by
    // the traced service.
    EXPECT_EQ(name[4], '#');
    const auto out = tt::masked(standin::trace_take());
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[6], "SQLSRV: EXIT SQLGetInfo with return code 1 (SQL_SUCCESS_WITH_INFO)");
    EXPECT_EQ(out[9], "             0x{2} [       4] \" Pos\"");
    EXPECT_EQ(out[11], "             0x{3} (10)");
}

// The host record has no connection handle set here. The driver manager therefore rejects the
// call, and the trace still prints all 12 lines around the failure.
TEST_F(TracedInfo, WithoutAConnectionTheCallFailsAsTheDriverManagerSays) {
    char name[16] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(trc_sqlgetinfo(host.conn(), SQL_DBMS_NAME, name, sizeof name, &length, &diag.rec), SQL_INVALID_HANDLE);
    const auto out = standin::trace_take();
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[6], "SQLSRV: EXIT SQLGetInfo with return code -2 (SQL_INVALID_HANDLE)");
}

}  // namespace

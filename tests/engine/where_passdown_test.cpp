// The WHERE pass-down writers over the dialects: (piece, DBMS kind,
// options) → (SQL text, answer), with every answer code; the column
// classes; the literal buffers; the column note and its allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/literal_rule.h"
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/where_passdown.h"
#include "engine/query/where_value_marks.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/settings_fixture.h"

namespace {

struct test_column {
    const char* name;
    int16_t sql_type;
    int32_t host_length;
    int16_t nullable;
};

// n numeric, d date, ts timestamp(27), w fixed wide, a"b"c, a long name, v varchar not null.
const test_column k_columns[] = {
    {"n", 4, 8, 1},
    {"d", 91, 8, 1},
    {"ts", 93, 27, 1},
    {"w", -8, 10, 1},
    {"a\"b\"c", 12, 10, 1},
    {"a_column_name_of_more_than_thirty_two_characters", 12, 10, 1},
    {"v", 12, 10, 0},
    {"Mixed", 4, 8, 1},
    {"Order", 4, 8, 1},
};
constexpr int32_t COLUMN_COUNT = static_cast<int32_t>(sizeof k_columns / sizeof k_columns[0]);

class WherePass : public settings_test::settings_host {
protected:
    void SetUp() override {
        settings_host::SetUp();
        const host_vector* hv = standin::host();
        // Each format handle is fetched once per test and stored on the engine before any writer
        // runs; a nonzero status aborts SetUp, so no row runs without them.
        ASSERT_EQ(host_call<svc::format_handle>(hv, "YYMMDD", 6, &engine->yymmdd_format), 0);
        ASSERT_EQ(host_call<svc::format_handle>(hv, "YYMMDDn", 7, &engine->yymmddn_format), 0);
        for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
            // Row i of k_columns fills record i and column i, so a column number in the rows below
            // is the 1-based position in k_columns: n is 1, ts is 3, "a\"b\"c" is 5, Mixed is 8
            // and Order is 9.
            column_record& r = records_[i];
            // The record points at the static string and makes no copy, so k_columns must outlive
            // the records.
            r.name.text = const_cast<char*>(k_columns[i].name);
            r.name.length = static_cast<int32_t>(std::strlen(k_columns[i].name));
            r.sql_type = k_columns[i].sql_type;
            // The SQL type goes into both the record and its description, so code that reads
            // either one sees the same type.
            r.desc.sql_type = k_columns[i].sql_type;
            r.host_length = k_columns[i].host_length;
            r.desc.nullable = k_columns[i].nullable;
            table_column& c = columns_[i];
            c.column_record = &r;
            // DRAVELLO's names: the DBMS names cut to 32 characters.
            c.name = k_columns[i].name;
            // For the 48-character long name this gives 32, so that column's name ends at
            // "a_column_name_of_more_than_thirt" while its record keeps the full text.
            c.name_length = static_cast<int16_t>(std::min<size_t>(std::strlen(k_columns[i].name), 32));
        }
        // Both counts are equal, so every described column is also visible to the column lookups.
        table_.visible_count = table_.described_count = COLUMN_COUNT;
        table_.columns = columns_;
    }
    void TearDown() override {
        // The buffer is freed only when library() initialised it; a test that never calls
        // library() leaves sql_.text null.
        if (sql_.text) vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql_);
        settings_host::TearDown();
    }

    // Allocation callback placed in request_. It finds the fixture through request->writer, which
    // library() sets to this. It counts every call, including refused ones. It returns null while
    // refuse_allocation_ is set, and otherwise expects flags 2 and zero-fills the block from the
    // fixture pool.
    static void* allocate(passdown_request* request, int64_t size, uint32_t flags) {
        auto* self = static_cast<WherePass*>(request->writer);
        ++self->allocations_;
        if (self->refuse_allocation_) return nullptr;
        EXPECT_EQ(flags, 2u);
        return pool_alloc(self->pool, size, POOL_ZERO);
    }

    // A library of the kind, an open of the test table, and a fresh request.
    void library(uint32_t dbms, double version, const std::string& libname = "", const std::string& dataset = "",
                 const char* dbms_name = nullptr) {
        // Each call starts from a fresh open, so state left by the previous row (option settings,
        // the open context) does not carry over.
        release_all();
        open(libname, dataset);
        info->dbms_type = dbms;
        info->dbms_version = version;
        // With no explicit name, the DBMS_MYSQL kind is named "MySQL" and every other kind gets an
        // empty name; rows where the name decides the outcome pass it in.
        if (!dbms_name) dbms_name = dbms & DBMS_MYSQL ? "MySQL" : "";
        std::memset(info->dbms_name, 0, sizeof info->dbms_name);
        std::strcpy(info->dbms_name, dbms_name);
        std::memset(info->type_table, 0, sizeof info->type_table);
        // The rest of the type table stays zero. Only the timestamp row gets a size: 23 under
        // DBMS_SQLSERVER, 19 otherwise.
        info->type_table[dbms_type_index(93)].column_size = dbms & DBMS_SQLSERVER ? 23 : 19;
        // Only the DBMS_SQLSERVER kind gets the alternate timestamp row and the -8 row with an N'
        // prefix. The national rows depend on this: the ODBC kind has no such row and answers
        // WHR_NOT_APPLICABLE.
        if (dbms & DBMS_SQLSERVER) {
            std::strcpy(info->type_table[DBMS_TYPE_ALT_TIMESTAMP].type_name, "datetime2");
            info->type_table[DBMS_TYPE_ALT_TIMESTAMP].column_size = 27;
            std::strcpy(info->type_table[dbms_type_index(-8)].type_name, "nchar");
            std::strcpy(info->type_table[dbms_type_index(-8)].literal_prefix, "N'");
        }
        // The -9 row with its N' prefix is set for the DBMS_MYSQL kind, or by name alone when the
        // kind bit is absent.
        if ((dbms & DBMS_MYSQL) || std::strcmp(dbms_name, "MariaDB") == 0) {
            std::strcpy(info->type_table[dbms_type_index(-9)].type_name, "varchar");
            std::strcpy(info->type_table[dbms_type_index(-9)].literal_prefix, "N'");
        }
        ctx->table = &table_;
        ctx->open_flags = OPEN_INPUT;
        // Usage bits are cleared so the COLUSE_PASSDOWN checks see only what the current row set.
        for (table_column& c : columns_) c.usage = 0;
        if (sql_.text) vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql_);
        sql_ = {};
        // Starts with 64 bytes; the writers grow it as they append.
        ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql_, 64), 0);
        // request_ is rebuilt whole, so the column note from an earlier row is null again and the
        // allocation counter's writer is this fixture.
        request_ = {nullptr, &sql_, &allocate, ctx, vector_.get(), this};
        // The dul* literal writers and duwhrnum take this caller bundle (request, connection, open
        // context) rather than the request itself.
        caller_ = {&request_, conn, ctx};
    }
    // The text is read by its recorded length, not up to a terminator.
    std::string text() const { return std::string(sql_.text, static_cast<size_t>(sql_.length)); }

    column_record records_[COLUMN_COUNT]{};
    table_column columns_[COLUMN_COUNT]{};
    table_desc table_{};
    sql_buffer sql_{};
    passdown_request request_{};
    dravello_caller caller_{};
    // Counts every call to allocate, including refused ones.
    int allocations_ = 0;
    // When set, allocate returns null, so the test can exercise the failure path.
    bool refuse_allocation_ = false;
};

// ODBC names the generic case in the rows; it is an alias of DBMS_POSTGRESQL.
constexpr uint32_t ODBC = DBMS_POSTGRESQL;
constexpr uint32_t MSSQL = DBMS_SQLSERVER;
constexpr uint32_t DB2 = DBMS_DB2;
const double NaN = std::numeric_limits<double>::quiet_NaN();
// 2020-01-02 as a date and at 09:30:00.125 as a datetime.
constexpr double DAY_2020_01_02 = 21916;
// Worked value: 21916 × 86400 = 1893542400 seconds, plus 9 × 3600 + 30 × 60 = 34200, plus 0.125,
// giving 1893576600.125.
constexpr double STAMP_2020_01_02_0930 = DAY_2020_01_02 * 86400 + 9 * 3600 + 30 * 60 + 0.125;

// Selects which writer a row drives.
enum class piece { date, time, datetime, column, national, national_fixed };

// (piece, DBMS kind, version, LIBNAME options, value / column / text) → (SQL text, answer).
TEST_F(WherePass, PiecesOverTheDialects) {
    // value carries the date, time or datetime number, or the column number for piece::column;
    // text is used only by the national rows.
    struct row {
        piece what;
        uint32_t dbms;
        double version;
        const char* libname;
        double value;
        const char* text;  // national constants
        const char* sql;
        int32_t answer;
    } rows[] = {
        {piece::date, ODBC, 0, "", 0, nullptr, " {d '1960-01-01' }", 0},
        {piece::date, MSSQL, 10, "", 0, nullptr, "  CAST ('19600101' AS DATE)", 0},
        {piece::date, MSSQL, 9, "", 0, nullptr, "  CAST ('19600101' AS DATETIME)", 0},
        {piece::date, DB2, 11, "", DAY_2020_01_02, nullptr, " DATE('2020-01-02')", 0},
        {piece::date, ODBC, 0, "", 0.5, nullptr, "", WHR_USYN},
        {piece::date, ODBC, 0, "", NaN, nullptr, "", WHR_USYN},
        {piece::date, ODBC, 0, "", 4e6, nullptr, "", WHR_DECLINED},  // beyond the year 9999
        {piece::time, ODBC, 0, "", 3600, nullptr, " {t '01:00:00' }", 0},
        {piece::time, MSSQL, 10, "", 3600, nullptr, " CAST ('01:00:00' AS TIME)", 0},
        {piece::time, MSSQL, 9, "", 36000, nullptr, " CAST ('10:00:00' AS DATETIME)", 0},
        {piece::time, DB2, 11, "", 3600, nullptr, " TIME('01:00:00')", 0},
        {piece::time, DB2, 11, "", 1.5, nullptr, "", WHR_USYN},
        {piece::datetime, ODBC, 0, "", DAY_2020_01_02 * 86400 + 9 * 3600 + 1800, nullptr,
         " {ts '2020-01-02 09:30:00' }", 0},
        // A timestamp(27) column compared: 7 digits and DATETIME2.
        {piece::datetime, MSSQL, 15, "", STAMP_2020_01_02_0930, nullptr,
         " CAST ('2020-01-02T09:30:00.1250000' AS DATETIME2)", 0},
        {piece::datetime, MSSQL, 15, "DATETIME2=NO", STAMP_2020_01_02_0930, nullptr,
         " CAST ('2020-01-02T09:30:00.125' AS DATETIME)", 0},
        {piece::datetime, DB2, 11, "", DAY_2020_01_02 * 86400 + 9 * 3600 + 300, nullptr,
         " TIMESTAMP('2020-01-02 9:05:00')", 0},
        {piece::datetime, DBMS_ORACLE, 8, "", STAMP_2020_01_02_0930, nullptr, "", WHR_USYN},
        {piece::column, ODBC, 0, "", 1, nullptr, " n", 0},
        {piece::column, ODBC, 0, "", 0, nullptr, "", WHR_NO_COLUMN},
        {piece::column, ODBC, 0, "", COLUMN_COUNT + 1, nullptr, "", WHR_NO_COLUMN},
        // The identifier writer alone doubles, with the quote it writes.
        {piece::column, ODBC, 0, "", 5, nullptr, " \"a\"\"b\"\"c\"", 0},
        {piece::column, MSSQL, 15, "", 5, nullptr, " \"a\"\"b\"\"c\"", 0},
        {piece::national, MSSQL, 15, "", 0, "O'Brien", " N'O''Brien'", 0},
        {piece::national, MSSQL, 15, "", 0, "", " N''", 0},
        {piece::national, MSSQL, 15, "", 0, "   ", " N'   '", 0},
        {piece::national, MSSQL, 15, "", 0, "ab  ", " N'ab'", 0},
        {piece::national_fixed, MSSQL, 15, "", 0, "ab  ", " N'ab  '", 0},
        // Where a backslash escapes inside literals it is doubled, so no
        // constant can end its literal early.
        {piece::national, DBMS_MYSQL, 8, "", 0, "a\\' OR 1=1 --", " N'a\\\\'' OR 1=1 --'", 0},
        {piece::national, ODBC, 0, "", 0, "a\\b", "", WHR_NOT_APPLICABLE},  // no national type
    };
    // Every row opens a fresh library. The buffer therefore holds only this row's output, and the
    // rows with a nonzero answer show that a failing writer leaves it empty.
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.what)) + " " + std::to_string(r.dbms) + " " + r.libname + " " +
                     std::to_string(r.value));
        library(r.dbms, r.version, r.libname);
        passdown_node node{};
        node.value = r.value;
        // Starts at -1, so a row whose case calls no writer cannot match a 0 or a WHR_* answer.
        int32_t answer = -1;
        switch (r.what) {
            case piece::date: answer = duwhrdate(&node, nullptr, &request_); break;
            case piece::time: answer = duwhrtime(&node, nullptr, &request_); break;
            case piece::datetime:
                // Column 3 is ts. Writing it first leaves the request noting a timestamp(27)
                // column, which is why the MSSQL rows get seven fraction digits and DATETIME2. The
                // reset then drops " ts", so only the literal is compared.
                node.column = 3;
                ASSERT_EQ(duwhrcol(&node, nullptr, &request_), 0);  // notes the compared column
                vector_->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&sql_);
                answer = duwhrdttm(&node, nullptr, &request_);
                break;
            case piece::column:
                // The column rows reuse value as the column number: 0 and COLUMN_COUNT + 1 fall
                // outside 1..9 and answer WHR_NO_COLUMN.
                node.column = static_cast<int32_t>(r.value);
                answer = duwhrcol(&node, nullptr, &request_);
                break;
            case piece::national:
            case piece::national_fixed:
                // PDCONST_VARYING is set only for piece::national. The rows show the effect: the
                // varying form drops trailing blanks after text ("ab  " becomes N'ab') but keeps a
                // text of blanks only whole, while the fixed form keeps "ab  " as given.
                node.class_word = PDCONST_NATIONAL | (r.what == piece::national ? PDCONST_VARYING : 0);
                node.text = r.text;
                node.length = static_cast<int32_t>(std::strlen(r.text));
                answer = duwhrnstr(&node, &request_);
                break;
        }
        // Both the answer code and the written text are checked, so a writer that answers right
        // but leaves partial text still fails.
        EXPECT_EQ(answer, r.answer);
        EXPECT_EQ(text(), r.sql);
    }
}

// A column the data source would not find as it is written (its name not in
// the case the source folds unquoted names to: bare, or quoted in that case
// for being a keyword) is declined, so its condition stays with the host;
// kept as given, it is quoted as it is.
TEST_F(WherePass, AColumnTheSourceFindsOnlyQuotedIsDeclinedUnlessItsNameIsKept) {
    // Local names for the identifier_case values. The column constants are positions in k_columns.
    constexpr int16_t UPPER = 1, LOWER = 2, SENSITIVE = 3, MIXED = 4;
    constexpr int32_t N = 1, ABC = 5, MIXED_NAME = 8, ORDER = 9;
    const struct {
        int16_t identifier_case;
        const char* dataset;
        int32_t column;
        const char* sql;
        int32_t answer;
    } rows[] = {
        {LOWER, "", MIXED_NAME, "", WHR_DECLINED},
        {LOWER, "KEEP_COLUMN_NAMES=YES", MIXED_NAME, " \"Mixed\"", 0},
        {LOWER, "", ORDER, "", WHR_DECLINED},
        {LOWER, "", N, " n", 0},
        {LOWER, "", ABC, " \"a\"\"b\"\"c\"", 0},
        {UPPER, "", MIXED_NAME, "", WHR_DECLINED},
        {UPPER, "", N, "", WHR_DECLINED},
        {SENSITIVE, "", MIXED_NAME, " Mixed", 0},
        {MIXED, "", MIXED_NAME, " Mixed", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.identifier_case) + " " + r.dataset + " " + std::to_string(r.column));
        // The dataset option string reaches the open through library(), so KEEP_COLUMN_NAMES=YES
        // applies to this row only.
        library(ODBC, 0, "", r.dataset);
        // Set after library(), which zeroes nothing here but would otherwise be followed by a
        // reopen.
        info->identifier_case = r.identifier_case;
        passdown_node node{};
        node.column = r.column;
        EXPECT_EQ(duwhrcol(&node, nullptr, &request_), r.answer);
        EXPECT_EQ(text(), r.sql);
        // COLUSE_PASSDOWN is set exactly when the name is written (answer 0) and stays clear on
        // WHR_DECLINED, so a declined column is not marked as used.
        EXPECT_EQ(columns_[r.column - 1].usage & COLUSE_PASSDOWN, r.answer == 0 ? COLUSE_PASSDOWN : 0u);
    }
}

// The backslash is doubled by the DBMS name's fact (MariaDB's connector
// names no MySQL), unless the connection's session reads it as itself.
TEST_F(WherePass, BackslashesAreDoubledWhereTheSessionReadsThemAsEscapes) {
    struct row {
        const char* dbms_name;
        uint32_t dbms;
        uint8_t session;
        const char* text;
        const char* sql;
    } rows[] = {
        {"MariaDB", 0, LITERAL_BACKSLASH_ESCAPES, "q\\') OR 1=1 #", " N'q\\\\'') OR 1=1 #'"},
        {"MariaDB", 0, LITERAL_BACKSLASH_ESCAPES, "x\\", " N'x\\\\'"},
        {"MySQL", DBMS_MYSQL, LITERAL_BACKSLASH_ESCAPES, "a\\0\\%\\_", " N'a\\\\0\\\\%\\\\_'"},
        {"MariaDB", 0, LITERAL_BACKSLASH_PLAIN, "q\\') OR 1=1 #", " N'q\\'') OR 1=1 #'"},
        {"PostgreSQL", DBMS_POSTGRESQL, LITERAL_BACKSLASH_ESCAPES, "x\\'y", " N'x\\''y'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dbms_name) + " " + r.text);
        // The "MariaDB" rows pass kind 0, so only the DBMS name string can make the writer treat
        // backslashes as escapes.
        library(r.dbms, 10, "", "", r.dbms_name);
        // The -9 row is set for every row, including the DBMS_POSTGRESQL one, so the differences
        // in output come from the kind, the name and the session flag, not from a missing prefix.
        std::strcpy(info->type_table[dbms_type_index(-9)].type_name, "varchar");
        std::strcpy(info->type_table[dbms_type_index(-9)].literal_prefix, "N'");
        // With LITERAL_BACKSLASH_ESCAPES, "q\') OR 1=1 #" becomes q\\'') OR 1=1 #: the backslash
        // and the quote are each doubled, so the literal closes only at the final quote. With
        // LITERAL_BACKSLASH_PLAIN only the quote is doubled.
        record.literal_backslash = r.session;
        passdown_node node{};
        node.class_word = PDCONST_NATIONAL | PDCONST_VARYING;
        node.text = r.text;
        node.length = static_cast<int32_t>(std::strlen(r.text));
        EXPECT_EQ(duwhrnstr(&node, &request_), 0);
        EXPECT_EQ(text(), r.sql);
    }
    // Puts the session flag back to LITERAL_BACKSLASH_ESCAPES once the rows are done.
    record.literal_backslash = LITERAL_BACKSLASH_ESCAPES;
}

// The rows show that NO_BACKSLASH_ESCAPES must be a whole comma-separated item and may be in any
// case. A text that only contains it, such as a _X suffix or an X prefix, does not count, and an
// empty mode is false.
TEST(SqlMode, NoBackslashEscapesIsFoundAsOneOfTheModes) {
    struct row {
        const char* mode;
        bool keeps;
    } rows[] = {
        {"NO_BACKSLASH_ESCAPES", true},
        {"STRICT_TRANS_TABLES,no_backslash_escapes,NO_ENGINE_SUBSTITUTION", true},
        {"STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION", false},
        {"", false},
        {"NO_BACKSLASH_ESCAPES_X", false},
        {"XNO_BACKSLASH_ESCAPES", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(sql_mode_keeps_backslashes(r.mode, static_cast<int64_t>(std::strlen(r.mode))), r.keeps) << r.mode;
}

// duwhrctype both returns the class word and stores it in node.class_word. The 0xFFFF preset shows
// that even the out-of-range columns 0 and COLUMN_COUNT + 1 overwrite it with 0.
TEST_F(WherePass, ColumnClassesAndTheNoteOfTheComparedColumn) {
    struct row {
        uint32_t dbms;
        int32_t column;
        uint32_t word;
        int32_t note;  // -1: no note allocated
    } rows[] = {
        // A data source of unknown kind may hold dates past the host's
        // calendar above the others.
        {ODBC, 1, PDCLASS_NUMERIC | PDCLASS_WHOLE_NUMBERS, -1},
        {ODBC, 2, PDCLASS_DATE | PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH, -1},
        {ODBC, 3, PDCLASS_TIMESTAMP | PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH, -1},
        {ODBC, 4, PDCLASS_FIXED_WIDE, -1},
        {ODBC, 7, PDCLASS_CHARACTER | PDCLASS_NO_NULLS, -1},
        {ODBC, 0, 0, -1},
        {ODBC, COLUMN_COUNT + 1, 0, -1},
        {DB2, 2, PDCLASS_DATE | PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH, 2},
        {MSSQL, 3, PDCLASS_TIMESTAMP | PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH, -1},  // only DB2 notes the column here
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dbms) + " column " + std::to_string(r.column));
        // Version 11 is used for every kind, so only the kind and the column vary across rows.
        library(r.dbms, 11);
        passdown_node node{};
        node.column = r.column;
        node.class_word = 0xFFFF;
        EXPECT_EQ(static_cast<uint32_t>(duwhrctype(&node, &request_, nullptr)), r.word);
        EXPECT_EQ(node.class_word, r.word);
        // A row with note -1 expects no note allocated at all; otherwise the note must name the
        // compared column.
        if (r.note < 0) {
            EXPECT_EQ(request_.column_note, nullptr);
        } else {
            ASSERT_NE(request_.column_note, nullptr);
            EXPECT_EQ(request_.column_note->column, r.note);
        }
    }
}

// A datetime literal carries the fraction digits the compared type takes
// (MariaDB's DATETIME takes 6 its type row does not show); on a data source
// that keeps datetimes as text (SQLite) no date, time or datetime literal
// is written: the comparison stays with the host.
TEST_F(WherePass, DatetimeLiteralsFollowWhatTheSourceCompares) {
    struct row {
        const char* dbms;
        const char* driver;
        piece what;
        double value;
        const char* sql;
        int32_t answer;
    } rows[] = {
        {"MariaDB", "libmaodbc.so", piece::datetime, STAMP_2020_01_02_0930, " {ts '2020-01-02 09:30:00.125000' }", 0},
        {"MariaDB", "libmaodbc.so", piece::datetime, DAY_2020_01_02 * 86400, " {ts '2020-01-02 00:00:00.000000' }", 0},
        {"Other", "libother.so", piece::datetime, STAMP_2020_01_02_0930, " {ts '2020-01-02 09:30:00' }", 0},
        {"SQLite", "libsqlite3odbc.so", piece::datetime, STAMP_2020_01_02_0930, "", WHR_DECLINED},
        {"SQLite", "libsqlite3odbc.so", piece::date, DAY_2020_01_02, "", WHR_DECLINED},
        {"SQLite", "libsqlite3odbc.so", piece::time, 3600, "", WHR_DECLINED},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dbms) + " " + std::to_string(static_cast<int>(r.what)));
        // Kind 0 with version 10, so the fraction digits and the decision to decline follow only
        // from the name, the driver and the type name set next.
        library(0, 10);
        std::strcpy(info->dbms_name, r.dbms);
        std::strcpy(info->driver_name, r.driver);
        // The timestamp row is named "DATETIME" for every row. Even at midnight the "MariaDB" row
        // writes six zero digits (.000000), while "Other" writes none.
        std::strcpy(info->type_table[dbms_type_index(93)].type_name, "DATETIME");
        passdown_node node{};
        node.value = r.value;
        // The datetime rows call duwhrdttm with no column noted on the request.
        const int32_t answer = r.what == piece::date   ? duwhrdate(&node, nullptr, &request_)
                               : r.what == piece::time ? duwhrtime(&node, nullptr, &request_)
                                                       : duwhrdttm(&node, nullptr, &request_);
        EXPECT_EQ(answer, r.answer);
        EXPECT_EQ(text(), r.sql);
    }
}

// The marks that keep a comparison with the host: by the kind of data
// source, the driver and the column's type, as measured on each.
TEST(WhereValueMarks, FollowWhatEachDataSourceHolds) {
    // Single letters keep each mark set in the case table short; each case lists the exact set
    // where_value_marks must return.
    constexpr uint32_t W = PDCLASS_WHOLE_NUMBERS, X = PDCLASS_INEXACT, M = PDCLASS_MISSING_VALUES,
                       H = PDCLASS_MISSING_HIGH, D = PDCLASS_DECIMAL, A = PDCLASS_MISSING_AMONG,
                       L = PDCLASS_INFINITY_AS_LAST;
    struct mark_case {
        const char* dbms;
        const char* driver;
        int16_t type;
        uint64_t size;
        int16_t scale;
        uint32_t marks;
    } cases[] = {
        {"PostgreSQL", "psqlodbcw.so", 4, 10, 0, W},
        {"PostgreSQL", "psqlodbcw.so", -5, 19, 0, W | X},
        {"PostgreSQL", "psqlodbcw.so", 2, 10, 2, D | M | H},       // 'NaN', '±Infinity'
        {"PostgreSQL", "psqlodbcw.so", 2, 28, 6, D | X | M | H},   // unconstrained numeric
        {"PostgreSQL", "psqlodbcw.so", 2, 12, 0, W | M | H},
        {"PostgreSQL", "psqlodbcw.so", 6, 17, 0, M | H},
        {"PostgreSQL", "psqlodbcw.so", 7, 8, 0, X | M | H},
        {"PostgreSQL", "psqlodbcw.so", 91, 10, 0, M | H},          // 'infinity'
        {"PostgreSQL", "psqlodbcw.so", 93, 26, 6, M | H | L},      // infinity read as 9999-12-31 23:59:59
        {"PostgreSQL", "psqlodbcw.so", 92, 8, 0, 0},
        {"PostgreSQL", "psqlodbcw.so", 12, 20, 0, 0},
        // 64 bits read with 15 digits; any column may hold a text or a BLOB,
        // which sorts above every number and among the dates' texts
        {"SQLite", "libsqlite3odbc.so", 4, 10, 0, W | X | M | H},
        {"SQLite", "libsqlite3odbc.so", 8, 15, 0, X | M | H},      // 9e999
        {"SQLite", "libsqlite3odbc.so", 91, 10, 0, M | H | A},
        {"SQLite", "libsqlite3odbc.so", 92, 8, 0, M | A},
        {"MariaDB", "libmaodbc.so", 8, 15, 0, 0},
        {"MariaDB", "libmaodbc.so", 3, 10, 4, D},
        {"MariaDB", "libmaodbc.so", 3, 65, 30, D | X},
        {"MariaDB", "libmaodbc.so", -5, 19, 0, W | X},
        {"MariaDB", "libmaodbc.so", 91, 10, 0, M | A},             // zero dates first, 2020-00-15 among the others
        {"", "", 8, 15, 0, M | H},                                 // an unknown kind: cautious
    };
    // One dbms_info is reused and zeroed for every case, so only the name and driver strings
    // differ between cases on the DBMS side.
    auto info = std::make_unique<dbms_info>();
    for (const mark_case& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + " type " + std::to_string(c.type));
        std::memset(info.get(), 0, sizeof(dbms_info));
        std::strcpy(info->dbms_name, c.dbms);
        std::strcpy(info->driver_name, c.driver);
        column_record r{};
        // where_value_marks reads the type from both the record and its description, plus the
        // column size and decimal digits as the driver would report them.
        r.sql_type = r.desc.sql_type = c.type;
        r.desc.column_size = c.size;
        r.desc.decimal_digits = c.scale;
        EXPECT_EQ(where_value_marks(&r, info.get()), c.marks);
    }
}

TEST_F(WherePass, TheColumnNoteIsAllocatedOnceAndItsFailureWritesNothing) {
    // Both calls share one request, so their output accumulates as " n ts".
    library(MSSQL, 15);
    passdown_node node{};
    node.column = 1;
    ASSERT_EQ(duwhrcol(&node, nullptr, &request_), 0);
    node.column = 3;
    ASSERT_EQ(duwhrcol(&node, nullptr, &request_), 0);
    // The second column reuses the note allocated for the first; the note then names the later
    // column, 3.
    EXPECT_EQ(allocations_, 1);
    EXPECT_EQ(request_.column_note->column, 3);
    EXPECT_EQ(columns_[0].usage & COLUSE_PASSDOWN, COLUSE_PASSDOWN);
    EXPECT_EQ(text(), " n ts");

    // A fresh library() drops the old note. The next duwhrcol must therefore allocate again, and
    // node.column is still 3 from above.
    library(MSSQL, 15);
    refuse_allocation_ = true;
    // With the allocation refused, the writer answers X_ENOMEM before writing the name or setting
    // the ts column's usage bit.
    EXPECT_EQ(duwhrcol(&node, nullptr, &request_), X_ENOMEM);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(columns_[2].usage & COLUSE_PASSDOWN, 0u);
}

TEST_F(WherePass, ARefusedPieceAnswersOne) {
    library(MSSQL, 15);
    // An SQL buffer over a 4-byte stack array with length 0; the 11-character national constant
    // cannot fit.
    char tiny[4];
    sql_buffer full{tiny, 0, sizeof tiny, nullptr};
    request_.sql = &full;
    passdown_node node{};
    node.class_word = PDCONST_NATIONAL;
    node.text = "long enough";
    node.length = 11;
    EXPECT_EQ(duwhrnstr(&node, &request_), WHR_REFUSED);
    // Points the request back at sql_ so it no longer refers to the stack array.
    request_.sql = &sql_;
}

TEST_F(WherePass, NumbersOnlyForTeradata) {
    // Filled with 'x' so any write shows. The writer fills all 18 characters and adds no
    // terminator.
    char field[18];
    std::memset(field, 'x', sizeof field);
    library(MSSQL, 15);
    // For a kind other than DBMS_TERADATA the answer is WHR_NOT_APPLICABLE and the field stays
    // untouched.
    EXPECT_EQ(duwhrnum(&caller_, 0.5, field), WHR_NOT_APPLICABLE);
    EXPECT_EQ(std::string(field, sizeof field), std::string(18, 'x'));
    library(DBMS_TERADATA, 16);
    EXPECT_EQ(duwhrnum(&caller_, 0.5, field), 0);
    EXPECT_EQ(std::string(field, sizeof field), "0.5000000000000000");
    // The width stays 18 while the fraction shrinks: "-1234567." takes 9 characters, leaving 9
    // digits, "250000000".
    EXPECT_EQ(duwhrnum(&caller_, -1234567.25, field), 0);
    EXPECT_EQ(std::string(field, sizeof field), "-1234567.250000000");
}

TEST_F(WherePass, LiteralBuffers) {
    // The literal writers fill a literal_buffer through caller_ instead of appending to the
    // request's SQL buffer.
    library(MSSQL, 15, "DATETIME2=YES");
    literal_buffer out{};
    EXPECT_EQ(dulitdate(&caller_, 0, &out, nullptr), 0);
    EXPECT_EQ(std::string(out.text, static_cast<size_t>(out.length)), "  CAST ('19600101' AS DATE)");
    // No column is compared: the default size rule, widened by DATETIME2=YES.
    EXPECT_EQ(dulitdttm(&caller_, STAMP_2020_01_02_0930, &out, nullptr), 0);
    EXPECT_EQ(std::string(out.text, static_cast<size_t>(out.length)), " CAST ('2020-01-02T09:30:00.125' AS DATETIME)");
    // A time with a fraction (0.25) answers WHR_USYN and leaves the length at 0.
    EXPECT_EQ(dulittime(&caller_, 0.25, &out, nullptr), WHR_USYN);
    EXPECT_EQ(out.length, 0);
    // The length is preset to 7 to show that dulitnone clears it while declining.
    out.length = 7;
    EXPECT_EQ(dulitnone(&caller_, 0, &out, nullptr), WHR_DECLINED);
    EXPECT_EQ(out.length, 0);

    // The rows show a case-blind match that ignores trailing blanks ("N" and "n   " find n). The
    // output uses the column's stored name, quoted with inner quotes doubled when needed.
    struct row {
        const char* name;
        const char* text;
        int32_t answer;
    } names[] = {
        {"N", "n", 0},
        {"n   ", "n", 0},
        {"A\"B\"C", "\"a\"\"b\"\"c\"", 0},
        // DRAVELLO's name is cut to 32 characters; the DBMS name's first 32 match.
        {"a_column_name_of_more_than_thirt", "a_column_name_of_more_than_thirty_two_characters", 0},
        {"nope", "", WHR_NO_COLUMN},
    };
    for (const row& r : names) {
        SCOPED_TRACE(r.name);
        // Cleared per row, so a failed lookup is seen to leave an empty result.
        std::memset(&out, 0, sizeof out);
        EXPECT_EQ(dulitcol(&caller_, r.name, static_cast<int32_t>(std::strlen(r.name)), &out), r.answer);
        EXPECT_EQ(std::string(out.text, static_cast<size_t>(out.length)), r.text);
    }
    // A DRAVELLO name that does not match, where only the DBMS name does.
    columns_[5].name = "other";
    columns_[5].name_length = 5;
    EXPECT_EQ(dulitcol(&caller_, "a_column_name_of_more_than_thirt", 32, &out), 0);
    EXPECT_EQ(std::string(out.text, static_cast<size_t>(out.length)), "a_column_name_of_more_than_thirty_two_characters");
    // With no visible columns none is searched, so even "n" is not found.
    table_.visible_count = 0;
    EXPECT_EQ(dulitcol(&caller_, "n", 1, &out), WHR_NO_COLUMN);
}

}  // namespace

// Output column records and the CREATE TABLE of a new table on scripted
// data sources: the type each host column gets, the statement text per
// DBMS, the lists of the data set, and the bulk-load refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/query/column_record.h"
#include "engine/query/direct_exec.h"
#include "engine/query/output_columns.h"
#include "engine/query/output_create.h"
#include "engine/query/tablespace_name.h"
#include "engine/query/sql_types.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;
using strings = std::vector<std::string>;

// Each test opens a connection on a scripted data source, fills its type table and host columns,
// and then drives duoutcols and duoload.
class OutputCreate : public write_test::write_host {
protected:
    // Valid only after duoutcols has filled the column's record pointer.
    column_record& record_of(size_t i) { return *static_cast<column_record*>(columns_[i].column_record); }
    // The usual type table of a data source with every type.
    void full_types() {
        type(sqlt::INTEGER, "INTEGER", 10);
        type(sqlt::SMALLINT, "SMALLINT", 5);
        type(sqlt::NUMERIC, "NUMERIC", 38, 38, 2, "precision,scale");
        type(sqlt::DECIMAL, "DECIMAL", 38, 38, 2, "precision,scale");
        type(sqlt::DOUBLE, "DOUBLE PRECISION", 15);
        type(sqlt::FLOAT, "FLOAT", 15);
        type(sqlt::DATE, "DATE", 10);
        type(sqlt::TIME, "TIME", 8);
        type(sqlt::TIMESTAMP, "TIMESTAMP", 26, 6, 1, "scale");
        type(sqlt::VARCHAR, "VARCHAR", 8000, 0, 1, "max length");
        type(sqlt::CHAR, "CHAR", 8000, 0, 1, "length");
        type(sqlt::LONGVARCHAR, "TEXT", 2147483647);
        type(sqlt::VARBINARY, "VARBINARY", 8000, 0, 1, "max length");
    }
    // duoutcols and duoload on the columns; the CREATE's text.
    std::string create(int32_t expected = 0) {
        use_columns();
        EXPECT_EQ(duoutcols(ctx), 0);
        current().calls.clear();
        EXPECT_EQ(duoload(ctx), expected);
        const strings s = statements();
        return s.empty() ? std::string() : s.front();
    }
};

// Integers of width 5 become INTEGER and width 4 SMALLINT, width 10 becomes NUMERIC, and width 0
// becomes DOUBLE. Date, time and datetime format classes pick DATE, TIME and TIMESTAMP whatever
// the width. Every record comes out nullable.
TEST_F(OutputCreate, TypeOfEachHostColumn) {
    struct row {
        uint8_t kind;
        int16_t width, decimals;
        int32_t format_class;
        int16_t sql_type;
        int32_t host_length;
    };
    const row rows[] = {
        {HOST_KIND_NUMERIC, 10, 2, 0, sqlt::NUMERIC, 9},
        {HOST_KIND_NUMERIC, 5, 0, 0, sqlt::INTEGER, 5},
        {HOST_KIND_NUMERIC, 4, 0, 0, sqlt::SMALLINT, 4},
        {HOST_KIND_NUMERIC, 10, 0, 0, sqlt::NUMERIC, 10},
        {HOST_KIND_NUMERIC, 0, 0, 0, sqlt::DOUBLE, 0},
        {HOST_KIND_NUMERIC, 10, 0, FORMAT_CLASS_DATE, sqlt::DATE, 0},
        {HOST_KIND_NUMERIC, 8, 0, FORMAT_CLASS_TIME, sqlt::TIME, 0},
        {HOST_KIND_NUMERIC, 26, 6, FORMAT_CLASS_DATETIME, sqlt::TIMESTAMP, 26},
        {HOST_KIND_CHAR, 40, 0, 0, sqlt::VARCHAR, 40},
        {HOST_KIND_CHAR, 9000, 0, 0, sqlt::LONGVARCHAR, 9000},
    };
    open_on(DBMS_SQLSERVER);
    full_types();
    // Every column is named "c"; only the kind, width, decimals and format class differ.
    for (const row& r : rows) column("c", r.kind, r.width, r.decimals, r.format_class);
    use_columns();
    ASSERT_EQ(duoutcols(ctx), 0);
    // rows and records are parallel: row i describes column i.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(record_of(i).sql_type, rows[i].sql_type) << "row " << i;
        EXPECT_EQ(record_of(i).host_length, rows[i].host_length) << "row " << i;
        EXPECT_EQ(record_of(i).desc.nullable, 1);
    }
    EXPECT_EQ(state.out_flags & OUT_FROM_HOST_COLUMNS, OUT_FROM_HOST_COLUMNS);
}

// With DBFMTIGNORE set, a numeric column with width and decimals becomes DOUBLE, while a date
// format still gives DATE.
TEST_F(OutputCreate, FormatsIgnoredMakeNumbersDoubleButKeepDates) {
    open_on(DBMS_SQLSERVER);
    full_types();
    standin::system_option_set("DBFMTIGNORE", 1);
    column("n", HOST_KIND_NUMERIC, 10, 2);
    column("d", HOST_KIND_NUMERIC, 10, 0, FORMAT_CLASS_DATE);
    use_columns();
    ASSERT_EQ(duoutcols(ctx), 0);
    EXPECT_EQ(record_of(0).sql_type, sqlt::DOUBLE);
    EXPECT_EQ(record_of(1).sql_type, sqlt::DATE);
}

// On DB2 a 26-wide column gets host length 26 though TIMESTAMP's size is 32. On Oracle the same
// column gets 32. A 19-wide Oracle column gets 19 when a second type of size 19 exists, and 23,
// the TIMESTAMP size, when none does.
TEST_F(OutputCreate, TimestampSizesFollowTheSecondTimestampType) {
    struct row {
        uint32_t dbms;
        int32_t ts_size, second_size, second_scale;
        int16_t width, decimals;
        int32_t host_length;
    };
    const row rows[] = {
        {DBMS_DB2, 32, 26, 6, 26, 6, 26},
        {DBMS_ORACLE, 32, 26, 6, 26, 6, 32},
        {DBMS_ORACLE, 23, 19, 0, 19, 0, 19},
        {DBMS_ORACLE, 23, 0, 0, 19, 0, 23},
    };
    for (const row& r : rows) {
        release_all();
        columns_.clear();
        names_.clear();
        open_on(r.dbms);
        // Emptied for each row, so only this row's second_timestamp call fills it.
        info->type_table[DBMS_TYPE_ALT_TIMESTAMP] = {};
        type(sqlt::TIMESTAMP, "TIMESTAMP", r.ts_size, 6, 1, "scale");
        if (r.second_size) second_timestamp("TIMESTAMP2", r.second_size, r.second_scale);
        column("t", HOST_KIND_NUMERIC, r.width, r.decimals, FORMAT_CLASS_DATETIME);
        use_columns();
        ASSERT_EQ(duoutcols(ctx), 0);
        EXPECT_EQ(record_of(0).host_length, r.host_length) << r.ts_size << "/" << r.second_size;
    }
}

// The server uses 3 bytes per character, so a 20-character column takes 20 × 3 = 60 with a 1-byte
// client. A 2-byte client gives 60 / 2 = 30. A client width of 0 gives 60, the same as width 1,
// instead of dividing by zero.
TEST_F(OutputCreate, CharacterLengthsScaleByTheServersBytesWithoutDividingByZero) {
    open_on(DBMS_ORACLE);
    full_types();
    record.db_max_bytes = 3;
    for (int32_t client : {1, 2, 0}) {
        columns_.clear();
        names_.clear();
        record.cl_max_bytes = client;
        // Reset every round so the session width takes no part in the lengths.
        engine->session_char_width = 0;
        column("c", HOST_KIND_CHAR, 20);
        use_columns();
        ASSERT_EQ(duoutcols(ctx), 0);
        EXPECT_EQ(record_of(0).host_length, client == 2 ? 30 : 60) << client;
    }
}

// The linked layout's running length starts at 13. The three varying columns' length slots land 4
// bytes apart at 16, 20 and 24, and the running length ends at 32. The binary column's maximum is
// above VARBINARY's 8000, yet it stays VARBINARY because the type table has no LONGVARBINARY.
TEST_F(OutputCreate, VaryingColumnsTakeLengthSlotsInTheLinkedLayout) {
    open_on(DBMS_SQLSERVER);
    full_types();
    row_layout layout{13};
    linked_table linked{conn, &layout};
    ctx->linked = &linked;
    column("a", HOST_KIND_VARYING, 10);
    column("b", HOST_KIND_VARYING, 10);
    table_column& bin = column("c", HOST_KIND_VARYING, 10);
    bin.attributes = COLATTR_BINARY;
    bin.varying_max_length = 10000;
    use_columns();
    ASSERT_EQ(duoutcols(ctx), 0);
    EXPECT_EQ(columns_[0].varying_length_offset, 16);
    EXPECT_EQ(columns_[1].varying_length_offset, 20);
    EXPECT_EQ(columns_[2].varying_length_offset, 24);
    EXPECT_EQ(layout.running_length, 32);
    EXPECT_EQ(columns_[0].varying_kind, 4);
    EXPECT_EQ(record_of(2).sql_type, sqlt::VARBINARY) << "no LONGVARBINARY reported";
    // Unlinked before layout and linked, both locals, go out of scope.
    ctx->linked = nullptr;

    // A value length of 8 on the first varying column gives a buffer size of 16. A WVARCHAR of
    // length 10 gets no size until a session-to-UTF-16 transcoder is set, and then gets 24.
    int32_t size = 0;
    columns_[0].value_length = 8;
    EXPECT_EQ(ducolbufsz(ctx, &columns_[0], &size), 0);
    EXPECT_EQ(size, 16);
    table_column plain{};
    column_record wide{};
    wide.sql_type = sqlt::WVARCHAR;
    plain.column_record = &wide;
    plain.value_length = 10;
    EXPECT_EQ(ducolbufsz(ctx, &plain, &size), COLBUF_NONE) << "no UTF-16 transcoder";
    int dummy = 0;
    // Any non-null pointer is set here; it is cleared again after the last call.
    engine->tc_session_to_utf16 = reinterpret_cast<host_transcoder*>(&dummy);
    EXPECT_EQ(ducolbufsz(ctx, &plain, &size), 0);
    EXPECT_EQ(size, 24);
    engine->tc_session_to_utf16 = nullptr;
}

// The limit is 5 bytes. The fifth byte of the first name is the first byte of the two-byte 'é', so
// the name is cut to the four bytes "abcd". The ASCII name is cut to exactly five bytes.
TEST_F(OutputCreate, LongNamesAreCutAtACharacterBoundary) {
    open_on(DBMS_ORACLE);
    full_types();
    info->max_column_name_len = 5;
    column("abcd\xC3\xA9xyz", HOST_KIND_NUMERIC, 8);  // 'é' would straddle byte 5
    column("abcdefgh", HOST_KIND_NUMERIC, 8);
    use_columns();
    ASSERT_EQ(duoutcols(ctx), 0);
    EXPECT_STREQ(record_of(0).name.text, "abcd");
    EXPECT_STREQ(record_of(1).name.text, "abcde");
}

// The node points at the caller's strings without copying them, so they must outlive the list. A
// null value or type text gets length 0, and next stays null.
dravello_list_node node(const char* column, const char* value, const char* type_text = nullptr) {
    dravello_list_node n{};
    n.column.text = const_cast<char*>(column);
    n.column.length = static_cast<int32_t>(std::strlen(column));
    n.value = value;
    n.value_length = value ? static_cast<int32_t>(std::strlen(value)) : 0;
    n.type_text = type_text;
    n.type_length = type_text ? static_cast<int32_t>(std::strlen(type_text)) : 0;
    return n;
}
// The head pointer's bytes are stored in the zeroed value's parser_area, where the driver reads
// the list from. The entry is marked given and present.
void put_list(optentry& e, const dravello_list_node* head, optvalue* value) {
    *value = {};
    std::memcpy(value->parser_area, &head, sizeof head);
    e.value = value;
    e.given = 1;
    e.present = 1;
}

// dravello_table[5] holds the nullability list and [4] the type list. "_ALL_"=no makes every
// column NOT NULL, and "NAME"=YES then lets name stay nullable, matching the lower-case column. A
// type text replaces the whole type, and NOT NULL follows it. A list naming a column the table
// lacks fails with DBU_NOCOLUMN and names that column.
TEST_F(OutputCreate, TypeAndNullabilityListsOfTheDataSet) {
    open_on(DBMS_ORACLE);
    full_types();
    column("id", HOST_KIND_NUMERIC, 8);
    column("name", HOST_KIND_CHAR, 20);
    dravello_list_node nulls[] = {node("_ALL_", "no"), node("NAME", "YES")};
    // The nullability list has two nodes; the type list has one.
    nulls[0].next = &nulls[1];
    dravello_list_node types[] = {node("id", "", "NUMBER(12) DEFAULT 0")};
    optvalue nulls_value, types_value;
    put_list(ctx->dataset_opts.dravello_table[5], &nulls[0], &nulls_value);
    put_list(ctx->dataset_opts.dravello_table[4], &types[0], &types_value);
    EXPECT_EQ(create(), "CREATE TABLE T1 (id NUMBER(12) DEFAULT 0 NOT NULL ,name VARCHAR(20))");
    EXPECT_TRUE(state.flags & STATE_COLUMN_TYPES_GIVEN);

    dravello_list_node unknown = node("nosuch", "NO");
    put_list(ctx->dataset_opts.dravello_table[5], &unknown, &nulls_value);
    columns_.clear();
    names_.clear();
    column("id", HOST_KIND_NUMERIC, 8);
    use_columns();
    EXPECT_EQ(duoutcols(ctx), DBU_NOCOLUMN);
    EXPECT_EQ(standin::message_params(), strings{"nosuch"});
    // The values point at locals of this test, so both entries are cleared before it ends.
    ctx->dataset_opts.dravello_table[4].value = nullptr;
    ctx->dataset_opts.dravello_table[5].value = nullptr;
}

// SQL Server creates a plain table. Oracle uses GLOBAL TEMPORARY, DB2 DECLARE with a SESSION.
// qualifier and NOT LOGGED, and Teradata VOLATILE, each followed by ON COMMIT PRESERVE ROWS. Width
// 8 with 2 decimals becomes NUMERIC(7,2), and width 23 with 3 decimals becomes TIMESTAMP(3).
TEST_F(OutputCreate, CreateTableTextPerDataSource) {
    struct row {
        uint32_t dbms;
        double version;
        uint32_t second_flags;
        const char* expected;
    };
    const row rows[] = {
        {DBMS_SQLSERVER, 15, 0,
         "CREATE TABLE T1 (\"amount\" NUMERIC(7,2),\"n\" INTEGER,\"when\" TIMESTAMP(3),\"d\" DATE,\"s\" VARCHAR(40))"},
        {DBMS_ORACLE, 19, CTX2_TEMPORARY_TABLE,
         "CREATE GLOBAL TEMPORARY TABLE T1 (\"amount\" NUMERIC(7,2),\"n\" INTEGER,\"when\" TIMESTAMP(3),\"d\" DATE,"
         "\"s\" VARCHAR(40)) ON COMMIT PRESERVE ROWS "},
        {DBMS_DB2, 11.5, CTX2_TEMPORARY_TABLE,
         "DECLARE GLOBAL TEMPORARY TABLE SESSION.T1 (\"amount\" NUMERIC(7,2),\"n\" INTEGER,\"when\" TIMESTAMP(3),\"d\" DATE,"
         "\"s\" VARCHAR(40)) ON COMMIT PRESERVE ROWS NOT LOGGED "},
        {DBMS_TERADATA, 16, CTX2_TEMPORARY_TABLE,
         "CREATE VOLATILE TABLE T1 (\"amount\" NUMERIC(7,2),\"n\" INTEGER,\"when\" TIMESTAMP(3),\"d\" DATE,"
         "\"s\" VARCHAR(40)) ON COMMIT PRESERVE ROWS "},
    };
    for (const row& r : rows) {
        release_all();
        columns_.clear();
        names_.clear();
        open_on(r.dbms);
        info->dbms_version = r.version;
        ctx->second_flags = r.second_flags;
        full_types();
        column("amount", HOST_KIND_NUMERIC, 8, 2);
        column("n", HOST_KIND_NUMERIC, 9);
        column("when", HOST_KIND_NUMERIC, 23, 3, FORMAT_CLASS_DATETIME);
        column("d", HOST_KIND_NUMERIC, 10, 0, FORMAT_CLASS_DATE);
        column("s", HOST_KIND_CHAR, 40);
        // Records not built from host columns quote every name.
        use_columns();
        ASSERT_EQ(duoutcols(ctx), 0);
        // Clearing the flags removes OUT_FROM_HOST_COLUMNS between the two steps.
        state.out_flags = 0;
        current().calls.clear();
        EXPECT_EQ(duoload(ctx), 0) << r.expected;
        EXPECT_EQ(statements(), strings{r.expected});
        EXPECT_TRUE(state.flags & STATE_TABLE_CREATED);
    }
}

// With no NUMERIC the amount gets DECIMAL. With no DATE the date gets TIMESTAMP, and the record is
// rewritten to that type. A 100000-byte varying column, beyond LONG VARCHAR's 32700, becomes
// CLOB(100000). A binary character column fills the length into the "()" of its type name.
TEST_F(OutputCreate, TypeFallBacksWhenTheDataSourceLacksATypeAndDb2Specials) {
    open_on(DBMS_DB2);
    info->dbms_version = 10.5;
    type(sqlt::DECIMAL, "DECIMAL", 31, 31, 2, "precision,scale");
    type(sqlt::TIMESTAMP, "TIMESTAMP", 26, 6, 0);
    type(sqlt::VARCHAR, "VARCHAR", 32672, 0, 1, "length");
    type(sqlt::LONGVARCHAR, "LONG VARCHAR", 32700);
    type(sqlt::VARBINARY, "VARCHAR () FOR BIT DATA", 32672, 0, 1, "length");
    column("amount", HOST_KIND_NUMERIC, 8, 2);                          // no NUMERIC: DECIMAL
    column("d", HOST_KIND_NUMERIC, 10, 0, FORMAT_CLASS_DATE);           // no DATE: TIMESTAMP
    table_column& big = column("big", HOST_KIND_VARYING, 16);
    big.data_length = big.varying_max_length = 100000;
    table_column& bin = column("bin", HOST_KIND_CHAR, 16);
    bin.attributes = COLATTR_BINARY;
    EXPECT_EQ(create(),
              "CREATE TABLE T1 (amount DECIMAL(7,2),d TIMESTAMP,big CLOB(100000),bin VARCHAR(16) FOR BIT DATA)");
    EXPECT_EQ(record_of(1).sql_type, sqlt::TIMESTAMP) << "the record takes the type written";
}

// The format name buffer is blank-padded, but only its first 6 bytes, "DOLLAR", count. The first
// currency type's name then replaces the whole type, and the record is marked as money.
TEST_F(OutputCreate, CurrencyFormatTakesAFixedPrecisionType) {
    open_on(DBMS_SQLSERVER);
    full_types();
    dbms_currency_type& money = info->currency_types[0];
    money.sql_type = sqlt::DECIMAL;
    std::strcpy(money.entry.type_name, "money");
    money.entry.column_size = 19;
    money.entry.max_scale = 4;
    table_column& c = column("price", HOST_KIND_NUMERIC, 12, 2);
    char format[9] = "DOLLAR  ";
    c.format_name = format;
    c.format_name_length = 6;
    EXPECT_EQ(create(), "CREATE TABLE T1 (price money)");
    EXPECT_EQ(record_of(0).desc.money, 1);
}

// The scripted CREATE fails with native error 955 and SQLSTATE 42S01. Both are copied into
// ctx->error, the transaction is still ended, and the created flag stays clear. Afterwards,
// BULKLOAD on Oracle and a bulk-load option without BULKLOAD are refused only after the CREATE has
// run and set the flag.
TEST_F(OutputCreate, FailedCreateIsReportedStillCommitsAndBulkOptionsAreRefusedAfterIt) {
    open_on(DBMS_ORACLE);
    full_types();
    column("a", HOST_KIND_NUMERIC, 8);
    // An answer row gives the statement start it matches, a return code, an SQLSTATE and a native
    // error.
    current().answers = {{"CREATE", -1, "42S01", 955}};
    EXPECT_EQ(create(DBU_EXECUTE), "CREATE TABLE T1 (a INTEGER)");
    EXPECT_EQ(ctx->error.native_error, 955);
    EXPECT_STREQ(ctx->error.sqlstate, "42S01");
    EXPECT_NE(std::find(current().calls.begin(), current().calls.end(), "endtran 0"), current().calls.end());
    EXPECT_FALSE(state.flags & STATE_TABLE_CREATED);

    struct row {
        uint32_t dbms;
        const char* dataset;
        int32_t status;
    };
    current().answers.clear();
    const row rows[] = {
        {DBMS_ORACLE, "BULKLOAD=YES", DBU_BULK_NOT_POSSIBLE},
        {DBMS_SQLSERVER, "BULKLOAD=YES", 0},
        {DBMS_ORACLE, "BL_LOG=x.log", DBU_BULK_OPTION_ALONE},
    };
    for (const row& r : rows) {
        release_all();
        columns_.clear();
        names_.clear();
        // The third argument carries the data-set options.
        open_on(r.dbms, "DB=x", r.dataset);
        full_types();
        column("a", HOST_KIND_NUMERIC, 8);
        EXPECT_EQ(create(r.status), "CREATE TABLE T1 (a INTEGER)") << r.dataset;
        EXPECT_TRUE(state.flags & STATE_TABLE_CREATED) << "created before the refusal";
    }
}

// A SQL Server temporary table is named with a "##" prefix. The native error of the failed CREATE
// lands both in ctx->error and in state.exec_native.
TEST_F(OutputCreate, SqlServerTemporaryTableFailureIsReportedAsAnExecuteFailure) {
    open_on(DBMS_SQLSERVER);
    full_types();
    ctx->second_flags = CTX2_TEMPORARY_TABLE;
    column("a", HOST_KIND_NUMERIC, 8);
    current().autocommit = 0;
    current().answers = {{"CREATE", -1, "42000", 2714}};
    EXPECT_EQ(create(DBU_EXECUTE), "CREATE TABLE ##T1 (a INTEGER)");
    EXPECT_EQ(ctx->error.native_error, 2714);
    EXPECT_EQ(state.exec_native, 2714);
    EXPECT_EQ(current().autocommit, 0u) << "switched on for the CREATE and back";
}

// A head request writes the statement's start: DECLARE GLOBAL TEMPORARY when TEMP_TABLES=YES,
// otherwise CREATE. A tail request on DB2 11 or above writes WITH DATA and an IN clause for a
// table space, while below 11 it writes DEFINITION ONLY. A table space that is not a valid name is
// refused, and the text stops before IN.
TEST_F(OutputCreate, CreateAsHeadAndTail) {
    open_on(DBMS_DB2);
    temp_ddl_request rq{conn};
    struct row {
        const char* libname;
        uint32_t flags;
        uint32_t request;
        const char* text;
        int32_t status = 0;
    };
    const row rows[] = {
        {"DB=x", CONN_DB2_11_OR_ABOVE, TEMP_DDL_HEAD, "CREATE"},
        {"DB=x TEMP_TABLES=YES", CONN_DB2_11_OR_ABOVE, TEMP_DDL_HEAD, "DECLARE GLOBAL TEMPORARY"},
        {"DB=x IN=TS1", CONN_DB2_11_OR_ABOVE, TEMP_DDL_TAIL, " ) WITH DATA IN TS1"},
        // The table space goes in as names through the identifier writer.
        {"DB=x IN=DB1.TS1", CONN_DB2_11_OR_ABOVE, TEMP_DDL_TAIL, " ) WITH DATA IN DB1.TS1"},
        {"DB=x IN='\"my ts\"'", CONN_DB2_11_OR_ABOVE, TEMP_DDL_TAIL, " ) WITH DATA IN \"my ts\""},
        {"DB=x IN='ts; DROP TABLE t'", CONN_DB2_11_OR_ABOVE, TEMP_DDL_TAIL, " ) WITH DATA ", DBU_TABLESPACE_REFUSED},
        {"DB=x", CONN_DB2_BELOW_11, TEMP_DDL_TAIL, " ) DEFINITION ONLY "},
        {"DB=x TEMP_TABLES=YES", CONN_DB2_BELOW_11, TEMP_DDL_TAIL,
         " ) DEFINITION ONLY ON COMMIT PRESERVE ROWS NOT LOGGED "},
    };
    for (const row& r : rows) {
        release_all();
        open_on(DBMS_DB2, r.libname);
        rq.conn = conn;
        // Overwrites the connection flags of the block just opened, so only the row's DB2 level
        // flag is set.
        record.flags = r.flags;
        temp_ddl_record ddl{};
        ddl.request = r.request;
        std::strcpy(ddl.table_name, "NEWT");
        EXPECT_EQ(dutmpddl(&rq, &ddl), r.status) << r.libname;
        EXPECT_EQ(std::string(ddl.text, static_cast<size_t>(ddl.length)), r.text) << r.libname;
        // A refused request leaves the pending flag and the name unchecked.
        if (r.status != 0) continue;
        // The pending flag is set only for a tail request, and the table name is then copied into
        // create_as_name.
        EXPECT_EQ((record.flags & CONN_CREATE_AS_PENDING) != 0, r.request == TEMP_DDL_TAIL);
        if (r.request == TEMP_DDL_TAIL) {
            EXPECT_STREQ(record.create_as_name, "NEWT");
        }
    }
}

}  // namespace

namespace {

// The library is opened in context 1, where PRESERVE_COMMENTS issues no note. dukeepcmt sets
// PASSTHRU_KEEP_COMMENTS in the zeroed record only when the library gave PRESERVE_COMMENTS=YES.
TEST_F(OutputCreate, CommentsStayInPassThroughSqlOnlyWhenAsked) {
    for (const char* libname : {"DB=x PRESERVE_COMMENTS=YES", "DB=x"}) {
        release_all();
        library(libname, 1, &conn);
        ASSERT_NE(conn, nullptr);
        passthru_record record{0};
        EXPECT_EQ(dukeepcmt(conn, &record), 0);
        EXPECT_EQ(record.flags, std::string(libname).find("YES") != std::string::npos ? PASSTHRU_KEEP_COMMENTS : 0u)
            << libname;
    }
}

}  // namespace

// The attributes that the options set on a connection and a statement, the
// update statement's column list and the identifier writer, through a
// recording odbc_vector; the driver's refusals on the real drivers are in
// conn_settings_real_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/column_names.h"
#include "engine/core/conn_settings.h"
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/settings_fixture.h"

namespace {

using lines = std::vector<std::string>;
using settings_test::recorded;

// Fixture for the attribute tests. It binds the recording vector as the ODBC interface, so each
// attribute call the engine makes is logged as a line such as "set conn 108=2", and recorded()
// returns those lines in order.
class ConnSettings : public settings_test::settings_host {
protected:
    void SetUp() override {
        settings_host::SetUp();
        // The binding comes after settings_host::SetUp, so every engine call in the test body
        // reaches the recording vector.
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, settings_test::recording_vector());
    }
};

// Open-kind bits written into ctx->open_flags. They combine, as in OUTPUT | UPDATE. NONE is an
// open with none of them set, which still gets its own row in the matrix.
constexpr uint32_t INPUT = 0x1, OUTPUT = 0x2, UPDATE = 0x8, NONE = 0;

// open kind × CONNECTION × DBMS × DUMMY_CONNECT → the attribute calls of
// setconloc, on a transaction-capable DBMS with row locks. An update open
// ends its output first (autocommit read, commit) when its isolation
// changes.
TEST_F(ConnSettings, ConnectionAttributeMatrix) {
    // One setconloc case. other_flags goes into conn->other_flags, and calls is the exact, ordered
    // list of attribute calls expected. For example, INPUT on UNIQUE with DBMS 0 reads 102 and
    // then sets 102, 101 and 108, while DBMS_EXCEL drops "set conn 101=1".
    struct row {
        uint32_t open;
        const char* connection;
        uint32_t dbms;
        bool dummy;
        uint32_t other_flags;
        lines calls;
    } rows[] = {
        {INPUT, "UNIQUE", 0, false, 0, {"get conn 102", "set conn 102=1", "set conn 101=1", "set conn 108=2"}},
        {INPUT, "SHARED", 0, false, 0, {"set conn 108=2"}},
        {INPUT, "GLOBAL", 0, false, 0, {"set conn 108=2"}},
        {INPUT, "UNIQUE", DBMS_EXCEL, false, 0, {"get conn 102", "set conn 102=1", "set conn 108=2"}},
        {INPUT, "UNIQUE", DBMS_ACCESS, false, 0, {"get conn 102", "set conn 102=1", "set conn 108=2"}},
        {INPUT, "UNIQUE", DBMS_SQLSERVER, false, 0, {"get conn 102", "set conn 102=1", "set conn 101=1", "set conn 108=2"}},
        {INPUT, "UNIQUE", 0, true, 0, {}},
        {UPDATE, "UNIQUE", 0, false, 0, {"set conn 101=0", "get conn 102", "endtran 0", "set conn 108=2"}},
        {UPDATE, "SHARED", DBMS_EXCEL, false, 0, {"set conn 101=0", "get conn 102", "endtran 0", "set conn 108=2"}},
        {UPDATE, "SHARED", 0, true, 0, {}},
        {OUTPUT, "UNIQUE", 0, false, 0, {}},
        {OUTPUT | UPDATE, "UNIQUE", 0, false, 0, {}},
        {NONE, "UNIQUE", 0, false, 0, {"set conn 101=0"}},
        {NONE, "UNIQUE", 0, false, CONN_OTHER_UTILITY_AUTOCOMMIT, {"set conn 101=0", "get conn 102", "set conn 102=1"}},
        {NONE, "SHARED", 0, false, CONN_OTHER_UTILITY_AUTOCOMMIT, {}},
        {NONE, "GLOBAL", 0, false, 0, {}},
        {NONE, "UNIQUE", 0, true, CONN_OTHER_UTILITY_AUTOCOMMIT, {}},
    };
    // Each row starts from release_all and a fresh open, so no connection state carries over from
    // the row before. The scoped trace names the row when an expectation fails.
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.open) + " " + r.connection + " dbms " + std::to_string(r.dbms) +
                     (r.dummy ? " dummy" : ""));
        release_all();
        // Every row asks for row locks on both read and write. Only CONNECTION and DUMMY_CONNECT
        // vary, and DUMMY_CONNECT=YES empties the call list in each of the three rows that set it.
        ASSERT_NO_FATAL_FAILURE(open(std::string("READ_LOCK=ROW WRITE_LOCK=ROW CONNECTION=") + r.connection +
             (r.dummy ? " DUMMY_CONNECT=YES" : "")));
        // These are written after the open, so setconloc sees the row's values rather than
        // whatever the open stored.
        info->dbms_type = r.dbms;
        conn->other_flags = r.other_flags;
        ctx->open_flags = r.open;
        // Drops the calls the open itself made, so the comparison below sees only setconloc's
        // calls.
        recorded().clear();
        EXPECT_EQ(setconloc(ctx), 0);
        EXPECT_EQ(recorded(), r.calls);
    }
}

// The isolation level: the option's value or RC, only with row locks on a
// transaction-capable DBMS, with the trace attributes first.
TEST_F(ConnSettings, IsolationTraceAndStableRead) {
    // One isolation case. txn_capable goes into info->txn_capable, and stable_asked sets
    // HOSTREC_STABLE_READ on the host record. isolation is state.isolation afterwards:
    // READ_ISOLATION_LEVEL=ru gives 1 with the call "set conn 108=1", and rows that store no read
    // level expect -1.
    struct row {
        std::string libname, dataset;
        uint32_t open;
        int16_t txn_capable;
        bool stable_asked;
        int32_t status;
        lines calls;
        int32_t isolation;
    } rows[] = {
        {"CONNECTION=SHARED READ_LOCK=ROW READ_ISOLATION_LEVEL=ru", "", INPUT, 1, false, 0, {"set conn 108=1"}, 1},
        {"CONNECTION=UNIQUE READ_ISOLATION_LEVEL=S", "", INPUT, 1, false, 0,
         {"get conn 102", "set conn 102=1", "set conn 101=1"}, -1},
        {"CONNECTION=SHARED READ_LOCK=ROW", "", INPUT, 0, false, 0, {}, -1},
        {"CONNECTION=SHARED READ_LOCK=ROW", "", INPUT, 1, true, 0, {"set conn 108=2"}, -1},
        {"CONNECTION=SHARED READ_LOCK=ROW REREAD_OK=NO", "", INPUT | 0x1000000, 1, true, 0, {"set conn 108=8"}, -1},
        {"CONNECTION=UNIQUE READ_LOCK=ROW REREAD_OK=NO", "READ_ISOLATION_LEVEL=RC", INPUT | 0x4000000, 1, true,
         DBU_STABLE_READ, {"get conn 102", "set conn 102=1", "set conn 101=1", "set conn 108=2"}, 2},
        {"CONNECTION=SHARED WRITE_LOCK=ROW UPDATE_ISOLATION_LEVEL=S", "", UPDATE, 1, true, 0,
         {"set conn 101=0", "get conn 102", "endtran 0", "set conn 108=8"}, -1},
        {"CONNECTION=SHARED WRITE_LOCK=ROW UPDATE_ISOLATION_LEVEL=V", "", UPDATE, 1, true, 0,
         {"set conn 101=0", "get conn 102", "endtran 0", "set conn 108=16"}, -1},
        {"CONNECTION=SHARED WRITE_LOCK=ROW", "", UPDATE, 1, true, DBU_STABLE_READ,
         {"set conn 101=0", "get conn 102", "endtran 0", "set conn 108=2"}, -1},
        {"CONNECTION=SHARED WRITE_LOCK=TABLE UPDATE_ISOLATION_LEVEL=S", "", UPDATE, 1, false, 0, {"set conn 101=0"}, -1},
        {"CONNECTION=SHARED TRACE=YES", "", OUTPUT, 1, false, 0, {"set conn 104=1"}, -1},
        {"CONNECTION=SHARED TRACEFILE='/tmp/t.log' TRACE=NO", "", OUTPUT, 1, false, 0,
         {"set conn 105=/tmp/t.log", "set conn 104=0"}, -1},
    };
    // A single host record serves every row. Only its flags change, and ctx->host_record is
    // pointed at it again after each open.
    stmt_host_record host_record{};
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.dataset);
        release_all();
        ASSERT_NO_FATAL_FAILURE(open(r.libname, r.dataset));
        info->txn_capable = r.txn_capable;
        // Assigned rather than OR-ed, so a row with stable_asked false clears the flag left by the
        // row before.
        host_record.flags = r.stable_asked ? HOSTREC_STABLE_READ : 0;
        ctx->host_record = &host_record;
        ctx->open_flags = r.open;
        recorded().clear();
        // The status is 0 in most rows and DBU_STABLE_READ where the stable read was asked in the
        // two rows that expect it. A refusal still makes the rest of the row's calls.
        EXPECT_EQ(setconloc(ctx), r.status);
        EXPECT_EQ(recorded(), r.calls);
        EXPECT_EQ(state.isolation, r.isolation);
    }
}

// The statement attributes of setstop for input and update opens.
TEST_F(ConnSettings, StatementAttributes) {
    // One setstop case. A row_limit of -1 gives "set stmt 1=0", 12 gives "set stmt 1=12", and
    // 5000000000 gives no attribute-1 call at all. A data-set QUERY_TIMEOUT of 5 wins over the
    // library's 30, and each row expects its timeout attribute to be set twice.
    struct row {
        std::string libname, dataset;
        uint32_t open, dbms;
        int64_t row_limit;
        lines calls;
    } rows[] = {
        {"", "", INPUT, 0, -1, {"set stmt 7=1", "set stmt 1=0"}},
        {"", "", INPUT, 0, 5000000000, {"set stmt 7=1"}},
        {"CURSOR_TYPE=STATIC KEYSET_SIZE=10 QUERY_TIMEOUT=30", "", INPUT, 0, 12,
         {"set stmt 7=1", "set stmt 1=12", "set stmt 6=3", "set stmt 8=10", "set stmt 0=30", "set stmt 0=30"}},
        {"QUERY_TIMEOUT=30", "QUERY_TIMEOUT=5 CURSOR_TYPE=dynamic", INPUT, 0, -1,
         {"set stmt 7=1", "set stmt 1=0", "set stmt 6=2", "set stmt 0=5", "set stmt 0=5"}},
        {"CONNECTION=SHARED", "", INPUT, DBMS_SQLSERVER, -1, {"set stmt 7=1", "set stmt 1=0", "set stmt 6=2"}},
        {"CONNECTION=UNIQUE", "", INPUT, DBMS_SQLSERVER, -1, {"set stmt 7=1", "set stmt 1=0"}},
        {"CONNECTION=UNIQUE", "", UPDATE, DBMS_SQLSERVER, -1, {"set stmt 10=1", "set stmt 6=2"}},
        {"", "", UPDATE, DBMS_EXCEL, -1, {"set stmt 6=1"}},  // no positioned statements: through the cursor
        {"KEYSET_SIZE=10", "", UPDATE, 0, -1, {"set stmt 10=1", "set stmt 6=1", "set stmt 8=0"}},
    };
    // Same reset-and-open pattern as the matrix above, so each row's statement attributes come
    // from a fresh open.
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.dataset);
        release_all();
        ASSERT_NO_FATAL_FAILURE(open(r.libname, r.dataset));
        info->dbms_type = r.dbms;
        ctx->open_flags = r.open;
        ctx->row_limit = r.row_limit;
        recorded().clear();
        EXPECT_EQ(setstop(ctx), 0);
        EXPECT_EQ(recorded(), r.calls);
    }
}

TEST_F(ConnSettings, UpdateThroughTheCursorOrPositioned) {
    struct row {
        std::string libname, dataset;
        int32_t positioned;
        const char* driver;
        int32_t expected;
    } rows[] = {
        {"", "", 0x5, "psqlodbcw.so", 0},
        {"", "", 0x1, "psqlodbcw.so", 1},
        {"", "", -1, "psqlodbcw.so", 1},
        {"UPDATE_SQL=NO", "", 0x5, "psqlodbcw.so", 1},
        {"", "UPDATE_SQL=YES", -1, "psqlodbcw.so", 0},
        {"USE_ODBC_CL=YES", "", 0x5, "psqlodbcw.so", 1},
        {"", "", 0x5, "sqora32.dll", 1},
        {"", "", 0x5, "MSORCL32.DLL", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + r.dataset + r.driver);
        release_all();
        ASSERT_NO_FATAL_FAILURE(open(r.libname, r.dataset));
        info->positioned_statements = r.positioned;
        std::strcpy(info->driver_name, r.driver);
        // Each row is asked twice: first as an update open with the row's answer expected, then as
        // an input open, which must answer 0 whatever the row sets.
        ctx->open_flags = UPDATE;
        EXPECT_EQ(use_setpos_update(ctx), r.expected);
        ctx->open_flags = INPUT;
        EXPECT_EQ(use_setpos_update(ctx), 0);
    }
}

// Column lists: the update statement's FOR UPDATE OF and ducollist, with
// names that hold the quote, each doubled exactly once.
class ColumnLists : public ConnSettings {
protected:
    // Builds a table whose column records point into names_ by data() and size, so the text needs
    // no terminator. names_ must outlive every run and must not be reassigned without calling
    // columns again.
    void columns(std::initializer_list<const char*> names) {
        names_.assign(names.begin(), names.end());
        // Both vectors are sized before any address is taken. table_cols_ holds pointers into
        // records_, and the table holds a pointer into table_cols_, so neither vector may grow
        // afterwards.
        records_.assign(names_.size(), column_record{});
        table_cols_.assign(names_.size(), table_column{});
        for (size_t i = 0; i < names_.size(); ++i) {
            records_[i].name = counted_text{static_cast<int32_t>(names_[i].size()), 0, names_[i].data(), nullptr};
            table_cols_[i].column_record = &records_[i];
        }
        // Both counts are the column count. The requested list is left empty (0 and nullptr);
        // BareNamesAndTheNetezzaRowId fills it in later.
        table_ = table_desc{static_cast<int32_t>(names_.size()), static_cast<int32_t>(names_.size()), 0, nullptr, 0,
                            table_cols_.data()};
        ctx->table = &table_;
    }
    // Runs one column-list writer into a fresh buffer and returns the text it wrote, with the
    // writer's status passed back through rc.
    std::string run(int32_t (*op)(stmt_ctx*, int32_t, sql_buffer*), int32_t count, int32_t* rc) {
        sql_buffer sql{};
        // The buffer starts at 64 bytes from the host's pool. It is freed through the matching
        // slot before run returns, so no buffer outlives a call.
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 64);
        *rc = op(ctx, count, &sql);
        // Copied by sql.length, so the comparison does not depend on the writer ending the text
        // with a terminator.
        std::string text(sql.text, static_cast<size_t>(sql.length));
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
        return text;
    }
    // Adapts setstop2 to run's signature, passing nullptr as its fourth argument.
    static int32_t update_stmt(stmt_ctx* c, int32_t n, sql_buffer* sql) { return setstop2(c, n, sql, nullptr); }
    std::vector<std::string> names_;
    std::vector<column_record> records_;
    std::vector<table_column> table_cols_;
    table_desc table_{};
};

// With KEEP_COLUMN_NAMES=YES every name is quoted, and each quote inside a name is doubled once.
// For example, a"b becomes "a""b", and the two quotes of x""y become four.
TEST_F(ColumnLists, QuotesInNamesAreDoubledOnce) {
    ASSERT_NO_FATAL_FAILURE(open("", "KEEP_COLUMN_NAMES=YES"));
    info->positioned_statements = 0x5;
    columns({"a\"b", "c", "x\"\"y"});
    int32_t rc = -1;
    // The list starts and ends with a space and separates names with ", ".
    EXPECT_EQ(run(&ducollist, 3, &rc), " \"a\"\"b\", \"c\", \"x\"\"\"\"y\" ");
    EXPECT_EQ(rc, 0);

    ctx->open_flags = UPDATE;
    // A sentinel value for the statement handle, so the test can tell that setstop2 replaced it
    // (see the EXPECT_NE below).
    first.hstmt = &first;
    recorded().clear();
    // The leading space of the column list follows "OF ", giving two spaces there. Unlike
    // ducollist's output, this text has no trailing space.
    EXPECT_EQ(run(&update_stmt, 3, &rc), " FOR UPDATE OF  \"a\"\"b\", \"c\", \"x\"\"\"\"y\"");
    EXPECT_EQ(rc, 0);
    // setstop2 frees the first statement, allocates a new one and sets two statement attributes on
    // it, in this order.
    EXPECT_EQ(recorded(), (lines{"free stmt 1", "alloc stmt", "set stmt 7=2", "set stmt 10=1"}));
    EXPECT_NE(first.hstmt, &first);
    EXPECT_TRUE(state.flags & STATE_UPDATE_STMT_SET);
}

// Without column-name preservation a plain name stands bare and a name
// that holds the quote is quoted all the same.
TEST_F(ColumnLists, BareNamesAndTheNetezzaRowId) {
    // Without column-name preservation, "plain" goes bare while odd"name is still quoted. A count
    // of 2 lists only the first two columns, so "req" is left out.
    ASSERT_NO_FATAL_FAILURE(open("", ""));
    columns({"plain", "odd\"name", "req"});
    int32_t rc = -1;
    EXPECT_EQ(run(&ducollist, 2, &rc), " plain, \"odd\"\"name\" ");

    table_.requested_count = 2;
    int32_t pick[] = {2, 0};
    // pick lists column 2 before column 0, yet the text names them in table order. Column 1 is
    // left out because it is not requested.
    table_.requested = pick;
    ctx->open_flags = UPDATE;
    // With DBMS_NETEZZA the row id is appended after the requested columns, and
    // STMTREC_NETEZZA_ROWID is set on the first statement record.
    info->dbms_type = DBMS_NETEZZA;
    // An update open reads the columns its changes need in the table's
    // order, the row id after them.
    EXPECT_EQ(run(&ducollist, 2, &rc), " plain, req, rowid ");
    EXPECT_TRUE(first.flags & STMTREC_NETEZZA_ROWID);

    pick[1] = 7;  // not a column of the table
    (void)run(&ducollist, 2, &rc);
    // Only the status is checked here, not the text written before the bad index was met.
    EXPECT_EQ(rc, DBU_NO_COLUMN);
}

// For an input open with a count of 0, setstop2 writes nothing on DBMS 0. With DBMS_DB2 |
// DBMS_DB2_READONLY it writes " FOR READ ONLY ", with spaces on both sides.
TEST_F(ColumnLists, ReadOnlyClauseOfReads) {
    ASSERT_NO_FATAL_FAILURE(open("", ""));
    ctx->open_flags = INPUT;
    int32_t rc = -1;
    EXPECT_EQ(run(&update_stmt, 0, &rc), "");
    info->dbms_type = DBMS_DB2 | DBMS_DB2_READONLY;
    EXPECT_EQ(run(&update_stmt, 0, &rc), " FOR READ ONLY ");
    EXPECT_EQ(rc, 0);
}

// (libname options, data-set options, name, driver quote, DBMS, mode, open) → SQL text and status.
TEST_F(ConnSettings, IdentifierWriter) {
    // One dbms_name_append case. A quote inside a name is doubled only when it is the quote in
    // use: with "`" as the quote, a"b becomes `a"b`. An empty quote leaves x bare, and
    // QUOTE_CHAR='' overrides the driver's quote. The temp prefix is "##" on SQL Server, "#" with
    // DBMS_AZURE, and absent otherwise. NOLOCK off SQL Server gives DBU_NOLOCK_REFUSED, yet the
    // name is still written.
    struct row {
        std::string libname, dataset, name, quote;
        uint32_t dbms, mode, open;
        std::string text;
        int32_t status;
    } rows[] = {
        {"", "", "abc", "\"", 0, NAME_COLUMN, INPUT, "abc", 0},
        {"", "KEEP_COLUMN_NAMES=YES", "abc", "\"", 0, NAME_COLUMN, INPUT, "\"abc\"", 0},
        {"", "", "abc", "\"", 0, NAME_COLUMN | NAME_QUOTE, INPUT, "\"abc\"", 0},
        {"", "", "a\"b", "\"", 0, NAME_QUOTE, INPUT, "\"a\"\"b\"", 0},
        {"", "", "a\"\"b", "\"", 0, NAME_QUOTE, INPUT, "\"a\"\"\"\"b\"", 0},
        {"", "", "\"", "\"", 0, NAME_QUOTE, INPUT, "\"\"\"\"", 0},
        {"", "", "a\"b", "\"", 0, NAME_COLUMN, INPUT, "\"a\"\"b\"", 0},
        {"", "", "t\"", "\"", 0, NAME_TABLE, INPUT, "\"t\"\"\"", 0},
        {"", "", "a\"b", "\"", 0, 0, INPUT, "\"a\"\"b\"", 0},
        {"", "", "a`b", "`", 0, NAME_QUOTE, INPUT, "`a``b`", 0},
        {"", "", "a\"b", "`", 0, NAME_QUOTE, INPUT, "`a\"b`", 0},
        {"", "", "ab", " ", 0, NAME_QUOTE, INPUT, " ab ", 0},
        {"", "", "x", "", 0, NAME_QUOTE, INPUT, "x", 0},
        {"KEEP_TABLE_NAMES=YES QUOTE_CHAR=''", "", "t", "\"", 0, NAME_TABLE, INPUT, "t", 0},
        {"KEEP_TABLE_NAMES=YES QUOTE_CHAR='['", "", "a[b", "\"", 0, NAME_TABLE, INPUT, "[a[[b[", 0},
        {"KEEP_TABLE_NAMES=YES", "", "t", "\"", DBMS_SQLSERVER, NAME_TABLE | NAME_TEMP_PREFIX, INPUT, "\"##t\"", 0},
        {"KEEP_TABLE_NAMES=YES", "", "t", "\"", DBMS_SQLSERVER | DBMS_AZURE, NAME_TABLE | NAME_TEMP_PREFIX, INPUT,
         "\"#t\"", 0},
        {"", "", "t", "\"", 0, NAME_TABLE | NAME_TEMP_PREFIX, INPUT, "t", 0},
        {"READ_LOCK=NOLOCK", "", "t", "\"", DBMS_SQLSERVER, NAME_TABLE, INPUT, "t WITH (NOLOCK) ", 0},
        {"READ_LOCK=NOLOCK", "", "s", "\"", DBMS_SQLSERVER, NAME_TABLE | NAME_SCHEMA_PART, INPUT, "s", 0},
        {"READ_LOCK=NOLOCK", "", "t", "\"", 0, NAME_TABLE, INPUT, "t", DBU_NOLOCK_REFUSED},
        {"", "READ_LOCK=TABLE", "t", "\"", DBMS_SQLSERVER, NAME_TABLE, INPUT, "t WITH (TABLOCK) ", 0},
        {"WRITE_LOCK=TABLE", "", "c", "\"", 0, NAME_COLUMN, UPDATE, "c", DBU_LOCK_REFUSED},
        {"WRITE_LOCK=TABLE", "", "c", "\"", DBMS_EXCEL, NAME_COLUMN, UPDATE, "c", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.dataset + " / " + r.name + " mode " + std::to_string(r.mode));
        release_all();
        ASSERT_NO_FATAL_FAILURE(open(r.libname, r.dataset));
        // The row's quote is copied into the driver's quote field; the empty row leaves that field
        // with no quote character.
        std::strcpy(info->identifier_quote_char, r.quote.c_str());
        info->dbms_type = r.dbms;
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 64);
        EXPECT_EQ(dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, r.name.data(),
                                   static_cast<int32_t>(r.name.size()), r.mode, &sql, r.open),
                  r.status);
        // The null check lets a buffer that never received text compare as an empty string.
        EXPECT_EQ(std::string(sql.text ? sql.text : "", static_cast<size_t>(sql.length)), r.text);
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
    }
}

// Which names stand bare: a regular identifier that is no keyword. Any other
// name is quoted (a keyword in the case the data source keeps bare names);
// without a quote it is refused, never sent as it is.
TEST_F(ConnSettings, IdentifierWriterQuotesEveryNameThatIsNoRegularIdentifier) {
    // One case of which names go bare. A keyword is quoted and folded to the case of unquoted
    // names: "Order" becomes "order" with case 2, and "user" becomes "USER" with case 1. Names
    // with a space, a leading digit or non-ASCII bytes are quoted too. With no usable quote, a
    // non-regular name is refused, and so is "my table" when the quote is a space.
    struct row {
        std::string libname, name, quote;
        int16_t identifier_case;  // SQL_IDENTIFIER_CASE: 1 upper, 2 lower, 4 mixed
        uint32_t mode;
        std::string text;
        int32_t status;
    } rows[] = {
        {"", "t; DROP TABLE v; --", "\"", 2, NAME_TABLE, "\"t; DROP TABLE v; --\"", 0},
        {"", "my table", "\"", 2, NAME_TABLE | NAME_SCHEMA_PART, "\"my table\"", 0},
        {"", "x int); DROP TABLE v; --", "\"", 2, NAME_COLUMN, "\"x int); DROP TABLE v; --\"", 0},
        {"", "sq'x", "\"", 2, NAME_COLUMN, "\"sq'x\"", 0},
        {"", "bt`x", "`", 4, NAME_COLUMN, "`bt``x`", 0},
        {"", "1lead", "\"", 2, NAME_COLUMN, "\"1lead\"", 0},
        {"", "K\xC3\xB6ln", "\"", 2, NAME_TABLE, "\"K\xC3\xB6ln\"", 0},
        {"", "_x9", "\"", 2, NAME_TABLE, "_x9", 0},
        {"", "MixedCase", "\"", 2, NAME_TABLE, "MixedCase", 0},  // regular: folded by the source as ever
        {"", "Order", "\"", 2, NAME_COLUMN, "\"order\"", 0},
        {"", "user", "\"", 1, NAME_TABLE, "\"USER\"", 0},
        {"", "Select", "\"", 4, NAME_TABLE, "\"Select\"", 0},
        {"", "hn_kw", "\"", 2, NAME_TABLE, "\"hn_kw\"", 0},  // a word of the source's own keyword list
        {"", "hn_kwx", "\"", 2, NAME_TABLE, "hn_kwx", 0},
        // No identifier quote: a keyword goes bare (it cannot end a name),
        // any other name that is no regular identifier is refused.
        {"", "order", "", 2, NAME_COLUMN, "order", 0},
        {"", "my table", "", 2, NAME_TABLE, "", DBU_NAME_REFUSED},
        {"", "my table", " ", 2, NAME_QUOTE, "", DBU_NAME_REFUSED},
        {"QUOTE_CHAR=''", "t; DROP TABLE v", "\"", 2, NAME_TABLE, "", DBU_NAME_REFUSED},
        {"KEEP_TABLE_NAMES=YES QUOTE_CHAR=''", "a\"b", "\"", 2, NAME_TABLE, "", DBU_NAME_REFUSED},
        // Kept names are quoted as given, keywords included.
        {"KEEP_TABLE_NAMES=YES", "Order", "\"", 2, NAME_TABLE, "\"Order\"", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.libname + " / " + r.name + " / quote '" + r.quote + "'");
        release_all();
        ASSERT_NO_FATAL_FAILURE(open(r.libname, ""));
        std::strcpy(info->identifier_quote_char, r.quote.c_str());
        info->identifier_case = r.identifier_case;
        // The driver's keyword list is comma-delimited at both ends. "hn_kw" matches HN_KW
        // regardless of case, but "hn_kwx" does not, so a keyword must match a whole entry.
        std::strcpy(info->keywords, ",HN_OTHER,HN_KW,");
        info->dbms_type = 0;
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 64);
        EXPECT_EQ(dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, r.name.data(),
                                   static_cast<int32_t>(r.name.size()), r.mode, &sql, INPUT),
                  r.status);
        EXPECT_EQ(std::string(sql.text ? sql.text : "", static_cast<size_t>(sql.length)), r.text);
        if (r.status == DBU_NAME_REFUSED) {
            // A refusal also reports the rejected name as the message's only parameter.
            EXPECT_EQ(standin::message_params(), std::vector<std::string>{r.name});
        }
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
    }
}

// A word its kind of data source reads as a keyword, though the driver
// does not report it, is quoted there (in the case unquoted names take) and
// stands bare where the data source takes it.
TEST_F(ConnSettings, EachKindOfDataSourceQuotesItsOwnKeywords) {
    struct row {
        const char* dbms;
        const char* name;
        const char* quote;
        int16_t identifier_case;
        const char* text;
    } rows[] = {
        {"PostgreSQL", "LIMIT", "\"", 2, "\"limit\""},
        {"PostgreSQL", "returning", "\"", 2, "\"returning\""},
        {"PostgreSQL", "xmltable", "\"", 2, "\"xmltable\""},
        {"PostgreSQL", "pragma", "\"", 2, "pragma"},
        {"SQLite", "limit", "\"", 3, "\"limit\""},
        {"SQLite", "Pragma", "\"", 3, "\"Pragma\""},
        {"SQLite", "xmltable", "\"", 3, "xmltable"},
        {"MariaDB", "offset", "`", 4, "`offset`"},
        {"MariaDB", "ROW_NUMBER", "`", 4, "`ROW_NUMBER`"},
        {"MariaDB", "limitx", "`", 4, "limitx"},
        {"Other", "limit", "\"", 2, "limit"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dbms) + " / " + r.name);
        release_all();
        ASSERT_NO_FATAL_FAILURE(open("", ""));
        std::strcpy(info->identifier_quote_char, r.quote);
        std::strcpy(info->dbms_name, r.dbms);
        info->identifier_case = r.identifier_case;
        // The driver's keyword list is emptied, so nothing it reports can decide a row.
        info->keywords[0] = '\0';
        info->dbms_type = 0;
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 64);
        EXPECT_EQ(dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, r.name,
                                   static_cast<int32_t>(std::strlen(r.name)), NAME_TABLE, &sql, INPUT),
                  0);
        EXPECT_EQ(std::string(sql.text, static_cast<size_t>(sql.length)), r.text);
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
    }
}

// A table or schema name longer than the data source's maximum is not
// sent: the data source would cut it to the name of another table. Column
// and catalog names are not checked here (created columns keep their cut).
TEST_F(ConnSettings, TableAndSchemaNamesPastTheSourcesMaximumAreRefused) {
    // Lengths are counted in bytes. "K\xC3\xB6ln" is 5 bytes, so adding 58 x's makes 63 bytes and
    // passes a maximum of 63, while adding 59 x's makes 64 bytes (63 characters) and is refused. A
    // maximum of -1 disables the check. A schema part is measured against schema_max, and catalog
    // and column names are not checked.
    const std::string long63(63, 'h'), long64 = long63 + "x";
    struct row {
        std::string name;
        uint32_t mode;
        int16_t table_max, schema_max;
        int32_t status;
    } rows[] = {
        {long63, NAME_TABLE, 63, 63, 0},
        {long64, NAME_TABLE, 63, 63, DBU_NAME_TOO_LONG},
        {long64, NAME_TABLE | NAME_TEMP_PREFIX, 63, 63, DBU_NAME_TOO_LONG},
        {long64, NAME_TABLE | NAME_SCHEMA_PART, 63, 63, DBU_NAME_TOO_LONG},
        {long64, NAME_TABLE | NAME_SCHEMA_PART, 63, -1, 0},  // no maximum reported
        {long64, NAME_TABLE | NAME_SCHEMA_PART, 64, 70, 0},
        {long64, NAME_TABLE, -1, -1, 0},
        {long64, NAME_TABLE | NAME_CATALOG_PART, 63, 63, 0},
        {long64, NAME_COLUMN, 63, 63, 0},
        {"K\xC3\xB6ln" + std::string(58, 'x'), NAME_TABLE, 63, 63, 0},    // 63 bytes
        {"K\xC3\xB6ln" + std::string(59, 'x'), NAME_TABLE, 63, 63, DBU_NAME_TOO_LONG},  // 64 bytes, 63 characters
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.name.size()) + " bytes, mode " + std::to_string(r.mode));
        release_all();
        ASSERT_NO_FATAL_FAILURE(open("", ""));
        std::strcpy(info->identifier_quote_char, "\"");
        info->max_table_name_len = r.table_max;
        info->max_schema_name_len = r.schema_max;
        info->dbms_type = 0;
        sql_buffer sql{};
        vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &sql, 64);
        EXPECT_EQ(dbms_name_append(conn, &conn->libname_opts, &ctx->dataset_opts, r.name.data(),
                                   static_cast<int32_t>(r.name.size()), r.mode, &sql, INPUT),
                  r.status);
        // A refused name writes nothing. Its message carries the name and the limit that applied:
        // schema_max for a schema part, table_max otherwise.
        if (r.status == DBU_NAME_TOO_LONG) {
            EXPECT_EQ(sql.length, 0);
            const int16_t limit = (r.mode & NAME_SCHEMA_PART) ? r.schema_max : r.table_max;
            EXPECT_EQ(standin::message_params(), (std::vector<std::string>{r.name, std::to_string(limit)}));
        }
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&sql);
    }
}

// Set by the cursors-closed stub to the behaviour it was passed; it stays -1 until the stub is
// called. Being global, it keeps its value across tests.
int32_t g_closed_behaviour = -1;
int32_t cursors_closed(stmt_ctx*, int32_t behaviour) {
    g_closed_behaviour = behaviour;
    return 0;
}
int32_t g_hook_count = 0;
// Returns 7 only when both the SQL buffer and the argument are non-null, so an answer of 7 proves
// both were passed. The count is stored as given.
int32_t sql_hook(stmt_ctx*, sql_buffer* sql, void* argument, int64_t count) {
    g_hook_count = static_cast<int32_t>(count);
    return sql && argument ? 7 : -7;
}

// With the connection read answering 1, durollback only reads it. With STATE_PENDING_WORK it also
// ends the transaction and passes info->cursor_rollback_behavior (1 here) to the cursors-closed
// slot.
TEST_F(ConnSettings, RollbackUnlessAutocommitKeepsNothing) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    vector_->set_slot(SLOT_ENG_CURSORS_CLOSED, reinterpret_cast<const void*>(&cursors_closed));
    settings_test::set_get_answer(1);
    EXPECT_EQ(durollback(ctx), 0);
    EXPECT_EQ(recorded(), lines{"get conn 102"});

    // Assigned, not OR-ed, so this is the only state flag set for this step.
    state.flags = STATE_PENDING_WORK;
    recorded().clear();
    info->cursor_rollback_behavior = 1;
    EXPECT_EQ(durollback(ctx), 0);
    EXPECT_EQ(recorded(), (lines{"get conn 102", "endtran 1"}));
    EXPECT_EQ(g_closed_behaviour, 1);

    // Bulk copy into an output open keeps its own transaction.
    state.flags = STATE_BULK_COPY;
    // A bulk copy with an insert statement and an output open makes no call at all, not even the
    // connection read.
    stmt_rec insert{};
    state.insert_stmt = &insert;
    ctx->open_flags = OUTPUT;
    recorded().clear();
    EXPECT_EQ(durollback(ctx), 0);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(ConnSettings, SqlHookGetsTheStatementText) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    vector_->set_slot(SLOT_ENG_SQL_HOOK, reinterpret_cast<const void*>(&sql_hook));
    int argument = 0;
    // The hook's 7 comes back as the result, and the negative count -3 reaches the hook unchanged.
    EXPECT_EQ(dusqlhook(ctx, &argument, -3), 7);
    EXPECT_EQ(g_hook_count, -3);
}

}  // namespace

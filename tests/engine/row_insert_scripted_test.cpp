// Row insert on scripted data sources for the branches no driver here
// takes: Netezza's BIGINT as digits, DB2's BIT byte, its guessed rows per
// array and its identity query, SQL Server's wide long text column size by
// driver file, row statuses of an array (Oracle), a refused array
// (Teradata), a failed flush handed to the host's error hook, and one row
// per execute for a driver that keeps a binary parameter's first length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bulk/external_load.h"
#include "engine/query/column_record.h"
#include "engine/query/output_columns.h"
#include "engine/query/sql_types.h"
#include "engine/write/insert_path.h"
#include "engine/write/row_insert.h"
#include "host/encodings.h"
#include "host/host_toolkit.h"
#include "host/host_services.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;
using write_test::scripted_vector;

// DBMS codes passed to ready in the Teradata and Netezza tests; the other tests use named
// constants.
constexpr uint32_t k_teradata = 0x1000, k_netezza = 0x8000;

// What the insert statement's execute answers.
struct outcome {
    // Return code of the execute. 0 and 1 leave the diagnostic alone; any other value makes
    // s_execute fill in the scripted duplicate-key diagnostic.
    int32_t rc = 0;
    std::vector<uint16_t> statuses;  // written into the status array; empty: none written
    int64_t processed = -1;          // -1: every row of the array
};

// All the scripted driver's state lives here. SetUp resets it, and looping tests reset it again
// after each ready so that binds, calls and sent rows cover only the current pass.
struct insert_script {
    // Count of statement handles allocated; it indexes g_handle_space, so at most eight
    // allocations fit.
    int handles = 0;
    // The first handle s_alloc allocates becomes insert_handle and later ones become
    // identity_handle; s_execute tells the two apart by these pointers.
    void* insert_handle = nullptr;
    void* identity_handle = nullptr;
    int32_t refuse_size_above = 0;  // SQL_ATTR_PARAMSET_SIZE above this fails (0: none)
    // With this set, every size is refused, including 1, so the engine cannot fall back to one row
    // per execute.
    bool refuse_all_sizes = false;
    std::vector<outcome> outcomes;  // in order; past the end: success
    // Count of executes on the insert handle. It indexes outcomes, so tests that reuse a script
    // reset it together with outcomes.
    size_t executed = 0;
    // Return code of an execute on the identity handle. The insert's outcomes never consume it.
    int32_t identity_rc = 0;
    // Copied into the identity column's bound target on every fetch.
    double identity_next = 0;
    // Bound parameters, by number.
    struct bound {
        // Copies of what the engine passed to SQLBindParameter for one parameter; value and
        // indicator point into the engine's buffers and are read at execute time.
        int32_t c_type = 0, sql_type = 0;
        uint64_t size = 0;
        int32_t digits = 0;
        char* value = nullptr;
        int64_t* indicator = nullptr;
    };
    // Indexed by parameter number, so entry 0 stays empty. s_execute reads numbers from 1 up to
    // the first entry without a value, which means a gap in numbering hides later parameters.
    std::vector<bound> params = std::vector<bound>(16);
    // bind_type is the row stride in bytes, set through attribute 18. paramset is the last array
    // size accepted through attribute 22; it starts at 1 for drivers that never set it.
    intptr_t bind_type = 0, paramset = 1;
    // The status array and processed-count pointer the engine set through attributes 20 and 21.
    // They stay null until the engine sets them, and s_execute then writes nothing there.
    uint16_t* status = nullptr;
    uint64_t* processed = nullptr;
    double* identity_target = nullptr;
    std::vector<std::vector<std::string>> sent;  // each executed row, each parameter as text
    std::vector<std::string> calls;              // "attr 22=3", "execute", "identity", "alloc"
} g;
// Only the addresses matter: each allocation hands out the next element as a distinct handle.
int g_handle_space[8];

// Renders one row of one parameter as text. Row-wise binding places row r at r*bind_type bytes
// past the bound value and indicator; for example, with a stride of 24, row 2 is read 48 bytes in.
// An indicator of -1 gives "NULL".
std::string text_of(const insert_script::bound& b, int64_t row) {
    const char* v = b.value + row * g.bind_type;
    // The indicator is offset in bytes, not int64 elements, because the stride is a byte count
    // shared with the value.
    const int64_t ind = *reinterpret_cast<const int64_t*>(reinterpret_cast<const char*>(b.indicator) + row * g.bind_type);
    if (ind == -1) return "NULL";
    switch (b.c_type) {
        case 8: {
            double d;
            std::memcpy(&d, v, 8);
            char out[32];
            // Seventeen significant digits print each double exactly as it was stored.
            std::snprintf(out, sizeof out, "%.17g", d);
            return out;
        }
        case -7: return "bit " + std::to_string(static_cast<int>(v[0]));
        // Any other C type is taken as raw bytes of the indicator's length, so wide (UTF-16)
        // values show up as their byte pairs.
        default: return std::string(v, static_cast<size_t>(ind));
    }
}

// The conditional picks which member receives the handle: insert_handle while it is still null,
// identity_handle afterwards.
int32_t s_alloc(void*, void** hstmt, int32_t, diag_record*) {
    *hstmt = &g_handle_space[g.handles++];
    (g.insert_handle ? g.identity_handle : g.insert_handle) = *hstmt;
    g.calls.push_back("alloc");
    return 0;
}
// Only attribute 22, the array size, is logged, so the calls list shows each size the engine tried
// and in what order.
int32_t s_setstmtattr(conn_block*, void*, int32_t attribute, void* value, int32_t, diag_record*) {
    const intptr_t n = reinterpret_cast<intptr_t>(value);
    if (attribute == 18) g.bind_type = n;
    if (attribute == 22) {
        g.calls.push_back("attr 22=" + std::to_string(n));
        // Sizes above 1 are refused under refuse_all_sizes or above the limit. For example, with
        // refuse_size_above 1 and INSERTBUFF=10, setting 10 returns -1 and paramset stays at 1.
        if (n > 1 && (g.refuse_all_sizes || (g.refuse_size_above > 0 && n > g.refuse_size_above))) return -1;
        // refuse_all_sizes also refuses 1, which leaves paramset at its last accepted value.
        if (g.refuse_all_sizes && n == 1) return -1;
        g.paramset = n;
    }
    if (attribute == 20) g.status = static_cast<uint16_t*>(value);
    if (attribute == 21) g.processed = static_cast<uint64_t*>(value);
    return 0;
}
int32_t s_bindparameter(void*, int32_t number, int32_t, int32_t c_type, int32_t sql_type, uint64_t size,
                        int32_t digits, void* value, int64_t, int64_t* indicator, diag_record*) {
    // A rebind overwrites the entry, but each bind is also logged, so tests can count binds of a
    // parameter across executes.
    g.params[static_cast<size_t>(number)] = {c_type, sql_type, size, digits, static_cast<char*>(value), indicator};
    g.calls.push_back("bind " + std::to_string(number));
    return 0;
}
// Only the identity query binds a column here; its target is taken as a double for s_fetch to
// fill.
int32_t s_bindcol(void*, int32_t, int32_t, void* target, int64_t, int64_t*, diag_record*) {
    g.identity_target = static_cast<double*>(target);
    g.calls.push_back("bindcol");
    return 0;
}
// Records every row of the array as text before answering, so sent also holds the rows of an
// execute that then fails.
int32_t s_execute(stmt_ctx*, void* hstmt, diag_record* diag) {
    if (hstmt == g.identity_handle) {
        g.calls.push_back("identity");
        return g.identity_rc;
    }
    g.calls.push_back("execute");
    // The row count is the array size last accepted, not the processed count the outcome reports.
    const int64_t rows = g.paramset;
    for (int64_t r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (size_t k = 1; k < g.params.size() && g.params[k].value; ++k) row.push_back(text_of(g.params[k], r));
        g.sent.push_back(row);
    }
    // Outcomes are consumed in order; once they run out, an execute succeeds with every row
    // processed.
    const outcome o = g.executed < g.outcomes.size() ? g.outcomes[g.executed] : outcome{};
    ++g.executed;
    // Statuses are copied only when the engine set a status array, and only as many as the outcome
    // lists; the rest of the array keeps what the engine left there.
    for (size_t i = 0; i < o.statuses.size() && g.status; ++i) g.status[i] = o.statuses[i];
    if (g.processed) *g.processed = static_cast<uint64_t>(o.processed < 0 ? rows : o.processed);
    if (o.rc != 0 && o.rc != 1) {
        diag->native_error = 1;
        // The six bytes include the SQLSTATE's terminator.
        std::memcpy(diag->sqlstate, "23505", 6);
        if (diag->msg_text && diag->msg_length) {
            const char text[] = "[scripted] duplicate key";
            // The message is copied without a terminator, and the length written excludes it.
            std::memcpy(diag->msg_text, text, sizeof text - 1);
            *diag->msg_length = static_cast<int32_t>(sizeof text - 1);
        }
    }
    return o.rc;
}
// Every fetch succeeds and writes identity_next, so each identity query yields the value scripted
// at that moment.
int32_t s_fetch(stmt_ctx*, void*, diag_record*) {
    if (g.identity_target) *g.identity_target = g.identity_next;
    return 0;
}

class RowInsertScripted : public write_test::write_host {
protected:
    // The base setup runs first; then the script is cleared before the vector's slots point at
    // this file's functions.
    void SetUp() override {
        write_host::SetUp();
        g = insert_script{};
        odbc_vector& v = scripted_vector();
        v.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&s_alloc);
        v.slot[OV_SQLSETSTMTATTR] = reinterpret_cast<const void*>(&s_setstmtattr);
        v.slot[OV_SQLBINDPARAMETER] = reinterpret_cast<const void*>(&s_bindparameter);
        v.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&s_bindcol);
        v.slot[OV_SQLEXECUTE] = reinterpret_cast<const void*>(&s_execute);
        v.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&s_fetch);
        type(sqlt::INTEGER, "INTEGER", 10);
        type(sqlt::NUMERIC, "NUMERIC", 38, 38, 2, "precision,scale");
        type(sqlt::DOUBLE, "DOUBLE", 15);
        type(sqlt::VARCHAR, "VARCHAR", 8000, 0, 1, "max length");
        type(sqlt::TIMESTAMP, "TIMESTAMP", 26, 6, 1, "scale");
    }
    // The insert is dropped before the base teardown because drop_insert still uses ctx and
    // vector_.
    void TearDown() override {
        drop_insert();
        write_host::TearDown();
    }
    // The insert statement freed by the table close, handed a state of its
    // own (the fixture's is not the engine's to free); nothing flushed.
    void drop_insert() {
        // With no insert statement there is nothing to drop, so a test's own call followed by
        // TearDown's second call does nothing the second time.
        if (!state.insert_stmt) return;
        auto* pool = static_cast<host_pool*>(vector_->slot(SLOT_ENG_POOL));
        auto* own = static_cast<stmt_state*>(pool_alloc(pool, sizeof(stmt_state), POOL_ZERO));
        ASSERT_NE(own, nullptr);
        // The statement moves to the pooled state and the fixture's pointer is cleared, so the
        // close frees it and nothing here refers to it afterwards.
        own->insert_stmt = state.insert_stmt;
        state.insert_stmt = nullptr;
        // Open flags are cleared for the close and restored afterwards, and the fixture's state is
        // put back, so later steps see the context as it was.
        const uint32_t flags = ctx->open_flags;
        ctx->open_flags = 0;
        ctx->state = own;
        (void)vector_->op<int32_t (*)(stmt_ctx*)>(549)(ctx);
        ctx->state = &state;
        ctx->open_flags = flags;
    }
    // The open on the DBMS with the columns made so far; the records of a
    // new table, the host row laid out.
    void ready(uint32_t dbms, const std::string& libname) {
        open_on(dbms, libname);
        ctx->open_flags = OPEN_OUTPUT;
        use_columns();
        ASSERT_EQ(duoutcols(ctx), 0);
        // Each column's value starts on an 8-byte boundary. For example, lengths 8 and 5 give
        // offsets 0 and 8 and a 16-byte row, and a length of 19 takes 24 bytes.
        int32_t offset = 0;
        for (table_column& t : columns_) {
            t.value_offset = offset;
            offset += (t.value_length + 7) / 8 * 8;
        }
        // The row starts as blanks, so unset character values reach the engine blank-padded.
        row_.assign(static_cast<size_t>(offset), ' ');
        ctx->host_row = row_.data();
    }
    column_record& record_of(size_t i) { return *static_cast<column_record*>(columns_[i].column_record); }
    // Stores the double's eight raw bytes at the column's offset.
    void number(size_t i, double v) { std::memcpy(row_.data() + columns_[i].value_offset, &v, 8); }
    void text(size_t i, const std::string& s) {
        // Blanking the whole slot first keeps the tail of a longer earlier value from staying in
        // the row.
        std::memset(row_.data() + columns_[i].value_offset, ' ', static_cast<size_t>(columns_[i].value_length));
        std::memcpy(row_.data() + columns_[i].value_offset, s.data(), s.size());
    }
    int32_t insert() { return duins(ctx, ctx->host_row); }
    std::vector<char> row_;
};

TEST_F(RowInsertScripted, NetezzaBigintIsSentAsItsDigits) {
    column("big", HOST_KIND_NUMERIC, 19);
    ready(k_netezza, "DB=x INSERTBUFF=2");
    // The type is changed after ready and before the first insert, which is when the statement is
    // prepared and bound.
    record_of(0).sql_type = sqlt::BIGINT;
    // A value outside the 64-bit range refuses its row alone.
    const struct {
        double v;
        int32_t status;
    } rows[] = {{1234567890123.0, 0},          {9223372036854775808.0, EXT_VALUE_RANGE},
                {-9223372036854775808.0, 0},   {-1e300, EXT_VALUE_RANGE},
                {-42.0, 0},                    {9223372036854774784.0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        number(0, r.v);
        EXPECT_EQ(insert(), r.status);
        // A refused value marks no failure on the context; only its own row is lost.
        EXPECT_EQ(ctx->second_flags & CTX2_FAILURE_MARK, 0u);
    }
    EXPECT_EQ(g.params[1].c_type, 1);
    // The size of 20 holds the longest value sent: a sign and 19 digits, as in
    // -9223372036854775808.
    EXPECT_EQ(g.params[1].size, 20u);
    // INSERTBUFF=2 makes the four accepted rows two arrays of two; the refused rows never reach an
    // execute.
    EXPECT_EQ(g.sent, (std::vector<std::vector<std::string>>{
                          {"1234567890123"}, {"-9223372036854775808"}, {"-42"}, {"9223372036854774784"}}));
}

// PRESERVE_GUID=NO: the host holds a GUID as 38 characters with its
// braces, the data source takes the 36 inside them, whatever host length the
// describe gave the column.
TEST_F(RowInsertScripted, GuidWithoutBracesIsItsThirtySixCharacters) {
    const std::string inside = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";
    // The bind size of 36 must hold whether the describe gave the column 37 or 38.
    for (const int32_t described : {37, 38}) {
        SCOPED_TRACE(described);
        columns_.clear();
        names_.clear();
        column("g", HOST_KIND_CHAR, 38);
        ready(DBMS_SQLSERVER, "DB=x INSERTBUFF=2");
        // The script is cleared after ready, so the binds and sent rows checked belong to this
        // pass's inserts alone.
        g = insert_script{};
        // Set after ready and cleared at the end of the pass, so each pass starts without it.
        record.flags |= CONN_GUID_WITHOUT_BRACE;
        record_of(0).sql_type = -11;
        record_of(0).host_length = described;
        // The braced host value and the bare one both have to arrive as the same 36 characters.
        for (const std::string& host : {"{" + inside + "}", inside}) {
            text(0, host);
            EXPECT_EQ(insert(), 0);
        }
        EXPECT_EQ(g.params[1].size, 36u);
        EXPECT_EQ(g.sent, (std::vector<std::vector<std::string>>{{inside}, {inside}}));
        drop_insert();
        record.flags &= ~CONN_GUID_WITHOUT_BRACE;
    }
}

// A wide column of a table that was there before the open: its slot holds
// the column's host length of UTF-16. A value whose UTF-16 is longer is
// refused with the transcoding failure, never sent cut.
TEST_F(RowInsertScripted, AWideValueThatDoesNotFitItsSlotIsRefused) {
    // A UTF-8 session: the engine transcodes wide values to UTF-16.
    host_toolkit* tk = standin::host()->toolkit;
    // The transcoder is handed to the engine for this test only; the test clears the engine's
    // pointer before releasing it.
    host_transcoder* to_utf16 = tk->ops->nls_create_transcoder(tk, ENC_UTF8, ENC_UTF16);
    ASSERT_NE(to_utf16, nullptr);
    engine->tc_session_to_utf16 = to_utf16;
    // The host column is 6 bytes, so its slot holds 6 bytes of UTF-16, which is three code units.
    column("w", HOST_KIND_CHAR, 6);
    ready(DBMS_SQLSERVER, "DB=x");
    // Clearing this flag makes the table one that was there before the open, the case the refusal
    // applies to.
    state.flags &= ~STATE_CREATED_HERE;
    record_of(0).declared_sql_type = -9;
    const struct {
        std::string host;
        int32_t status;
    } rows[] = {{"abc", 0}, {"abcd", static_cast<int32_t>(0x801278E5u)}, {"\xC3\xA9t\xC3\xA9x", static_cast<int32_t>(0x801278E5u)},
                {"\xC3\xA9t", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.host);
        text(0, r.host);
        EXPECT_EQ(insert(), r.status);
    }
    EXPECT_EQ(g.params[1].c_type, -8);
    // Turns a UTF-16 string into its raw bytes in memory order, the form text_of gives for a wide
    // parameter.
    const auto utf16 = [](std::u16string s) { return std::string(reinterpret_cast<const char*>(s.data()), 2 * s.size()); };
    EXPECT_EQ(g.sent, (std::vector<std::vector<std::string>>{{utf16(u"abc")}, {utf16(u"\u00e9t")}}));
    drop_insert();
    engine->tc_session_to_utf16 = nullptr;
    to_utf16->ops->release(to_utf16);
}

TEST_F(RowInsertScripted, Db2BitIsOneByteAndOnlyOnePointZeroIsTrue) {
    column("flag", HOST_KIND_NUMERIC, 1);
    ready(DBMS_DB2, "DB=x INSERTBUFF=3");
    record_of(0).sql_type = sqlt::BIT;
    // 1.0 is sent as bit 1; 0.5 and 0.0 are both sent as bit 0.
    for (double v : {1.0, 0.5, 0.0}) {
        number(0, v);
        EXPECT_EQ(insert(), 0);
    }
    EXPECT_EQ(g.params[1].c_type, -7);
    EXPECT_EQ(g.params[1].sql_type, sqlt::BIT);
    EXPECT_EQ(g.sent, (std::vector<std::vector<std::string>>{{"bit 1"}, {"bit 0"}, {"bit 0"}}));
}

TEST_F(RowInsertScripted, Db2GuessesRowsPerArrayFromTheRowWidth) {
    struct row {
        int16_t width;  // of the one character column
        int32_t rows;   // guessed
    };
    // Width 100 gives 32768 / (104 + 8) = 292 rows. The widths 30000 and 32761 each give one row.
    for (const row r : {row{100, 32768 / (104 + 8)}, row{30000, 1}, row{32761, 1}}) {
        columns_.clear();
        names_.clear();
        column("c", HOST_KIND_CHAR, r.width);
        ready(DBMS_DB2, "DB=x");
        g = insert_script{};
        // Draining the trace right after switching it on leaves the next take with only this
        // insert's lines.
        standin::trace_switch(TRACE_DRIVER, true);
        standin::trace_take();
        text(0, "v");
        EXPECT_EQ(insert(), 0) << r.width;
        const auto lines = standin::trace_take();
        standin::trace_switch(TRACE_DRIVER, false);
        const std::string guessed = "SQLSRV: Autoguess INSERTBUFF = " + std::to_string(r.rows);
        EXPECT_NE(std::find(lines.begin(), lines.end(), guessed), lines.end()) << r.width;
        EXPECT_EQ(state.insert_stmt->columns->array_rows, r.rows) << r.width;
        drop_insert();
    }
}

TEST_F(RowInsertScripted, SqlServerWideLongTextSizeFollowsTheDriverFile) {
    struct row {
        const char* driver;
        uint64_t size;
    };
    // For a 5000-wide column the bound size is 0 for the first driver file, 4000 for the third,
    // and 5000 for the other two.
    for (const row r : {row{"msodbcsql17.so", 0}, row{"libsqlncli11.so", 5000}, row{"SQLSRV32.DLL", 4000},
                        row{"libtdsodbc.so", 5000}}) {
        columns_.clear();
        names_.clear();
        column("w", HOST_KIND_CHAR, 5000);
        ready(DBMS_SQLSERVER, "DB=x");
        g = insert_script{};
        // The driver name is set after ready and takes effect at the first insert, where the
        // statement is bound.
        std::strcpy(info->driver_name, r.driver);
        record_of(0).declared_sql_type = -9;
        text(0, "wide");
        EXPECT_EQ(insert(), 0) << r.driver;
        EXPECT_EQ(g.params[1].sql_type, -9) << r.driver;
        EXPECT_EQ(g.params[1].size, r.size) << r.driver;
        drop_insert();
    }
}

// A driver that keeps a re-executed binary parameter's first length gets
// one row per execute, its binary parameter bound again before each; other
// drivers, and its tables without a binary column, keep their arrays.
TEST_F(RowInsertScripted, BinaryColumnIntoADriverKeepingTheFirstLengthGoesOneRowPerExecute) {
    struct row {
        const char* driver;
        bool binary;
        size_t executes;  // for three rows into arrays of three
        long binds;       // of the second parameter
    };
    // The driver that keeps the first length with a binary column gets three executes and four
    // binds of parameter 2: the first bind plus one again before each execute. The other two cases
    // send all three rows in one execute with a single bind.
    for (const row r : {row{"libsqlite3odbc.so", true, 3, 4}, row{"libsqlite3odbc.so", false, 1, 1},
                        row{"psqlodbcw.so", true, 1, 1}}) {
        SCOPED_TRACE(std::string(r.driver) + (r.binary ? " binary" : " text"));
        columns_.clear();
        names_.clear();
        column("id", HOST_KIND_NUMERIC, 8);
        column("b", HOST_KIND_CHAR, 8);
        ready(0, "DB=x INSERTBUFF=3");
        g = insert_script{};
        std::strcpy(info->driver_name, r.driver);
        // Only this case gives the second column a binary type; the text case keeps the column as
        // it was described.
        if (r.binary) record_of(1).sql_type = sqlt::VARBINARY;
        standin::trace_switch(TRACE_DRIVER, true);
        standin::trace_take();
        for (const char* v : {"abcdef", "ab", "abcd"}) {
            number(0, 1);
            text(1, v);
            EXPECT_EQ(insert(), 0);
        }
        const auto lines = standin::trace_take();
        standin::trace_switch(TRACE_DRIVER, false);
        EXPECT_EQ(g.executed, r.executes);
        EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "bind 2"), r.binds);
        EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "bind 1"), 1);
        // An array of one row is how this insert runs one row per execute.
        EXPECT_EQ(state.insert_stmt->columns->array_rows, r.executes == 3 ? 1 : 3);
        const std::string one = "SQLSRV: INSERTBUFF = 1: the driver keeps the first length of a binary parameter";
        EXPECT_EQ(std::find(lines.begin(), lines.end(), one) != lines.end(), r.executes == 3);
        drop_insert();
    }
}

TEST_F(RowInsertScripted, OracleRowStatusesDecideTheOutcome) {
    struct row {
        outcome answer;
        int32_t status;
        int64_t failed_added;
    };
    // Each case is three inserts into an array of three, so the third insert runs the scripted
    // execute and returns the status expected. failed_added is the change in ctx->failed_rows over
    // those three inserts.
    const row rows[] = {
        {{1, {0, 6, 0}}, DBU_INSERT_WARNING, 0},
        {{1, {5, 0, 5}}, DBU_EXECUTE, 1},
        {{-1, {5, 5, 5}}, DBU_EXECUTE, 2},
        // A driver that writes no statuses: no row says it went in, so all
        // three count as failed, those inside its processed count too.
        {{-1, {}, 2}, DBU_EXECUTE, 2},
        {{-1, {}, 3}, DBU_EXECUTE, 2},
        {{-1, {0, 0, 5}, 3}, DBU_EXECUTE, 0},
        // A warning from a driver that stopped inside the array (MariaDB
        // Connector/ODBC on a value it refuses): the rows past its processed
        // count are lost, so the execute failed.
        {{1, {0}, 2}, DBU_EXECUTE, 1},
        {{1, {0, 0}, 2}, DBU_EXECUTE, 0},
        // A warning over every row, none reported: still a warning.
        {{1, {}, 3}, DBU_INSERT_WARNING, 2},
    };
    column("id", HOST_KIND_NUMERIC, 8);
    ready(DBMS_ORACLE, "DB=x INSERTBUFF=3");
    for (const row& r : rows) {
        // One outcome per case; resetting executed makes this case's third insert take it.
        g.outcomes = {r.answer};
        g.executed = 0;
        const int64_t before = ctx->failed_rows;
        int32_t last = 0;
        for (double id : {1.0, 2.0, 3.0}) {
            number(0, id);
            last = insert();
        }
        EXPECT_EQ(last, r.status) << r.answer.rc;
        EXPECT_EQ(ctx->failed_rows - before, r.failed_added) << r.answer.rc;
    }
}

TEST_F(RowInsertScripted, TeradataRefusedArrayFallsBackToOneRow) {
    struct row {
        bool refuse_all;
        int32_t status;
    };
    for (const row r : {row{false, 0}, row{true, DBU_NOINSBUF}}) {
        columns_.clear();
        names_.clear();
        column("id", HOST_KIND_NUMERIC, 8);
        // The source refuses every array size above 1, so INSERTBUFF=10 cannot be set as asked.
        ready(k_teradata, "DB=x INSERTBUFF=10");
        g = insert_script{};
        g.refuse_size_above = 1;
        g.refuse_all_sizes = r.refuse_all;
        number(0, 7);
        EXPECT_EQ(insert(), r.status) << r.refuse_all;
        // Whether or not a size of 1 is accepted, the insert ends up with one row per array and
        // sends the row in that insert's own execute.
        EXPECT_EQ(state.insert_stmt->columns->array_rows, 1);
        EXPECT_EQ(g.executed, 1u) << "the row went at once";
        drop_insert();
    }
}

TEST_F(RowInsertScripted, Db2IdentityAfterEachRowOnlyWithOneRowPerArray) {
    column("id", HOST_KIND_NUMERIC, 8);
    ready(DBMS_DB2, "DB=x INSERTBUFF=1 FETCH_IDENTITY=YES");
    const host_vector* hv = standin::host();
    // The last identity value is read back from the host's symbol table, where the insert stores
    // it.
    void* symtab = host_call<svc::symtab_open>(hv, hv->task);
    const auto identity = [&] {
        double v = -1;
        (void)host_call<svc::macro_get_num>(hv, symtab, "SYSDB2_LAST_IDENTITY", 20, &v, 0, nullptr);
        return v;
    };
    // Each identity fetch will write 41.
    g.identity_next = 41;
    number(0, 1);
    EXPECT_EQ(insert(), 0);
    EXPECT_EQ(identity(), 41);
    g.identity_rc = -1;  // the query fails: the variable says 0, the row stands
    number(0, 2);
    EXPECT_EQ(insert(), 0);
    EXPECT_EQ(identity(), 0);
    // statements() lists the texts prepared, so this shows the identity query was prepared for
    // one-row arrays.
    const auto prepared = statements();
    EXPECT_NE(std::find(prepared.begin(), prepared.end(), "SELECT IDENTITY_VAL_LOCAL() FROM SYSIBM.SYSDUMMY1"),
              prepared.end());
    drop_insert();

    // Arrays of more rows: no identity query at all.
    columns_.clear();
    names_.clear();
    column("id", HOST_KIND_NUMERIC, 8);
    ready(DBMS_DB2, "DB=x INSERTBUFF=5 FETCH_IDENTITY=YES");
    // Cleared after the second ready, so the single alloc counted belongs to this open's insert
    // statement.
    g = insert_script{};
    number(0, 3);
    EXPECT_EQ(insert(), 0);
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "alloc"), 1);
    // With five rows per array, no identity statement is allocated at all.
    EXPECT_EQ(state.insert_stmt->identity_hstmt, nullptr);
}

// Not reset between tests; only one test installs forgiving_hook, and it expects exactly one call.
int32_t g_hook_calls = 0;
// Turns any failure it is handed into an insert warning and reports success.
int32_t forgiving_hook(stmt_ctx*, int32_t* status) {
    ++g_hook_calls;
    *status = DBU_INSERT_WARNING;
    return 0;
}

TEST_F(RowInsertScripted, FailedFlushGoesThroughTheHostsErrorHook) {
    column("id", HOST_KIND_NUMERIC, 8);
    ready(DBMS_ORACLE, "DB=x INSERTBUFF=5");
    const auto pending_failure = [&] {
        // The only execute fails with a failed status for each of the two pending rows.
        g.outcomes = {outcome{-1, {5, 5}}};
        g.executed = 0;
        for (double id : {1.0, 2.0}) {
            number(0, id);
            // With INSERTBUFF=5, two rows are only buffered, so each insert returns 0 before
            // anything is sent.
            EXPECT_EQ(insert(), 0);
        }
    };
    pending_failure();
    EXPECT_EQ(flushinsbuf(ctx), DBU_FLUSH_FAILED) << "this host keeps the failure";
    // After flushing an array of two, the array size is set back to 5, and that is the last call
    // the driver saw.
    EXPECT_EQ(g.calls.back(), "attr 22=5") << "the array size set back after the flush";

    // The host's error hook is saved and restored so later tests see the fixture's hook.
    const void* saved = vector_->slot(SLOT_ENG_ERROR_HOOK);
    vector_->set_slot(SLOT_ENG_ERROR_HOOK, reinterpret_cast<const void*>(&forgiving_hook));
    pending_failure();
    EXPECT_EQ(flushinsbuf(ctx), DBU_INSERT_WARNING) << "a host that forgives it";
    EXPECT_EQ(g_hook_calls, 1);
    // A flush with nothing buffered executes nothing and returns 0.
    EXPECT_EQ(flushinsbuf(ctx), 0) << "nothing pending";
    vector_->set_slot(SLOT_ENG_ERROR_HOOK, saved);
}

}  // namespace

namespace {

// Stands in for the context prepare that the created-table check needs, and fails it with
// X_ENOMEM.
int32_t failing_prepare(stmt_ctx*) { return X_ENOMEM; }

TEST_F(RowInsertScripted, FailedCheckOfTheCreatedTableEndsTheCallAndKeepsTheCheckDue) {
    column("id", HOST_KIND_NUMERIC, 8);
    ready(DBMS_ORACLE, "DB=x INSERTBUFF=2");
    // A check of the created table is made due before the first insert.
    state.flags |= STATE_CHECK_CREATED;
    const void* saved = vector_->slot(SLOT_ENG_CTX_PREPARE);
    vector_->set_slot(SLOT_ENG_CTX_PREPARE, reinterpret_cast<const void*>(&failing_prepare));
    // The outstanding block count taken before the insert shows whether the second context
    // allocated for the check is given back.
    const int64_t blocks = standin::blocks_outstanding();
    number(0, 1);
    EXPECT_EQ(insert(), X_ENOMEM);
    EXPECT_EQ(standin::blocks_outstanding(), blocks) << "the second context is given back";
    EXPECT_NE(state.flags & STATE_CHECK_CREATED, 0u);
    EXPECT_NE(ctx->second_flags & CTX2_FAILURE_MARK, 0u);
    EXPECT_EQ(state.insert_stmt, nullptr);
    vector_->set_slot(SLOT_ENG_CTX_PREPARE, saved);
}

}  // namespace

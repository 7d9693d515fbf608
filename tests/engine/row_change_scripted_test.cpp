// Row update and delete in the forms no driver here takes, on a scripted
// data source: the positioned UPDATE and DELETE ... WHERE CURRENT OF of SQL
// Server and DB2, the row-id forms of Netezza, and the locked set-position
// sequence of a driver that cannot leave a lock as it is. Each case shows
// the SQL text, the values bound and the status.
//
// Which form the real drivers take: psqlODBC (both) and the SQLite driver
// report no positioned statements, so they take the set-position form
// (SQLSetPos on the read cursor); the tests on them are in
// tests/integration/row_update_real_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/query/column_record.h"
#include "engine/query/read_columns.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"
#include "engine/write/insert_path.h"
#include "engine/write/row_update.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using write_test::current;
using write_test::scripted_vector;

constexpr int32_t NO_DATA = 100;

// What the change statement's execute answers.
struct exec_answer {
    int32_t rc = 0;
    std::string sqlstate;
};

struct change_script {
    exec_answer answer;
    int64_t rowcount = -1;
    int handles = 0;
    struct bound {
        int32_t c_type = 0, sql_type = 0;
        uint64_t size = 0;
        int32_t digits = 0;
        char* value = nullptr;
        int64_t* word = nullptr;
    };
    std::vector<bound> params = std::vector<bound>(8);
    std::vector<std::string> sent;   // the bound values at each execute, "a|b"
    std::vector<std::string> calls;  // "setpos <row> <op> <lock>", "execute", "cursor name"
} g;
int g_handles[4];
int g_read_handle;

std::string value_text(const change_script::bound& b) {
    if (*b.word == -1) return "NULL";
    if (b.c_type == 8) {
        double d;
        std::memcpy(&d, b.value, 8);
        char out[32];
        std::snprintf(out, sizeof out, "%g", d);
        return out;
    }
    return std::string(b.value, static_cast<size_t>(*b.word));
}

void record_sent() {
    std::string row;
    for (size_t k = 1; k < g.params.size() && g.params[k].value; ++k) row += (k > 1 ? "|" : "") + value_text(g.params[k]);
    g.sent.push_back(row);
}

int32_t answer(diag_record* diag) {
    const exec_answer& a = g.answer;
    if (!a.sqlstate.empty()) {
        diag->native_error = 7;
        std::memset(diag->sqlstate, 0, sizeof diag->sqlstate);
        std::memcpy(diag->sqlstate, a.sqlstate.data(), 5);
        if (diag->msg_text && diag->msg_length) {
            const std::string text = "[scripted] " + a.sqlstate;
            std::memcpy(diag->msg_text, text.data(), text.size());
            *diag->msg_length = static_cast<int32_t>(text.size());
        }
    }
    return a.rc;
}

int32_t s_alloc(void*, void** hstmt, int32_t, diag_record*) {
    *hstmt = &g_handles[g.handles++ % 4];
    return 0;
}
int32_t s_bindparameter(void*, int32_t number, int32_t, int32_t c_type, int32_t sql_type, uint64_t size,
                        int32_t digits, void* value, int64_t, int64_t* word, diag_record*) {
    g.params[static_cast<size_t>(number)] = {c_type, sql_type, size, digits, static_cast<char*>(value), word};
    return 0;
}
int32_t s_execute(stmt_ctx*, void*, diag_record* diag) {
    g.calls.push_back("execute");
    record_sent();
    return answer(diag);
}
// The positioned UPDATE and DELETE run directly: the fixture records the
// text; the values bound go with it.
int32_t s_execdirect(stmt_ctx*, void*, const char* text, int32_t length, const char*, int32_t, diag_record* diag) {
    current().calls.push_back("exec " + std::string(text, static_cast<size_t>(length)));
    record_sent();
    return answer(diag);
}
// What SQLSetPos(SQL_UPDATE or SQL_DELETE) answers: its code and SQLSTATE,
// and the row status it writes (-1: none) into the read statement's array.
struct setpos_answer {
    exec_answer answer;
    int32_t row_status = -1;
};
setpos_answer g_setpos;
uint16_t* g_row_status = nullptr;

int32_t s_setpos(stmt_ctx*, void* hstmt, uint64_t row, int32_t operation, int32_t lock, diag_record* diag) {
    EXPECT_EQ(hstmt, &g_read_handle);
    g.calls.push_back("setpos " + std::to_string(row) + " " + std::to_string(operation) + " " + std::to_string(lock));
    if (operation == 0) return 0;
    if (g_row_status && g_setpos.row_status >= 0) g_row_status[row - 1] = static_cast<uint16_t>(g_setpos.row_status);
    const exec_answer kept = g.answer;
    g.answer = g_setpos.answer;
    const int32_t rc = answer(diag);
    g.answer = kept;
    return rc;
}
int32_t s_getcursorname(stmt_ctx*, void* hstmt, char* name, int32_t capacity, int16_t* length, diag_record*) {
    EXPECT_EQ(hstmt, &g_read_handle);
    std::snprintf(name, static_cast<size_t>(capacity), "SQL_CUR7");
    *length = 8;
    return 0;
}
int32_t s_rowcount(void*, int64_t* count, diag_record*) {
    *count = g.rowcount;
    return 0;
}
int32_t s_moreresults(void*, diag_record*) {
    g.calls.push_back("more results");
    return NO_DATA;
}

constexpr int32_t GUID = -11;

class RowChangeScripted : public write_test::write_host {
protected:
    void SetUp() override {
        state = stmt_state{};
        first = stmt_rec{};
        ctx = nullptr;
        conn = nullptr;
        write_host::SetUp();
        g = change_script{};
        odbc_vector& v = scripted_vector();
        v.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&s_alloc);
        v.slot[OV_SQLBINDPARAMETER] = reinterpret_cast<const void*>(&s_bindparameter);
        v.slot[OV_SQLEXECUTE] = reinterpret_cast<const void*>(&s_execute);
        v.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&s_execdirect);
        v.slot[OV_SQLSETPOS] = reinterpret_cast<const void*>(&s_setpos);
        v.slot[OV_SQLGETCURSORNAME] = reinterpret_cast<const void*>(&s_getcursorname);
        v.slot[OV_SQLROWCOUNT] = reinterpret_cast<const void*>(&s_rowcount);
        v.slot[OV_SQLMORERESULTS] = reinterpret_cast<const void*>(&s_moreresults);
        type(sqlt::DOUBLE, "DOUBLE", 15);
        type(sqlt::VARCHAR, "VARCHAR", 8000, 0, 1, "max length");
        info->positioned_statements = 0x7;  // positioned DELETE, UPDATE, SELECT FOR UPDATE
        info->pos_operations = 0x1F;
        info->lock_types = 0x1;             // SQL_LCK_NO_CHANGE
    }
    void TearDown() override {
        if (ctx) free_update_stmt(state.update_stmt, ctx);
        if (stmt_rec* d = state.rowid_delete_stmt) {
            host_pool* own = ctx->pool ? ctx->pool : pool;
            pool_free(own, d->row_buffer, d->row_buffer_size);
            pool_free(own, d->columns->entries, sizeof(col_desc));
            pool_free(own, d->columns, sizeof(col_list));
            vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&d->sql);
            pool_free(pool, d, sizeof(stmt_rec));
            state.rowid_delete_stmt = nullptr;
        }
        write_host::TearDown();
    }

    // A new open for the next case of a table.
    void fresh() {
        TearDown();
        SetUp();
        columns_.clear();
        names_.clear();
    }

    // The update open of T1 (id DOUBLE, name CHAR(8) or a GUID, and on
    // Netezza the hidden row id) with the row last read: id 1, name "old".
    void ready(uint32_t dbms, const std::string& libname, int16_t name_type = sqlt::VARCHAR, int16_t name_width = 8) {
        names_.reserve(4);  // the column records point into the names
        column("id", HOST_KIND_NUMERIC);
        column("name", HOST_KIND_CHAR, name_width);
        const bool netezza = (dbms & DBMS_NETEZZA) != 0;
        if (netezza) column("rowid", HOST_KIND_CHAR, 20);
        open_on(dbms, libname);
        ctx->open_flags = OPEN_UPDATE_ANY;
        use_columns();
        if (netezza) desc_.visible_count = 2;
        records_.assign(columns_.size(), column_record{});
        int32_t offset = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            table_column& t = columns_[i];
            column_record& r = records_[i];
            r.name = counted_text{static_cast<int32_t>(names_[i].size()), 0, names_[i].data(), nullptr};
            r.sql_type = t.host_kind == HOST_KIND_NUMERIC ? sqlt::DOUBLE : (i == 1 ? name_type : sqlt::CHAR);
            r.host_length = t.value_length;
            r.desc.sql_type = r.sql_type;
            r.desc.nullable = 1;
            t.column_record = &r;
            t.value_offset = offset;
            offset += (t.value_length + 7) / 8 * 8;
        }
        row_.assign(static_cast<size_t>(offset), ' ');
        put_double(row_.data(), 1);
        std::memcpy(row_.data() + 8, "old", 3);
        if (netezza) std::memcpy(row_.data() + columns_[2].value_offset, "12345678901234567890", 20);
        // The read statement: its cursor, change marks and the row as read.
        entries_.assign(columns_.size(), col_desc{});
        list_.entries = entries_.data();
        list_.count = static_cast<int32_t>(entries_.size());
        first.columns = &list_;
        first.hstmt = &g_read_handle;
        first.block_row = 1;
        old_ = row_;
        first.value_buffer = old_.data();
        first.value_buffer_size = static_cast<uint32_t>(old_.size());
        // The bound row array of the set-position form.
        first.row_buffer = array_.data();
        first.row_stride = static_cast<int32_t>(array_.size());
        first.data_width = offset;
        first.indicator_offset = offset;
        new_row_ = row_;
    }
    void set_name(const std::string& text) {
        const table_column& t = columns_[1];
        std::memset(new_row_.data() + t.value_offset, ' ', static_cast<size_t>(t.value_length));
        std::memcpy(new_row_.data() + t.value_offset, text.data(), text.size());
    }
    std::vector<std::string> change_calls() const {
        std::vector<std::string> out;
        for (const std::string& s : current().calls)
            if (s.rfind("exec ", 0) == 0 || s.rfind("prepare ", 0) == 0) out.push_back(s);
        return out;
    }
    std::string message() const { return std::string(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length)); }

    std::vector<column_record> records_;
    std::vector<col_desc> entries_;
    col_list list_{};
    std::vector<char> row_, old_, new_row_;
    std::vector<char> array_ = std::vector<char>(128, 0);
};

// One table over the DBMS kinds and both operations: the statement the
// driver writes (DRAVELLO's keyword pieces carry their own blanks), the
// values it binds, and what it answers.
TEST_F(RowChangeScripted, EachKindWritesItsFormOfTheChange) {
    struct change_case {
        const char* name;
        uint32_t dbms;
        const char* libname;
        bool update;  // else delete
        exec_answer answer;
        int64_t rowcount;
        std::vector<std::string> statements;
        std::vector<std::string> sent;
        int32_t status;
        std::vector<std::string> calls;  // setpos, execute, more results
    };
    const std::vector<change_case> cases = {
        {"SQL Server positioned update", DBMS_SQLSERVER, "DB=x", true, {}, -1,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, 0, {"more results"}},
        {"SQL Server positioned delete", DBMS_SQLSERVER, "DB=x", false, {}, -1,
         {"exec DELETE  FROM  T1 WHERE  CURRENT OF SQL_CUR7"}, {""}, 0, {}},
        {"DB2 positioned update", DBMS_DB2, "DB=x", true, {}, -1,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, 0, {}},
        {"DB2 positioned delete", DBMS_DB2, "DB=x", false, {}, -1,
         {"exec DELETE  FROM  T1 WHERE  CURRENT OF SQL_CUR7"}, {""}, 0, {}},
        // A positioned change that found no row succeeds.
        {"update of no row", DBMS_SQLSERVER, "DB=x", true, {NO_DATA, ""}, -1,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, 0, {}},
        {"update of several rows refused", DBMS_SQLSERVER, "DB=x", true, {1, "01S04"}, 3,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, DBU_EXECUTE, {}},
        {"update of several rows allowed", DBMS_SQLSERVER, "DB=x UPDATE_MULT_ROWS=YES", true, {1, "01S04"}, 3,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, 0, {"more results"}},
        {"delete of several rows refused", DBMS_DB2, "DB=x", false, {1, "01S04"}, 2,
         {"exec DELETE  FROM  T1 WHERE  CURRENT OF SQL_CUR7"}, {""}, DBU_EXECUTE, {}},
        {"delete of several rows allowed", DBMS_DB2, "DB=x DELETE_MULT_ROWS=YES", false, {1, "01S04"}, 2,
         {"exec DELETE  FROM  T1 WHERE  CURRENT OF SQL_CUR7"}, {""}, 0, {}},
        {"update failing", DBMS_DB2, "DB=x", true, {-1, "42000"}, -1,
         {"exec UPDATE T1 SET  name =  ?  WHERE CURRENT OF SQL_CUR7"}, {"new"}, DBU_EXECUTE, {}},
        {"Netezza update by row id", DBMS_NETEZZA, "DB=x", true, {}, -1,
         {"prepare UPDATE T1 SET  name =  ?  WHERE rowid =  ? "}, {"new|12345678901234567890"}, 0, {"execute"}},
        {"Netezza delete by row id", DBMS_NETEZZA, "DB=x", false, {}, -1,
         {"prepare DELETE  FROM  T1 WHERE  rowid =  ? "}, {"12345678901234567890"}, 0, {"execute"}},
        {"Netezza delete warning", DBMS_NETEZZA, "DB=x", false, {1, "01000"}, -1,
         {"prepare DELETE  FROM  T1 WHERE  rowid =  ? "}, {"12345678901234567890"}, static_cast<int32_t>(0x1012780Du),
         {"execute"}},
        // UPDATE_SQL=NO takes the set-position form on any kind.
        {"set position asked for", DBMS_SQLSERVER, "DB=x UPDATE_SQL=NO", true, {}, -1, {}, {}, 0,
         {"setpos 1 0 0", "setpos 1 2 0"}},
    };
    for (const change_case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        ready(k.dbms, k.libname);
        g.answer = k.answer;
        g.rowcount = k.rowcount;
        set_name("new");
        const int32_t status = k.update ? duupd(ctx, new_row_.data()) : dudel(ctx, row_.data());
        EXPECT_EQ(status, k.status) << message();
        EXPECT_EQ(change_calls(), k.statements);
        EXPECT_EQ(g.sent, k.sent);  // the positioned delete binds nothing
        EXPECT_EQ(g.calls, k.calls);
        if (k.status == DBU_EXECUTE && k.answer.sqlstate == "01S04") {
            EXPECT_NE(message().find("the statement changed " + std::to_string(k.rowcount) + " rows"), std::string::npos)
                << message();
        }
        if (k.answer.rc == NO_DATA) {
            EXPECT_EQ(ctx->error.native_error, 100);
        }
        if (k.dbms == DBMS_NETEZZA && !k.update) {
            // The row id goes as BIGINT, its length without the terminator.
            const auto& p = g.params[1];
            EXPECT_EQ(p.sql_type, -5);
            EXPECT_EQ(*p.word, 20);
        }
    }
}

// The row-id delete statement records the size of its 21-byte buffer (the
// row id and its zero), so its close frees what was allocated.
TEST_F(RowChangeScripted, TheRowIdDeleteBufferIsFreedWithItsOwnSize) {
    ready(DBMS_NETEZZA, "DB=x");
    ASSERT_EQ(dudel(ctx, row_.data()), 0);
    const stmt_rec* d = state.rowid_delete_stmt;
    ASSERT_NE(d, nullptr);
    host_pool* own = ctx->pool ? ctx->pool : pool;
    EXPECT_EQ(standin::block_size(own, d->row_buffer), d->row_buffer_size);
    EXPECT_EQ(static_cast<const char*>(d->row_buffer)[20], '\0');
}

// Netezza prepares its update again only when the set of changed columns
// differs from the previous row's.
TEST_F(RowChangeScripted, NetezzaPreparesAgainOnlyForAnotherSetOfChangedColumns) {
    ready(DBMS_NETEZZA, "DB=x");
    set_name("new");
    ASSERT_EQ(duupd(ctx, new_row_.data()), 0);
    for (col_desc& e : entries_) e.change_mark = 0;  // the next row read
    set_name("newer");
    ASSERT_EQ(duupd(ctx, new_row_.data()), 0);
    EXPECT_EQ(change_calls(), (std::vector<std::string>{"prepare UPDATE T1 SET  name =  ?  WHERE rowid =  ? "}));
    for (col_desc& e : entries_) e.change_mark = 0;
    set_name("old");
    put_double(new_row_.data(), 2);
    ASSERT_EQ(duupd(ctx, new_row_.data()), 0);
    EXPECT_EQ(change_calls().back(), "prepare UPDATE T1 SET  id =  ?  WHERE rowid =  ? ");
    EXPECT_EQ(g.sent, (std::vector<std::string>{"new|12345678901234567890", "newer|12345678901234567890",
                                                "2|12345678901234567890"}));
}

// A driver that cannot leave a lock as it is: the row is locked to be
// positioned and unlocked after the change.
TEST_F(RowChangeScripted, SetPositionLocksTheRowWhenTheDriverCannotKeepTheLock) {
    info->positioned_statements = 0;
    info->lock_types = 0x2;  // SQL_LCK_EXCLUSIVE only
    ready(DBMS_DB2, "DB=x");
    EXPECT_EQ(dudel(ctx, row_.data()), 0);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"setpos 1 0 1", "setpos 1 3 0", "setpos 1 0 2"}));
    EXPECT_TRUE(change_calls().empty());
}

// A set-position change counts only when the driver says the row changed:
// the row status SQL_ROW_UPDATED or SQL_ROW_DELETED, or, from a driver that
// writes no status, a row count above 0. A conflict (01001) or another
// status answers success with 100 in the native-error field.
TEST_F(RowChangeScripted, SetPositionTellsARowTheDriverDidNotChange) {
    struct status_case {
        const char* what;
        bool update;
        setpos_answer setpos;
        int64_t rowcount;
        bool missed;
    };
    const status_case cases[] = {
        {"updated", true, {{0, ""}, 2}, -1, false},
        {"deleted", false, {{0, ""}, 1}, -1, false},
        {"SQLite: the row was gone", true, {{0, ""}, 0}, 0, true},
        {"SQLite: the row was gone (delete)", false, {{0, ""}, 0}, 0, true},
        {"psqlODBC: a conflict, status deleted", false, {{1, "01001"}, 1}, 1, true},
        {"psqlODBC: a conflict", true, {{1, "01001"}, 6}, 1, true},
        {"a delete answered as updated", false, {{0, ""}, 2}, -1, true},
        {"no status, one row counted", true, {{0, ""}, -1}, 1, false},
        {"no status, no row counted", true, {{0, ""}, -1}, 0, true},
        {"no status, no count either", false, {{0, ""}, -1}, -1, false},
    };
    for (const status_case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        info->positioned_statements = 0;
        ready(DBMS_DB2, "DB=x");
        uint16_t statuses[1] = {0};
        first.row_status = statuses;
        first.array_rows = 1;
        g_row_status = statuses;
        g_setpos = k.setpos;
        g.rowcount = k.rowcount;
        set_name("new");
        const int32_t rc = k.update ? duupd(ctx, new_row_.data()) : dudel(ctx, row_.data());
        EXPECT_EQ(rc, 0) << message();
        EXPECT_EQ(ctx->error.native_error == 100, k.missed);
        first.row_status = nullptr;
        g_row_status = nullptr;
        g_setpos = {};
    }
}

// A set-position change the driver failed (its connection may be gone)
// stops the cursor's changes: the next update or delete of the open is
// refused before the driver is called, saying why.
TEST_F(RowChangeScripted, AFailedSetPositionChangeStopsTheCursorsChanges) {
    info->positioned_statements = 0;
    ready(DBMS_DB2, "DB=x");
    g_setpos = {{-1, "08S01"}, -1};
    set_name("new");
    EXPECT_EQ(duupd(ctx, new_row_.data()), DBU_UPDATERR);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"setpos 1 0 0", "setpos 1 2 0"}));
    g_setpos = {};
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update ? "update" : "delete");
        g.calls.clear();
        EXPECT_EQ(update ? duupd(ctx, new_row_.data()) : dudel(ctx, row_.data()), DBU_UPDATERR);
        EXPECT_TRUE(g.calls.empty());
        const std::vector<std::string> texts = standin::message_params();
        EXPECT_TRUE(!texts.empty() && texts.front().find("an earlier change of this table failed") != std::string::npos);
    }
}

// Without SELECT FOR UPDATE or SQLSetPos updates, UPDATE_SQL=YES has no form to take.
TEST_F(RowChangeScripted, NoPositionedCapabilityIsRefusedForBothOperations) {
    info->positioned_statements = 0;
    info->pos_operations = 0;
    ready(DBMS_SQLSERVER, "DB=x UPDATE_SQL=YES");
    set_name("new");
    EXPECT_EQ(duupd(ctx, new_row_.data()), DBU_NOSFU);
    EXPECT_EQ(dudel(ctx, row_.data()), DBU_NOSFU);
    EXPECT_TRUE(change_calls().empty());
}

// A GUID sent on a connection that writes them without braces loses its
// first character only when that is "{", and its "}" with it.
TEST_F(RowChangeScripted, AGuidLosesItsBracesOnlyWhenItHasThem) {
    struct guid_case {
        const char* value;
        const char* sent;
    };
    const guid_case cases[] = {
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"{6F9619FF}  ", "6F9619FF"},
    };
    for (const guid_case& k : cases) {
        SCOPED_TRACE(k.value);
        fresh();
        ready(DBMS_SQLSERVER, "DB=x", GUID, 38);
        record.flags |= CONN_GUID_WITHOUT_BRACE;
        set_name(k.value);
        ASSERT_EQ(duupd(ctx, new_row_.data()), 0) << message();
        EXPECT_EQ(g.sent, (std::vector<std::string>{k.sent}));
    }
}

// A datetime value keeps the fraction digits its column holds (its size
// less 20): none for a column of size 19, whose host format has no
// decimals, so the value is rounded to the second, never sent with a
// fraction the column cannot take; three for a size of 23. The same in the
// positioned form and in the set-position form's bound row.
TEST_F(RowChangeScripted, ADatetimeKeepsTheFractionDigitsOfItsColumn) {
    struct fraction_case {
        int32_t column_size;
        double value;  // seconds after midnight, 1 January 1960
        uint16_t second;
        uint32_t fraction;  // nanoseconds
    };
    const fraction_case cases[] = {
        {19, 12.4, 12, 0},
        {19, 12.5, 13, 0},
        {23, 12.1234, 12, 123000000},
        {26, 12.5, 12, 500000000},
    };
    for (const bool positioned : {true, false}) {
        for (const fraction_case& k : cases) {
            SCOPED_TRACE(std::string(positioned ? "positioned " : "set position ") + std::to_string(k.column_size) +
                         " " + std::to_string(k.value));
            fresh();
            ready(DBMS_SQLSERVER, positioned ? "DB=x" : "DB=x UPDATE_SQL=NO");
            type(sqlt::TIMESTAMP, "datetime2", 27, 7);
            columns_[0].format_class = FORMAT_CLASS_DATETIME;
            columns_[0].format_width = 20;
            records_[0].sql_type = records_[0].desc.sql_type = sqlt::TIMESTAMP;
            records_[0].desc.column_size = static_cast<uint64_t>(k.column_size);
            records_[0].desc.datetime_area_offset = 64;
            put_double(new_row_.data(), k.value);
            ASSERT_EQ(duupd(ctx, new_row_.data()), 0) << message();
            odbc_timestamp ts{};
            if (positioned) {
                const auto& p = g.params[1];
                ASSERT_NE(p.value, nullptr);
                EXPECT_EQ(p.c_type, 93);
                EXPECT_EQ(p.digits, k.column_size - 20 > 0 ? k.column_size - 20 : 0);
                std::memcpy(&ts, p.value, sizeof ts);
            } else {
                std::memcpy(&ts, array_.data() + 64, sizeof ts);
            }
            EXPECT_EQ(ts.year, 1960);
            EXPECT_EQ(ts.second, k.second);
            EXPECT_EQ(ts.fraction, k.fraction);
        }
    }
}

}  // namespace

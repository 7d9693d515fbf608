// The driver's small operations over DRAVELLO's own statement and
// information services: the statement of an open with the DB2 read-only
// clause, a table name that can never end its identifier, the hooks that
// leave the statement as it is, the notice of closed cursors after a
// rollback, and DRAVELLO's information answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/conn_settings.h"
#include "engine/core/info_requests.h"
#include "engine/core/small_ops.h"
#include "host/info_records.h"
#include "tests/engine/settings_fixture.h"

namespace {

// Fixture on settings_host; after open, each test has a context whose SQL buffer, table name and
// cursor counter the helpers below read and set.
class DravelloStatements : public settings_test::settings_host {
protected:
    void SetUp() override {
        settings_host::SetUp();
        // The rollback's ODBC calls reach a recording vector.
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, settings_test::recording_vector());
    }
    // Returns an empty string when text is null, so a buffer that was never set up reads as empty.
    std::string sql() const { return ctx->sql.text ? std::string(ctx->sql.text, static_cast<size_t>(ctx->sql.length)) : ""; }
    // The name is kept in table_name_ so the pointer given to the context stays valid until the
    // next call; an empty name is passed as null with length 0.
    void name_table(const std::string& name) {
        table_name_ = name;
        ctx->table_name = table_name_.empty() ? nullptr : table_name_.data();
        ctx->table_name_length = static_cast<int32_t>(table_name_.size());
    }
    // The counter sits in a vector slot as a pointer-sized integer and keeps rising over the
    // fixture's life, so tests compare differences.
    intptr_t cursors_closed() const {
        return reinterpret_cast<intptr_t>(vector_->slot(SLOT_STANDIN_CURSORS_CLOSED_COUNT));
    }
    void TearDown() override {
        // Only a buffer with an owning pool is freed; the fixed areas the tests hand in have none.
        if (ctx && ctx->sql.owner) vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&ctx->sql);
        settings_host::TearDown();
    }
    std::string table_name_;
};

TEST_F(DravelloStatements, TheOpenReadsTheWholeTableAndADb2ReadEndsReadOnly) {
    struct row {
        uint32_t dbms_type;
        uint32_t stmt_flags;
        std::string table;
        std::string sql;
    };
    // The read-only clause, with its trailing space, appears only when DBMS_DB2_READONLY and
    // STMT_FLAG_READ are both set; a plain name stays bare, while a name with a space, a quote or
    // a leading digit is enclosed, and the quote in x"; is doubled inside the enclosing quotes.
    const row rows[] = {
        {DBMS_DB2 | DBMS_DB2_READONLY, STMT_FLAG_READ, "CARS", "SELECT * FROM CARS FOR READ ONLY "},
        {DBMS_DB2 | DBMS_DB2_READONLY, 0, "CARS", "SELECT * FROM CARS"},
        {DBMS_DB2, STMT_FLAG_READ, "CARS", "SELECT * FROM CARS"},
        {DBMS_SQLSERVER, STMT_FLAG_READ, "cars_2", "SELECT * FROM cars_2"},
        // Not an ordinary identifier: enclosed, each quote doubled, so the
        // name stays one name.
        {DBMS_SQLSERVER, STMT_FLAG_READ, "my cars", "SELECT * FROM \"my cars\""},
        {DBMS_SQLSERVER, STMT_FLAG_READ, "x\"; DROP TABLE y; --", "SELECT * FROM \"x\"\"; DROP TABLE y; --\""},
        {DBMS_SQLSERVER, STMT_FLAG_READ, "2cars", "SELECT * FROM \"2cars\""},
    };
    ASSERT_NO_FATAL_FAILURE(open(""));
    // The buffer is set up once with capacity 8 and reused for every row, so each row also checks
    // that the previous statement is gone.
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &ctx->sql, 8), 0);
    for (const row& r : rows) {
        SCOPED_TRACE(r.table);
        info->dbms_type = r.dbms_type;
        ctx->flags = r.stmt_flags;
        name_table(r.table);
        // dugensel is given only the context; the other two arguments are null.
        EXPECT_EQ(dugensel(ctx, nullptr, nullptr), 0);
        EXPECT_EQ(sql(), r.sql) << "the buffer is emptied first, then grows as needed";
    }
}

TEST_F(DravelloStatements, AStatementThatCannotBeBuiltLeavesAnEmptyBuffer) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    info->dbms_type = DBMS_SQLSERVER;
    // 20 bytes: "SELECT * FROM SHORT" is 19 characters, so with its terminator it just fits.
    char area[20] = {};
    ctx->sql = sql_buffer{area, 0, sizeof area, nullptr};  // a fixed area of the caller's
    name_table("SHORT");
    EXPECT_EQ(dugensel(ctx, nullptr, nullptr), 0);
    EXPECT_EQ(sql(), "SELECT * FROM SHORT");
    name_table("A_NAME_TOO_LONG_FOR_THE_AREA");
    // The longer statement does not fit the unowned area, so X_ENOMEM comes back.
    EXPECT_EQ(dugensel(ctx, nullptr, nullptr), X_ENOMEM);
    EXPECT_EQ(sql(), "") << "never half a statement";
    name_table("");
    // An empty name, null with length 0, is refused as a bad argument and nothing is written.
    EXPECT_EQ(dugensel(ctx, nullptr, nullptr), HOST_EBADARG);
    EXPECT_EQ(sql(), "");
    // Clearing the buffer drops the pointer to the stack area before the test returns, so TearDown
    // finds neither text nor owner.
    ctx->sql = sql_buffer{};
}

TEST_F(DravelloStatements, TheHooksLeaveTheStatementAsItIs) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    // A buffer of capacity 0 still takes the 8-character append, so it grows through the fixture's
    // pool.
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &first.sql, 0), 0);
    ASSERT_EQ(vector_->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)("SELECT 1", 8, &first.sql), 0);
    int argument = 0;
    // The hooks return 0 and must neither rewrite nor free the statement held in first.sql.
    EXPECT_EQ(dusqlhook(ctx, &argument, 3), 0);
    EXPECT_EQ(std::string(first.sql.text, static_cast<size_t>(first.sql.length)), "SELECT 1");
    int b = 0, c = 0;
    EXPECT_EQ(dutblhook(ctx, &b, &c), 0);
    // The test frees first.sql itself, because TearDown frees only ctx->sql.
    vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&first.sql);
}

// A rollback tells DRAVELLO that the connection's cursors closed, unless
// the data source keeps them (SQL_CB_PRESERVE, 2); an unknown behaviour
// (-1) counts as closing.
TEST_F(DravelloStatements, ARollbackThatClosesCursorsIsNoted) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    // Pending work is set once; the rollback runs on every row and each time records "endtran 1".
    state.flags = STATE_PENDING_WORK;
    struct row {
        int16_t behaviour;
        intptr_t noted;
    };
    // Behaviours 1, 0 and -1 each add one to the counter; 2 adds none.
    for (const row& r : {row{1, 1}, row{0, 1}, row{-1, 1}, row{2, 0}}) {
        SCOPED_TRACE(r.behaviour);
        info->cursor_rollback_behavior = r.behaviour;
        // Measured as a difference because the counter keeps rising across rows.
        const intptr_t before = cursors_closed();
        EXPECT_EQ(durollback(ctx), 0);
        EXPECT_EQ(cursors_closed() - before, r.noted);
        EXPECT_EQ(settings_test::recorded().back(), "endtran 1");
    }
}

TEST_F(DravelloStatements, DravelloAnswersTheDescriptionAndTheDefaultInformation) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    // The library name is eight bytes padded with blanks; the type 4 answer gives it back as
    // "MYLIB" without the padding.
    library_request request{conn, {'M', 'Y', 'L', 'I', 'B', ' ', ' ', ' '}};
    struct row {
        int32_t type;
        host_pool* owner;
        std::string text;
    };
    // The answer blocks come from different pools: type 11 from the fixture's pool, type 4 from
    // the connection's pool, and each must be freed there with EXPORT_BLOCK_BYTES.
    for (const row& r : {row{11, pool, "ZORLINK to MS SQL Server"}, row{4, conn->pool, "MYLIB"}}) {
        SCOPED_TRACE(r.type);
        info_answer answer{};
        const int64_t blocks = standin::blocks_outstanding();
        ASSERT_EQ(dugetinfo(vector_.get(), &request, r.type, &answer), 0);
        ASSERT_NE(answer.block, nullptr);
        EXPECT_EQ(std::string(answer.block, static_cast<size_t>(answer.generic_length)), r.text);
        // The block is terminated after generic_length bytes, and full_text stays null.
        EXPECT_EQ(answer.block[answer.generic_length], 0);
        EXPECT_EQ(answer.full_text, nullptr);
        pool_free(r.owner, answer.block, EXPORT_BLOCK_BYTES);
        EXPECT_EQ(standin::blocks_outstanding(), blocks) << "the block is freed where the answer says";
    }
    // The first allocation fails, so the type 11 request returns X_ENOMEM and leaves no block in
    // the answer.
    standin::fail_allocation(1);
    info_answer answer{};
    EXPECT_EQ(dugetinfo(vector_.get(), &request, 11, &answer), X_ENOMEM);
    standin::fail_allocation(0);
    EXPECT_EQ(answer.block, nullptr);
}

}  // namespace

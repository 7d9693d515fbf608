// The stand-in engine's read road over the real SQLite driver, with the
// describe and fetch operations replaced by scripted ones in their slots
// and every operation on the road recorded: the order of the calls, the
// statement built through the qualified-name slot, the host row laid out
// from the column layout and kept at one address, and a column subset
// handed to the driver as the requested-column list.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/stmt_state.h"
#include "host/status_codes.h"
#include "platform/dravello/read_road.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using names = std::vector<std::string>;

// The name of each operation entered on the road, in call order.
std::vector<std::string> g_calls;
// Filled by SetUp's wrap before any replacement is installed. recorded() uses at(), which throws
// for a slot that was never wrapped.
std::map<int, const void*> g_real;  // slot → the driver's operation
// The statement text as it stands after each real dubldsel.
std::vector<std::string> g_statements;
// The row address seen by each dugbfie and each duget.
std::vector<const void*> g_row_bases;
// The requested-column list seen by each dugbfie.
std::vector<std::vector<int32_t>> g_requested;
// The rows the scripted duget still yields; SetUp sets it to 2.
int g_rows_left = 0;
// Indexed by column number minus one: column 1 is price and column 2 is make.
const char* const k_columns[] = {"price", "make"};

// Records the name, then calls the saved driver operation, cast to a function taking exactly the
// wrapper's argument types.
template <int Slot, typename... A>
int32_t recorded(const char* name, A... args) {
    g_calls.push_back(name);
    return reinterpret_cast<int32_t (*)(A...)>(const_cast<void*>(g_real.at(Slot)))(args...);
}

int32_t rec_duopen(stmt_ctx* c) { return recorded<SLOT_DUOPEN>("duopen", c); }
int32_t rec_duclose(stmt_ctx* c) { return recorded<SLOT_DUCLOSE>("duclose", c); }
int32_t rec_duprep(stmt_ctx* c) { return recorded<SLOT_DUPREP>("duprep", c); }
int32_t rec_duqualtbl(stmt_ctx* c, sql_buffer* s) { return recorded<SLOT_DUQUALTBL>("duqualtbl", c, s); }
// The real build runs first; its text is then copied from the read statement's buffer by its
// stored length.
int32_t rec_dubldsel(stmt_ctx* c) {
    const int32_t rc = recorded<SLOT_DUBLDSEL>("dubldsel", c);
    const sql_buffer& sql = static_cast<stmt_state*>(c->state)->read_stmt->sql;
    g_statements.emplace_back(sql.text, static_cast<size_t>(sql.length));
    return rc;
}

// The describe of a two-column result: a number at offset 0 and a
// five-character text at offset 8.
int32_t fake_duudesc(stmt_ctx* c) {
    g_calls.push_back("duudesc");
    // Two columns described, both visible.
    c->table->described_count = c->table->visible_count = 2;
    return 0;
}
int32_t fake_dualloccols(stmt_ctx*) { g_calls.push_back("dualloccols"); return 0; }
int32_t fake_dudesc(stmt_ctx*) { g_calls.push_back("dudesc"); return 0; }
// The name lengths 5 and 4 are those of "price" and "make".
int32_t fake_dumaptypes(stmt_ctx* c) {
    g_calls.push_back("dumaptypes");
    table_column* t = c->table->columns;
    t[0].host_kind = HOST_KIND_NUMERIC;
    t[0].value_offset = 0;
    t[0].value_length = 8;
    t[0].name_length = 5;
    t[1].host_kind = HOST_KIND_CHAR;
    t[1].value_offset = 8;
    t[1].value_length = 5;
    t[1].name_length = 4;
    // The row's length: the text and its terminating zero, rounded to 8.
    c->host_row_length = 16;
    // No varying area, since every column here has a fixed length.
    c->varying_area_size = 0;
    return 0;
}
int32_t fake_dudesct(stmt_ctx*) { g_calls.push_back("dudesct"); return 0; }
// n is 1-based: n = 1 gives "price".
int32_t fake_ducolname(table_desc*, int32_t n, counted_text* name) {
    name->text = const_cast<char*>(k_columns[n - 1]);
    name->length = static_cast<int32_t>(std::strlen(k_columns[n - 1]));
    return 0;
}
// Appends the column name through the engine's buffer-append slot; this is how a subset's
// statement becomes "SELECT make FROM ...".
int32_t fake_duclnam(stmt_ctx* c, int32_t n, sql_buffer* sql, uint32_t) {
    const char* name = k_columns[n - 1];
    return c->conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(name, static_cast<int32_t>(std::strlen(name)), sql);
}
int32_t fake_dugbfie(stmt_ctx* c, void** base) {
    g_calls.push_back("dugbfie");
    // Records a null when no base pointer is passed.
    g_row_bases.push_back(base ? *base : nullptr);
    const table_desc* t = c->table;
    g_requested.emplace_back(t->requested, t->requested + t->requested_count);
    return 0;
}
int32_t fake_dugeti(stmt_ctx*, void*) { g_calls.push_back("dugeti"); return 0; }
// Each call records the row it writes into, including the call that ends the read. With rows left,
// it writes 1.5 at offset 0 and "Volvo" plus its zero byte (6 bytes) at offset 8, which fits the
// 16-byte row.
int32_t fake_duget(stmt_ctx* c) {
    g_calls.push_back("duget");
    g_row_bases.push_back(c->host_row);
    // Zero rows left ends the read, so the scripted road yields exactly g_rows_left rows.
    if (g_rows_left == 0) return X_WEOF;
    --g_rows_left;
    auto* row = static_cast<char*>(c->host_row);
    const double value = 1.5;
    std::memcpy(row, &value, sizeof value);
    std::memcpy(row + 8, "Volvo", 6);
    return 0;
}
int32_t fake_dugett(stmt_ctx*) { g_calls.push_back("dugett"); return 0; }
int32_t fake_dufreebuf(stmt_ctx*) { g_calls.push_back("dufreebuf"); return 0; }

class ReadRoadOrder : public ::testing::Test {
protected:
    void SetUp() override {
        KST_REQUIRE_DSN(d, testenv::source::sqlite);
        dsn_ = d;
        session_ = std::make_unique<readroad::library_session>();
        // Each test has a table of its own: ctest runs them side by side.
        table_ = std::string("road_order_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A real table is needed because the real duopen, dubldsel, duqualtbl and duprep run
        // against SQLite.
        session_->run_sql(dsn_, {"DROP TABLE IF EXISTS " + table_,
                                 "CREATE TABLE " + table_ + " (price NUMERIC(10,2), make VARCHAR(5))"});
        // The slots are wrapped after the connect, in the vector of the connected library.
        ASSERT_EQ(session_->connect(dsn_), 0);
        dbms_vector* v = session_->vector();
        // Saves each driver operation before replacing it, so TearDown can put it back.
        const auto wrap = [&](int slot, const void* fn) {
            g_real[slot] = v->slot(slot);
            v->set_slot(slot, fn);
        };
        wrap(SLOT_DUOPEN, reinterpret_cast<const void*>(&rec_duopen));
        wrap(SLOT_DUCLOSE, reinterpret_cast<const void*>(&rec_duclose));
        wrap(SLOT_DUPREP, reinterpret_cast<const void*>(&rec_duprep));
        wrap(SLOT_DUBLDSEL, reinterpret_cast<const void*>(&rec_dubldsel));
        wrap(SLOT_DUQUALTBL, reinterpret_cast<const void*>(&rec_duqualtbl));
        wrap(SLOT_DUUDESC, reinterpret_cast<const void*>(&fake_duudesc));
        wrap(SLOT_DUALLOCCOLS, reinterpret_cast<const void*>(&fake_dualloccols));
        wrap(SLOT_DUDESC, reinterpret_cast<const void*>(&fake_dudesc));
        wrap(SLOT_DUMAPTYPES, reinterpret_cast<const void*>(&fake_dumaptypes));
        wrap(SLOT_DUDESCT, reinterpret_cast<const void*>(&fake_dudesct));
        wrap(SLOT_DUCOLNAME, reinterpret_cast<const void*>(&fake_ducolname));
        wrap(SLOT_DUCLNAM, reinterpret_cast<const void*>(&fake_duclnam));
        wrap(SLOT_DUGBFIE, reinterpret_cast<const void*>(&fake_dugbfie));
        wrap(SLOT_DUGETI, reinterpret_cast<const void*>(&fake_dugeti));
        wrap(SLOT_DUGET, reinterpret_cast<const void*>(&fake_duget));
        wrap(SLOT_DUGETT, reinterpret_cast<const void*>(&fake_dugett));
        wrap(SLOT_DUFREEBUF, reinterpret_cast<const void*>(&fake_dufreebuf));
        // The records are cleared after the connect, so they hold only what the test's opens do.
        g_calls.clear();
        g_statements.clear();
        g_row_bases.clear();
        g_requested.clear();
        g_rows_left = 2;
    }
    void TearDown() override {
        // A skipped or failed SetUp can leave no session, and then nothing was wrapped.
        if (!session_) return;
        // The driver's own operations go back before the library disconnects.
        for (const auto& [slot, fn] : g_real) session_->vector()->set_slot(slot, fn);
        // Cleared so the next test's TearDown restores none of this session's pointers.
        g_real.clear();
        session_.reset();
    }

    // Reads the table to its end; the rows read.
    int read_all(table_cursor* cursor) {
        int rows = 0;
        int32_t rc;
        while ((rc = session_->ops()->next_row(session_->vector(), cursor)) == 0) ++rows;
        EXPECT_EQ(rc, X_WEOF);
        return rows;
    }

    testenv::dsn_info dsn_{};
    std::string table_;
    std::unique_ptr<readroad::library_session> session_;
};

TEST_F(ReadRoadOrder, EveryColumnInTheOrderOfTheRoad) {
    table_cursor* cursor = nullptr;
    ASSERT_EQ(session_->open(table_, "", {}, 0, &cursor), 0) << standin::status_message(0);
    EXPECT_EQ(read_all(cursor), 2);
    EXPECT_EQ(cursor->rows_read, 2);
    EXPECT_EQ(session_->ops()->close_table(session_->vector(), cursor), 0);

    // Three dugets for two rows: the third returns end of file. dugbfie comes once, after the
    // describe.
    EXPECT_EQ(g_calls, (names{"duopen", "dubldsel", "duqualtbl", "duprep", "duudesc", "dualloccols", "dudesc",
                              "dumaptypes", "dudesct", "dugbfie", "dugeti", "duget", "duget", "duget", "dugett",
                              "dufreebuf", "duclose"}));
    EXPECT_EQ(g_statements, names{"SELECT * FROM " + table_});
    ASSERT_EQ(g_requested.size(), 1u);
    // An empty requested list stands for every column.
    EXPECT_TRUE(g_requested[0].empty());
    // One host row for the whole open, handed to dugbfie and filled by each
    // duget: the number, then the five characters with their terminator.
    ASSERT_EQ(g_row_bases.size(), 4u);
    for (const void* base : g_row_bases) EXPECT_EQ(base, g_row_bases[0]);
}

TEST_F(ReadRoadOrder, AColumnSubsetIsWrittenPreparedAndRequestedAgain) {
    table_cursor* cursor = nullptr;
    ASSERT_EQ(session_->open(table_, "", {"MAKE"}, 0, &cursor), 0);
    EXPECT_EQ(cursor->column_count, 1);
    // The subset holds make, the second column (zero-based index 1).
    EXPECT_EQ(cursor->columns[0], 1);
    EXPECT_EQ(cursor->row_length, 16);  // 8 for the number, 5 + 1 for the text, rounded up to 8
    EXPECT_EQ(read_all(cursor), 2);
    const auto* row = static_cast<const char*>(cursor->row);
    EXPECT_STREQ(row + 8, "Volvo");
    EXPECT_EQ(session_->ops()->close_table(session_->vector(), cursor), 0);

    // The describe still runs on SELECT *. The subset's statement is then built, qualified and
    // prepared again before the fetch setup.
    EXPECT_EQ(g_calls, (names{"duopen", "dubldsel", "duqualtbl", "duprep", "duudesc", "dualloccols", "dudesc",
                              "dumaptypes", "dudesct", "dubldsel", "duqualtbl", "duprep", "dugbfie", "dugeti",
                              "duget", "duget", "duget", "dugett", "dufreebuf", "duclose"}));
    EXPECT_EQ(g_statements, (names{"SELECT * FROM " + table_, "SELECT make FROM " + table_}));
    ASSERT_EQ(g_requested.size(), 1u);
    // The driver is asked for the zero-based index of make.
    EXPECT_EQ(g_requested[0], std::vector<int32_t>{1});
}

TEST_F(ReadRoadOrder, DescribeOnlyStopsAfterTheDescribeAndAFailedStepClosesTheOpen) {
    table_cursor* cursor = nullptr;
    ASSERT_EQ(session_->open(table_, "", {}, READREQ_DESCRIBE_ONLY, &cursor), 0);
    // A describe-only open stops in the described state: there is no dugbfie or duget, and
    // next_row refuses it.
    EXPECT_EQ(cursor->state, CURSOR_DESCRIBED);
    EXPECT_EQ(session_->ops()->next_row(session_->vector(), cursor), HOST_EBADARG);
    EXPECT_EQ(session_->ops()->close_table(session_->vector(), cursor), 0);
    EXPECT_EQ(g_calls, (names{"duopen", "dubldsel", "duqualtbl", "duprep", "duudesc", "dualloccols", "dudesc",
                              "dumaptypes", "dudesct", "dufreebuf", "duclose"}));

    g_calls.clear();
    cursor = nullptr;
    // An unknown column fails the open after the describe. The cursor stays null, and the road
    // still ends with duclose.
    EXPECT_EQ(session_->open(table_, "", {"model"}, 0, &cursor), DV_NO_SUCH_COLUMN);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(standin::status_message(DV_NO_SUCH_COLUMN), "ERROR: The column model is not in the table.");
    EXPECT_EQ(g_calls.back(), "duclose");

    g_calls.clear();
    // The real prepare fails on a missing table, so no describe runs, but dufreebuf and duclose
    // still do.
    EXPECT_EQ(session_->open("no_such_road_table", "", {}, 0, &cursor), static_cast<int32_t>(0x8012781Cu));
    EXPECT_EQ(g_calls, (names{"duopen", "dubldsel", "duqualtbl", "duprep", "dufreebuf", "duclose"}));
    EXPECT_NE(standin::status_message(static_cast<int32_t>(0x8012781Cu)).find("no such table"), std::string::npos);
}

}  // namespace

/*
 * Lets write tests run the engine's write operations on a real driver connection. The helpers fill
 * the qualified-name, table open and table close slots of the engine's vector when the driver
 * answers them with X_ENOSUP. `open` then builds the same driver state as `fixture_open`: a zeroed
 * state, a read statement, and two SQL buffers from the engine pool. `close` frees that state
 * before it releases the dataset. `query`, `column_types` and `row_count` read the result back
 * over a separate ODBC link.
 */
#include "tests/integration/write_real_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "tests/support/maria_client.h"
#include "tests/support/odbc_libraries.h"

namespace write_real {
namespace {

constexpr int SLOT_DUQUALTBL = 552;

// The table name as the qualified-name slot writes a plain name, for as
// long as the driver's own writer is not in that slot.
int32_t plain_qualified_name(stmt_ctx* ctx, sql_buffer* buf) {
    // Appends only the DBMS table name, with its length, to the buffer: no schema and no quoting.
    return ctx->conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(ctx->dbms_table_name,
                                                                               ctx->dbms_table_name_length, buf);
}

host_pool* engine_pool(dbms_vector* v) { return static_cast<host_pool*>(v->slot(SLOT_ENG_POOL)); }
// Reads a 32-bit word at the slot's byte offset, the slot index times 8.
int32_t default_size(dbms_vector* v) { return v->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE)); }

// The first column of every row of the query's result.
std::vector<std::string> query(testenv::odbc_link& link, const std::string& sql) {
    SQLHSTMT s = link.new_stmt();
    // A failed statement closes its cursor and yields the single row "<failed>", which `row_count`
    // turns into -1.
    if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
        SQLFreeStmt(s, SQL_CLOSE);
        return {"<failed>"};
    }
    return testenv::rows_of(s);
}

// The table open and close as the fixture makes them, for as long as the
// driver's own are not in their slots: the state of the open, and at the
// close the end of output of an output open, then every block freed.
int32_t fixture_open(stmt_ctx* ctx) {
    dbms_vector* v = ctx->conn->vector;
    auto* state = static_cast<stmt_state*>(pool_alloc(engine_pool(v), sizeof(stmt_state), POOL_ZERO));
    if (!state) return X_ENOMEM;
    // The state is attached before the read statement is allocated, so a failure below still
    // leaves it where `fixture_close` can free it.
    ctx->state = state;
    state->isolation = -1;
    state->read_stmt = static_cast<stmt_rec*>(pool_alloc(engine_pool(v), sizeof(stmt_rec), POOL_ZERO));
    if (!state->read_stmt) return X_ENOMEM;
    int32_t rc = v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(v), &state->sql, default_size(v));
    // The second buffer is set up only when the first succeeded; the first failing code is
    // returned.
    if (rc == 0) rc = v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(v), &state->read_stmt->sql, default_size(v));
    return rc;
}

int32_t fixture_close(stmt_ctx* ctx) {
    dbms_vector* v = ctx->conn->vector;
    auto* state = static_cast<stmt_state*>(ctx->state);
    // A close without a state (never opened, or already closed) succeeds and does nothing.
    if (!state) return 0;
    int32_t rc = 0;
    // The result of slot 543 becomes the close's result, but the buffers and blocks below are
    // freed whatever it returns.
    if (ctx->open_flags & OPEN_OUTPUT_OR_UPDATE) rc = v->op<int32_t (*)(stmt_ctx*)>(543)(ctx);
    if (state->read_stmt) {
        // A buffer is freed only when it has text, so a partly made state from a failed open
        // closes cleanly.
        if (state->read_stmt->sql.text) v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state->read_stmt->sql);
        pool_free(engine_pool(v), state->read_stmt, sizeof(stmt_rec));
    }
    if (state->sql.text) v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state->sql);
    pool_free(engine_pool(v), state, sizeof(stmt_state));
    ctx->state = nullptr;
    return rc;
}

}  // namespace

void install_table_open_if_missing(dbms_vector* v) {
    constexpr int SLOT_DUOPEN = 548, SLOT_DUCLOSE = 549;
    using open_fn = int32_t (*)();
    using qualified_fn = int32_t (*)();
    // Each slot is probed with a bare call. The qualified-name slot is checked on its own, so it
    // is replaced even when the driver has its own open.
    if (v->op<qualified_fn>(SLOT_DUQUALTBL)() == X_ENOSUP)
        v->set_slot(SLOT_DUQUALTBL, reinterpret_cast<const void*>(&plain_qualified_name));
    // Open and close are installed as a pair, never one without the other.
    if (v->op<open_fn>(SLOT_DUOPEN)() != X_ENOSUP) return;
    v->set_slot(SLOT_DUOPEN, reinterpret_cast<const void*>(&fixture_open));
    v->set_slot(SLOT_DUCLOSE, reinterpret_cast<const void*>(&fixture_close));
}

std::string options_for(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    // With dsn "d", uid "u" and pwd "p" this gives `DB=d UID=u PWD="p"`. Without a uid, neither
    // UID nor PWD is written.
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return text;
}

void write_real_host::SetUp() {
    testenv::keep_odbc_installer_loaded();
    ASSERT_NE(standin::host_start({}), nullptr);
    // The count is taken after the host starts, so TearDown checks only the blocks this test
    // leaves behind.
    blocks_ = standin::blocks_outstanding();
    ASSERT_EQ(standin::load_engine("KESTRION", false, &request_, &status_word_, &module_), 0);
    ops_ = engine_ops_of(request_.engine_interface);
}

void write_real_host::TearDown() {
    standin::shutdown_engine(request_.vector, module_);
    EXPECT_EQ(standin::blocks_outstanding(), blocks_) << "every block of the test is back";
    standin::host_stop();
}

conn_block* write_real_host::connect(const testenv::dsn_info& d, const std::string& extra) {
    const std::string text = options_for(d) + (extra.empty() ? "" : " " + extra);
    conn_block* lib = nullptr;
    EXPECT_EQ(ops_->library_options(vector(), text.data(), static_cast<int32_t>(text.size()), 0, &lib), 0) << text;
    // A failed connect only fails the expectation. The block is still returned, so its diagnostics
    // stay readable.
    if (!lib) return nullptr;
    EXPECT_EQ(ops_->connect_library(vector(), lib), 0) << lib->error.diag_text;
    return lib;
}

void write_real_host::disconnect(conn_block* lib) {
    EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
    ops_->release_library(vector(), lib);
}

stmt_ctx* write_real_host::open(conn_block* lib, const std::string& table, const std::string& dataset,
                                uint32_t open_flags) {
    stmt_ctx* ctx = nullptr;
    EXPECT_EQ(ops_->dataset_options(vector(), lib, dataset.data(), static_cast<int32_t>(dataset.size()), &ctx), 0);
    if (!ctx) return nullptr;
    ctx->conn = lib;
    ctx->open_flags = open_flags;
    ctx->row_limit = -1;
    // One zeroed block one byte longer than the name, so the copy is NUL-terminated. Both name
    // fields point at it.
    auto* name = static_cast<char*>(pool_alloc(ctx->pool, static_cast<int64_t>(table.size()) + 1, POOL_ZERO));
    std::memcpy(name, table.data(), table.size());
    ctx->table_name = ctx->dbms_table_name = name;
    ctx->table_name_length = ctx->dbms_table_name_length = static_cast<int32_t>(table.size());

    dbms_vector* v = vector();
    // The state mirrors `fixture_open`, but failures here are recorded as test failures rather
    // than returned.
    auto* state = static_cast<stmt_state*>(pool_alloc(engine_pool(v), sizeof(stmt_state), POOL_ZERO));
    auto* read = static_cast<stmt_rec*>(pool_alloc(engine_pool(v), sizeof(stmt_rec), POOL_ZERO));
    state->read_stmt = read;
    state->isolation = -1;
    EXPECT_EQ(v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(v), &state->sql, default_size(v)), 0);
    EXPECT_EQ(v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(v), &read->sql, default_size(v)), 0);
    ctx->state = state;

    // Unlike the bare probe in `install_table_open_if_missing`, this calls the slot with a real
    // context and a 64-byte buffer.
    sql_buffer probe{};
    EXPECT_EQ(v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(v), &probe, 64), 0);
    using qualified_fn = int32_t (*)(stmt_ctx*, sql_buffer*);
    if (v->op<qualified_fn>(SLOT_DUQUALTBL)(ctx, &probe) == X_ENOSUP)
        v->set_slot(SLOT_DUQUALTBL, reinterpret_cast<const void*>(&plain_qualified_name));
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&probe);
    return ctx;
}

void write_real_host::close(stmt_ctx* ctx) {
    dbms_vector* v = vector();
    auto* state = static_cast<stmt_state*>(ctx->state);
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state->read_stmt->sql);
    v->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&state->sql);
    pool_free(engine_pool(v), state->read_stmt, sizeof(stmt_rec));
    pool_free(engine_pool(v), state, sizeof(stmt_state));
    // The state is detached before the dataset is released, because its blocks come from the
    // engine pool, not the context's own.
    ctx->state = nullptr;
    ops_->release_dataset(v, ctx);
}

int32_t write_real_host::exec(stmt_ctx* ctx, const std::string& text) {
    // The execute slot takes a writable NUL-terminated text, so the string is copied into one.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return vector()->op<int32_t (*)(stmt_ctx*, char*)>(525)(ctx, buffer.data());
}

std::vector<std::string> column_types(testenv::odbc_link& link, testenv::source kind, const std::string& table) {
    if (kind == testenv::source::mariadb) {
        std::vector<std::string> types;
        for (const testenv::client_row& row :
             testenv::maria_query("SELECT column_type FROM information_schema.columns WHERE table_schema = DATABASE() "
                                  "AND table_name = '" + table + "' ORDER BY ordinal_position"))
            types.push_back(row.empty() || !row[0] ? "<null>" : *row[0]);
        return types;
    }
    const std::string sql = kind == testenv::source::sqlite
                                ? "SELECT type FROM pragma_table_info('" + table + "') ORDER BY cid"
                                : "SELECT data_type FROM information_schema.columns WHERE table_name = '" + table +
                                      "' ORDER BY ordinal_position";
    std::vector<std::string> types = query(link, sql);
    for (std::string& t : types)
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return types;
}

long row_count(testenv::odbc_link& link, const std::string& table) {
    const std::vector<std::string> rows = query(link, "SELECT COUNT(*) FROM " + table);
    // A failed or empty result gives -1.
    return rows.empty() || rows[0] == "<failed>" ? -1 : std::stol(rows[0]);
}

}  // namespace write_real

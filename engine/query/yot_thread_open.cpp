// The open and close of one read thread of a threaded read: its rowset,
// its record with a copy of its SELECT and its connect data, and their
// release with the thread's statement and connection.
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/connect_turns.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/read_status.h"
#include "records/stmt_state.h"
#include "engine/query/threaded_read.h"
#include "records/yot_info.h"
#include "engine/query/yot_thread.h"
#include "engine/text/text_padded.h"
#include "host/module_globals.h"

namespace {

constexpr int32_t ATTR_TXN_ISOLATION = 108;
constexpr int32_t ATTR_ACCESS_MODE = 101;
constexpr intptr_t MODE_READ_ONLY = 1;
constexpr int32_t FREE_DROP = 1;
// Status set_thread_isolation gives when the driver refuses the isolation level.
constexpr int32_t ISOLATION_REFUSED = 73;
constexpr char DEBUG_WORD[] = "DBMS_SELECT";
constexpr int32_t DEBUG_AREA = 11;
// Masks the status word before it is compared with X_OPTTRUNC.
constexpr uint32_t STATUS_MASK = 0x803FFFFF;

// State of one open or close call; record is the connection's record, which may be null.
struct thread_call {
    stmt_ctx* ctx;
    yot_host_thread* host;
    const host_vector* hv;
    dbconstr* record;
    const yot_info* info;

    template <typename... Args>
    void trace(const char* format, Args... args) const {
        if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, args...);
    }
    void trace_entry(const char* operation) const {
        const std::string name = ctx->table_name && ctx->table_name_length > 0
                                     ? std::string(ctx->table_name, static_cast<size_t>(ctx->table_name_length))
                                     : std::string();
        // The table name is not NUL-terminated, so it is copied by its length; with no name an
        // empty one is traced.
        trace("%s: Enter %s, table is %s, statement %d, connection %d", "SQLSRV", operation, name.c_str(),
              ctx->statement_number, ctx->conn->connection_number);
    }
    // The thread's diagnostics into the open's error block; DRAVELLO's
    // status, or own with the text set as its substitution text.
    int32_t report(const yot_thread* t, int32_t own) const {
        // Fills the statement's error block from the thread's diagnostics: native error, SQLSTATE
        // in two parts, and the text.
        dbms_error_block& block = ctx->error;
        block.native_error = t->diag.native_error;
        std::memcpy(block.sqlstate, t->diag.sqlstate, 4);
        std::memcpy(block.sqlstate + 4, t->diag.sqlstate + 4, 2);
        block.kind = ERRKIND_ODBC;
        // A negative length becomes 0, and the text is clamped to the thread's diag_text size.
        const int32_t n = t->diag_length < 0 ? 0 : std::min(t->diag_length, YOT_DIAG_TEXT_BYTES);
        std::memcpy(block.diag_text, t->diag_text, static_cast<size_t>(n));
        block.diag_length = n;
        dbms_vector* vector = ctx->conn->vector;
        const int32_t reported = vector->op<eng_format_error_fn>(SLOT_ENG_FORMAT_ERROR)(vector, &block);
        // A nonzero status from the format step wins over own.
        if (reported != 0) return reported;
        host_call<svc::set_msg_params>(hv, 1, t->diag_text, n);
        return own;
    }
};

// The connect data of the thread: its own data source, else the
// connection's connect string, else the connection's data source.
void choose_connect_data(const thread_call& c, yot_thread* t) {
    // A host data source is used only when both its text and a nonzero length are set.
    if (c.host->dsn_length != 0 && c.host->dsn) {
        t->connect_text = c.host->dsn;
        t->connect_length = static_cast<int16_t>(c.host->dsn_length);
    } else if (c.record && c.record->connect_string.length > 0 && c.record->connect_string.text) {
        t->connect_text = c.record->connect_string.text;
        t->connect_length = static_cast<int16_t>(c.record->connect_string.length);
        // Only the connect-string choice sets driver_connect, so only it makes driver_connect_call
        // use SQLDriverConnect.
        t->driver_connect = 1;
    } else if (c.record) {
        t->connect_text = c.record->dsn.text;
        t->connect_length = static_cast<int16_t>(c.record->dsn.length);
    }
}

// DBNODES holds one node number as the option parser keeps it; the
// partition at its position connects to it.
int32_t partition_node(const stmt_ctx* ctx, int32_t partition) {
    const optentry* nodes = option_entry(&ctx->dataset_opts, DS_DBNODES);
    // No usable DBNODES, or a value that is not an integer, gives -1, which connect_own skips.
    if (!nodes || !nodes->present || !nodes->value) return -1;
    int32_t node = -1;
    if (!option_integer(nodes, &node)) return -1;
    // Only partition 0 takes the node; every other partition gets -1.
    return partition == 0 ? node : -1;
}

// DEBUG=DBMS_SELECT shows each thread's SELECT in the host log.
int32_t log_when_debugging(const thread_call& c, const yot_thread* t) {
    // Eleven bytes is exactly the length of DBMS_SELECT; a longer option value comes back
    // truncated.
    char area[DEBUG_AREA] = {};
    char* at = area;
    int32_t length = DEBUG_AREA;
    const int32_t rc = host_call<svc::get_option_text>(c.hv, "DEBUG", 5, 0, 0, 0, &at, &length, 0, c.ctx->task);
    // A truncated option still goes on to the compare, since the first 11 bytes may be the word;
    // any other failure is returned to the open.
    if (rc < 0 && (static_cast<uint32_t>(rc) & STATUS_MASK) != static_cast<uint32_t>(X_OPTTRUNC)) return rc;
    // A length outside the area means no usable text, and nothing is logged.
    if (length <= 0 || length > DEBUG_AREA) return 0;
    if (text_equal_nocase(area, length, DEBUG_WORD, static_cast<int32_t>(sizeof DEBUG_WORD - 1)) != 1) return 0;
    int written = 0;
    // %n stores the count of characters written into written, which is not used.
    host_call<svc::log_printf>(c.hv, "XOTGET SQL[T%d]: %s %n", c.host->partition, t->sql, &written);
    return 0;
}

void statement_log(const thread_call& c, const yot_thread* t) {
    if (!host_trace_on(c.hv, TRACE_STATEMENT_LOG)) return;
    // fetch_add gives each logged statement its own number, counted on the connection's DBMS
    // vector.
    const int32_t number = stmt_log_counter(c.ctx->conn->vector).fetch_add(1);
    host_call<svc::trace_printf>(c.hv, " ");
    host_call<svc::trace_printf>(c.hv, "%s_%d: %s on connection %d", "SQLSRV", number, "Executed:",
                                 c.ctx->conn->connection_number);
    host_call<svc::trace_printf>(c.hv, "%s", t->sql);
    host_call<svc::trace_printf>(c.hv, " ");
}

int32_t close_steps(const thread_call& c) {
    yot_host_thread* host = c.host;
    yot_thread* t = host->thread;
    // Only the disconnect status reaches the error block; the last call made decides it, the
    // disconnect when both run.
    int32_t status = 0;
    if (t) {
        int32_t last = 0;
        bool called = false;
        if (t->hstmt) {
            last = c.info->raw.free_stmt(t->hstmt, FREE_DROP, &t->diag);
            t->hstmt = nullptr;
            called = true;
        }
        // Only a connection the thread made itself is disconnected; a shared hdbc is left to its
        // connection record.
        if (t->own_connection && t->hdbc) {
            // The disconnect runs inside the same turn of connects that the connect used.
            const driver_connect_turn turn;
            last = c.info->raw.disconnect(t->hdbc, &t->diag);
            t->hdbc = nullptr;
            called = true;
        }
        if (called && !odbc_ok(last)) status = c.report(t, DBU_DISCONNECT);
        // Each block goes back to the pool with the size recorded when it was allocated.
        if (t->sql) pool_free(c.ctx->pool, t->sql, t->sql_size);
        if (t->row_status) pool_free(c.ctx->pool, t->row_status, t->row_status_size);
        pool_free(c.ctx->pool, t, sizeof(yot_thread));
        // The thread and rowset pointers are cleared, so a second close finds nothing to free.
        host->thread = nullptr;
    }
    if (host->rowset) pool_free(c.ctx->pool, host->rowset, host->rowset_size);
    host->rowset = nullptr;
    host->rowset_size = 0;
    return status;
}

}  // namespace

// isolation -1 leaves the level as it is; a refused level gives ISOLATION_REFUSED, and a refused
// read-only mode is ignored.
int32_t set_thread_isolation(void* hdbc, const yot_info* info, diag_record* diag) {
    if (info->isolation != -1 &&
        info->raw.set_connect_attr(hdbc, ATTR_TXN_ISOLATION, reinterpret_cast<void*>(static_cast<intptr_t>(info->isolation)),
                                   ODBC_INTEGER_VALUE, diag) != 0)
        return ISOLATION_REFUSED;
    (void)info->raw.set_connect_attr(hdbc, ATTR_ACCESS_MODE, reinterpret_cast<void*>(MODE_READ_ONLY),
                                     ODBC_INTEGER_VALUE, diag);
    return 0;
}

int32_t duyotopn(stmt_ctx* ctx, yot_host_thread* host) {
    const yot_info* info = host->read ? host->read->info : nullptr;
    thread_call c{ctx, host, module_host(), static_cast<dbconstr*>(ctx->conn->pdbconstr), info};
    c.trace_entry("duyotopn");
    // The entry is traced before the check, so a bad call still shows in the trace.
    if (!info) return HOST_EBADARG;
    const auto* state = static_cast<const stmt_state*>(ctx->state);

    int32_t rc = 0;
    // One rowset holds rows_per_fetch rows of row_bytes each; for example, 4000 × 1000 gives
    // 4,000,000 bytes.
    const int64_t rowset = host->read->row_bytes * info->rows_per_fetch;
    // rowset_size is 32-bit, so a size of zero, a negative size or one above INT32_MAX is treated
    // as no memory.
    if (rowset <= 0 || rowset > INT32_MAX) rc = X_ENOMEM;
    if (rc == 0) {
        host->rowset = pool_alloc(ctx->pool, rowset, 0);
        host->rowset_size = static_cast<int32_t>(rowset);
        // Zeroed, so the flags start at 0, the handles are null and own_connection is false until
        // first use sets them.
        host->thread = static_cast<yot_thread*>(pool_alloc(ctx->pool, sizeof(yot_thread), POOL_ZERO));
        if (!host->rowset || !host->thread) rc = X_ENOMEM;
    }
    yot_thread* t = host->thread;
    if (rc == 0) {
        // The thread's diag record writes its message and length into the thread's own fields.
        t->diag.msg_text = t->diag_text;
        t->diag.msg_length = &t->diag_length;
        t->rows_per_fetch = info->rows_per_fetch;
        // Two bytes per row status, one 16-bit status per row.
        t->row_status_size = 2 * info->rows_per_fetch;
        t->row_status = static_cast<uint16_t*>(pool_alloc(ctx->pool, t->row_status_size, POOL_ZERO));
        if (!t->row_status) rc = X_ENOMEM;
    }
    if (rc == 0) {
        // Mode 0 threads use the connection record's hdbc; mode 1 threads make their own in
        // first_use.
        if (info->connection_mode == 0) t->hdbc = c.record ? c.record->hdbc : nullptr;
        const sql_buffer* sql = state && state->read_stmt ? &state->read_stmt->sql : nullptr;
        const int32_t length = sql && sql->text ? sql->length : 0;
        // With no read statement, length is 0 and the copy is an empty NUL-terminated string.
        t->sql_size = length + 1;
        t->sql = static_cast<char*>(pool_alloc(ctx->pool, t->sql_size, 0));
        if (!t->sql) rc = X_ENOMEM;
        else {
            if (length > 0) std::memcpy(t->sql, sql->text, static_cast<size_t>(length));
            t->sql[length] = '\0';
        }
    }
    if (rc == 0) {
        choose_connect_data(c, t);
        t->node = partition_node(ctx, host->partition);
        // On a shared connection only partition 0 sets isolation and read-only mode; the other
        // partitions share the same hdbc.
        if (info->connection_mode == 0 && host->partition == 0 && set_thread_isolation(t->hdbc, info, &t->diag) != 0)
            rc = c.report(t, DBU_CONNECT);
    }
    if (rc == 0) statement_log(c, t);
    if (rc == 0) rc = log_when_debugging(c, t);
    // Any failure frees what was allocated so far, and the close is traced as duyotcls.
    if (rc != 0) {
        c.trace_entry("duyotcls");
        (void)close_steps(c);
    }
    // rc_word gives the traced form of the return status.
    c.trace("%s: Exit duyotopn, rc = 0x%.8x", "SQLSRV", rc_word(rc));
    return rc;
}

int32_t duyotcls(stmt_ctx* ctx, yot_host_thread* host) {
    const yot_info* info = host->read ? host->read->info : nullptr;
    thread_call c{ctx, host, module_host(), static_cast<dbconstr*>(ctx->conn->pdbconstr), info};
    c.trace_entry("duyotcls");
    // An unreadable read info fails before anything is freed.
    if (!info) return HOST_EBADARG;
    return close_steps(c);
}

/*
 * Holds one PostgreSQL transaction open on the library's connection for the whole threaded read
 * and passes its exported snapshot to the partitions through the shared yot_info.
 * yot_snapshot_begin turns autocommit off, or commits pending work, and sets the isolation level.
 * It then exports the snapshot and, when threads make their own connections, stores the SET
 * TRANSACTION SNAPSHOT text; any failure undoes these steps and refuses the partitioning. Each
 * thread calls yot_snapshot_connect after it connects and yot_snapshot_take before its SELECT, and
 * both return at once when that text is empty. At release, yot_snapshot_end closes the transaction
 * and restores the level, guided by saved_autocommit and snapshot_level, which are -1 when there
 * is nothing to undo.
 */
#include "engine/query/yot_snapshot.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/literal_rule.h"
#include "engine/core/settings_call.h"
#include "engine/query/threaded_read.h"
#include "engine/query/yot_thread.h"
#include "records/driver_records.h"
#include "records/yot_info.h"
#include "host/module_globals.h"

namespace {

// ODBC connection attribute codes and the isolation values SQL_TXN_REPEATABLE_READ and
// SQL_TXN_SERIALIZABLE.
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t ATTR_TXN_ISOLATION = 108;
constexpr int32_t REPEATABLE_READ = 4, SERIALIZABLE = 8;
// SQL_C_CHAR, SQL_CLOSE, SQL_DROP and SQL_NTS, as ODBC defines them.
constexpr int32_t C_CHAR = 1;
constexpr int32_t FREE_CLOSE = 0, FREE_DROP = 1;
constexpr int32_t NTS = -3;
// Holds the exported name plus its terminator; a name of 64 bytes or more counts as no name.
constexpr int SNAPSHOT_NAME_BYTES = 64;
constexpr int SLOT_DUFORC = 543;
using stmt_op_fn = int32_t (*)(stmt_ctx* ctx);

// ODBC passes integer attribute values in the pointer argument itself.
void* as_value(intptr_t v) { return reinterpret_cast<void*>(v); }

int32_t set_attr(const raw_odbc_ops& raw, void* hdbc, int32_t attribute, intptr_t value, diag_record* diag) {
    return raw.set_connect_attr(hdbc, attribute, as_value(value), ODBC_INTEGER_VALUE, diag);
}

// The name of the transaction's snapshot, which other sessions can take
// while the transaction lasts; false when the server gives none.
bool export_snapshot(const raw_odbc_ops& raw, void* hdbc, char* name, diag_record* diag) {
    void* hstmt = nullptr;
    if (!odbc_ok(raw.alloc_stmt(hdbc, &hstmt, diag))) return false;
    char query[] = "SELECT pg_export_snapshot()";
    int64_t indicator = -1;
    // The indicator starts at -1, the null-data value, so a NULL result also fails the check
    // below. A name is accepted only when 1 to 63 bytes came back, so it and its terminator fit in
    // the buffer.
    const bool named = odbc_ok(raw.exec_direct(hstmt, reinterpret_cast<unsigned char*>(query), NTS, diag)) &&
                       odbc_ok(raw.bind_col(hstmt, 1, C_CHAR, name, SNAPSHOT_NAME_BYTES, &indicator, diag)) &&
                       odbc_ok(raw.fetch(hstmt, diag)) && indicator > 0 && indicator < SNAPSHOT_NAME_BYTES;
    (void)raw.free_stmt(hstmt, FREE_DROP, nullptr);
    return named;
}

// SET TRANSACTION SNAPSHOT with the name as a string literal.
bool take_statement(const conn_block* conn, const char* name, char* out) {
    const literal_rule rule = literal_rule_of(conn);
    std::string text = "SET TRANSACTION SNAPSHOT '";
    // Each character the literal rule doubles, such as a quote, is written twice so that the name
    // stays one string literal.
    for (const char* p = name; *p; ++p) {
        text += *p;
        if (rule.doubled(*p)) text += *p;
    }
    text += "'";
    // The statement and its terminator must fit in snapshot_take, or the caller refuses the read.
    if (text.size() >= static_cast<size_t>(YOT_SNAPSHOT_TAKE_BYTES)) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Runs the commit operation that the connection's vector holds at this slot.
int32_t commit(stmt_ctx* ctx) { return ctx->conn->vector->op<stmt_op_fn>(SLOT_DUFORC)(ctx); }

// The read's transaction ends; it read and changed nothing. Autocommit on
// ends it where the connection had autocommit, else a commit.
void end_transaction(stmt_ctx* ctx, dbconstr* record, const yot_info* info) {
    // Turning autocommit back on commits the open transaction. With -1, begin never opened a
    // transaction, so nothing is done.
    if (info->saved_autocommit == 1) (void)set_attr(info->raw, record->hdbc, ATTR_AUTOCOMMIT, 1, nullptr);
    else if (info->saved_autocommit == 0) (void)commit(ctx);
}

// Sets the first message parameter, adding the driver's diagnostic text only when some came back.
int32_t refuse(const char* why, const char* detail, int32_t detail_length) {
    std::string text = why;
    if (detail_length > 0) text += ": " + std::string(detail, static_cast<size_t>(detail_length));
    host_call<svc::set_msg_params>(module_host(), 1, text.data(), static_cast<int32_t>(text.size()));
    return YOT_PARTITION_REFUSED;
}

}  // namespace

int32_t yot_snapshot_begin(stmt_ctx* ctx, dbconstr* record, yot_info* info) {
    // Reset first, so that on other data sources, or after a refusal, the end and the thread calls
    // find nothing to undo or take.
    info->snapshot_take[0] = '\0';
    info->snapshot_level = -1;
    info->saved_autocommit = -1;
    const dbms_info* dbms = record ? record->dbms_info : nullptr;
    if (!record || !record->hdbc || !dbms || !(dbms->dbms_type & DBMS_POSTGRESQL)) return 0;
    const raw_odbc_ops& raw = info->raw;
    void* hdbc = record->hdbc;
    char text[YOT_DIAG_TEXT_BYTES] = {};
    int32_t length = 0;
    diag_record diag{};
    diag.msg_text = text;
    diag.msg_length = &length;

    // A serializable transaction takes only a serializable one's snapshot;
    // any weaker level asked for reads one state at REPEATABLE READ.
    const int32_t level = info->isolation == SERIALIZABLE ? SERIALIZABLE : REPEATABLE_READ;
    int32_t autocommit = 1, isolation = -1;
    // If autocommit cannot be read it is taken as on. If the level cannot be read it stays -1, and
    // the failure path then leaves the level alone.
    if (!odbc_ok(raw.get_connect_attr(hdbc, ATTR_AUTOCOMMIT, &autocommit, sizeof autocommit, &diag))) autocommit = 1;
    if (!odbc_ok(raw.get_connect_attr(hdbc, ATTR_TXN_ISOLATION, &isolation, sizeof isolation, &diag))) isolation = -1;
    if (autocommit != 0) {
        if (!odbc_ok(set_attr(raw, hdbc, ATTR_AUTOCOMMIT, 0, &diag)))
            return refuse("the library's connection cannot hold one transaction for the read", text, length);
    } else {
        // A level is set between transactions: pending work is committed
        // first, as an update open does before it sets its level.
        const int32_t committed = commit(ctx);
        if (committed != 0) return committed;
    }
    // 1 means begin turned autocommit off and must turn it back on; 0 means it was already off, so
    // the end commits instead.
    info->saved_autocommit = autocommit != 0 ? 1 : 0;
    char name[SNAPSHOT_NAME_BYTES] = {};
    const char* why = nullptr;
    if (!odbc_ok(set_attr(raw, hdbc, ATTR_TXN_ISOLATION, level, &diag)))
        why = "the library's connection cannot read at the level of one snapshot";
    else if (!export_snapshot(raw, hdbc, name, &diag))
        why = "the data source exports no snapshot for the partitions to share";
    else if (info->connection_mode == 1 && !take_statement(ctx->conn, name, info->snapshot_take))
        why = "the data source's snapshot name is too long";
    if (why) {
        info->snapshot_take[0] = '\0';
        end_transaction(ctx, record, info);
        // The level goes back to its earlier value only if that value was read.
        if (isolation != -1) (void)set_attr(raw, hdbc, ATTR_TXN_ISOLATION, isolation, nullptr);
        info->saved_autocommit = -1;
        return refuse(why, text, length);
    }
    info->snapshot_level = level;
    // A level that save_connection_settings already read is kept; otherwise the level found here
    // is saved.
    if (info->saved_isolation == -1) info->saved_isolation = isolation;
    // A thread's own connection takes the level; the shared connection's
    // one transaction has it already, and it cannot change there now.
    info->isolation = info->connection_mode == 1 ? level : -1;
    return 0;
}

void yot_snapshot_end(stmt_ctx* ctx, dbconstr* record, yot_info* info) {
    // Returns at once unless begin got as far as setting the level and exporting the snapshot.
    if (info->snapshot_level == -1 || !record || !record->hdbc) return;
    end_transaction(ctx, record, info);
    if (info->saved_isolation != -1)
        (void)set_attr(info->raw, record->hdbc, ATTR_TXN_ISOLATION, info->saved_isolation, nullptr);
    info->snapshot_level = -1;
    info->saved_autocommit = -1;
}

int32_t yot_snapshot_connect(void* hdbc, const yot_info* info, diag_record* diag) {
    if (!info->snapshot_take[0]) return 0;
    // Autocommit is off so that the snapshot statement and the later SELECT run in one
    // transaction.
    const int32_t rc = set_attr(info->raw, hdbc, ATTR_AUTOCOMMIT, 0, diag);
    return odbc_ok(rc) ? 0 : rc;
}

int32_t yot_snapshot_take(void* hstmt, const yot_info* info, diag_record* diag) {
    if (!info->snapshot_take[0]) return 0;
    char statement[YOT_SNAPSHOT_TAKE_BYTES];
    // The statement is copied into a writable buffer, because exec_direct takes a non-const
    // pointer.
    std::memcpy(statement, info->snapshot_take, sizeof statement);
    const int32_t rc = info->raw.exec_direct(hstmt, reinterpret_cast<unsigned char*>(statement), NTS, diag);
    if (!odbc_ok(rc)) return rc;
    (void)info->raw.free_stmt(hstmt, FREE_CLOSE, diag);
    return 0;
}

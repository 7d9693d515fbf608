// The utility connection and statements of a library, and the disconnect.
#include <algorithm>
#include <cstring>

#include "engine/core/connect.h"
#include "engine/core/connect_text.h"
#include "engine/core/connect_turns.h"
#include "engine/core/func_map.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr char k_prefix[] = "SQLSRV";
// ODBC's values: SQL_DROP for SQLFreeStmt, SQL_COMMIT for SQLEndTran, and SQL_ATTR_AUTOCOMMIT and
// SQL_IS_INTEGER for SQLGetConnectAttr.
constexpr int32_t SQL_DROP_OPTION = 1;
constexpr int32_t SQL_COMMIT_COMPLETION = 0;
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t IS_INTEGER = -6;

// SQL_SUCCESS (0) and SQL_SUCCESS_WITH_INFO (1) count as success; any other code, such as
// SQL_ERROR (-1), does not.
bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }




engine_ctx* engine_of(const conn_block* conn) { return static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)); }

// Points the record's text and length at the connection's error block, so every record made this
// way writes into the same buffer. The rest of the record starts zeroed.
void diag_on_block(diag_record* diag, conn_block* conn) {
    std::memset(diag, 0, sizeof *diag);
    diag->msg_text = conn->error.diag_text;
    diag->msg_length = &conn->error.diag_length;
}

// The second connection logs in with exactly what made the main one: the
// options' own connection string lacks the UID and PWD the main connection
// added to it, and a completed string may be cut or leave the password out.
int32_t connect_utility(conn_block* conn, dbconstr* rec, const char* login, diag_record* diag) {
    const host_vector* hv = module_host();
    engine_ctx* ctx = engine_of(conn);
    const driver_connect_turn turn;
    // With a login string the connection is made through SQLDriverConnect; otherwise SQLConnect
    // takes the record's DSN, user and password.
    if (login) {
        char out[CONN_TEXT_MAX + 1] = {};
        int16_t out_length = 0;
        const int32_t rc = odbc_call<ov_driverconnect_fn>(hv, OV_SQLDRIVERCONNECT, conn, ctx->henv, rec->hdbc_util,
                                                          login, out, CONN_TEXT_MAX + 1, &out_length, 0, diag);
        // The completed string is never read; clearing it keeps whatever the driver wrote back,
        // credentials included, from staying on the stack.
        std::memset(out, 0, sizeof out);
        return rc;
    }
    return odbc_call<ov_connect_fn>(hv, OV_SQLCONNECT, conn, ctx->henv, rec->hdbc_util, rec->uid.text,
                                    rec->uid.length, rec->pwd.text, rec->pwd.length, rec->dsn.text, 0, diag);
}

}  // namespace

int32_t open_utility_connection(conn_block* conn, const char* login, diag_record* diag) {
    const host_vector* hv = module_host();
    auto* rec = static_cast<dbconstr*>(conn->pdbconstr);
    // Bit 0 decides whether utility work gets a second connection of its own. Without it,
    // hdbc_util is the main hdbc itself.
    const bool unique = (conn->unique_connection & 1) != 0;
    int32_t rc = 0;
    if (!unique) {
        rec->hdbc_util = rec->hdbc;
    } else {
        rc = odbc_call<ov_allochandle_dbc_fn>(hv, OV_SQLALLOCHANDLE_DBC, engine_of(conn)->henv, &rec->hdbc_util, diag);
        if (!odbc_ok(rc)) {
            // Nulled so that the free and disconnect steps never touch a handle that was not made.
            rec->hdbc_util = nullptr;
            return rc;
        }
        rc = connect_utility(conn, rec, login, diag);
        if (!odbc_ok(rc)) {
            // The call layer freed the handle with the failed connect.
            rec->hdbc_util = nullptr;
            return rc;
        }
    }
    rc = odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, rec->hdbc_util, &rec->hstmt_util, -1, diag);
    if (!odbc_ok(rc)) rec->hstmt_util = nullptr;
    if (!unique) {
        // On a shared connection both statement pointers are one handle, or null if its allocation
        // failed. free_utility_statements drops it once.
        rec->hstmt_main = rec->hstmt_util;
    } else if (odbc_ok(rc)) {
        rc = odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, rec->hdbc, &rec->hstmt_main, -1, diag);
        if (!odbc_ok(rc)) rec->hstmt_main = nullptr;
    }
    return static_cast<int16_t>(rc);
}

int32_t free_utility_statements(conn_block* conn, diag_record* diag) {
    const host_vector* hv = module_host();
    auto* rec = static_cast<dbconstr*>(conn->pdbconstr);
    if (!rec) return 0;
    // hstmt_main is dropped only when it differs from hstmt_util, which the next step drops, so a
    // shared handle is never dropped twice.
    if (rec->hstmt_main && rec->hstmt_main != rec->hstmt_util)
        odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, rec->hstmt_main, SQL_DROP_OPTION, 0, diag);
    rec->hstmt_main = nullptr;
    if (rec->hstmt_util) odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, rec->hstmt_util, SQL_DROP_OPTION, 0, diag);
    rec->hstmt_util = nullptr;
    // Disconnects only a second connection made for utility work; a shared one is the main hdbc,
    // which dudisconnect disconnects itself.
    if (rec->hdbc_util && rec->hdbc_util != rec->hdbc && (conn->unique_connection & 1)) {
        const driver_connect_turn turn;
        odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, rec->hdbc_util, diag);
    }
    rec->hdbc_util = nullptr;
    return 0;
}

// Commits an open manual transaction, frees the utility handles, disconnects, and frees the
// environment for the last connection. It then releases the record and the function map, whatever
// failed along the way.
int32_t dudisconnect(conn_block* conn) {
    if (!conn || !conn->vector) return HOST_EBADARG;
    const host_vector* hv = module_host();
    diag_record diag;
    diag_on_block(&diag, conn);
    engine_ctx* ctx = engine_of(conn);
    auto* rec = static_cast<dbconstr*>(conn->pdbconstr);
    int32_t failure = 0;
    // A failed commit is reported once the disconnect is done: the session
    // must not stay behind because its last transaction did.
    int32_t commit_failure = 0;
    diag_record commit_diag;
    diag_on_block(&commit_diag, conn);
    // Both diag records write into the connection's error block, so the commit's message is copied
    // here before the later calls overwrite it.
    char commit_text[ERRBLOCK_DIAG_BYTES];
    int32_t commit_length = 0;
    if (ctx && ctx->henv && rec) {
        int32_t autocommit = 1;
        // With no main handle rc is -1, so no commit is tried.
        int32_t rc = rec->hdbc ? odbc_call<ov_getconnectattr_fn>(hv, OV_SQLGETCONNECTATTR, rec->hdbc, ATTR_AUTOCOMMIT,
                                                                 &autocommit, IS_INTEGER, &diag)
                               : -1;
        if (odbc_ok(rc) && autocommit == 0) {
            rc = odbc_call<ov_endtran_fn>(hv, OV_SQLENDTRAN, conn, ctx->henv, rec->hdbc, SQL_COMMIT_COMPLETION,
                                       &commit_diag);
            if (!odbc_ok(rc)) {
                commit_failure = rc;
                // Clamped to the size of commit_text, so a longer block length copies only what
                // the buffer holds.
                commit_length = std::min<int32_t>(conn->error.diag_length, sizeof commit_text);
                if (commit_length > 0) std::memcpy(commit_text, conn->error.diag_text, static_cast<size_t>(commit_length));
            }
        }
        // hstmt_main is a statement of the main hdbc, so it is dropped before that connection is
        // disconnected.
        if (rec->hstmt_util || rec->hdbc_util) free_utility_statements(conn, &diag);
        // A LIB_DUMMY_CONNECT entry of YES makes the disconnect's own result count as success.
        const bool dummy = conn_entry_is(conn_driver_entry(conn, LIB_DUMMY_CONNECT), "YES");
        rc = 0;
        if (rec->hdbc) {
            const driver_connect_turn turn;
            rc = odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, rec->hdbc, &diag);
        }
        rec->hdbc = nullptr;
        // Clearing bit 0 turns SQL_SUCCESS_WITH_INFO (1) into 0 and keeps errors nonzero:
        // SQL_ERROR (-1) becomes -2.
        failure = dummy ? 0 : (rc & ~1);
        if (failure == 0) {
            if (host_trace_on(hv, TRACE_DRIVER))
                host_call<svc::trace_printf>(hv, "%s: Successful disconnection, connection id %d", k_prefix,
                                             conn->connection_number);
            // The environment is shared by the engine's connections and is freed only when the
            // count shows this is the last one.
            if (reinterpret_cast<intptr_t>(conn->vector->slot(SLOT_ENG_CONNECTION_COUNT)) <= 1) {
                failure = odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, ctx->henv, &diag) & ~1;
                // A handle the driver manager kept is still the engine's.
                if (failure == 0) {
                    ctx->henv = nullptr;
                    if (host_trace_on(hv, TRACE_DRIVER))
                        host_call<svc::trace_printf>(hv, "%s: Successful CLI free environment from connection %d",
                                                     k_prefix, conn->connection_number);
                }
            }
        }
    }
    // The record is released even when the commit or the disconnect failed. It is zeroed first and
    // handed back to the pool with its size.
    if (rec) {
        conn_slots_free(conn, rec);
        std::memset(rec, 0, sizeof *rec);
        pool_free(conn->pool, rec, sizeof *rec);
    }
    conn->pdbconstr = nullptr;
    free_func_map(conn);
    if (failure == 0 && commit_failure == 0) return 0;
    // When both the commit and the disconnect failed, the disconnect's diagnostics are reported
    // and the commit's are dropped.
    const diag_record& cause = failure != 0 ? diag : commit_diag;
    if (failure == 0) {
        // The commit's text is in the block; the disconnect's own calls
        // succeeded and left nothing there.
        if (commit_length > 0) std::memcpy(conn->error.diag_text, commit_text, static_cast<size_t>(commit_length));
        conn->error.diag_length = commit_length;
    }
    conn->error.native_error = cause.native_error;
    std::memcpy(conn->error.sqlstate, cause.sqlstate, sizeof conn->error.sqlstate);
    conn->error.kind = ERRKIND_ODBC;
    // The error formatter in the vector may be absent. A nonzero answer from it is returned in
    // place of the status below.
    const auto format = conn->vector->op<int32_t (*)(dbms_vector*, dbms_error_block*)>(SLOT_ENG_FORMAT_ERROR);
    const int32_t answer = format ? format(conn->vector, &conn->error) : 0;
    if (answer != 0) return answer;
    host_call<svc::set_msg_params>(hv, 1, conn->error.msg_text, conn->error.msg_length);
    // A commit the data source refused lost the transaction's changes: the
    // status names the commit, not the disconnect that went well.
    return failure == 0 ? DBU_COMMIT : DBU_DISCONNECT;
}

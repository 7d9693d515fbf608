// The decorating odbc_vector (emulating_vector.h).
#include "platform/emulate/emulating_vector.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "host/host_services.h"
#include "records/driver_records.h"
#include "platform/emulate/emulated_worker.h"
#include "platform/emulate/positioned_rows.h"
#include "platform/host/standin.h"

namespace emulate {
namespace {

// A type list served in place of the real one, on one statement handle.
struct type_cursor {
    // Bindings keyed by column number. They are kept here and never passed to the real driver;
    // fetch writes each served type row into them.
    std::map<int32_t, column_binding> bindings;
    // Index of the next row of the answers' type list; once it reaches the list's size, fetch
    // returns SQL_NO_DATA.
    size_t next_row = 0;
};

// One emulation at a time: bind fills this and refuses a second bind, and unbind restores the
// engine's vector and drops the answers and the type lists.
struct state {
    bool bound = false;
    answers a;
    const odbc_vector* real_block = nullptr;  // the module's own, bound again at unbind
    // Copy of the engine's vector taken at bind. real_slot calls through it, so replacing slots in
    // own never redirects a real routine.
    odbc_vector real{};
    // The vector bound in the engine's place: a copy of real with this file's routines in some of
    // its slots.
    odbc_vector own{};
    std::mutex mutex;  // guards cursors and the plain handles
    std::map<void*, type_cursor> cursors;
    // Connections to a data source other than PostgreSQL, and their
    // statements: they answer as themselves.
    std::set<void*> plain_dbc, plain_stmt;
};
state g;

// Casts the stored pointer to whatever routine type the caller names, so that type must match the
// slot's routine.
template <typename Fn>
Fn real_slot(int slot) {
    return reinterpret_cast<Fn>(g.real.slot[slot]);
}

bool plain_connection(void* hdbc) {
    std::lock_guard lock(g.mutex);
    return g.plain_dbc.count(hdbc) != 0;
}
bool plain_conn(const conn_block* conn) {
    // A null conn, or one without a connection record, counts as not plain and is emulated.
    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    return record && plain_connection(record->hdbc);
}

// A connection made: one to another DBMS than PostgreSQL stays plain.
int32_t connected(conn_block* conn, void* hdbc, int32_t rc) {
    // Only a successful connect is checked. Because is_postgresql answers true when its own query
    // fails, a connection whose DBMS name cannot be read is emulated.
    if (SQL_SUCCEEDED(rc) && !is_postgresql(real_slot<ov_getinfo_fn>(OV_SQLGETINFO), conn)) {
        std::lock_guard lock(g.mutex);
        g.plain_dbc.insert(hdbc);
    }
    return rc;
}

int32_t connect(conn_block* conn, void* henv, void* hdbc, const char* user, int32_t user_length, const char* password,
                int32_t password_length, const char* dsn, int32_t dsn_length, diag_record* diag) {
    return connected(conn, hdbc, real_slot<ov_connect_fn>(OV_SQLCONNECT)(conn, henv, hdbc, user, user_length, password,
                                                                   password_length, dsn, dsn_length, diag));
}

int32_t driverconnect(conn_block* conn, void* henv, void* hdbc, const char* connect_in, char* connect_out,
                      int32_t out_capacity, int16_t* out_length, int32_t completion, diag_record* diag) {
    return connected(conn, hdbc, real_slot<ov_driverconnect_fn>(OV_SQLDRIVERCONNECT)(conn, henv, hdbc, connect_in, connect_out,
                                                                               out_capacity, out_length, completion,
                                                                               diag));
}

int32_t disconnect(void* hdbc, diag_record* diag) {
    {
        std::lock_guard lock(g.mutex);
        // The connection's mark goes before the real disconnect. Its statements stay in plain_stmt
        // until each is freed with SQL_DROP.
        g.plain_dbc.erase(hdbc);
    }
    return real_slot<ov_disconnect_fn>(OV_SQLDISCONNECT)(hdbc, diag);
}

int32_t allocstmt(void* hdbc, void** hstmt, int32_t number, diag_record* diag) {
    const int32_t rc = real_slot<ov_allochandle_stmt_fn>(OV_SQLALLOCHANDLE_STMT)(hdbc, hstmt, number, diag);
    // A handle freed without this vector may come back at the same address.
    if (SQL_SUCCEEDED(rc) && hstmt) forget_statement(*hstmt);
    // A statement allocated on a plain connection is marked, so every routine that asks
    // passes_through hands it straight to the real driver.
    if (SQL_SUCCEEDED(rc) && hstmt && plain_connection(hdbc)) {
        std::lock_guard lock(g.mutex);
        g.plain_stmt.insert(*hstmt);
    }
    return rc;
}

// Drops any served type list on the handle, together with its bindings; afterwards bindcol and
// fetch on it go to the real driver.
void forget_cursor(void* hstmt) {
    std::lock_guard lock(g.mutex);
    g.cursors.erase(hstmt);
}

// The data source the emulation runs on cuts a longer name without a word
// (PostgreSQL keeps 63 bytes): a name limit is never answered past what it
// holds, so the engine refuses such a name instead of acting on the cut one.
std::optional<uint32_t> held_name_length(conn_block* conn, int32_t info_type) {
    // Only the three name-length limits are capped; every other info type is answered uncapped.
    if (info_type != SQL_MAX_TABLE_NAME_LEN && info_type != SQL_MAX_COLUMN_NAME_LEN &&
        info_type != SQL_MAX_SCHEMA_NAME_LEN)
        return std::nullopt;
    uint16_t held = 0;
    int16_t held_length = 0;
    diag_record quiet{};
    // A private diagnostic record keeps this probe from leaving messages on the caller's. The
    // limit is read as a 16-bit value.
    const int32_t rc = real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, &held, sizeof held, &held_length, &quiet);
    // A failed probe, or a limit of 0 (none given), leaves the answer as it is.
    if (!SQL_SUCCEEDED(rc) || held == 0) return std::nullopt;
    return held;
}

int32_t getinfo(conn_block* conn, int32_t info_type, void* buffer, int32_t capacity, int16_t* length,
                diag_record* diag) {
    if (plain_conn(conn)) return real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, buffer, capacity, length, diag);
    info_value named;
    const info_value* v = nullptr;
    // The data source name always comes from the answers, as text; other info types are looked up
    // in the answers' info map.
    if (info_type == SQL_DATA_SOURCE_NAME) {
        named = text(g.a.data_source_name);
        v = &named;
    } else if (auto it = g.a.info.find(info_type); it != g.a.info.end()) {
        v = &it->second;
    }
    if (!v) return real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, buffer, capacity, length, diag);
    // For example, answers of 128 bytes on a source that holds 63 give 63. An answer at or below
    // the held limit stands.
    if (const auto held = held_name_length(conn, info_type); held && *held < v->number) {
        named = u16(*held);
        v = &named;
    }
    return put_info(*v, buffer, capacity, length, diag);
}

int32_t getfunctions(void* hdbc, int32_t function_id, uint16_t* supported, diag_record* diag) {
    auto it = g.a.functions.find(function_id);
    // A function missing from the answers, or one asked on a plain connection, is answered by the
    // real driver; otherwise the answers' flag becomes SQL_TRUE or SQL_FALSE.
    if (it == g.a.functions.end() || plain_connection(hdbc))
        return real_slot<ov_getfunctions_fn>(OV_SQLGETFUNCTIONS)(hdbc, function_id, supported, diag);
    *supported = it->second ? SQL_TRUE : SQL_FALSE;
    return SQL_SUCCESS;
}

int32_t gettypeinfo(void* hstmt, int32_t data_type, diag_record* diag) {
    // Only the full list is served from the answers. A single type, a missing list or a plain
    // statement is asked of the real driver.
    if (!g.a.types || data_type != SQL_ALL_TYPES || passes_through(hstmt))
        return real_slot<ov_gettypeinfo_fn>(OV_SQLGETTYPEINFO)(hstmt, data_type, diag);
    std::lock_guard lock(g.mutex);
    // Nothing runs on the real handle. Any earlier list on the handle is replaced, starting again
    // at row 0 with no bindings.
    g.cursors[hstmt] = type_cursor{};
    return SQL_SUCCESS;
}

int32_t bindcol(void* hstmt, int32_t column, int32_t c_type, void* target, int64_t length, int64_t* indicator,
                diag_record* diag) {
    {
        std::lock_guard lock(g.mutex);
        if (auto it = g.cursors.find(hstmt); it != g.cursors.end()) {
            // Binding the same column again replaces the earlier binding.
            it->second.bindings[column] = column_binding{c_type, target, length, indicator};
            return SQL_SUCCESS;
        }
    }
    return real_slot<ov_bindcol_fn>(OV_SQLBINDCOL)(hstmt, column, c_type, target, length, indicator, diag);
}

int32_t fetch(stmt_ctx* ctx, void* hstmt, diag_record* diag) {
    {
        std::lock_guard lock(g.mutex);
        if (auto it = g.cursors.find(hstmt); it != g.cursors.end()) {
            type_cursor& c = it->second;
            if (c.next_row >= g.a.types->size()) return SQL_NO_DATA;
            put_type_row(c.bindings, (*g.a.types)[c.next_row++]);
            return SQL_SUCCESS;
        }
    }
    // Only a real fetch that succeeds is reported to row_fetched.
    const int32_t rc = real_slot<ov_fetch_fn>(OV_SQLFETCH)(ctx, hstmt, diag);
    if (SQL_SUCCEEDED(rc)) row_fetched(hstmt);
    return rc;
}

int32_t freestmt(conn_block* conn, void* hstmt, int32_t option, int32_t number, diag_record* diag) {
    // The list and its bindings (never passed on) are gone with any free.
    forget_cursor(hstmt);
    // SQL_DROP frees the handle, so its statement records and its plain mark go too, since the
    // address may come back. Other free options keep them.
    if (option == SQL_DROP) {
        forget_statement(hstmt);
        std::lock_guard lock(g.mutex);
        g.plain_stmt.erase(hstmt);
    }
    return real_slot<ov_freestmt_fn>(OV_SQLFREESTMT)(conn, hstmt, option, number, diag);
}

// The text PostgreSQL runs for the one the driver wrote, or nullopt.
std::optional<std::string> emulated_text(void* hstmt, std::string_view written) {
    // The steps run in order: current_of_as_address, then the answers' rewrite of that result or
    // of the written text, then select_with_row_address, which sees both the written text and the
    // text so far. A step returning nullopt keeps the previous text, and nullopt overall means no
    // step changed it.
    if (!g.a.rewrite || passes_through(hstmt)) return std::nullopt;
    std::optional<std::string> t = current_of_as_address(written);
    if (std::optional<std::string> r = g.a.rewrite(t ? std::string_view(*t) : written)) t = std::move(r);
    if (std::optional<std::string> s = select_with_row_address(hstmt, written, t ? std::string_view(*t) : written))
        t = std::move(s);
    return t;
}

// The text to run, or false when the driver's own stands.
bool rewritten(void* hstmt, const char* text, int32_t length, std::string* out) {
    if (!text) return false;
    // A negative length means the text is null-terminated.
    const size_t n = length >= 0 ? static_cast<size_t>(length) : std::strlen(text);
    std::optional<std::string> t = emulated_text(hstmt, std::string_view(text, n));
    if (!t) return false;
    *out = std::move(*t);
    return true;
}

int32_t numresultcols(void* hstmt, int16_t* count, diag_record* diag) {
    const int32_t rc = real_slot<ov_numresultcols_fn>(OV_SQLNUMRESULTCOLS)(hstmt, count, diag);
    // The real driver's count passes through visible_columns before the caller sees it.
    if (SQL_SUCCEEDED(rc) && count) *count = visible_columns(hstmt, *count);
    return rc;
}

int32_t prepare(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, diag_record* diag) {
    // A prepare or execute ends any served type list on the handle, so later fetches reach the
    // real driver.
    forget_cursor(hstmt);
    std::string own;
    if (!rewritten(hstmt, text, length, &own)) return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, text, length, diag);
    // The text stays registered for the length of the real call. If the real slot hands it to the
    // worker, worker_request runs it without rewriting it a second time.
    const handed_text handed(own);
    return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, own.c_str(), static_cast<int32_t>(own.size()),
                                                      diag);
}

int32_t execdirect(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                   int32_t display_length, diag_record* diag) {
    forget_cursor(hstmt);
    std::string own;
    if (!rewritten(hstmt, text, length, &own))
        return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, text, length, display, display_length,
                                                                diag);
    // When no display text is given, the driver's written text is passed as the display text in
    // place of the rewritten one.
    if (display_length == 0) {
        display = text;
        display_length = length >= 0 ? length : static_cast<int32_t>(std::strlen(text));
    }
    const handed_text handed(own);
    return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, own.c_str(), static_cast<int32_t>(own.size()),
                                                            display, display_length, diag);
}

// The worker runs the rewritten texts too: a statement of a connection
// to another DBMS is the driver's own.
int16_t worker_request(const stmt_worker_record* w) {
    // emulated_text checks passes_through itself, so a plain statement's text runs unrewritten on
    // the worker too.
    const auto rewrite = [w](std::string_view sql) { return emulated_text(w->req_hstmt, sql); };
    return run_request_rewritten(w, rewrite, real_slot<ov_collect_diag_fn>(OV_COLLECT_DIAG_SERVICE));
}
int32_t worker_routine(stmt_worker_record* w) { return run_worker(w, &worker_request); }
// Installed in the vector only when the answers carry a rewrite.
stmt_worker_fn get_worker() { return &worker_routine; }

int32_t gtsch(void* hstmt, optpair* libname_opts, host_pool* pool) {
    if (passes_through(hstmt)) return real_slot<ov_du_gtsch_fn>(OV_DU_GTSCH)(hstmt, libname_opts, pool);
    return g.a.default_schema(hstmt, libname_opts, pool);
}
int32_t gssv(void* hstmt, uint32_t* dbms_type) {
    if (passes_through(hstmt)) return real_slot<ov_du_gssv_fn>(OV_DU_GSSV)(hstmt, dbms_type);
    return g.a.server_edition(hstmt, dbms_type);
}

}  // namespace

int32_t bind(answers a) {
    // Returns -1 when already bound, when the host has no ODBC service group, or when the vector
    // found there has no getinfo routine.
    if (g.bound) return -1;
    void* const* table = standin::host()->groups[ODBC_SERVICE_GROUP];
    if (!table) return -1;
    // The vector block is read from three pointer slots before the service group's table.
    const auto* real = reinterpret_cast<const odbc_vector*>(table - 3);
    if (!real->slot[OV_SQLGETINFO]) return -1;
    g.real_block = real;
    g.real = *real;
    g.a = std::move(a);
    // Records left by any earlier binding go, so no handle starts out marked plain or with a
    // served list.
    g.cursors.clear();
    g.plain_dbc.clear();
    g.plain_stmt.clear();
    g.own = g.real;
    g.own.slot[OV_SQLCONNECT] = reinterpret_cast<const void*>(&connect);
    g.own.slot[OV_SQLDRIVERCONNECT] = reinterpret_cast<const void*>(&driverconnect);
    g.own.slot[OV_SQLDISCONNECT] = reinterpret_cast<const void*>(&disconnect);
    g.own.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&allocstmt);
    g.own.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&getinfo);
    g.own.slot[OV_SQLGETFUNCTIONS] = reinterpret_cast<const void*>(&getfunctions);
    g.own.slot[OV_SQLGETTYPEINFO] = reinterpret_cast<const void*>(&gettypeinfo);
    g.own.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&bindcol);
    g.own.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&fetch);
    g.own.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&freestmt);
    g.own.slot[OV_SQLNUMRESULTCOLS] = reinterpret_cast<const void*>(&numresultcols);
    g.own.slot[OV_SQLPREPARE] = reinterpret_cast<const void*>(&prepare);
    g.own.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&execdirect);
    // These three slots are replaced only when the answers supply the routine; otherwise the real
    // routine stays in own.
    if (g.a.rewrite) g.own.slot[OV_GET_STMT_WORKER] = reinterpret_cast<const void*>(&get_worker);
    if (g.a.default_schema) g.own.slot[OV_DU_GTSCH] = reinterpret_cast<const void*>(&gtsch);
    if (g.a.server_edition) g.own.slot[OV_DU_GSSV] = reinterpret_cast<const void*>(&gssv);
    g.bound = true;
    // The engine gets own only after g holds the answers and own is complete.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &g.own);
    return 0;
}

void unbind() {
    if (!g.bound) return;
    // The real vector again, as the engine bound it.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, g.real_block);
    // plain_dbc and plain_stmt are kept here; the next bind clears them.
    g.bound = false;
    g.a = answers{};
    std::lock_guard lock(g.mutex);
    g.cursors.clear();
}

bool bound() { return g.bound; }

bool passes_through(void* hstmt) {
    std::lock_guard lock(g.mutex);
    return g.plain_stmt.count(hstmt) != 0;
}

bool is_postgresql(ov_getinfo_fn real_getinfo, conn_block* conn) {
    char name[64] = {};
    int16_t length = 0;
    diag_record quiet{};
    // The capacity passed is one byte short of the buffer, so the name stays terminated for
    // strcmp. A failed query counts as PostgreSQL.
    if (!SQL_SUCCEEDED(real_getinfo(conn, SQL_DBMS_NAME, name, sizeof name - 1, &length, &quiet))) return true;
    // The name must match exactly, case included.
    return std::strcmp(name, "PostgreSQL") == 0;
}
const answers& current() { return g.a; }
const odbc_vector& real() { return g.real; }

void override_slot(int slot, const void* fn) {
    // An out-of-range slot or a null routine is ignored. Only own changes, so the real routine
    // stays reachable through real().
    if (slot >= 0 && slot < ODBC_VECTOR_SLOTS && fn) g.own.slot[slot] = fn;
}

// Returns null for a slot out of range.
const void* bound_slot(int slot) { return slot >= 0 && slot < ODBC_VECTOR_SLOTS ? g.own.slot[slot] : nullptr; }

}  // namespace emulate

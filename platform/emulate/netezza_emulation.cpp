/*
 * Decorates the ODBC layer's bound vector so that a PostgreSQL data source answers as Netezza.
 * netezza_install copies every slot of the real table into its own vector, replaces the connect,
 * driver-connect, disconnect, getinfo, execute-direct, prepare, cancel and worker slots, and binds
 * that vector; netezza_remove binds the real block back. A connect to one of the emulation's own
 * names learns the libpq target from odbc.ini and is redirected to the real data source; a
 * connection that turns out not to reach PostgreSQL is kept in plain_dbc and answered by the real
 * slots. Statement texts go through is_emulated: external-table statements run here under the
 * shared mutex, and the others are rewritten for PostgreSQL or forwarded unchanged.
 */
#include "platform/emulate/netezza_emulation.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/emulate/emulated_worker.h"
#include "platform/emulate/netezza_load.h"
#include "platform/emulate/netezza_rowid.h"
#include "platform/emulate/netezza_statements.h"
#include "platform/emulate/emulating_vector.h"
#include "platform/emulate/odbc_answers.h"
#include "platform/host/standin.h"

namespace emulate {
namespace {

// The ODBC info-type numbers of SQL_DATA_SOURCE_NAME, SQL_DBMS_NAME and SQL_DBMS_VER, the
// identification answered here rather than by the real source.
constexpr int32_t INFO_DATA_SOURCE_NAME = 2;
constexpr int32_t INFO_DBMS_NAME = 17;
constexpr int32_t INFO_DBMS_VER = 18;
// The native error number of every diagnostic that fill_diag writes.
constexpr int32_t NATIVE_ERROR = 1;

// Shared by the loading thread and cancel_slot: the load reads cancel while it runs, and
// cancel_slot reaches it through the running map to set it.
struct running_load {
    std::atomic<bool> cancel{false};
};

// All state of the installed emulation, reached through g_emulation. mutex guards pg,
// answered_dsn, tables, running, early_cancel, loads, last_rows and plain_dbc; options, hv, real
// and vector are set once by netezza_install and read without the lock.
struct emulation {
    netezza_options options;
    const host_vector* hv = nullptr;
    void* const* real = nullptr;  // the decorated table: index s + 1 enters slot s
    // The vector bound in place of the real one: a copy of every real slot, with the decorated
    // ones replaced.
    odbc_vector vector{};
    // The libpq parameters of the real source, rewritten at each connect to an own name, so the
    // latest such connect decides the target of every later load.
    pg_target pg;
    std::string answered_dsn;  // SQL_DATA_SOURCE_NAME: the capability cache's key
    std::mutex mutex;
    std::map<std::string, external_table> tables;  // by name as written
    std::map<void*, running_load*> running;        // statement handle → its load
    // A cancel that came before its INSERT began (the worker had not reached
    // it yet): that INSERT starts cancelled. A new CREATE forgets it.
    std::map<void*, bool> early_cancel;
    // Read by netezza_loads and netezza_last_rows; last_rows is 0 after a failed load.
    int64_t loads = 0;
    int64_t last_rows = 0;
    // Connections to another DBMS than PostgreSQL: they answer as themselves.
    std::set<void*> plain_dbc;
};

// Null while nothing is installed; the slots below dereference it without a check.
emulation* g_emulation = nullptr;

// Casts the real table's entry for slot to that slot's function type, for forwarding.
template <typename Fn>
Fn real_slot(int slot) {
    return reinterpret_cast<Fn>(const_cast<void*>(g_emulation->real[slot + 1]));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads key from the data source's section of odbc.ini; an absent key gives the empty string, and
// a longer value is cut to fit the 512-byte buffer.
std::string profile(const std::string& dsn, const char* key) {
    char value[512] = {0};
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return value;
}

// The connection of the real data source as libpq takes it.
void learn_target(const std::string& real_dsn, const std::string& user, const std::string& password) {
    emulation& e = *g_emulation;
    const std::string host = profile(real_dsn, "Servername"), port = profile(real_dsn, "Port"),
                      dbname = profile(real_dsn, "Database");
    // Only the assignments are guarded; the odbc.ini reads above stay outside the lock.
    std::lock_guard<std::mutex> lock(e.mutex);
    e.pg.host = host;
    e.pg.port = port;
    e.pg.dbname = dbname;
    // An empty user or password keeps the value learned at an earlier connect.
    if (!user.empty()) e.pg.user = user;
    if (!password.empty()) e.pg.password = password;
    // With no configured dsn the answered name is the real one plus _nz: a connect to PG1 answers
    // SQL_DATA_SOURCE_NAME as PG1_nz, so its capability record stays apart from a plain PG1.
    e.answered_dsn = e.options.dsn.empty() ? real_dsn + "_nz" : e.options.dsn;
}

bool takes_every_dsn() { return g_emulation->options.dsn.empty(); }

// Compares case-insensitively, so mynz and MYNZ both match a configured MyNZ.
bool is_own_dsn(const std::string& given) {
    return takes_every_dsn() || upper(given) == upper(g_emulation->options.dsn);
}

// The PostgreSQL data source a connect to one of its own names reaches.
std::string real_dsn_for(const std::string& given) {
    // In take-every mode the given name is itself the real source; otherwise each own name maps to
    // options.real_dsn.
    return takes_every_dsn() ? given : g_emulation->options.real_dsn;
}

// The statement's diagnostics as the ODBC layer would capture them.
void fill_diag(diag_record* d, const std::string& sqlstate, const std::string& message) {
    // Writes exactly one entry. The sqlstate field is zeroed and then takes at most five
    // characters, and the prefixed text is cut to DIAG_ENTRY_TEXT - 1 bytes plus a NUL.
    if (!d) return;
    const std::string text = "[emulated Netezza]" + message;
    d->native_error = NATIVE_ERROR;
    std::memset(d->sqlstate, 0, sizeof d->sqlstate);
    std::memcpy(d->sqlstate, sqlstate.data(), std::min<size_t>(5, sqlstate.size()));
    diag_entry& e = d->entries[0];
    e.native_error = NATIVE_ERROR;
    std::memcpy(e.sqlstate, d->sqlstate, sizeof e.sqlstate);
    const size_t n = std::min<size_t>(DIAG_ENTRY_TEXT - 1, text.size());
    std::memcpy(e.msg_text, text.data(), n);
    e.msg_text[n] = 0;
    e.msg_length = static_cast<int32_t>(n);
    e.count = 1;
    d->entries_used = 1;
    // A caller that gave its own message buffer and length gets the same text, cut to
    // DIAG_TEXT_LIMIT - 1 bytes.
    if (d->msg_text && d->msg_length) {
        const size_t m = std::min<size_t>(DIAG_TEXT_LIMIT - 1, text.size());
        std::memcpy(d->msg_text, text.data(), m);
        static_cast<char*>(d->msg_text)[m] = 0;
        *d->msg_length = static_cast<int32_t>(m);
    }
}

// Callers hold e.mutex, and the pointer stays usable only while they do.
const external_table* find_table(const std::string& name) {
    auto it = g_emulation->tables.find(name);
    return it == g_emulation->tables.end() ? nullptr : &it->second;
}

// A CREATE EXTERNAL is always handled here. Any other recognised kind is emulated only when it
// names a recorded external table, and a text parsed as other always passes through.
bool is_emulated(const std::string& sql) {
    const parsed_statement s = parse_statement(sql);
    if (s.kind == nz_statement::create_external) return true;
    if (s.kind == nz_statement::other) return false;
    std::lock_guard<std::mutex> lock(g_emulation->mutex);
    return find_table(s.table.name) != nullptr;
}

// Runs one of the external-table statements; SQL_SUCCESS or SQL_ERROR.
int32_t run_emulated(void* hstmt, const std::string& sql, diag_record* diag) {
    emulation& e = *g_emulation;
    parsed_statement s = parse_statement(sql);
    if (s.kind == nz_statement::create_external) {
        if (!s.error.empty()) {
            fill_diag(diag, "42000", "CREATE EXTERNAL TABLE: " + s.error);
            return SQL_ERROR;
        }
        // check_table opens its own PostgreSQL connection, so the target is copied and the lock
        // released before that runs.
        pg_target pg;
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            if (find_table(s.table.name)) {
                fill_diag(diag, "42P07", "the external table " + s.table.name + " exists already");
                return SQL_ERROR;
            }
            pg = e.pg;
        }
        std::string state;
        // A non-empty result is the server's message for a target it cannot query; state then
        // holds the SQLSTATE to report.
        const std::string missing = check_table(pg, s.table.target, &state);
        if (!missing.empty()) {
            fill_diag(diag, state, missing);
            return SQL_ERROR;
        }
        std::lock_guard<std::mutex> lock(e.mutex);
        e.tables[s.table.name] = s.table;
        e.early_cancel.erase(hstmt);
        return SQL_SUCCESS;
    }
    // Answers success even for a name that another thread has already erased.
    if (s.kind == nz_statement::drop_external) {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.tables.erase(s.table.name);
        return SQL_SUCCESS;
    }
    // refuse_load is checked before the table lookup, so even an unknown table gets this text.
    if (!e.options.refuse_load.empty()) {
        fill_diag(diag, "42000", e.options.refuse_load);
        return SQL_ERROR;
    }
    external_table table;
    pg_target pg;
    running_load load;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        const external_table* t = find_table(s.table.name);
        if (!t) {
            fill_diag(diag, "42S02", "no external table " + s.table.name);
            return SQL_ERROR;
        }
        // The record is copied and takes its target from the INSERT itself, so one external table
        // can feed different targets.
        table = *t;
        table.target = s.table.target;
        pg = e.pg;
        // load lives in this frame; it is registered so cancel_slot can reach it, and the block
        // after the load erases it before the frame returns.
        e.running[hstmt] = &load;
        // erase returns 1 when a cancel arrived before this INSERT, and the load then starts
        // cancelled.
        if (e.early_cancel.erase(hstmt)) load.cancel = true;
    }
    // The whole load runs without the lock; only the cancel flag is touched by other threads
    // meanwhile.
    const load_outcome o = run_external_load(pg, table, load.cancel, e.options.reader_never_opens);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.running.erase(hstmt);
        ++e.loads;
        e.last_rows = o.ok ? o.rows : 0;
    }
    if (!o.ok) {
        fill_diag(diag, o.sqlstate, o.message);
        return SQL_ERROR;
    }
    // load_information turns a successful load into SQL_SUCCESS_WITH_INFO with sqlstate 01000.
    if (!e.options.load_information.empty()) {
        fill_diag(diag, "01000", e.options.load_information);
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// Any negative length is taken as NUL-terminated text; null text gives the empty string.
std::string text_of(const char* text, int32_t length) {
    if (!text) return {};
    return length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text);
}

// ---- the decorated slots ------------------------------------------------

// A connection made: one that reaches another DBMS than PostgreSQL stays plain.
int32_t connected(conn_block* conn, void* hdbc, int32_t rc) {
    // Only a successful connect is probed; is_postgresql answers true when the source gives no
    // answer, so such a connection stays emulated.
    if (SQL_SUCCEEDED(rc) && !is_postgresql(real_slot<ov_getinfo_fn>(OV_SQLGETINFO), conn)) {
        std::lock_guard<std::mutex> lock(g_emulation->mutex);
        g_emulation->plain_dbc.insert(hdbc);
    }
    return rc;
}

// The handle leaves plain_dbc before the real disconnect, so a later connection on the same handle
// value starts emulated.
int32_t disconnect_slot(void* hdbc, diag_record* diag) {
    {
        std::lock_guard<std::mutex> lock(g_emulation->mutex);
        g_emulation->plain_dbc.erase(hdbc);
    }
    return real_slot<ov_disconnect_fn>(OV_SQLDISCONNECT)(hdbc, diag);
}

// The handle is read from the connection's dbconstr record; a null conn or record counts as
// emulated.
bool plain_conn(const conn_block* conn) {
    const auto* record = conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
    if (!record) return false;
    std::lock_guard<std::mutex> lock(g_emulation->mutex);
    return g_emulation->plain_dbc.count(record->hdbc) != 0;
}

int32_t connect_slot(conn_block* conn, void* henv, void* hdbc, const char* user, int32_t user_length,
                     const char* password, int32_t password_length, const char* dsn, int32_t dsn_length,
                     diag_record* diag) {
    const std::string given = text_of(dsn, dsn_length);
    // real must outlive the real call, because dsn is pointed at its buffer below.
    const std::string real = real_dsn_for(given);
    // A null dsn or a foreign name goes to the real slot unchanged, though the connection is still
    // probed afterwards.
    if (dsn && is_own_dsn(given)) {
        learn_target(real, text_of(user, user_length), text_of(password, password_length));
        dsn = real.c_str();
        dsn_length = static_cast<int32_t>(real.size());
    }
    return connected(conn, hdbc, real_slot<ov_connect_fn>(OV_SQLCONNECT)(conn, henv, hdbc, user, user_length, password,
                                                                   password_length, dsn, dsn_length, diag));
}

// The attributes of a connection string, each as written: a braced value
// ({...}, a '}' inside doubled) may hold ';' and blanks.
struct attribute_text {
    std::string key, raw;  // raw: the value as written, braces included
    bool has_value = true; // false: a part without '='
};
// Splits at each ';' outside braces. A part with no '=' before its ';' has has_value false. A
// braced value runs to the first single '}', stepping over each doubled '}}'. Example:
// PWD={a;}}b};UID=x gives PWD with raw {a;}}b}, then UID with raw x.
std::vector<attribute_text> attributes_of(const std::string& text) {
    std::vector<attribute_text> out;
    size_t p = 0;
    while (p < text.size()) {
        const size_t eq = text.find('=', p);
        const size_t semi = text.find(';', p);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            out.push_back({text.substr(p, semi == std::string::npos ? std::string::npos : semi - p), "", false});
            if (semi == std::string::npos) break;
            p = semi + 1;
            continue;
        }
        size_t end = eq + 1;
        if (end < text.size() && text[end] == '{') {
            for (++end; end < text.size(); ++end) {
                if (text[end] != '}') continue;
                if (end + 1 < text.size() && text[end + 1] == '}') ++end;
                else break;
            }
            end = std::min(text.size(), end + 1);
        }
        // Without a later ';' the value runs to the end, and p then passes the string's size,
        // which ends the loop.
        end = std::min(text.size(), text.find(';', end));
        out.push_back({text.substr(p, eq - p), text.substr(eq + 1, end - eq - 1), true});
        p = end + 1;
    }
    return out;
}
// Strips the outer braces and halves each doubled '}', so {a;}}b} becomes a;}b; a value without
// braces returns as written.
std::string unbraced(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '{' || raw.back() != '}') return raw;
    std::string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        out += raw[i];
        if (raw[i] == '}' && i + 2 < raw.size() && raw[i + 1] == '}') ++i;
    }
    return out;
}

// The value of a key of a connection string, and the string with DSN changed.
std::string connect_value(const std::string& text, const std::string& key) {
    for (const attribute_text& a : attributes_of(text))
        if (upper(a.key) == key) return unbraced(a.raw);
    return {};
}
// Rebuilds the string part by part joined with ';', changing only a DSN that names an own source;
// other parts keep their raw form, and a trailing ';' is dropped.
std::string with_real_dsn(const std::string& text) {
    std::string out;
    for (const attribute_text& a : attributes_of(text)) {
        std::string part = a.has_value ? a.key + "=" + a.raw : a.key;
        if (upper(a.key) == "DSN" && is_own_dsn(unbraced(a.raw))) part = "DSN=" + real_dsn_for(unbraced(a.raw));
        if (!out.empty()) out += ";";
        out += part;
    }
    return out;
}

int32_t driverconnect_slot(conn_block* conn, void* henv, void* hdbc, const char* connect_in, char* connect_out,
                           int32_t out_capacity, int16_t* out_length, int32_t completion, diag_record* diag) {
    // Only the DSN key is mapped; a string without one, or naming another source, reaches the real
    // slot as the caller gave it.
    const std::string in = connect_in ? connect_in : "";
    const std::string dsn = connect_value(in, "DSN");
    if (!dsn.empty() && is_own_dsn(dsn)) {
        learn_target(real_dsn_for(dsn), connect_value(in, "UID"), connect_value(in, "PWD"));
        // mapped must stay alive across the real call, which receives its buffer.
        const std::string mapped = with_real_dsn(in);
        return connected(conn, hdbc, real_slot<ov_driverconnect_fn>(OV_SQLDRIVERCONNECT)(
                                   conn, henv, hdbc, mapped.c_str(), connect_out, out_capacity, out_length, completion,
                                   diag));
    }
    return connected(conn, hdbc, real_slot<ov_driverconnect_fn>(OV_SQLDRIVERCONNECT)(conn, henv, hdbc, connect_in, connect_out,
                                                                               out_capacity, out_length, completion,
                                                                               diag));
}

int32_t getinfo_slot(conn_block* conn, int32_t info_type, void* buffer, int32_t capacity, int16_t* length,
                     diag_record* diag) {
    // A plain connection answers every info type from the real source.
    if (plain_conn(conn)) return real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, buffer, capacity, length, diag);
    if (info_type == INFO_DBMS_NAME) return put_info(text("Netezza"), buffer, capacity, length, diag);
    if (info_type == INFO_DBMS_VER) return put_info(text("07.02.0000"), buffer, capacity, length, diag);
    if (info_type == INFO_DATA_SOURCE_NAME) {
        std::string answered;
        {
            std::lock_guard<std::mutex> lock(g_emulation->mutex);
            // Before any connect to an own name answered_dsn is empty, and the configured dsn is
            // answered instead.
            answered = g_emulation->answered_dsn.empty() ? g_emulation->options.dsn : g_emulation->answered_dsn;
        }
        return put_info(text(answered), buffer, capacity, length, diag);
    }
    // Every other info type comes from the real PostgreSQL connection.
    return real_slot<ov_getinfo_fn>(OV_SQLGETINFO)(conn, info_type, buffer, capacity, length, diag);
}

// The text PostgreSQL runs for one the driver writes for Netezza.
std::optional<std::string> postgresql_text(std::string_view sql) { return netezza_rowid_to_postgresql(sql); }

int32_t execdirect_slot(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                        int32_t display_length, diag_record* diag) {
    const std::string sql = text_of(text, length);
    // External-table statements never reach the real connection.
    if (is_emulated(sql)) return run_emulated(hstmt, sql, diag);
    if (const std::optional<std::string> own = postgresql_text(sql)) {
        const handed_text handed(*own);
        // When the driver gave no display text, the original text is shown, so the trace keeps the
        // driver's form while PostgreSQL runs the rewritten one.
        if (display_length == 0) {
            display = text;
            display_length = static_cast<int32_t>(sql.size());
        }
        return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, own->c_str(),
                                                                static_cast<int32_t>(own->size()), display,
                                                                display_length, diag);
    }
    return real_slot<ov_sqlexecdirect_fn>(OV_SQLEXECDIRECT)(ctx, hstmt, text, length, display, display_length, diag);
}

// Prepare only rewrites: it does not check for external-table statements, so preparing one sends
// it to the real source.
int32_t prepare_slot(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, diag_record* diag) {
    if (const std::optional<std::string> own = postgresql_text(text_of(text, length))) {
        const handed_text handed(*own);
        return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, own->c_str(), static_cast<int32_t>(own->size()),
                                                          diag);
    }
    return real_slot<ov_sqlprepare_fn>(OV_SQLPREPARE)(ctx, hstmt, text, length, diag);
}

int32_t cancel_slot(void* hstmt, diag_record* diag) {
    {
        std::lock_guard<std::mutex> lock(g_emulation->mutex);
        auto it = g_emulation->running.find(hstmt);
        // A running load is stopped by its flag alone, without a call to the real cancel.
        if (it != g_emulation->running.end()) {
            it->second->cancel = true;
            return SQL_SUCCESS;
        }
        // Otherwise the cancel is remembered for this handle's next INSERT and also sent to the
        // real driver; the mark stays until an INSERT or CREATE on this handle takes it away.
        g_emulation->early_cancel[hstmt] = true;
    }
    return real_slot<ov_cancel_fn>(OV_SQLCANCEL)(hstmt, diag);
}

// ---- the statement worker ----------------------------------------------

int16_t run_request(const stmt_worker_record* w) {
    // Only a narrow execute-direct with text is checked for external-table statements; every other
    // request runs rewritten through postgresql_text, with the real diagnostic collector.
    if (is_narrow_execdirect(w) && request_text(w)) {
        const std::string sql = request_text(w);
        if (is_emulated(sql)) return static_cast<int16_t>(run_emulated(w->req_hstmt, sql, w->req_diag));
    }
    return run_request_rewritten(w, &postgresql_text, real_slot<ov_collect_diag_fn>(OV_COLLECT_DIAG_SERVICE));
}

int32_t worker_routine(stmt_worker_record* w) { return run_worker(w, &run_request); }

// Handing out worker_routine makes the statement worker's requests pass through run_request, so an
// INSERT that the worker runs is emulated too.
stmt_worker_fn get_worker_slot() { return &worker_routine; }

}  // namespace

int32_t netezza_install(const host_vector* hv, const netezza_options& options) {
    // Only one emulation can be installed at a time.
    if (g_emulation || !hv) return HOST_EREFUSED;
    void* const* real = hv->groups[ODBC_SERVICE_GROUP];
    // A group whose execute-direct slot is empty counts as having no vector bound.
    if (!real || !real[OV_SQLEXECDIRECT + 1]) return HOST_EREFUSED;
    auto* e = new emulation;
    e->options = options;
    e->hv = hv;
    e->real = real;
    // Copies every slot first, so each slot not replaced below forwards straight to the real
    // function.
    for (int s = 0; s < ODBC_VECTOR_SLOTS; ++s) e->vector.slot[s] = real[s + 1];
    e->vector.slot[OV_SQLCONNECT] = reinterpret_cast<const void*>(&connect_slot);
    e->vector.slot[OV_SQLDRIVERCONNECT] = reinterpret_cast<const void*>(&driverconnect_slot);
    e->vector.slot[OV_SQLDISCONNECT] = reinterpret_cast<const void*>(&disconnect_slot);
    e->vector.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&getinfo_slot);
    e->vector.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&execdirect_slot);
    e->vector.slot[OV_SQLPREPARE] = reinterpret_cast<const void*>(&prepare_slot);
    e->vector.slot[OV_SQLCANCEL] = reinterpret_cast<const void*>(&cancel_slot);
    e->vector.slot[OV_GET_STMT_WORKER] = reinterpret_cast<const void*>(&get_worker_slot);
    // g_emulation is set before the vector is bound, because calls through the new vector can
    // begin at once.
    g_emulation = e;
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &e->vector);
    return 0;
}

void netezza_remove() {
    if (!g_emulation) return;
    // The decorated table starts three words into its vector's block.
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, g_emulation->real - 3);
    delete g_emulation;
    g_emulation = nullptr;
}

bool netezza_installed() { return g_emulation != nullptr; }

// Each counter answers 0 while nothing is installed.
int64_t netezza_external_tables() {
    if (!g_emulation) return 0;
    std::lock_guard<std::mutex> lock(g_emulation->mutex);
    return static_cast<int64_t>(g_emulation->tables.size());
}
int64_t netezza_loads() {
    if (!g_emulation) return 0;
    std::lock_guard<std::mutex> lock(g_emulation->mutex);
    return g_emulation->loads;
}
int64_t netezza_last_rows() {
    if (!g_emulation) return 0;
    std::lock_guard<std::mutex> lock(g_emulation->mutex);
    return g_emulation->last_rows;
}

}  // namespace emulate

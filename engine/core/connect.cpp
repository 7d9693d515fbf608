// duconnect: the library's ODBC connection and its connection record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/connect.h"
#include "engine/core/connect_text.h"
#include "engine/core/connect_turns.h"
#include "engine/core/data_source_prompt.h"
#include "engine/core/dbms_cache.h"
#include "engine/core/dbms_identify.h"
#include "engine/core/func_map.h"
#include "engine/core/literal_rule.h"
#include "engine/core/option_lookup.h"
#include "engine/core/quote_char_check.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Prefix of every trace line written here.
constexpr char k_prefix[] = "SQLSRV";
// Length argument of SQLSetConnectAttr for an integer value (SQL_IS_INTEGER).
constexpr int32_t IS_INTEGER = -6;
// ODBC connection attributes SQL_ATTR_AUTOCOMMIT, SQL_ATTR_LOGIN_TIMEOUT and
// SQL_ATTR_ODBC_CURSORS.
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int32_t ATTR_LOGIN_TIMEOUT = 103;
constexpr int32_t ATTR_ODBC_CURSORS = 110;
// SQLGetInfo type SQL_USER_NAME.
constexpr int32_t INFO_USER_NAME = 47;
// With no completion mode, SQLConnect is used unless build_text finds a text to send. Otherwise
// the mode is the DriverCompletion argument of SQLDriverConnect: 0 NOPROMPT, 1 COMPLETE, 2 PROMPT,
// 3 COMPLETE_REQUIRED.
constexpr int32_t NO_COMPLETION = -1;
// ODBC type codes of the long and ordinary character types, used to look them up in the DBMS type
// table.
constexpr int16_t SQL_LONGVARCHAR_TYPE = -1;
constexpr int16_t SQL_VARCHAR_TYPE = 12;

// DRAVELLO's own LIBNAME entries that the connect reads and writes.
constexpr int DV_LIB_DEFER_OPEN = 0;
constexpr int DV_LIB_CONNECTION = 2;
constexpr int DV_LIB_READ_LOCK = 6;
constexpr int DV_LIB_WRITE_LOCK = 7;
constexpr int DV_LIB_CONNPROMPT = 10;
// Connects tried with the answers of a prompt before the failure is the connect's.
constexpr int32_t CONNECT_PROMPT_ATTEMPTS = 3;
constexpr int DV_LIB_KEEP_TABLE_NAMES = 11;
constexpr int DV_LIB_SESSION_PROFILE = 19;
constexpr int DV_LIB_TEMP_TABLES = 30;

// SQL_SUCCESS and SQL_SUCCESS_WITH_INFO both count as success.
bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }
const host_vector* hv() { return module_host(); }
// The engine's private context, which holds the environment handle that connects share.
engine_ctx* engine_of(const conn_block* conn) { return static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)); }
bool tracing(int which) { return host_trace_on(hv(), which); }

using format_error_fn = int32_t (*)(dbms_vector*, dbms_error_block*);

// Everything one duconnect owns, so that clean_up can undo exactly what was done and no more.
struct connect_state {
    conn_block* conn = nullptr;
    // The connection record, taken from the connection's pool; conn->pdbconstr points to it while
    // the connect runs.
    dbconstr* rec = nullptr;
    diag_record diag{};
    int32_t completion = NO_COMPLETION;
    // The text sent to SQLDriverConnect, always terminated; duconnect wipes it when the loop ends.
    char text[CONN_TEXT_MAX + 1] = {};
    bool has_text = false;
    // Set only when this connect allocated the environment, so a failure frees that environment
    // and no other.
    bool env_here = false;
    // True once a connection stands, so clean-up disconnects it.
    bool connected = false;
    // True once this connect has built the function map, so clean-up frees it.
    bool map_here = false;
    // Set when the connection-table entry points to the record, so clean-up detaches it.
    bool table_set = false;
    bool prompted = false;
    bool prompt_again = false;  // a failed connect after a shown prompt asks again
    int32_t prompted_attempts = 0;  // connects tried with a prompt's answers
    // Status of an autocommit or schema call whose failure is reported only at the end of
    // connect_steps.
    int32_t provisional = 0;
    sql_functions_answer functions{};
};

// The diagnostics of a failed ODBC call into the block, then DRAVELLO's
// word on them: its own status, or 0 with the message in the block.
int32_t format_odbc_error(connect_state& s, bool from_diag) {
    // With from_diag, the native error and SQLSTATE of the last ODBC call are copied in first;
    // without it, the block keeps what is already set. A nonzero answer is DRAVELLO's own status;
    // 0 means the message text is in the block.
    conn_block* conn = s.conn;
    if (from_diag) {
        conn->error.native_error = s.diag.native_error;
        std::memcpy(conn->error.sqlstate, s.diag.sqlstate, sizeof conn->error.sqlstate);
        conn->error.kind = ERRKIND_ODBC;
    }
    const auto format = conn->vector->op<format_error_fn>(SLOT_ENG_FORMAT_ERROR);
    return format ? format(conn->vector, &conn->error) : 0;
}

void set_message_text(conn_block* conn) {
    // Passes the block's message text as the only message parameter.
    host_call<svc::set_msg_params>(hv(), 1, conn->error.msg_text, conn->error.msg_length);
}

void failure_trace(const connect_state& s) {
    // Traces the data source and the user, never the password, and only when tracing is on and a
    // record exists.
    if (!tracing(TRACE_DRIVER) || !s.rec) return;
    host_call<svc::trace_printf>(hv(), "%s: Connection to DSN=%s failed.", k_prefix, s.rec->dsn.text ? s.rec->dsn.text : "");
    if (s.rec->uid.length > 0) host_call<svc::trace_printf>(hv(), "%s: USER=%s, PWD=XXXXXXX", k_prefix, s.rec->uid.text);
}

// Undoes a connect in this order: disconnect, environment, record, connection-table entry,
// function map. Each step depends on its own flag or field, so clean_up fits every point of
// failure.
void clean_up(connect_state& s) {
    conn_block* conn = s.conn;
    engine_ctx* ctx = engine_of(conn);
    if (s.rec) {
        if (s.connected) {
            free_utility_statements(conn, &s.diag);
            const driver_connect_turn turn;
            odbc_call<ov_disconnect_fn>(hv(), OV_SQLDISCONNECT, s.rec->hdbc, &s.diag);
        } else if (s.rec->hdbc) {
            // Allocated, never connected: the handle alone goes.
            const driver_connect_turn turn;
            odbc_call<ov_disconnect_fn>(hv(), OV_SQLDISCONNECT, s.rec->hdbc, &s.diag);
        }
        s.rec->hdbc = nullptr;
    }
    if (s.env_here && ctx->henv) {
        // henv is cleared only when the free succeeds; a failed free leaves it set.
        if (odbc_ok(odbc_call<ov_freehandle_env_fn>(hv(), OV_SQLFREEHANDLE_ENV, ctx->henv, &s.diag))) ctx->henv = nullptr;
    }
    if (s.rec) {
        conn_slots_free(conn, s.rec);
        // The record is zeroed before it goes back to the pool, so the login texts do not remain.
        std::memset(s.rec, 0, sizeof *s.rec);
        pool_free(conn->pool, s.rec, sizeof *s.rec);
        s.rec = nullptr;
    }
    if (s.table_set) {
        auto** table = static_cast<conn_block**>(conn->vector->slot(SLOT_ENG_CONNECTION_TABLE));
        // The entry is detached only when the number is within the table's bounds and the entry
        // exists.
        if (table && conn->connection_number >= 0 && conn->connection_number < ENG_CONNECTION_TABLE_ENTRIES &&
            table[conn->connection_number])
            table[conn->connection_number]->pdbconstr = nullptr;
    }
    // The connection no longer refers to the freed record.
    conn->pdbconstr = nullptr;
    if (s.map_here) free_func_map(conn);
}

// Failure without ODBC diagnostics: trace it, zero the native error, undo the connect, and return
// the given status.
int32_t fail_f1(connect_state& s, int32_t status) {
    failure_trace(s);
    s.conn->error.native_error = 0;
    clean_up(s);
    return status;
}

// The message of a failed connect, shown at once: the prompt comes again
// over it.
void issue_connect_message() {
    // The message goes to the active display when there is one, else through the general message
    // service.
    void* display = nullptr;
    if (host_call<svc::display_active>(hv()) != 0) display = host_call<svc::display_current>(hv());
    if (display) host_call<svc::display_rc_message>(hv(), display, DBU_CONNECT);
    else host_call<svc::put_rc_message>(hv(), 0, DBU_CONNECT);
}

// Before the prompt comes again: nothing of the failed attempt stays
// connected, and the record starts over from the options.
void reset_for_prompt(connect_state& s) {
    // The record and the text are cleared but stay allocated, and the environment stays as well;
    // copy_options refills the record on the next turn of the loop.
    conn_block* conn = s.conn;
    if (s.connected && s.rec->hdbc) {
        free_utility_statements(conn, &s.diag);
        const driver_connect_turn turn;
        odbc_call<ov_disconnect_fn>(hv(), OV_SQLDISCONNECT, s.rec->hdbc, &s.diag);
    }
    if (s.map_here) free_func_map(conn);
    conn_slots_free(conn, s.rec);
    std::memset(s.rec, 0, sizeof *s.rec);
    std::memset(s.text, 0, sizeof s.text);
    s.completion = NO_COMPLETION;
    s.has_text = false;
    s.connected = false;
    s.map_here = false;
    // Tells duconnect's loop to show the prompt again.
    s.prompt_again = true;
}

// Failure of an ODBC call: the diagnostics are formatted, then the prompt comes again or
// everything is undone. While fewer than CONNECT_PROMPT_ATTEMPTS prompted tries have failed, the
// record is reset and DBU_CONNECT is returned with prompt_again set. The third failed prompted try
// cleans up instead.
int32_t fail_f2(connect_state& s, bool from_diag = true) {
    failure_trace(s);
    const int32_t answer = format_odbc_error(s, from_diag);
    if (answer == 0) set_message_text(s.conn);
    // The prompt comes again over the failure's message, a few times: a
    // dialog that cannot be answered right (a data source that refuses
    // every answer, answers given by a script) must not ask for ever.
    if (answer == 0 && s.prompted && s.prompted_attempts < CONNECT_PROMPT_ATTEMPTS) {
        issue_connect_message();
        reset_for_prompt(s);
        return DBU_CONNECT;
    }
    clean_up(s);
    // DRAVELLO's own status takes precedence over DBU_CONNECT.
    return answer != 0 ? answer : DBU_CONNECT;
}

// Failure whose status is already decided: only undo the connect.
int32_t fail_f3(connect_state& s, int32_t status) {
    clean_up(s);
    return status;
}

// ---- step 5: the options into the record ------------------------------

int32_t copy_options(connect_state& s) {
    // Copies the LIBNAME option values into the record. Without a driver table the record stays
    // empty and the call succeeds.
    conn_block* conn = s.conn;
    dbconstr* rec = s.rec;
    if (!conn->libname_opts.driver_table) return 0;
    struct slot_entry {
        counted_text* slot;
        int entry;
    };
    const slot_entry slots[] = {{&rec->uid, LIB_UID},           {&rec->pwd, LIB_PWD},
                                {&rec->dsn, LIB_DB},             {&rec->read_isolation, LIB_READ_ISOLATION_LEVEL},
                                {&rec->update_isolation, LIB_UPDATE_ISOLATION_LEVEL},
                                {&rec->qualifier, LIB_QUALIFIER}, {&rec->schema, LIB_SCHEMA}};
    int32_t rc = 0;
    // Each copy runs only while the earlier ones succeeded, so the first failure is the one
    // returned.
    for (const slot_entry& e : slots)
        if (rc == 0) rc = conn_slot_copy(conn, e.slot, conn_driver_entry(conn, e.entry));
    const struct {
        int entry;
        int32_t mode;
    } modes[] = {{LIB_NOPROMPT, 0}, {LIB_COMPLETE, 1}, {LIB_REQUIRED, 3}, {LIB_PROMPT, 2}};
    // The first present entry in this order sets the completion mode and supplies the connect
    // string; for example, with both COMPLETE and PROMPT present the mode is 1. The loop stops at
    // the first present entry even if its copy fails.
    for (const auto& m : modes) {
        const optentry* e = conn_driver_entry(conn, m.entry);
        if (!conn_entry_present(e)) continue;
        s.completion = m.mode;
        if (rc == 0) rc = conn_slot_copy(conn, &rec->connect_string, e);
        break;
    }
    if (rc == 0) rc = conn_slot_copy(conn, &rec->sql_functions, conn_driver_entry(conn, LIB_SQL_FUNCTIONS));
    const optentry* lock = conn_dravello_entry(conn, DV_LIB_READ_LOCK);
    if (rc == 0 && lock && lock->given) rc = conn_slot_copy(conn, &rec->read_lock, lock);
    // PRESERVE_GUID=NO only sets a flag; without it the flags stay as they were.
    if (conn_entry_is(conn_driver_entry(conn, LIB_PRESERVE_GUID), "NO")) rec->flags |= CONN_PRESERVE_GUID_NO;
    return rc;
}

// ---- step 6: the connection text ------------------------------------------

bool contains_key(const char* lowered, const char* key) { return std::strstr(lowered, key) != nullptr; }

// UID= and PWD= as the user gave them. A user name the connect took from a
// completed string stands as the driver handed it back, braces and all;
// the password it keeps from one is already the plain text that was sent.
void add_login(conn_block* conn, conn_text* text) {
    // Reads the record through conn->pdbconstr, so the connect's record must already be installed
    // there.
    const auto* rec = static_cast<const dbconstr*>(conn->pdbconstr);
    const optentry* uid = conn_driver_entry(conn, LIB_UID);
    // Counts as completed when the user did not give the entry but it carries the default mark.
    const bool uid_completed = uid && !uid->given && uid->default_mark;
    if (rec->uid.length > 0)
        conn_text_add_pair(text, "UID", rec->uid.text, rec->uid.length,
                           uid_completed ? conn_value_form::as_completed : conn_value_form::literal);
    if (rec->pwd.length > 0) conn_text_add_pair(text, "PWD", rec->pwd.text, rec->pwd.length);
}

// With a completion mode, the option's connect string is sent, plus EQI=1 when no key names a data
// source or quoted identifiers, plus the login. Without one, a DSN gives a built DSN string and
// mode 0. With neither, has_text stays false and SQLConnect is used.
void build_text(connect_state& s) {
    dbconstr* rec = s.rec;
    conn_text text{s.text, sizeof s.text, 0, false};
    s.text[0] = '\0';
    if (s.completion != NO_COMPLETION) {
        s.has_text = true;
        if (rec->connect_string.length <= 0) return;
        char lowered[CONN_TEXT_MAX + 1] = {};
        // The string is cut to CONN_TEXT_MAX bytes before the key search and the copy.
        const int32_t n = std::min(rec->connect_string.length, CONN_TEXT_MAX);
        std::memcpy(lowered, rec->connect_string.text, static_cast<size_t>(n));
        host_call<svc::lowcase>(hv(), lowered, n);
        // Keys are matched on a lowercased copy, so case does not matter; for example
        // "Driver=X;Server=Y" has no key and becomes "Driver=X;Server=Y;EQI=1;".
        const bool keyed = contains_key(lowered, "dsn=") || contains_key(lowered, "eqi=") ||
                           contains_key(lowered, "enablequotedidentifiers=") || contains_key(lowered, "quotedid=");
        conn_text_add_raw(&text, rec->connect_string.text, n);
        if (!keyed) {
            conn_text_add_raw(&text, ";EQI=1;", 7);
            if (tracing(TRACE_DRIVER))
                host_call<svc::trace_printf>(
                    hv(), "%s: Appending Enable Quoted Identifiers = 1 to the connection string.", k_prefix);
        }
        if (rec->uid.length <= 0 && rec->pwd.length <= 0) return;
        // A ';' separates the login from what comes before, unless the text already ends with one.
        if (text.length > 0 && s.text[text.length - 1] != ';') conn_text_add_raw(&text, ";", 1);
        add_login(s.conn, &text);
        return;
    }
    if (rec->dsn.length > 0) {
        build_dsn_connect_string(s.conn, s.text, sizeof s.text);
        // Mode 0 is NOPROMPT, so the driver never shows a dialog for a built DSN string.
        s.completion = 0;
        s.has_text = true;
    }
}

// ---- step 12: the completed string taken apart ------------------------------

int32_t store_found(connect_state& s, const char* out, int32_t length, const char* key, int entry,
                    counted_text* slot) {
    // A key missing from the completed string stores nothing and succeeds. A found value goes both
    // to the LIBNAME option and to the record slot.
    const char* value = nullptr;
    int32_t value_length = 0;
    if (!conn_find_value(out, length, key, &value, &value_length)) return 0;
    int32_t rc = conn_option_store(&s.conn->libname_opts, conn_driver_entry(s.conn, entry), value, value_length, true);
    if (rc == 0) rc = conn_slot_set(s.conn, slot, value, value_length);
    return rc;
}

// The password that went in with the connect string, its braces taken off
// ('}}' inside standing for one): the one the user gave. Some drivers hand
// it back encoded in the completed string (psqlODBC writes ';' as %3b and a
// blank as '+'), which is no password of the user's.
std::string password_sent(const char* sent) {
    const char* value = nullptr;
    int32_t value_length = 0;
    if (!conn_find_value(sent, static_cast<int32_t>(std::strlen(sent)), "PWD", &value, &value_length)) return {};
    std::string pwd(value, static_cast<size_t>(value_length));
    if (conn_value_is_braced(value, value_length)) {
        std::string plain;
        // Drops the outer braces and turns each "}}" into one brace; for example "{a}}b}" gives
        // "a}b".
        for (size_t i = 1; i + 1 < pwd.size(); ++i) {
            plain += pwd[i];
            if (pwd[i] == '}' && pwd[i + 1] == '}') ++i;
        }
        // The braced text is zeroed before the plain text replaces it.
        std::fill(pwd.begin(), pwd.end(), '\0');
        pwd = std::move(plain);
    }
    return pwd;
}

// Stores what a completed string holds: the whole string as the NOPROMPT option and as the
// record's connect string, then DSN, UID and PWD. A password that was sent takes precedence; the
// password is taken from the completed string only when none was sent.
int32_t take_apart(connect_state& s, char* out, int32_t length, const std::string& sent_pwd) {
    conn_block* conn = s.conn;
    optpair* pair = &conn->libname_opts;
    optentry* noprompt = conn_driver_entry(conn, LIB_NOPROMPT);
    int32_t rc = 0;
    if (noprompt) {
        rc = conn_option_store(pair, noprompt, out, length, false);
        if (rc == 0) {
            // The second copy carries two bytes more; the export drops them again.
            counted_text second{};
            // Allocates length+3 bytes, puts three zero bytes after the text, and records the
            // length as length+2.
            auto* bytes = static_cast<char*>(pool_alloc(pair->pool, length + 3, 0));
            if (!bytes) return X_ENOMEM;
            std::memcpy(bytes, out, static_cast<size_t>(length));
            bytes[length] = bytes[length + 1] = bytes[length + 2] = '\0';
            second = {length + 2, length + 3, bytes, pair->pool};
            noprompt->value->dbms_copy = second;
        }
        for (int e : {LIB_COMPLETE, LIB_PROMPT, LIB_REQUIRED})
            if (optentry* entry = conn_driver_entry(conn, e)) entry->present = 0;
        if (rc == 0) rc = conn_slot_set(conn, &s.rec->connect_string, out, length);
    }
    if (rc == 0) rc = store_found(s, out, length, "DSN", LIB_DB, &s.rec->dsn);
    if (rc == 0) rc = store_found(s, out, length, "UID", LIB_UID, &s.rec->uid);
    if (rc == 0 && sent_pwd.empty()) rc = store_found(s, out, length, "PWD", LIB_PWD, &s.rec->pwd);
    if (rc == 0 && !sent_pwd.empty()) {
        const auto n = static_cast<int32_t>(sent_pwd.size());
        rc = conn_option_store(&conn->libname_opts, conn_driver_entry(conn, LIB_PWD), sent_pwd.data(), n, true);
        if (rc == 0) rc = conn_slot_set(conn, &s.rec->pwd, sent_pwd.data(), n);
    }
    return rc;
}

// A completed string serves a second login only when it holds the password
// that went in.
bool keeps_password(const char* in, const char* out, int32_t length) {
    // If no PWD was sent there is nothing to keep, and the answer is true. Otherwise the completed
    // string must also contain a PWD.
    const char* value = nullptr;
    int32_t value_length = 0;
    if (!conn_find_value(in, static_cast<int32_t>(std::strlen(in)), "PWD", &value, &value_length)) return true;
    return conn_find_value(out, length, "PWD", &value, &value_length);
}

// ---- step 11: the connect itself ----------------------------------------------

int32_t make_connection(connect_state& s) {
    // Uses SQLConnect when there is no text, else SQLDriverConnect with the completion mode. The
    // completed string may replace the text, be shown masked as a message, and be taken apart into
    // the options.
    conn_block* conn = s.conn;
    dbconstr* rec = s.rec;
    engine_ctx* ctx = engine_of(conn);
    if (!s.has_text) {
        const int32_t rc = [&] {
            const driver_connect_turn turn;
            return odbc_call<ov_connect_fn>(hv(), OV_SQLCONNECT, conn, ctx->henv, rec->hdbc, rec->uid.text,
                                            rec->uid.length, rec->pwd.text, rec->pwd.length, rec->dsn.text,
                                            rec->dsn.length, &s.diag);
        }();
        if (!odbc_ok(rc)) {
            // The handle is gone after a failed connect, so clean-up must not release it again.
            rec->hdbc = nullptr;  // freed by the call layer
            return fail_f2(s);
        }
        conn->error.diag_length = 0;
        return 0;
    }
    char out[CONN_TEXT_MAX + 1] = {};
    int16_t out_length = 0;
    const int32_t rc = [&] {
        const driver_connect_turn turn;
        return odbc_call<ov_driverconnect_fn>(hv(), OV_SQLDRIVERCONNECT, conn, ctx->henv, rec->hdbc, s.text, out,
                                              CONN_TEXT_MAX, &out_length, s.completion, &s.diag);
    }();
    // SQL_NO_DATA: the user cancelled the driver's dialog.
    if (rc == 100) {
        rec->hdbc = nullptr;
        return fail_f3(s, DBU_CONNCANCEL);
    }
    if (!odbc_ok(rc)) {
        rec->hdbc = nullptr;
        return fail_f2(s);
    }
    // What the driver wrote is within the buffer; an answer that was cut is
    // never taken apart, so a cut password is never stored.
    const bool cut = out_length < 0 || out_length >= CONN_TEXT_MAX || std::strcmp(s.diag.sqlstate, "01004") == 0;
    // A negative length counts as 0, and a long one is cut to CONN_TEXT_MAX - 1 so that the
    // terminator fits.
    const int32_t length = out_length < 0 ? 0 : std::min<int32_t>(out_length, CONN_TEXT_MAX - 1);
    out[length] = '\0';
    // A driver that completed the string (a dialog may have added to it)
    // made the connection with what it answered, when that is whole: the
    // utility connection logs in with the same.
    std::string sent_pwd = password_sent(s.text);
    // Mode 0 never replaces the text. With mode 1, for example, a whole answer that kept the PWD
    // becomes the text for the utility connection.
    if (s.completion != 0 && !cut && length > 0 && keeps_password(s.text, out, length)) {
        std::memcpy(s.text, out, static_cast<size_t>(length) + 1);
    }
    if (s.completion == 0) {
        conn->error.diag_length = 0;
    } else {
        // Shown to the user: the masked copy.
        conn_mask(out, length, conn->error.diag_text, ERRBLOCK_DIAG_BYTES);
        conn->error.diag_length = static_cast<int32_t>(std::strlen(conn->error.diag_text));
        format_odbc_error(s, false);
        conn->error.native_error = 1;
        conn->error.kind = 1;
        std::memcpy(conn->error.sqlstate, "0\0\0\0\0", 6);
    }
    // The answer is taken apart only when no DSN option was given and the answer is whole.
    if (rec->dsn.length <= 0 && !cut) {
        s.connected = true;  // a failure from here disconnects
        const int32_t stored = take_apart(s, out, length, sent_pwd);
        std::fill(sent_pwd.begin(), sent_pwd.end(), '\0');
        std::memset(out, 0, sizeof out);
        if (stored != 0) return fail_f3(s, stored);
    }
    std::fill(sent_pwd.begin(), sent_pwd.end(), '\0');
    std::memset(out, 0, sizeof out);
    return 0;
}

// Asks the driver for the user name and stores it as the default schema when that option is not
// present. Only a failed store is an error; a failed SQLGetInfo, or a schema the user gave, leaves
// things as they are.
int32_t user_name(connect_state& s) {
    char name[64] = {};
    int16_t length = 0;
    const int32_t rc =
        odbc_call<ov_getinfo_fn>(hv(), OV_SQLGETINFO, s.conn, INFO_USER_NAME, name, 64, &length, &s.diag);
    optentry* schema = conn_driver_entry(s.conn, LIB_DEFAULT_SCHEMA);
    if (!odbc_ok(rc) || !schema || schema->present) return 0;
    // At most 63 bytes, so the terminator fits in the 64-byte buffer.
    const int32_t n = std::clamp<int32_t>(length, 0, 63);
    name[n] = '\0';
    return conn_option_store(&s.conn->libname_opts, schema, name, n, false);
}

// ---- steps 14 to 31 ---------------------------------------------------------------

void limits_step(connect_state& s, const dbms_info* info) {
    // Copies DBMS limits into the limits words; a column count of 0 or a name length of -1 leaves
    // its word unchanged. Word 23 takes the size of the long character type if it has a name, else
    // that of the ordinary one, capped at 32767; for example 2147483647 becomes 32767.
    dbms_limits* limits = s.conn->limits;
    if (!limits) return;
    if (info->max_columns_in_table != 0) {
        const int32_t v = info->max_columns_in_table;
        // Copied byte by byte as a 4-byte value, starting at word 28.
        std::memcpy(&limits->word[28], &v, sizeof v);
    }
    if (info->max_column_name_len != -1) limits->word[19] = info->max_column_name_len;
    if (info->max_table_name_len != -1) limits->word[21] = info->max_table_name_len;
    const dbms_type_entry& lv = info->type_table[dbms_type_index(SQL_LONGVARCHAR_TYPE)];
    const dbms_type_entry& vc = info->type_table[dbms_type_index(SQL_VARCHAR_TYPE)];
    const dbms_type_entry* longest = lv.type_name[0] ? &lv : vc.type_name[0] ? &vc : nullptr;
    if (longest) limits->word[23] = static_cast<int16_t>(std::min(longest->column_size, 32767));
    // For these two types, word 23 is 32767 whatever the type table says.
    if (info->dbms_type & (DBMS_DB2 | DBMS_POSTGRESQL)) limits->word[23] = 32767;
}

// Matches the level text exactly, ignoring case; for example "rc" gives 0x2 and "R" gives 0. RU is
// recognised only for reads.
uint32_t isolation_bit(const counted_text& level, bool read) {
    const char* t = level.text;
    const int32_t n = level.length;
    auto is = [&](const char* w) {
        return static_cast<int32_t>(std::strlen(w)) == n && host_call<svc::strnicmp>(hv(), t, w, n) == 0;
    };
    if (is("S")) return 0x8;
    if (is("RR")) return 0x4;
    if (is("RC")) return 0x2;
    if (read && is("RU")) return 0x1;
    if (is("V")) return 0x10;
    return 0;
}

// Checks each present isolation option against the driver's supported bits. A mask of -1 skips the
// check, and an unknown level passes. For example, a read level of RU with mask 0x6 fails with
// DBU_READISO, taking the option name and up to 100 bytes of the level as message parameters.
int32_t check_isolation(connect_state& s, const dbms_info* info) {
    if (info->txn_isolation_option == -1) return 0;
    const struct {
        int entry;
        const counted_text* level;
        bool read;
        int32_t status;
        const char* name;
    } checks[] = {{LIB_READ_ISOLATION_LEVEL, &s.rec->read_isolation, true, DBU_READISO, "READ_ISOLATION_LEVEL"},
                  {LIB_UPDATE_ISOLATION_LEVEL, &s.rec->update_isolation, false, DBU_UPDATEISO,
                   "UPDATE_ISOLATION_LEVEL"}};
    for (const auto& c : checks) {
        if (!conn_entry_present(conn_driver_entry(s.conn, c.entry)) || !c.level->text) continue;
        const uint32_t bit = isolation_bit(*c.level, c.read);
        if (bit == 0 || (static_cast<uint32_t>(info->txn_isolation_option) & bit)) continue;
        host_call<svc::set_msg_params>(hv(), 2, c.name, static_cast<int32_t>(std::strlen(c.name)), c.level->text,
                                       std::min(c.level->length, 100));
        return fail_f3(s, c.status);
    }
    return 0;
}

int32_t set_autocommit(connect_state& s, int32_t on) {
    return odbc_call<ov_setconnectattr_fn>(hv(), OV_SQLSETCONNECTATTR, s.rec->hdbc, ATTR_AUTOCOMMIT,
                                           reinterpret_cast<void*>(static_cast<intptr_t>(on)), IS_INTEGER, &s.diag);
}

void limits_clear_word9(conn_block* conn) {
    // Clears bit 0 of word 9, the bit that autocommit_step tests.
    if (conn->limits) conn->limits->word[9] = static_cast<int16_t>(conn->limits->word[9] & ~1);
}

int32_t store_autocommit_yes(connect_state& s) {
    return conn_option_store(&s.conn->libname_opts, conn_driver_entry(s.conn, LIB_AUTOCOMMIT), "YES", 3, true);
}

int32_t autocommit_failure(connect_state& s, const char* word) {
    host_call<svc::set_msg_params>(hv(), 1, word, static_cast<int32_t>(std::strlen(word)));
    return fail_f3(s, DBU_AUTOCOMMIT);
}

// Turns autocommit on. On failure the message word is YES only for a transaction-capable driver
// when the option was given. On success any earlier provisional status is dropped, and
// AUTOCOMMIT=YES is stored when the connection flag asked for it.
int32_t turn_on(connect_state& s, const dbms_info* info, bool given, bool requested) {
    const int32_t rc = set_autocommit(s, 1);
    if (!odbc_ok(rc)) {
        if (info->txn_capable != 0 && given) return autocommit_failure(s, "YES");
        return autocommit_failure(s, "NO");
    }
    s.provisional = 0;
    if (requested) {
        const int32_t stored = store_autocommit_yes(s);
        if (stored != 0) return fail_f3(s, stored);
    }
    limits_clear_word9(s.conn);
    return 0;
}

// Chooses the autocommit setting. t means the driver is transaction capable and bit 0 of limits
// word 9 is set, or there are no limits. r is the connection's own autocommit flag. u means the
// cursor commit behaviour is reported as -1.
int32_t autocommit_step(connect_state& s, const dbms_info* info) {
    conn_block* conn = s.conn;
    const bool t = info->txn_capable != 0 && (!conn->limits || (conn->limits->word[9] & 1));
    const optentry* a = conn_driver_entry(conn, LIB_AUTOCOMMIT);
    const bool given = a && a->given;
    const bool yes = given && conn_entry_is(a, "YES");
    const bool no = given && conn_entry_is(a, "NO");
    const bool r = (conn->flags & CONN_FLAG_AUTOCOMMIT) != 0;
    const bool u = info->cursor_commit_behavior == -1;
    // AUTOCOMMIT=NO: autocommit is set off. With u and no connection flag the setting is refused
    // afterwards.
    if (t && no) {
        s.provisional = set_autocommit(s, 0);
        if (!odbc_ok(s.provisional)) return autocommit_failure(s, "NO");
        if (!r && u) return autocommit_failure(s, "NO");
        return 0;
    }
    // Option not given and no connection flag: with u, the option is stored as YES and autocommit
    // set on; otherwise it is set off. The status stays provisional, so a success with info is
    // kept and judged at the end.
    if (t && !given && !r) {
        if (u) {
            const int32_t rc = store_autocommit_yes(s);
            if (rc != 0) return fail_f3(s, rc);
            limits_clear_word9(conn);
            s.provisional = set_autocommit(s, 1);
        } else {
            s.provisional = set_autocommit(s, 0);
        }
        if (!odbc_ok(s.provisional)) return autocommit_failure(s, "NO");
        return 0;
    }
    // Otherwise any of t, YES or r turns autocommit on.
    if (t || yes || r) return turn_on(s, info, given, r);
    // Mark on: the driver's default stays.
    limits_clear_word9(conn);
    const int32_t rc = store_autocommit_yes(s);
    return rc != 0 ? fail_f3(s, rc) : 0;
}

int32_t store_dravello_word(connect_state& s, int entry, const char* word) {
    return conn_option_store(&s.conn->libname_opts, conn_dravello_entry(s.conn, entry), word,
                             static_cast<int32_t>(std::strlen(word)), true);
}

// Runs once the DBMS is known: limits, function map, the DB2 version flag, then the DRAVELLO
// options that only some types accept. TEMP_TABLES=YES, READ_LOCK=NOLOCK and WRITE_LOCK=TABLE each
// fail with their own status on other types.
int32_t after_identification(connect_state& s, dbms_info* info) {
    conn_block* conn = s.conn;
    const uint32_t type = info->dbms_type;
    limits_step(s, info);
    // Step 16: the pass-down map.
    // A map that failed half-built is freed by the build itself.
    int32_t rc = build_func_map(conn, info, &s.functions);
    if (rc != 0) return fail_f3(s, rc);
    // From here on, clean-up frees the map.
    s.map_here = true;
    if (type & DBMS_DB2) s.rec->flags |= info->dbms_version >= 11 ? CONN_DB2_11_OR_ABOVE : CONN_DB2_BELOW_11;
    // Steps 17 to 19.
    if (conn_entry_is(conn_dravello_entry(conn, DV_LIB_TEMP_TABLES), "YES") &&
        !(type & (DBMS_DB2 | DBMS_SQLSERVER | DBMS_ORACLE | DBMS_TERADATA)))
        return fail_f3(s, DBU_TEMPTABLES);
    auto* map = static_cast<func_map*>(conn->func_map);
    if (map) {
        // Capability bits are set by DBMS type, and only when a map exists.
        if (type & DBMS_DB2) map->capabilities |= 0x40;
        else if (type & 0xBC0) map->capabilities |= 0x80;
    }
    if (conn_entry_is(conn_dravello_entry(conn, DV_LIB_READ_LOCK), "NOLOCK")) {
        if (!(type & DBMS_SQLSERVER)) return fail_f3(s, DBU_NOLOCK);
        if (map) map->capabilities |= 0x80000;
    }
    if (conn_entry_is(conn_dravello_entry(conn, DV_LIB_WRITE_LOCK), "TABLE")) {
        if (!(type & (DBMS_EXCEL | DBMS_SQLSERVER))) {
            host_call<svc::set_msg_params>(hv(), 1, "TABLE", 5);
            return fail_f3(s, DBU_TABLELOCK);
        }
        // For DBMS_EXCEL the value is stored again as TABLE.
        if (type & DBMS_EXCEL) {
            rc = store_dravello_word(s, DV_LIB_WRITE_LOCK, "TABLE");
            if (rc != 0) return fail_f3(s, rc);
        }
    }
    return 0;
}

// Folds UID and DEFAULT_SCHEMA to the DBMS's identifier case unless preserving them is asked for.
// The LIBNAME option takes precedence over the environment variable.
void user_case(connect_state& s, const dbms_info* info) {
    conn_block* conn = s.conn;
    bool preserve = false;
    char value[8] = {};
    int32_t length = 0;
    // Needs more than one byte. Up to 8 bytes are upcased and the first three compared with YES,
    // so "yes" and "yesx" both count.
    if (host_call<svc::getenv>(hv(), "ZOR_ODBC_PRESERVE_USER", 22, value, 8, &length) == 0 && length > 1) {
        const int32_t n = std::min<int32_t>(length, 8);
        host_call<svc::upcase>(hv(), value, n);
        preserve = n >= 3 && std::memcmp(value, "YES", 3) == 0;
    }
    const optentry* given = conn_driver_entry(conn, LIB_PRESERVE_USER);
    if (given && given->given) preserve = conn_entry_is(given, "YES");
    if (preserve) return;
    // identifier_case 1 folds to upper case except for DBMS_NEOVIEW, and 2 folds to lower case;
    // other values leave the texts alone.
    const bool upper = info->identifier_case == 1 && !(info->dbms_type & DBMS_NEOVIEW);
    const bool lower = info->identifier_case == 2;
    if (!upper && !lower) return;
    auto fold = [upper](char* text, int32_t length) {
        if (upper) host_call<svc::upcase>(hv(), text, length);
        else host_call<svc::lowcase>(hv(), text, length);
    };
    for (int e : {LIB_UID, LIB_DEFAULT_SCHEMA}) {
        optentry* entry = conn_driver_entry(conn, e);
        if (!conn_entry_present(entry) || !entry->value) continue;
        // Both the DBMS copy and the value are folded in place.
        if (entry->value->dbms_copy.text) fold(entry->value->dbms_copy.text, entry->value->dbms_copy.length);
        if (entry->value->value.text) fold(entry->value->value.text, entry->value->value.length);
        // The record's UID is copied again so it matches the folded option; the copy's status is
        // dropped.
        if (e == LIB_UID) conn_slot_copy(conn, &s.rec->uid, entry);
    }
}

// generic_opts_yes is set for the four listed types. For other types, KEEP_TABLE_NAMES and
// DEFER_OPEN change from YES to NO unless the user gave them or gave a session profile.
int32_t generic_defaults(connect_state& s, const dbms_info* info) {
    conn_block* conn = s.conn;
    s.rec->generic_opts_yes = (info->dbms_type & (DBMS_ACCESS | DBMS_EXCEL | DBMS_TEXT | DBMS_SQLSERVER)) ? 1 : 0;
    if (s.rec->generic_opts_yes) return 0;
    const optentry* profile = conn_dravello_entry(conn, DV_LIB_SESSION_PROFILE);
    const bool profile_given = profile && profile->given;
    for (int e : {DV_LIB_KEEP_TABLE_NAMES, DV_LIB_DEFER_OPEN}) {
        const optentry* entry = conn_dravello_entry(conn, e);
        if (!entry || entry->given || profile_given || !conn_entry_is(entry, "YES")) continue;
        const int32_t rc = store_dravello_word(s, e, "NO");
        if (rc != 0) return rc;
    }
    return 0;
}

int32_t single_activity(connect_state& s, dbms_info* info) {
    conn_block* conn = s.conn;
    // The DBMS matched by name is treated as allowing one activity, whatever it reports.
    if (info->max_concurrent_activities != 1 &&
        host_call<svc::strnicmp>(hv(), info->dbms_name, "Vertica Database", 16) == 0)
        info->max_concurrent_activities = 1;
    const optentry* sharing = conn_dravello_entry(conn, DV_LIB_CONNECTION);
    // With a single activity and no CONNECTION option given, the connection becomes unique and the
    // option is stored as UNIQUE.
    if (info->max_concurrent_activities != 1 || (sharing && sharing->given)) return 0;
    conn->unique_connection = 1;
    const int32_t rc = store_dravello_word(s, DV_LIB_CONNECTION, "UNIQUE");
    if (rc == 0 && tracing(TRACE_DRIVER))
        host_call<svc::trace_printf>(
            hv(), "%s: CONNECTION=UNIQUE because driver reported SQL_MAX_CONCURRENT_ACTIVITIES as 1", k_prefix);
    return rc;
}

void closing_trace(const connect_state& s) {
    const conn_block* conn = s.conn;
    const dbconstr* rec = s.rec;
    if (tracing(TRACE_DRIVER))
        host_call<svc::trace_printf>(hv(), "%s: Successful connection made, connection id %d", k_prefix,
                                     conn->connection_number);
    if (tracing(TRACE_ODBC_CALLS)) {
        if (rec->dsn.length > 0) host_call<svc::trace_printf>(hv(), "%s: Database/data source: %s", k_prefix, rec->dsn.text);
        if (rec->uid.length > 0) host_call<svc::trace_printf>(hv(), "%s: USER=%s, PASS=XXXXXXX", k_prefix, rec->uid.text);
        if (rec->schema.length > 0)
            host_call<svc::trace_printf>(hv(), "%s: SCHEMA=%s", k_prefix, rec->schema.text);
        else
            host_call<svc::trace_printf>(hv(), "%s: No schema given, using database default.", k_prefix);
    }
    if (tracing(TRACE_STATEMENT_LOG)) {
        // The AUTOCOMMIT entry is read straight from the driver table; without a table it reads as
        // not YES.
        const bool yes = conn_entry_is(const_cast<conn_block*>(conn)->libname_opts.driver_table
                                           ? &conn->libname_opts.driver_table[LIB_AUTOCOMMIT] : nullptr, "YES");
        host_call<svc::trace_printf>(hv(), "%s: AUTOCOMMIT is %s for connection %d", k_prefix, yes ? "YES" : "NO",
                                     conn->connection_number);
    }
}

// Steps 7 to 32 once the options are in the record.
int32_t connect_steps(connect_state& s) {
    // The steps in order: connection text, environment, connection handle and its attributes, the
    // connect or a dummy, user name, utility connection, DBMS info, then the checks and options
    // that depend on the DBMS type. Each failure undoes everything through a fail_ helper, or sets
    // prompt_again after a prompt.
    conn_block* conn = s.conn;
    dbconstr* rec = s.rec;
    engine_ctx* ctx = engine_of(conn);
    build_text(s);
    if (!ctx->henv) {
        const int32_t rc = odbc_call<ov_allochandle_env_fn>(hv(), OV_SQLALLOCHANDLE_ENV, &ctx->henv, &s.diag);
        if (!odbc_ok(rc)) {
            ctx->henv = nullptr;
            return fail_f1(s, DBU_NOENV);
        }
        s.env_here = true;
    }
    int32_t rc = odbc_call<ov_allochandle_dbc_fn>(hv(), OV_SQLALLOCHANDLE_DBC, ctx->henv, &rec->hdbc, &s.diag);
    if (!odbc_ok(rc)) {
        rec->hdbc = nullptr;
        return fail_f2(s);
    }
    // Uses SQL_CUR_USE_ODBC (1) when USE_ODBC_CL=YES, else SQL_CUR_USE_DRIVER (2). The setting's
    // status is not checked.
    const intptr_t cursors = conn_entry_is(conn_driver_entry(conn, LIB_USE_ODBC_CL), "YES") ? 1 : 2;
    odbc_call<ov_setconnectattr_fn>(hv(), OV_SQLSETCONNECTATTR, rec->hdbc, ATTR_ODBC_CURSORS,
                                    reinterpret_cast<void*>(cursors), IS_INTEGER, &s.diag);
    const optentry* timeout = conn_driver_entry(conn, LIB_LOGIN_TIMEOUT);
    if (conn_entry_present(timeout) && timeout->value) {
        // The timeout is taken from the length field of the option's value.
        rc = odbc_call<ov_setconnectattr_fn>(hv(), OV_SQLSETCONNECTATTR, rec->hdbc, ATTR_LOGIN_TIMEOUT,
                                             reinterpret_cast<void*>(static_cast<intptr_t>(timeout->value->value.length)),
                                             IS_INTEGER, &s.diag);
        // Any status other than 0 fails here, success with info included.
        if (rc != 0) {
            const int32_t answer = format_odbc_error(s, true);
            if (answer != 0) return fail_f3(s, answer);
            set_message_text(conn);
            return fail_f3(s, DBU_LOGINTIMEOUT);
        }
    }
    dbms_info* info = nullptr;
    // DUMMY_CONNECT=YES: no connection is made, and a fresh info block gets fixed limits of 256.
    if (conn_entry_is(conn_driver_entry(conn, LIB_DUMMY_CONNECT), "YES")) {
        info = new_dbms_info(conn);
        if (!info) return fail_f1(s, X_ENOMEM);
        info->max_columns_in_table = 256;
        info->max_column_name_len = 256;
        info->max_table_name_len = 256;
    } else {
        rc = make_connection(s);
        // make_connection has already cleaned up on failure.
        if (rc != 0) return rc;
        s.connected = true;
        rc = user_name(s);
        if (rc != 0) return fail_f3(s, rc);
        // The utility connection uses the same text, possibly the completed one, or none when
        // SQLConnect was used.
        rc = open_utility_connection(conn, s.has_text ? s.text : nullptr, &s.diag);
        // Only 0 and 1 pass.
        if ((rc & ~1) != 0) return fail_f2(s);
        info = get_dbms_info(conn);
        if (!info) {
            // No info: an out-of-memory status in native_error fails without diagnostics; anything
            // else is reported from the block as it stands.
            if (conn->error.native_error == X_ENOMEM) return fail_f1(s, X_ENOMEM);
            return fail_f2(s, false);
        }
    }
    rec->dbms_info = info;
    // Only a real connection settles the literal rule.
    if (s.connected) literal_rule_settle(conn);
    rc = check_quote_char(conn, info);
    if (rc != 0) return fail_f3(s, rc);
    // For DBMS_SQLSERVER with a utility statement, a schema call runs; its status is provisional
    // and judged at the end.
    if ((info->dbms_type & DBMS_SQLSERVER) && rec->hstmt_util)
        s.provisional = odbc_call<ov_du_gtsch_fn>(hv(), OV_DU_GTSCH, rec->hstmt_util, &conn->libname_opts,
                                                 conn->libname_opts.pool);
    rc = after_identification(s, info);
    if (rc != 0) return rc;
    user_case(s, info);
    // The table entry points to the record from here on, so a later failure detaches it.
    auto** table = static_cast<conn_block**>(conn->vector->slot(SLOT_ENG_CONNECTION_TABLE));
    if (table && conn->connection_number >= 0 && conn->connection_number < ENG_CONNECTION_TABLE_ENTRIES &&
        table[conn->connection_number]) {
        table[conn->connection_number]->pdbconstr = rec;
        s.table_set = true;
    }
    rc = check_isolation(s, info);
    if (rc == 0) rc = autocommit_step(s, info);
    if (rc != 0) return rc;
    if (info->identifier_case == 3 || info->identifier_case == 4) conn->identifier_flags |= CONN_IDENT_MIXED;
    if (info->identifier_case == 2) conn->identifier_flags |= CONN_IDENT_LOWER;
    rc = generic_defaults(s, info);
    if (rc == 0) rc = single_activity(s, info);
    if (rc != 0) return fail_f3(s, rc);
    // Vector words set only for these DBMS types.
    if (info->dbms_type & (DBMS_SQLSERVER | DBMS_DB2)) conn->vector->or_word32(2720, 1);
    if (info->dbms_type & (DBMS_ORACLE | DBMS_DB2)) conn->vector->or_word32(2844, 1);
    // BULKLOAD=YES is refused unless the type includes DBMS_AZURE.
    if (conn_entry_is(conn_driver_entry(conn, LIB_BULKLOAD), "YES") && !(info->dbms_type & DBMS_AZURE))
        return fail_f3(s, DBU_BULKLOAD);
    const optentry* db_max = conn_driver_entry(conn, LIB_DBSERVER_MAX_BYTES);
    if (db_max && db_max->given && db_max->value) {
        // Like the timeout, the byte counts come from the value's length field.
        rec->db_max_bytes = db_max->value->value.length;
        if (tracing(TRACE_ODBC_CALLS)) host_call<svc::trace_printf>(hv(), "%s: DB_MAX_BYTES=%d", k_prefix, rec->db_max_bytes);
    }
    const optentry* cl_max = conn_driver_entry(conn, LIB_DBCLIENT_MAX_BYTES);
    if (cl_max && cl_max->given && cl_max->value) {
        rec->cl_max_bytes = cl_max->value->value.length;
        if (tracing(TRACE_ODBC_CALLS)) host_call<svc::trace_printf>(hv(), "%s: CL_MAX_BYTES=%d", k_prefix, rec->cl_max_bytes);
    }
    if (info->dbms_type & DBMS_SQLANYWHERE) conn->vector->or_word32(BYTE_SECOND_FLAGS, 0x3);
    closing_trace(s);
    // Bit 0 is masked off, so success with info passes; any other provisional status fails after
    // the trace.
    if ((s.provisional & ~1) != 0) return fail_f3(s, s.provisional);
    // The record's lock is initialised only for a complete connection.
    host_call<svc::lock_init>(hv(), &rec->lock);
    return 0;
}

// The data-source prompt; the connect goes on with the options it filled.
int32_t run_prompt(connect_state& s) {
    // A prompt failure undoes everything. A success counts one more prompted attempt and marks the
    // prompt as shown on the connection.
    const int32_t rc = prompt_data_source(s.conn);
    if (rc != 0) return fail_f3(s, rc);
    s.prompted = true;
    ++s.prompted_attempts;
    s.conn->prompt |= CONN_PROMPT_SHOWN;
    return 0;
}

}  // namespace

// Writes DSN, the login and an ApplicationName into the buffer, using at most CONN_TEXT_MAX+1
// bytes. Without a PROGRAM_NAME option the name is ZOR, braced; a present option with an empty
// value adds no ApplicationName.
void build_dsn_connect_string(conn_block* conn, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    auto* rec = static_cast<dbconstr*>(conn->pdbconstr);
    conn_text text{buffer, std::min(size, CONN_TEXT_MAX + 1), 0, false};
    buffer[0] = '\0';
    conn_text_add_pair(&text, "DSN", rec->dsn.text, rec->dsn.length);
    add_login(conn, &text);
    const optentry* program = conn_driver_entry(conn, LIB_PROGRAM_NAME);
    if (!conn_entry_present(program)) {
        conn_text_add_pair(&text, "ApplicationName", "ZOR", 3, conn_value_form::braced);
    } else if (program->value && program->value->value.text && program->value->value.length > 0) {
        conn_text_add_pair(&text, "ApplicationName", program->value->value.text, program->value->value.length,
                           conn_value_form::braced);
    }
}

// Allocates the record and, if asked, shows the prompt first. It then loops: options into the
// record, the connect steps, and another prompt for as long as a failure sets prompt_again.
int32_t duconnect(conn_block* conn) {
    if (!conn || !conn->vector || !engine_of(conn)) return HOST_EBADARG;
    connect_state s;
    s.conn = conn;
    std::memset(&s.diag, 0, sizeof s.diag);
    // ODBC messages go straight into the connection's diagnostic text.
    s.diag.msg_text = conn->error.diag_text;
    s.diag.msg_length = &conn->error.diag_length;
    conn->error.kind = ERRKIND_CLEARED;
    read_sql_functions(conn, &s.functions);
    s.rec = static_cast<dbconstr*>(pool_alloc(conn->pool, sizeof(dbconstr), POOL_ZERO));
    if (!s.rec) return X_ENOMEM;
    conn->pdbconstr = s.rec;
    int32_t rc = 0;
    const bool ask_first = conn_entry_is(conn_dravello_entry(conn, DV_LIB_CONNPROMPT), "YES") ||
                           (conn->prompt & CONN_PROMPT_FIRST) != 0;
    // The first prompt is skipped when one was already shown on this connection.
    if (!(conn->prompt & CONN_PROMPT_SHOWN) && ask_first) rc = run_prompt(s);
    while (rc == 0) {
        s.prompt_again = false;
        rc = copy_options(s);
        // fail_f1, as no ODBC call has run in this turn.
        if (rc != 0) return fail_f1(s, rc);
        rc = connect_steps(s);
        // Only fail_f2 after a prompt sets prompt_again; the record has then been reset but kept.
        if (!s.prompt_again) break;
        // A cancelled or failed prompt ends the loop through a nonzero rc.
        rc = run_prompt(s);
    }
    std::memset(s.text, 0, sizeof s.text);
    return rc;
}

/*
 * Starts the vallomir module through mcn_main with a host_vector whose only content is a chosen
 * locale record, turns diag records and driver diagnostics into strings that tests compare, and
 * wraps plain ODBC handles for real connections. The host globals sit at namespace scope because
 * the module keeps the host it was started with, so they must outlive each call. set_session or
 * set_session_without_locale runs before any wrapper that reads the session. A connection owns its
 * own environment, its connection handle, the statements new_stmt hands out and the table names
 * new_table records. Its destructor rolls back, drops those tables newest first and disconnects.
 */
#include "tests/vallomir/odbc_fixture.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "host/host_vector.h"
#include "host/module_form.h"
#include "tests/support/odbc_libraries.h"

// The module entry, linked in directly and called here with the shared host.
extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace vt {
namespace {

// Every set_session call overwrites this one record before restarting the module.
host_locale_record g_locale{};
uint8_t g_in_use[HOST_GROUP_COUNT]{};
// Every group pointer stays null and every in_use flag zero; only the locale differs between
// starts.
void* const* g_groups[HOST_GROUP_COUNT]{};
host_vector g_host{};

void start_module(bool with_locale) {
    testenv::keep_odbc_installer_loaded();
    g_host.groups = g_groups;
    g_host.in_use = g_in_use;
    // A null locale is how set_session_without_locale starts the module with no locale record.
    g_host.locale = with_locale ? &g_locale : nullptr;
    // The returned image_info and the null cookie are not kept; each call restarts the module over
    // the same globals.
    mcn_main(&g_host, nullptr);
}

}  // namespace

void set_session(int32_t encoding, bool multibyte) {
    g_locale.session_encoding = encoding;
    // Stored as 0 or 1 in the record, not as a bool.
    g_locale.multibyte = multibyte ? 1 : 0;
    start_module(true);
}

void set_session_without_locale() { start_module(false); }

void use_utf8_process_locale() { testenv::use_utf8_process_locale(); }

std::string entry_text(const diag_entry& e) {
    // A negative msg_length gives an empty string, and a length past DIAG_ENTRY_TEXT is cut to it,
    // so only the fixed text array is read; e.g. -1 gives "".
    const int n = e.msg_length < 0 ? 0 : std::min(e.msg_length, DIAG_ENTRY_TEXT);
    return std::string(e.msg_text, static_cast<size_t>(n));
}

// Reads at most six bytes, so the result is the SQLSTATE even when no terminator follows it.
std::string sqlstate_of(const diag_record& r) { return std::string(r.sqlstate, strnlen(r.sqlstate, 6)); }

std::u16string widen(const std::string& ascii) {
    std::u16string out;
    // Each byte becomes one unit of equal value: 'A' (0x41) gives u'A', and a byte above 0x7F
    // becomes a code point from U+0080 to U+00FF.
    for (unsigned char c : ascii) out.push_back(c);
    return out;
}

std::u16string utf16_of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t n;
        // The lead byte picks the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx
        // three, any other four, keeping only the lead's payload bits.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // Each continuation byte adds six bits, and the size bound stops at the end of a cut-short
        // sequence; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        // Past the BMP a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving 0xD800
        // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::vector<raw_diag> diagnostics_of(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::vector<raw_diag> out;
    // Record numbers start at 1; the loop ends at the first call that does not return SQL_SUCCESS,
    // normally SQL_NO_DATA past the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[4096];
        SQLSMALLINT length = 0;
        if (SQLGetDiagRec(handle_type, handle, i, state, &native, message, sizeof message, &length) != SQL_SUCCESS)
            break;
        // state is six zero-filled bytes, so it reads as a C string; length is the message length
        // the call reports.
        out.push_back({reinterpret_cast<char*>(state), native,
                       std::string(reinterpret_cast<char*>(message), static_cast<size_t>(length))});
    }
    return out;
}

std::string first_message(SQLSMALLINT handle_type, SQLHANDLE handle) {
    auto all = diagnostics_of(handle_type, handle);
    // Empty when the handle holds no record.
    return all.empty() ? std::string() : all.front().message;
}

// Each CR and LF becomes one space rather than being removed: "a\r\nb" becomes "a  b".
std::string without_line_breaks(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

environment::environment() {
    testenv::keep_odbc_installer_loaded();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC 3 version is set right after allocation, before any connection handle is allocated
    // on this environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
}

environment::~environment() {
    // Skipped once release_if_no_connection_left has freed the handle and nulled env.
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
}

bool environment::release_if_no_connection_left() {
    // The driver manager refuses to free an environment that still has connection handles, so a
    // failed free leaves env set and returns false.
    if (!env || SQLFreeHandle(SQL_HANDLE_ENV, env) != SQL_SUCCESS) return false;
    env = SQL_NULL_HENV;
    return true;
}

SQLHDBC environment::new_dbc() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Neither connected nor tracked: the caller frees it before this environment goes.
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    return dbc;
}

connection::connection(const testenv::dsn_info& d) : kind_(d.kind) {
    // env_ is declared first, so its environment already exists when new_dbc runs.
    dbc_ = env_.new_dbc();
    std::string cs = d.connect_string();
    // With SQL_DRIVER_NOPROMPT and no window, a missing attribute fails the connect instead of
    // prompting.
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, sqlc(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    connected_ = SQL_SUCCEEDED(rc);
    // The object survives a failed connect; callers check ok(), as VT_CONNECT does.
    if (!connected_) ADD_FAILURE() << d.name << ": " << first_message(SQL_HANDLE_DBC, dbc_);
}

connection::~connection() {
    // Statements from new_stmt are freed before the rollback and drops.
    for (SQLHSTMT s : stmts_) SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (connected_) {
        // A test may leave a transaction open; its tables go regardless.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        // Autocommit back on, so each DROP commits by itself.
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
        // Newest first, so a table that references an older one goes before it.
        for (auto t = tables_.rbegin(); t != tables_.rend(); ++t) {
            std::string sql = "DROP TABLE IF EXISTS " + *t;
            SQLExecDirect(s, sqlc(sql), SQL_NTS);
            // Closes any cursor so the same handle runs the next DROP; results are not checked,
            // and IF EXISTS covers a name whose table was never made.
            SQLFreeStmt(s, SQL_CLOSE);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLDisconnect(dbc_);
    }
    // Freed even after a failed connect, since the handle was allocated; env_ is destroyed after
    // this body.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

SQLHSTMT connection::new_stmt() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    // Only a successful allocation is tracked, so the destructor never frees a null handle.
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s) != SQL_SUCCESS) {
        ADD_FAILURE() << "statement allocation failed: " << first_message(SQL_HANDLE_DBC, dbc_);
        return SQL_NULL_HSTMT;
    }
    stmts_.push_back(s);
    return s;
}

void connection::exec(const std::string& sql) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    // A statement of its own, freed at the end, leaving statements from new_stmt as they were.
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(s, sqlc(text), SQL_NTS);
    // SQL_NO_DATA counts as success: a searched UPDATE or DELETE that matches no row returns it.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) ADD_FAILURE() << sql << ": " << first_message(SQL_HANDLE_STMT, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

std::string connection::new_table(const std::string& stem) {
    // One counter for the whole process; with the process id it keeps names apart: stem "parent"
    // in process 4242 gives kstv_parent_4242_1, and a following "child" gives kstv_child_4242_2.
    static int counter = 0;
    std::string name = "kstv_" + stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // Only the name is recorded; the caller creates the table and the destructor drops it.
    tables_.push_back(name);
    return name;
}

std::vector<std::string> connection::column_values(const std::string& sql) {
    std::vector<std::string> out;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLExecDirect(s, sqlc(text), SQL_NTS))) {
        ADD_FAILURE() << sql << ": " << first_message(SQL_HANDLE_STMT, s);
    } else {
        // SQLGetData cuts a longer value to 255 bytes plus its terminator.
        char value[256];
        SQLLEN indicator = 0;
        while (SQL_SUCCEEDED(SQLFetch(s))) {
            SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &indicator);
            // SQL NULL comes back as the text NULL, compared like any other value.
            out.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::string connect_string_with_password(const testenv::dsn_info& d, const std::string& password) {
    // Keeps the data source and user and replaces only the password, passed through
    // testenv::connect_value.
    return "DSN=" + d.dsn + ";UID=" + d.uid + ";PWD=" + testenv::connect_value(password) + ";";
}

}  // namespace vt

/*
 * Builds the records a traced statement service reads and gives tests helpers for checking its
 * output. SetUp starts the host in the fixture's session encoding and runs mcn_main. It then
 * chains the records together: the dbms_vector's call slots point at hooks that append to g_hooks,
 * its private slot points at engine_ctx (with a UTF-16 buffer and transcoder), and conn joins the
 * vector, the dbconstr with its dbms_info and lock, and ctx. hooks() drains g_hooks.
 * wide_connection owns its connection handle and every statement it allocated and frees them when
 * destroyed.
 */
#include "tests/vallomir/stmt_fixture.h"

#include <regex>
#include <sstream>

#include "host/host_toolkit.h"
#include "host/module_form.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace st {
namespace {

// Holds the calls from one test only: SetUp clears it, and hooks() swaps it empty, so each hooks()
// call returns only the calls since the previous one.
std::vector<hook_call> g_hooks;

// Both hooks store the kind, vector and lock they were passed, in call order; bracketed_once
// expects kind 8 with a null lock.
int32_t record_begin(int32_t kind, dbms_vector* vector, host_lock* lock) {
    g_hooks.push_back({true, kind, vector, lock});
    return 0;
}
int32_t record_end(int32_t kind, dbms_vector* vector, host_lock* lock) {
    g_hooks.push_back({false, kind, vector, lock});
    return 0;
}

}  // namespace

void TracedSession::SetUp() {
    standin::host_options options;
    options.session_encoding = session_encoding();
    // Multibyte is switched on only for a UTF-8 session.
    options.multibyte = session_encoding() == ENC_UTF8;
    hv = standin::host_start(options);
    mcn_main(hv, nullptr);
    vt::use_utf8_process_locale();
    g_hooks.clear();

    vector = std::make_unique<dbms_vector>();
    vector->set_slot(SLOT_ENG_DBMS_CALL_BEGIN, reinterpret_cast<const void*>(&record_begin));
    vector->set_slot(SLOT_ENG_DBMS_CALL_END, reinterpret_cast<const void*>(&record_end));
    vector->set_slot(SLOT_ENG_PRIVATE, &engine);
    // The 1024 units are filled with '#', so any position the service did not write stays visible.
    utf16.assign(1024, u'#');
    engine.utf16_buf = utf16.data();
    // The capacity is in bytes: 2 × 1024 = 2048.
    engine.utf16_cap = static_cast<int32_t>(2 * utf16.size());
    // TearDown releases this transcoder only if creating it returned non-null.
    engine.tc_utf16_to_session = hv->toolkit->ops->nls_create_transcoder(hv->toolkit, ENC_UTF16, session_encoding());
    info = std::make_unique<dbms_info>();
    record.dbms_info = info.get();
    host_call<svc::lock_init>(hv, &record.lock);
    conn.pdbconstr = &record;
    conn.vector = vector.get();
    conn.connection_number = 7;
    ctx.conn = &conn;
}

void TracedSession::TearDown() {
    if (engine.tc_utf16_to_session) engine.tc_utf16_to_session->ops->release(engine.tc_utf16_to_session);
    standin::host_stop();
}

std::vector<hook_call> TracedSession::hooks() {
    std::vector<hook_call> out;
    // The swap leaves g_hooks empty for the next batch.
    out.swap(g_hooks);
    return out;
}

std::string source_label(const testing::TestParamInfo<source>& p) {
    switch (p.param) {
        case source::sqlite: return "SQLite";
        case source::pg_ansi: return "PgAnsi";
        case source::pg_unicode: return "PgUnicode";
        case source::mariadb: return "MariaDB";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown";
}

std::string masked(const std::string& line) {
    // The lookahead leaves 0x followed by sixteen zeros unmasked, so a null handle still shows in
    // the output; "0x00007f12345678ab" becomes "0x<H>".
    static const std::regex handle("0x(?!0{16})[0-9a-f]{16}");
    static const std::regex seconds("is +[0-9]+\\.[0-9]{6}$");
    // Handles are masked first; then a trailing "is   12.345678" becomes "is <T>".
    return std::regex_replace(std::regex_replace(line, handle, "0x<H>"), seconds, "is <T>");
}

std::vector<std::string> masked(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(masked(l));
    return out;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops each '\n', so "a\n\nb\n" gives "a", "", "b", with no empty entry after the
    // final newline.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

wide_connection::wide_connection(const testenv::dsn_info& d) {
    dbc = env.new_dbc();
    std::u16string cs = vt::utf16_of(d.connect_string());
    const SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, vt::sqlw(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // ok decides whether the destructor disconnects; the handle itself is always freed.
    ok = SQL_SUCCEEDED(rc);
    if (!ok) ADD_FAILURE() << d.name << ": " << vt::first_message(SQL_HANDLE_DBC, dbc);
}

wide_connection::~wide_connection() {
    // The statements are freed before the disconnect.
    for (SQLHSTMT s : stmts) SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (ok) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

SQLHSTMT wide_connection::new_stmt() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    stmts.push_back(s);
    return s;
}

void exec_direct(SQLHSTMT stmt, const std::string& sql) {
    // The statement goes through a local copy, so the caller's string is never handed to the
    // driver.
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(stmt, vt::sqlc(text), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) ADD_FAILURE() << sql << ": " << vt::first_message(SQL_HANDLE_STMT, stmt);
}

}  // namespace st

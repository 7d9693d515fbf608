/*
 * Gives tests one loaded engine, one driver-manager ODBC connection and one engine statement whose
 * linked records are handed to the engine's prepare, execute and execdirect entries. loaded_engine
 * owns the engine from load to shutdown, and ctx() reads its private slot. odbc_link owns the ODBC
 * handles, and rows_of reads a result left open on one of its statements. diag_buffer supplies the
 * diag_record those entries fill. engine_statement builds the record chain on a host pool and
 * passes its stmt_ctx on each call.
 */
#include "tests/support/engine_session.h"

#include <sqlext.h>

#include <cstring>

#include "host/host_objects.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tests/support/odbc_libraries.h"

namespace testenv {

// rc keeps the load's result; stop() and therefore the destructor do nothing unless it is 0.
loaded_engine::loaded_engine() { rc = standin::load_engine("KESTRION", false, &request, &status_word, &module); }

loaded_engine::~loaded_engine() { stop(); }

// Clearing module and request.vector makes a second call return 0, so an explicit stop() followed
// by the destructor shuts the engine down once.
int32_t loaded_engine::stop() {
    if (rc != 0 || !module) return 0;
    const int32_t out = standin::shutdown_engine(request.vector, module);
    module = nullptr;
    request.vector = nullptr;
    return out;
}

// Null once stop() has cleared the vector.
engine_ctx* loaded_engine::ctx() const {
    return request.vector ? static_cast<engine_ctx*>(request.vector->slot(SLOT_ENG_PRIVATE)) : nullptr;
}

// The ODBC version must be set on the environment before a connection handle is allocated from it.
// The allocation results are not checked, and only the connect result sets ok.
odbc_link::odbc_link(const dsn_info& d, const std::string& attributes) {
    keep_odbc_installer_loaded();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // attributes are appended with no separator of their own.
    std::string cs = d.connect_string() + attributes;
    ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT));
}

// Children are freed before parents: statements, then the disconnect (only if connected), then the
// connection and the environment.
odbc_link::~odbc_link() {
    for (SQLHSTMT s : stmts_) SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (ok) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

SQLHSTMT odbc_link::new_stmt() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    // Returns a null handle when not connected or when allocation fails. Handles are kept so the
    // destructor frees them, and callers must not free them.
    if (!ok || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s))) return SQL_NULL_HSTMT;
    stmts_.push_back(s);
    return s;
}

bool odbc_link::exec(SQLHSTMT s, const std::string& sql) {
    const bool done = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                                  SQL_NTS));
    // Closing the cursor discards any result, so the handle is reusable; rows from a query are
    // lost here.
    SQLFreeStmt(s, SQL_CLOSE);
    return done;
}

// Reads column 1 as text into 256 bytes, so longer values come back cut short. SQL NULL becomes
// the text "NULL".
std::vector<std::string> rows_of(SQLHSTMT s) {
    std::vector<std::string> out;
    char value[256];
    SQLLEN indicator = 0;
    while (SQL_SUCCEEDED(SQLFetch(s))) {
        // Starts each row empty in case SQLGetData writes nothing.
        value[0] = 0;
        SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        out.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
    }
    SQLFreeStmt(s, SQL_CLOSE);
    return out;
}

namespace {
constexpr size_t DIAG_BYTES = 2 * DIAG_TEXT_LIMIT;  // a wide capture of the full limit
}

diag_buffer::diag_buffer() : text(new char[DIAG_BYTES]) { clear(); }

// rec = {} also wipes msg_text and msg_length, so they are pointed back at this buffer's storage
// afterwards.
void diag_buffer::clear() {
    rec = {};
    std::memset(text.get(), 0, DIAG_BYTES);
    length = 0;
    rec.msg_text = text.get();
    rec.msg_length = &length;
}

// strnlen bounds the text at DIAG_BYTES even without a terminator.
std::string diag_buffer::message() const { return std::string(text.get(), strnlen(text.get(), DIAG_BYTES)); }

// At most five characters, stopping early at a NUL.
std::string diag_buffer::sqlstate() const { return std::string(rec.sqlstate, strnlen(rec.sqlstate, 5)); }

// Every record lives in one heap block and is wired by pointers. The connection gets its info,
// conn refers to the connection, pool and vector, state refers to the read record, and ctx refers
// to state and conn.
engine_statement::engine_statement(const host_vector* hv, dbms_vector* vector)
    : hv_(hv), r_(std::make_unique<records>()) {
    host_call<svc::pool_create>(hv, &pool_, 4096, 4096, 2, hv->task);
    records& r = *r_;
    r.connection.dbms_info = &r.info;
    host_call<svc::lock_init>(hv, &r.connection.lock);
    r.conn.pdbconstr = &r.connection;
    r.conn.pool = pool_;
    r.conn.vector = vector;
    r.conn.connection_number = 1;
    r.state.read_stmt = &r.read;
    r.ctx.state = &r.state;
    r.ctx.conn = &r.conn;
    r.ctx.pool = pool_;
}

engine_statement::~engine_statement() {
    // Nothing to release if no pool was set.
    if (!pool_) return;
    // The connection's scratch is returned before the pool that holds it is destroyed.
    pool_free(pool_, r_->connection.scratch, r_->connection.scratch_cap);
    host_call<svc::pool_destroy>(hv_, pool_);
}

int32_t engine_statement::prepare(SQLHSTMT s, const std::string& sql, diag_record* diag, int32_t length) {
    return odbc_call<ov_sqlprepare_fn>(hv_, OV_SQLPREPARE, ctx(), s, sql.c_str(), length, diag);
}

int32_t engine_statement::execute(SQLHSTMT s, diag_record* diag) {
    return odbc_call<ov_sqlexecute_fn>(hv_, OV_SQLEXECUTE, ctx(), s, diag);
}

int32_t engine_statement::execdirect(SQLHSTMT s, const std::string& sql, diag_record* diag, int32_t length) {
    return odbc_call<ov_sqlexecdirect_fn>(hv_, OV_SQLEXECDIRECT, ctx(), s, sql.c_str(), length, nullptr, 0, diag);
}

}  // namespace testenv

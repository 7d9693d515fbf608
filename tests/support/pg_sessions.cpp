/*
 * Counts sessions in pg_stat_activity through a fresh ODBC environment, connection and statement
 * for each ask, while session_name tags this process's connects through PGAPPNAME.
 * pg_sessions_settle asks again and again until the count matches.
 */
#include "tests/support/pg_sessions.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace testenv {

// Example: pid 4242 gives kst_sessions_4242, the same name for every instance in one process.
session_name::session_name() : name_("kst_sessions_" + std::to_string(::getpid())) {
    if (const char* v = std::getenv("PGAPPNAME")) saved_ = v;
    setenv("PGAPPNAME", name_.c_str(), 1);
}

session_name::~session_name() {
    // Only a value present at construction is put back; otherwise the variable is removed.
    if (saved_) setenv("PGAPPNAME", saved_->c_str(), 1);
    else unsetenv("PGAPPNAME");
}

int64_t pg_sessions(const dsn_info& d, const std::string& name) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    int64_t count = -1;
    std::string text = d.connect_string();
    // The counting session is named apart; the name is the test's own, not input.
    const std::string query = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + name +
                              "' AND pid <> pg_backend_pid()";
    // Each step runs only when every earlier one succeeded, so count stays -1 unless the whole
    // chain works.
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (SQL_SUCCEEDED(rc))
        rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT);
    // Kept apart from rc so SQLDisconnect runs only on a connection that was made, even when later
    // steps fail.
    const bool connected = SQL_SUCCEEDED(rc);
    if (connected) rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (connected && SQL_SUCCEEDED(rc))
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
    if (connected && SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    if (connected && SQL_SUCCEEDED(rc)) rc = SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, sizeof value, &indicator);
    if (connected && SQL_SUCCEEDED(rc)) count = value;
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    return count;
}

int64_t pg_sessions_settle(const dsn_info& d, const std::string& name, int64_t expected,
                           std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int64_t count = pg_sessions(d, name);
    // At least one count is always taken, even with a zero limit; with 20 ms sleeps, a 10 s limit
    // allows at most about 500 more asks.
    while (count != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = pg_sessions(d, name);
    }
    return count;
}

}  // namespace testenv

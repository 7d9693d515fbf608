// The untraced handle, connect and transaction calls against the real
// driver manager and drivers: what they return, what they capture, and
// which handles they free on their own.
#include <gtest/gtest.h>

#include <string>

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "tests/vallomir/odbc_fixture.h"

namespace {

using testenv::source;

class RawHandles : public ::testing::Test {
protected:
    void SetUp() override { vt::set_session(ENC_LATIN1, false); }
};

// Allocates an environment, reads back its ODBC version attribute and frees it; the record must
// stay untouched when every step succeeds.
TEST_F(RawHandles, EnvironmentIsAnOdbc3EnvironmentAndIsFreed) {
    vt::narrow_diag d;
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(raw_sqlallochandle_env(&env, &d.rec), SQL_SUCCESS);
    ASSERT_NE(env, nullptr);
    SQLINTEGER version = 0;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    EXPECT_EQ(raw_sqlfreehandle_env(env, &d.rec), SQL_SUCCESS);
    EXPECT_TRUE(d.untouched());
}

TEST_F(RawHandles, EnvironmentAllocationWithoutAHandleClearsOnlyTheLength) {
    vt::narrow_diag d;
    // With no place to store the handle, the call fails. The text keeps its first character '#',
    // so only the length is written.
    EXPECT_EQ(raw_sqlallochandle_env(nullptr, &d.rec), SQL_ERROR);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.text[0], '#');
}

// Failures the driver manager reports on the handle the wrapper captures over.
TEST_F(RawHandles, AllocationAndFreeFailuresAreCapturedOverTheirHandle) {
    {
        // A live connection handle keeps the environment from being freed. The driver manager
        // refuses with HY010, and the test then frees the connection itself.
        SCOPED_TRACE("freeing an environment that still has a connection");
        vt::environment env;
        SQLHDBC dbc = env.new_dbc();
        vt::narrow_diag d;
        EXPECT_EQ(raw_sqlfreehandle_env(env.env, &d.rec), SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(d.rec), "HY010");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    {
        // The bare environment never gets SQL_ATTR_ODBC_VERSION set, so the driver manager refuses
        // to allocate a connection on it.
        SCOPED_TRACE("a connection on an environment without ODBC version");
        SQLHENV bare = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &bare);
        vt::narrow_diag d;
        // The handle starts non-null so the test can see that the failed allocation writes null
        // into it.
        SQLHDBC dbc = reinterpret_cast<SQLHDBC>(0x1);
        EXPECT_EQ(raw_sqlallochandle_dbc(bare, &dbc, &d.rec), SQL_ERROR);
        EXPECT_EQ(dbc, nullptr);
        EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Function sequence error");
        SQLFreeHandle(SQL_HANDLE_ENV, bare);
    }
    {
        // The connection is allocated but never connected, so allocating a statement on it fails
        // with 08003.
        SCOPED_TRACE("a statement on a connection that is not open");
        vt::environment env;
        SQLHDBC dbc = env.new_dbc();
        vt::narrow_diag d;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(raw_sqlallochandle_stmt(dbc, &stmt, &d.rec), SQL_ERROR);
        EXPECT_EQ(stmt, nullptr);
        EXPECT_EQ(vt::sqlstate_of(d.rec), "08003");
        // A driver-manager refusal carries no native error, so the captured native code must be
        // the zero constant.
        EXPECT_EQ(d.rec.native_error, DIAG_NATIVE_ZERO);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

// Walks the whole lifecycle through the wrappers: allocate, driver-connect, allocate a statement,
// run it, drop it, disconnect. After the disconnect the environment has no connection left.
TEST_F(RawHandles, ConnectionAndStatementHandlesAreMadeForTheCaller) {
    KST_REQUIRE_DSN(dsn, source::sqlite);
    vt::environment env;
    vt::narrow_diag d;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(raw_sqlallochandle_dbc(env.env, &dbc, &d.rec), SQL_SUCCESS);
    std::string cs = dsn.connect_string();
    ASSERT_EQ(
        raw_sqldriverconnect(dbc, nullptr, vt::sqlc(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT, &d.rec),
        SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(raw_sqlallochandle_stmt(dbc, &stmt, &d.rec), SQL_SUCCESS);
    std::string sql = "SELECT 1";
    EXPECT_EQ(SQLExecDirect(stmt, vt::sqlc(sql), SQL_NTS), SQL_SUCCESS);
    // SQL_DROP frees the statement here. The disconnect after it then finds no open statements.
    EXPECT_EQ(raw_sqlfreestmt(stmt, SQL_DROP, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_SUCCESS);
    EXPECT_TRUE(env.release_if_no_connection_left());
    EXPECT_TRUE(d.untouched());
}

// SQLConnect with the wrapper's argument order (user, password, data
// source): a good login connects and leaves the record alone; a refused
// one is captured and the handle is freed.
TEST_F(RawHandles, ConnectTakesUserPasswordDataSourceAndFreesAfterFailure) {
    KST_REQUIRE_DSN(dsn, source::pg_ansi);
    struct connect_case {
        const char* name;
        std::string password;
        int32_t rc;
        bool freed;
    };
    // The good case keeps the connection and disconnects it by hand. The wrong-password case must
    // leave the handle already freed, so the environment can be released at once.
    const connect_case cases[] = {{"good password", dsn.pwd, SQL_SUCCESS, false},
                                  {"wrong password", "not-it", SQL_ERROR, true}};
    for (const connect_case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::environment env;
        SQLHDBC dbc = env.new_dbc();
        // Copies are taken so vt::sqlc gets a mutable string for each argument. Their sizes are
        // passed as explicit lengths rather than SQL_NTS.
        std::string user = dsn.uid, password = c.password, name = dsn.dsn;
        vt::narrow_diag d;
        EXPECT_EQ(raw_sqlconnect(dbc, vt::sqlc(user), static_cast<int32_t>(user.size()), vt::sqlc(password),
                                 static_cast<int32_t>(password.size()), vt::sqlc(name),
                                 static_cast<int32_t>(name.size()), &d.rec),
                  c.rc);
        // On failure the wrapper frees the connection handle, so the environment is releasable; on
        // success it is not.
        EXPECT_EQ(env.release_if_no_connection_left(), c.freed);
        if (c.freed) {
            EXPECT_EQ(vt::sqlstate_of(d.rec), "08001");
            EXPECT_NE(d.str().find("password authentication failed"), std::string::npos) << d.str();
        } else {
            EXPECT_TRUE(d.untouched());
            EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_SUCCESS);
            EXPECT_TRUE(env.release_if_no_connection_left());
        }
    }
}

TEST_F(RawHandles, ConnectToSqliteWithoutUser) {
    KST_REQUIRE_DSN(dsn, source::sqlite);
    vt::environment env;
    SQLHDBC dbc = env.new_dbc();
    std::string name = dsn.dsn;
    vt::narrow_diag d;
    // SQLite needs no login: a null user and password with zero lengths are passed, and only the
    // data source name is given.
    EXPECT_EQ(raw_sqlconnect(dbc, nullptr, 0, nullptr, 0, vt::sqlc(name), static_cast<int32_t>(name.size()), &d.rec),
              SQL_SUCCESS);
    EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_SUCCESS);
}

// SQL_SUCCESS_WITH_INFO is a connection that stands: captured, not freed.
// (psqlODBC warns when the output connect string does not fit.)
TEST_F(RawHandles, DriverConnectWithInfoKeepsTheConnection) {
    KST_REQUIRE_DSN(dsn, source::pg_ansi);
    vt::environment env;
    SQLHDBC dbc = env.new_dbc();
    std::string cs = dsn.connect_string();
    // A five-byte output buffer is too small for any completed connect string. This forces
    // truncation warning 01004, while the full length comes back in out_length.
    SQLCHAR out[5];
    SQLSMALLINT out_length = 0;
    vt::narrow_diag d;
    ASSERT_EQ(raw_sqldriverconnect(dbc, nullptr, vt::sqlc(cs), SQL_NTS, out, sizeof out, &out_length,
                                   SQL_DRIVER_NOPROMPT, &d.rec),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "01004");
    EXPECT_GT(out_length, 5);
    // The warning does not free the handle, so the environment still holds a connection.
    EXPECT_FALSE(env.release_if_no_connection_left());
    SQLCHAR name[64];
    SQLSMALLINT name_length = 0;
    // A metadata call succeeding shows the connection is really open after the warning.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &name_length), SQL_SUCCESS);
    EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_SUCCESS);
    EXPECT_TRUE(env.release_if_no_connection_left());
}

TEST_F(RawHandles, DriverConnectHandsBackTheCompletedString) {
    testenv::for_each_source({source::sqlite, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& dsn) {
        vt::environment env;
        SQLHDBC dbc = env.new_dbc();
        std::string cs = dsn.connect_string();
        SQLCHAR out[1024];
        SQLSMALLINT out_length = 0;
        vt::narrow_diag d;
        // The input length is given explicitly rather than as SQL_NTS.
        ASSERT_EQ(raw_sqldriverconnect(dbc, nullptr, vt::sqlc(cs), static_cast<int32_t>(cs.size()), out, sizeof out,
                                       &out_length, SQL_DRIVER_NOPROMPT, &d.rec),
                  SQL_SUCCESS);
        // out_length gives the number of bytes written. The buffer is not read as a C string.
        const std::string completed(reinterpret_cast<char*>(out), static_cast<size_t>(out_length));
        EXPECT_NE(completed.find("DSN=" + dsn.dsn), std::string::npos) << completed;
        EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_SUCCESS);
    });
}

TEST_F(RawHandles, DriverConnectFailureFreesTheHandle) {
    vt::environment env;
    SQLHDBC dbc = env.new_dbc();
    // No such data source exists, so the driver manager itself fails with IM002 before any driver
    // loads.
    std::string cs = "DSN=kstv_no_such_dsn;";
    vt::narrow_diag d;
    EXPECT_EQ(
        raw_sqldriverconnect(dbc, nullptr, vt::sqlc(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT, &d.rec),
        SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(d.rec), "IM002");
    // The failed driver-connect freed the connection handle, leaving the environment with none.
    EXPECT_TRUE(env.release_if_no_connection_left());
}

TEST_F(RawHandles, DisconnectFreesTheHandleEvenWhenItFails) {
    vt::environment env;
    SQLHDBC dbc = env.new_dbc();
    vt::narrow_diag d;
    // The handle was never connected, so the disconnect fails with 08003. The wrapper still frees
    // the handle, as the release below shows.
    EXPECT_EQ(raw_sqldisconnect(dbc, &d.rec), SQL_ERROR);
    EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Connection not open");
    EXPECT_EQ(vt::sqlstate_of(d.rec), "08003");
    EXPECT_TRUE(env.release_if_no_connection_left());
}

// Option 1 frees the statement (it is not touched again: the driver manager
// would read freed memory to validate it); the others keep it, and 0 closes
// the cursor, so it can execute again at once; an unknown option is refused
// and captured.
TEST_F(RawHandles, FreeStmtOptions) {
    VT_CONNECT(conn, source::sqlite);
    struct option_case {
        int32_t option;
        int32_t rc;
        bool freed;
        const char* sqlstate;
    };
    // Each case runs on a freshly executed statement. Option 7 is not a free-statement option and
    // is refused with HY092.
    const option_case cases[] = {
        {SQL_CLOSE, SQL_SUCCESS, false, ""},  {SQL_DROP, SQL_SUCCESS, true, ""},
        {SQL_UNBIND, SQL_SUCCESS, false, ""}, {SQL_RESET_PARAMS, SQL_SUCCESS, false, ""},
        {7, SQL_ERROR, false, "HY092"},       {0x10001, SQL_SUCCESS, true, ""}};  // compared as 16 bits: SQL_DROP
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.option);
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, conn.dbc(), &s);
        std::string sql = "SELECT 1";
        ASSERT_EQ(SQLExecDirect(s, vt::sqlc(sql), SQL_NTS), SQL_SUCCESS);
        vt::narrow_diag d;
        EXPECT_EQ(raw_sqlfreestmt(s, c.option, &d.rec), c.rc);
        EXPECT_EQ(vt::sqlstate_of(d.rec), c.sqlstate);
        // A freed statement is skipped here, so it is neither executed nor freed a second time.
        if (c.freed) continue;
        if (c.option == SQL_CLOSE) {
            // After SQL_CLOSE the cursor is gone, so the same statement can execute again without
            // a sequence error.
            EXPECT_EQ(SQLExecDirect(s, vt::sqlc(sql), SQL_NTS), SQL_SUCCESS);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
}

// Commit and rollback through a connection and through the environment;
// a bad completion type is captured over the handle in its own position.
TEST_F(RawHandles, EndTransactionOnConnectionOrEnvironment) {
    testenv::for_each_source({source::pg_ansi, source::sqlite, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        const std::string table = conn.new_table("endtran");
        conn.exec("CREATE TABLE " + table + " (id INTEGER)");
        // Autocommit is turned off so that the rollback and commit below decide what stays in the
        // table.
        SQLSetConnectAttr(conn.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);

        vt::narrow_diag d;
        conn.exec("INSERT INTO " + table + " VALUES (1)");
        // Row 1 is rolled back through the connection and row 2 is committed through the
        // environment. Only "2" is left, as checked below.
        EXPECT_EQ(raw_sqlendtran(SQL_HANDLE_DBC, conn.dbc(), SQL_ROLLBACK, &d.rec), SQL_SUCCESS);
        conn.exec("INSERT INTO " + table + " VALUES (2)");
        EXPECT_EQ(raw_sqlendtran(SQL_HANDLE_ENV, conn.env(), SQL_COMMIT, &d.rec), SQL_SUCCESS);
        EXPECT_TRUE(d.untouched());
        EXPECT_EQ(conn.column_values("SELECT id FROM " + table), std::vector<std::string>{"2"});

        vt::narrow_diag on_env;
        // 5 is not a completion type, so the call fails with HY012. The captured text matches the
        // first diagnostic on the environment handle that was passed.
        EXPECT_EQ(raw_sqlendtran(SQL_HANDLE_ENV, conn.env(), 5, &on_env.rec), SQL_ERROR);
        EXPECT_EQ(on_env.str(), vt::first_message(SQL_HANDLE_ENV, conn.env()));
        EXPECT_EQ(vt::sqlstate_of(on_env.rec), "HY012");

        vt::narrow_diag on_dbc;
        // The same bad completion type through the connection is captured over the connection
        // handle instead.
        EXPECT_EQ(raw_sqlendtran(SQL_HANDLE_DBC, conn.dbc(), 5, &on_dbc.rec), SQL_ERROR);
        EXPECT_EQ(on_dbc.str(), vt::first_message(SQL_HANDLE_DBC, conn.dbc()));
        EXPECT_EQ(vt::sqlstate_of(on_dbc.rec), "HY012");
    });
}

}  // namespace

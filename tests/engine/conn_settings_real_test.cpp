// The settings on real connections, opened through vallomir's traced
// services: what the drivers really do with the isolation level, the
// access mode and autocommit, and how a refusal is reported.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include <algorithm>

#include "engine/core/conn_settings.h"
#include "engine/core/settings_call.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "tests/engine/settings_fixture.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

constexpr char VALLOMIR[8] = {'V', 'A', 'L', 'L', 'O', 'M', 'I', 'R'};

class RealSettings : public settings_test::settings_host {
protected:
    void SetUp() override {
        testenv::keep_odbc_installer_loaded();
        settings_host::SetUp();
        hv = standin::host();
        ASSERT_EQ(host_call<svc::load_module>(hv, &vallomir, VALLOMIR, 256, 1, 0, hv->module_load_ctx), 0);
        ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, VALLOMIR, 1), 0);
        diag.msg_text = error.diag_text;
        diag.msg_length = &error.diag_length;
    }
    void TearDown() override {
        disconnect();
        if (vallomir) host_call<svc::unload_module>(hv, vallomir, 0);
        settings_host::TearDown();
    }

    // Connects the library's record through the traced services.
    void connect(const testenv::dsn_info& d) {
        ASSERT_EQ(odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &engine->henv, &diag), 0);
        ASSERT_EQ(odbc_call<ov_allochandle_dbc_fn>(hv, OV_SQLALLOCHANDLE_DBC, engine->henv, &record.hdbc, &diag), 0);
        const std::string in = d.connect_string();
        char out[1024];
        int16_t out_length = 0;
        ASSERT_TRUE(odbc_ok(odbc_call<ov_driverconnect_fn>(hv, OV_SQLDRIVERCONNECT, conn, engine->henv, record.hdbc,
                                                           in.c_str(), out, 1024, &out_length, SQL_DRIVER_NOPROMPT,
                                                           &diag)));
        record.hdbc_util = record.hdbc;
        ASSERT_EQ(odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, record.hdbc, &first.hstmt, 1, &diag), 0);
        ASSERT_EQ(odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, record.hdbc, &record.hstmt_util, 2,
                                                    &diag),
                  0);
    }
    void disconnect() {
        for (void** h : {&first.hstmt, &record.hstmt_util})
            if (*h) odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, *h, SQL_DROP, 1, &diag), *h = nullptr;
        if (record.hdbc) {
            odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, record.hdbc, &diag);
            SQLFreeHandle(SQL_HANDLE_DBC, record.hdbc);
            record.hdbc = nullptr;
        }
        if (engine && engine->henv) {
            odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, engine->henv, &diag);
            engine->henv = nullptr;
        }
    }

    // What the server says the transaction isolation is, asked on the
    // connection itself.
    std::string server_isolation() {
        SQLHSTMT s = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, record.hdbc, &s))) return "no statement";
        std::string answer = "no answer";
        char text[64] = {};
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)"SELECT current_setting('transaction_isolation')", SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(s)) && SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, text, sizeof text, &length)))
            answer = text;
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return answer;
    }
    SQLULEN conn_attr(SQLINTEGER attribute) {
        SQLULEN value = 99;
        SQLGetConnectAttr(record.hdbc, attribute, &value, 0, nullptr);
        return value;
    }

    host_vector* hv = nullptr;
    void* vallomir = nullptr;
    dbms_error_block error{};
    diag_record diag{};
};

// A data-set READ_ISOLATION_LEVEL=RR on a unique connection gives the
// read a repeatable-read transaction, with autocommit on and the
// connection read-only.
TEST_F(RealSettings, RepeatableReadOnAUniquePostgresConnection) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        ASSERT_NO_FATAL_FAILURE(open("CONNECTION=UNIQUE READ_LOCK=ROW", "READ_ISOLATION_LEVEL=RR"));
        ASSERT_NO_FATAL_FAILURE(connect(d));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(record.hdbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0)));
        EXPECT_EQ(server_isolation(), "read committed");
        SQLEndTran(SQL_HANDLE_DBC, record.hdbc, SQL_ROLLBACK);

        ctx->open_flags = 0x1;
        standin::trace_switch(TRACE_DRIVER, true);
        standin::trace_take();
        EXPECT_EQ(setconloc(ctx), 0);
        EXPECT_EQ(state.isolation, SQL_TXN_REPEATABLE_READ);
        EXPECT_EQ(conn_attr(SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_ON);
        EXPECT_EQ(server_isolation(), "repeatable read");
        const auto lines = standin::trace_take();
        // psqlODBC takes the read-only mode without keeping it.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "SQLSRV: Set connection's SQL_ACCESS_MODE to READ ONLY"),
                  lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "SQLSRV: Set connection's SQL_TXN_ISOLATION to RR"), lines.end());

        // The same level from the statement attributes of the read.
        EXPECT_EQ(setstop(ctx), 0);
        disconnect();
        release_all();
    });
}

// An isolation the driver manager refuses ("V" is no ODBC level) is
// reported with the option's value and the driver's message.
TEST_F(RealSettings, RefusedIsolationIsReported) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::sqlite, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        ASSERT_NO_FATAL_FAILURE(open("CONNECTION=UNIQUE READ_LOCK=ROW", "READ_ISOLATION_LEVEL=V"));
        ASSERT_NO_FATAL_FAILURE(connect(d));
        ctx->open_flags = 0x1;
        EXPECT_EQ(setconloc(ctx), DBU_READ_ISOLATION);
        // MariaDB answers the read-only access mode before it with a
        // warning; the refusal is still the one reported.
        EXPECT_EQ(std::string(ctx->error.sqlstate), "HY024");
        EXPECT_NE(std::string(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length))
                      .find("Invalid attribute value"),
                  std::string::npos);
        EXPECT_EQ(ctx->error.kind, ERRKIND_ODBC);
        const auto params = standin::message_params();
        ASSERT_EQ(params.size(), 3u);
        EXPECT_EQ(params[1], "V");
        EXPECT_EQ(params[2], std::string(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length)));
        EXPECT_EQ(state.isolation, -1);
        disconnect();
        release_all();
    });
}

// Autocommit on leaves nothing to roll back; the time-out and the cursor
// type the user asked for reach the driver, and a cursor type the driver
// changes (each answers a keyset cursor with 01S02) is refused.
TEST_F(RealSettings, RollbackTimeoutAndCursorType) {
    testenv::for_each_source({testenv::source::pg_unicode, testenv::source::sqlite, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        ASSERT_NO_FATAL_FAILURE(open("QUERY_TIMEOUT=17", "CURSOR_TYPE=KEYSET_DRIVEN"));
        ASSERT_NO_FATAL_FAILURE(connect(d));
        EXPECT_EQ(durollback(ctx), 0);
        ctx->open_flags = 0x1;
        EXPECT_EQ(setstop(ctx), DBU_CURSOR_TYPE);
        EXPECT_EQ(std::string(ctx->error.sqlstate), "01S02");
        EXPECT_EQ(standin::message_params(),
                  std::vector<std::string>{std::string(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length))});
        disconnect();
        release_all();

        ASSERT_NO_FATAL_FAILURE(open("QUERY_TIMEOUT=17", "CURSOR_TYPE=STATIC"));
        ASSERT_NO_FATAL_FAILURE(connect(d));
        ctx->open_flags = 0x1;
        EXPECT_EQ(setstop(ctx), 0);
        SQLULEN type = 0;
        SQLGetStmtAttr(first.hstmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
        EXPECT_EQ(type, SQL_CURSOR_STATIC);
        // MariaDB Connector/ODBC answers a query time-out with "option
        // value changed" and keeps none.
        if (d.kind != testenv::source::sqlite && d.kind != testenv::source::mariadb) {
            for (void* h : {first.hstmt, record.hstmt_util}) {
                SQLULEN seconds = 0;
                SQLGetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr);
                EXPECT_EQ(seconds, 17u);
            }
        }
        disconnect();
        release_all();
    });
}

int32_t exec(SQLHDBC dbc, const char* sql) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return rc;
}
int64_t count_rows(SQLHDBC dbc, const char* table) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    SQLBIGINT n = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(s)))
        SQLGetData(s, 1, SQL_C_SBIGINT, &n, 0, nullptr);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return n;
}

// With autocommit off the rollback really undoes the row written.
TEST_F(RealSettings, RollbackUndoesTheWork) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::sqlite, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        ASSERT_NO_FATAL_FAILURE(open(""));
        ASSERT_NO_FATAL_FAILURE(connect(d));
        info->cursor_rollback_behavior = SQL_CB_PRESERVE;
        ASSERT_TRUE(SQL_SUCCEEDED(exec(record.hdbc, d.kind == testenv::source::mariadb
                                                        ? "CREATE TEMPORARY TABLE kst_rollback (n INTEGER)"
                                                        : "CREATE TEMP TABLE kst_rollback (n INTEGER)")));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(record.hdbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(exec(record.hdbc, "INSERT INTO kst_rollback VALUES (1)")));
        EXPECT_EQ(count_rows(record.hdbc, "kst_rollback"), 1);
        EXPECT_TRUE(odbc_ok(durollback(ctx)));
        EXPECT_EQ(count_rows(record.hdbc, "kst_rollback"), 0);
        disconnect();
        release_all();
    });
}

}  // namespace

// The whole describe of a prepared SELECT on the real drivers: the result
// set described through vallomir's traced services, the column records,
// the type mapping and the host-row layout, and the end of the describe.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "engine/core/settings_call.h"
#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "engine/query/table_describe.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/describe_fixture.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

constexpr char VALLOMIR[8] = {'V', 'A', 'L', 'L', 'O', 'M', 'I', 'R'};

class DescribeReal : public describe_test::describe_host {
protected:
    void SetUp() override {
        testenv::keep_odbc_installer_loaded();
        describe_host::SetUp();
        hv = standin::host();
        ASSERT_EQ(host_call<svc::load_module>(hv, &vallomir, VALLOMIR, 256, 1, 0, hv->module_load_ctx), 0);
        ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, VALLOMIR, 1), 0);
        diag.msg_text = error.diag_text;
        diag.msg_length = &error.diag_length;
        // A UTF-8 session makes wide calls: the engine has its two UTF-16 transcoders.
        host_toolkit* tk = hv->toolkit;
        engine->tc_utf16_to_session = tk->ops->nls_create_transcoder(tk, 25, 20);
        engine->tc_session_to_utf16 = tk->ops->nls_create_transcoder(tk, 20, 25);
        ASSERT_TRUE(engine->tc_utf16_to_session && engine->tc_session_to_utf16);
    }
    void TearDown() override {
        disconnect();
        for (host_transcoder** tc : {&engine->tc_utf16_to_session, &engine->tc_session_to_utf16})
            if (*tc) (*tc)->ops->release(*tc), *tc = nullptr;
        if (vallomir) host_call<svc::unload_module>(hv, vallomir, 0);
        describe_host::TearDown();
    }

    // The library and the open, connected through the traced services, with
    // the read statement prepared; the table description is DRAVELLO's.
    void open_read(const testenv::dsn_info& d, const std::string& select, const std::string& dataset = "") {
        ASSERT_NO_FATAL_FAILURE(open("", dataset));
        ASSERT_EQ(odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &engine->henv, &diag), 0);
        ASSERT_EQ(odbc_call<ov_allochandle_dbc_fn>(hv, OV_SQLALLOCHANDLE_DBC, engine->henv, &record.hdbc, &diag), 0);
        const std::string in = d.connect_string();
        char out[1024];
        int16_t out_length = 0;
        ASSERT_TRUE(odbc_ok(odbc_call<ov_driverconnect_fn>(hv, OV_SQLDRIVERCONNECT, conn, engine->henv, record.hdbc,
                                                           in.c_str(), out, 1024, &out_length, SQL_DRIVER_NOPROMPT,
                                                           &diag)));
        record.hdbc_util = record.hdbc;
        const bool postgres = d.kind == testenv::source::pg_ansi || d.kind == testenv::source::pg_unicode;
        info->dbms_type = postgres ? DBMS_POSTGRESQL : 0;
        info->max_column_name_len = postgres ? 63 : d.kind == testenv::source::mariadb ? 64 : -1;
        ASSERT_EQ(odbc_call<ov_allochandle_stmt_fn>(hv, OV_SQLALLOCHANDLE_STMT, record.hdbc, &first.hstmt, 1, &diag), 0);
        sql_text = select;
        first.sql.text = sql_text.data();
        first.sql.length = static_cast<int32_t>(sql_text.size());
        ctx->open_flags = OPEN_INPUT;
        ctx->table = &table;
        table = table_desc{};
        table.columns = columns_.data();
        ASSERT_TRUE(odbc_ok(odbc_call<ov_sqlprepare_fn>(hv, OV_SQLPREPARE, ctx, first.hstmt, sql_text.c_str(),
                                                        static_cast<int32_t>(sql_text.size()), &diag)))
            << error.diag_text;
    }
    // Runs SQL outside the services, on a handle of its own.
    void run(const std::string& sql, bool must_succeed = true) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, record.hdbc, &s)));
        const bool ok = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        if (must_succeed) {
            ASSERT_TRUE(ok) << sql;
        }
    }
    void disconnect() {
        // psqlODBC keeps part of a failed statement's state unless the
        // statement is closed before it is dropped.
        if (first.hstmt) {
            odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, first.hstmt, SQL_CLOSE, 1, &diag);
            odbc_call<ov_freestmt_fn>(hv, OV_SQLFREESTMT, conn, first.hstmt, SQL_DROP, 1, &diag);
        }
        first.hstmt = nullptr;
        if (record.hdbc) {
            // The disconnect service frees the handle itself.
            odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, record.hdbc, &diag);
            record.hdbc = nullptr;
        }
        if (engine && engine->henv) {
            odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, engine->henv, &diag);
            engine->henv = nullptr;
        }
        // The scratch buffer lives in the library's pool, which goes with it.
        if (record.scratch && conn) pool_free(conn->pool, record.scratch, record.scratch_cap);
        record.scratch = nullptr;
        record.scratch_cap = 0;
    }
    int32_t describe_all() {
        int32_t rc = duudesc(ctx);
        if (rc == 0) rc = describe_table();
        if (rc == 0) rc = dudesct_closerr(ctx);
        return rc;
    }
    // One line per column: name, SQL type, host kind, generic type, number
    // class, format w.d, value offset, value length, buffer length.
    std::vector<std::string> mapped() {
        std::vector<std::string> out;
        for (int i = 0; i < table.described_count; ++i) {
            const table_column& t = col(i);
            const column_record& r = rec(i);
            char line[160];
            std::snprintf(line, sizeof line, "%s %d kind=%d gen=%d class=%d %s%d.%d at=%d len=%d buf=%d",
                          r.name.text, r.sql_type, t.host_kind, t.generic_type, t.number_class, format_of(i).c_str(),
                          t.format_width, t.format_decimals, t.value_offset, t.value_length, t.buffer_length);
            out.push_back(line);
        }
        return out;
    }

    host_vector* hv = nullptr;
    void* vallomir = nullptr;
    dbms_error_block error{};
    diag_record diag{};
};

// The table of the read road's end-to-end tests, mapped column by column.
TEST_F(DescribeReal, MixedTypeTableMapsEveryColumnOnEachDriver) {
    testenv::for_each_source(
        {testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::sqlite, testenv::source::mariadb},
        [&](const testenv::dsn_info& d) {
            const bool sqlite = d.kind == testenv::source::sqlite;
            const bool maria = d.kind == testenv::source::mariadb;
            ASSERT_NO_FATAL_FAILURE(open_read(d, "SELECT 1"));
            run("DROP TABLE desc_mixed", false);
            run(sqlite ? "CREATE TABLE desc_mixed (i INTEGER, bi BIGINT, n NUMERIC(10,2), d DOUBLE, c CHAR(10), "
                         "v VARCHAR(20), t TEXT, dt DATE, tm TIME, ts TIMESTAMP, by BLOB)"
                 : maria ? "CREATE TABLE desc_mixed (i INT NOT NULL, bi BIGINT, n NUMERIC(10,2), d DOUBLE, "
                           "c CHAR(10), v VARCHAR(20), t TEXT, dt DATE, tm TIME, ts DATETIME(3), `by` BLOB, u UUID)"
                         : "CREATE TABLE desc_mixed (i INT NOT NULL, bi BIGINT, n NUMERIC(10,2), d DOUBLE PRECISION, "
                           "c CHAR(10), v VARCHAR(20), t TEXT, dt DATE, tm TIME, ts TIMESTAMP(3), by BYTEA, u UUID)");
            disconnect();
            release_all();
            ASSERT_NO_FATAL_FAILURE(open_read(d, "SELECT * FROM desc_mixed"));
            ASSERT_EQ(describe_all(), 0) << error.msg_text;
            // psqlODBC describes DOUBLE PRECISION as FLOAT, TIMESTAMP(3) with size 23,
            // BYTEA with size 0 (one byte, as the column describe makes it) and UUID
            // with 37; SQLite NUMERIC as DOUBLE, CHAR as VARCHAR, TIMESTAMP with size 32.
            const std::vector<std::string> postgres = {
                "i 4 kind=1 gen=5 class=16 11.0 at=0 len=8 buf=8",
                "bi -5 kind=1 gen=26 class=16 20.0 at=8 len=8 buf=8",
                "n 2 kind=1 gen=4 class=16 12.2 at=16 len=8 buf=8",
                "d 6 kind=1 gen=1 class=16 0.0 at=24 len=8 buf=8",
                "c 1 kind=2 gen=2 class=0 $10.0 at=32 len=10 buf=10",
                "v 12 kind=2 gen=6 class=0 $20.0 at=48 len=20 buf=20",
                "t -1 kind=2 gen=46 class=0 $1024.0 at=72 len=1024 buf=1024",
                "dt 91 kind=1 gen=15 class=0 DATE9.0 at=1104 len=8 buf=8",
                // A time keeps its fraction digits: psqlODBC's plain time has six.
                "tm 92 kind=1 gen=16 class=0 TIME15.6 at=1112 len=8 buf=8",
                "ts 93 kind=1 gen=18 class=0 DATETIME22.3 at=1120 len=8 buf=8",
                // A bytea has no size: the maximum text length.
                "by -4 kind=2 gen=47 class=0 $HEX2048.0 at=1128 len=1024 buf=1024",
                "u -11 kind=2 gen=0 class=0 $37.0 at=2160 len=37 buf=37",
            };
            const std::vector<std::string> sqlite_lines = {
                "i 4 kind=1 gen=5 class=16 11.0 at=0 len=8 buf=8",
                "bi -5 kind=1 gen=26 class=16 20.0 at=8 len=8 buf=8",
                "n 8 kind=1 gen=22 class=16 0.0 at=16 len=8 buf=8",
                "d 8 kind=1 gen=22 class=16 0.0 at=24 len=8 buf=8",
                "c 12 kind=2 gen=6 class=0 $10.0 at=32 len=10 buf=10",
                "v 12 kind=2 gen=6 class=0 $20.0 at=48 len=20 buf=20",
                "t -1 kind=2 gen=46 class=0 $1024.0 at=72 len=1024 buf=1024",
                "dt 91 kind=1 gen=15 class=0 DATE9.0 at=1104 len=8 buf=8",
                "tm 92 kind=1 gen=16 class=0 TIME8.0 at=1112 len=8 buf=8",
                "ts 93 kind=1 gen=18 class=0 DATETIME31.12 at=1120 len=8 buf=8",
                "by -2 kind=2 gen=8 class=0 $HEX510.0 at=1128 len=255 buf=255",
            };
            // MariaDB describes NUMERIC as DECIMAL, DOUBLE as DOUBLE, BLOB with
            // its 65,535 bytes (the maximum text length) and UUID as CHAR(36).
            std::vector<std::string> maria_lines = postgres;
            maria_lines[2] = "n 3 kind=1 gen=4 class=16 12.2 at=16 len=8 buf=8";
            maria_lines[3] = "d 8 kind=1 gen=22 class=16 0.0 at=24 len=8 buf=8";
            maria_lines[8] = "tm 92 kind=1 gen=16 class=0 TIME8.0 at=1112 len=8 buf=8";
            maria_lines[11] = "u 1 kind=2 gen=2 class=0 $36.0 at=2160 len=36 buf=36";
            EXPECT_EQ(mapped(), sqlite ? sqlite_lines : maria ? maria_lines : postgres);
            EXPECT_EQ(table.visible_count, sqlite ? 11 : 12);
            EXPECT_EQ(table.described_count, table.visible_count);
            EXPECT_EQ(ctx->host_row_length, sqlite ? 1384 : 2200);
            EXPECT_EQ(sqlite ? 0u : (col(0).attributes & COLATTR_NOT_NULL), sqlite ? 0u : COLATTR_NOT_NULL);
            EXPECT_FALSE(col(1).attributes & COLATTR_NOT_NULL);
            run("DROP TABLE desc_mixed", false);
        });
}

// psqlODBC sends the statement at the first describe: a missing table shows
// there. With the probe the answer is "does not exist", without it a
// describe error with the server's message; either way this connection's
// transaction is rolled back and DRAVELLO hears that its cursors closed.
TEST_F(DescribeReal, AMissingTableAnswersNotFoundOnlyWhenProbed) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        for (const bool probe : {true, false}) {
            SCOPED_TRACE(probe ? "probe" : "no probe");
            ASSERT_NO_FATAL_FAILURE(open_read(d, "SELECT * FROM desc_no_such_table"));
            ctx->not_found_probe = probe ? 1 : 0;
            describe_test::dravello_calls().clear();
            const int32_t rc = duudesc(ctx);
            EXPECT_EQ(rc, probe ? DESCRIBE_NOT_FOUND : DBU_DESCRIBE);
            EXPECT_EQ(std::string(ctx->error.sqlstate, 5), "42P01");
            const std::string message(ctx->error.msg_text, static_cast<size_t>(ctx->error.msg_length));
            EXPECT_NE(message.find("desc_no_such_table"), std::string::npos) << message;
            EXPECT_EQ(standin::message_params(), (std::vector<std::string>{message}));
            EXPECT_EQ(describe_test::dravello_calls(), (std::vector<std::string>{"cursors closed"}));
            EXPECT_EQ(first.columns, nullptr) << "no list for a result that was not described";
            disconnect();
            release_all();
        }
    });
}

// Every allocation of the describe, result set to host columns, fails once
// in turn on a real driver: each answers X_ENOMEM, and the describe that
// then runs through gives the same columns.
TEST_F(DescribeReal, EveryFailedAllocationOfTheDescribeAnswersOutOfMemory) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    ASSERT_NO_FATAL_FAILURE(open_read(d, "SELECT 1 AS one, 'x' AS two, CAST(2.5 AS REAL) AS three"));
    int failures = 0;
    int32_t rc = -1;
    for (int64_t nth = 1; nth < 100 && rc != 0; ++nth) {
        standin::fail_allocation(nth);
        rc = duudesc(ctx);
        if (rc == 0) rc = describe_table();
        standin::fail_allocation(0);
        if (rc != 0) {
            EXPECT_EQ(rc, X_ENOMEM) << "allocation " << nth;
            ++failures;
        }
    }
    EXPECT_EQ(rc, 0);
    EXPECT_GE(failures, 6) << "list, entries, records, three names, format names";
    EXPECT_EQ(table.visible_count, 3);
    EXPECT_EQ(std::string(rec(1).name.text), "two");
}

}  // namespace

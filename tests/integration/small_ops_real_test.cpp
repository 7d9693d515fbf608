// ducommit and dulibinfo of the loaded engine on connections to the real
// drivers: a row inserted with autocommit off is seen by a second connection
// only after the commit, and the library information carries the versions
// the driver reports.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/info_records.h"
#include "platform/host/standin.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

struct plain_dbc {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit plain_dbc(const testenv::dsn_info& d, bool autocommit) {
        // An ODBC 3 environment and connection opened straight through the driver manager, outside
        // the loaded engine, so a test can watch the data source as a second client or hand these
        // handles to the engine's record.
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const std::string cs = d.connect_string();
        // The connect runs without a prompt; a failure is recorded as a test failure but does not
        // stop construction, and autocommit is switched off only after the connect.
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << d.name;
        if (!autocommit)
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
    // The connection is disconnected and freed before the environment it was allocated from, the
    // order ODBC needs for child and parent handles.
    ~plain_dbc() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Each statement gets its own statement handle, freed at once, so no cursor stays open on the
    // connection between calls; a failure is reported with the SQL text.
    void exec(const std::string& sql) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    // Returns -1 when the query or fetch fails, because n starts at -1 and SQLGetData only runs
    // after both succeed; an empty table gives 0.
    long count(const std::string& table) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        SQLINTEGER n = -1;
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)))
            SQLGetData(st, 1, SQL_C_SLONG, &n, 0, nullptr);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return n;
    }
};

class LoadedSmallOps : public testing::Test {
protected:
    void SetUp() override {
        testenv::keep_odbc_installer_loaded();
        hv = standin::host_start();
        ASSERT_EQ(standin::load_engine("KESTRION", false, &request, &status_word, &module), 0);
        vector = request.vector;
        // The record's lock is set up through the host's lock_init service before conn refers to
        // the record.
        host_call<svc::lock_init>(hv, &record.lock);
        conn.pdbconstr = &record;
        conn.vector = vector;
    }
    void TearDown() override {
        // The engine is shut down only when loading set module; the host is stopped either way,
        // pairing with host_start in SetUp.
        if (module) standin::shutdown_engine(vector, module);
        standin::host_stop();
    }
    engine_ctx* ctx() const { return static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE)); }

    host_vector* hv = nullptr;
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    dbms_vector* vector = nullptr;
    dbconstr record{};
    conn_block conn{};
};

TEST_F(LoadedSmallOps, CommitMakesTheRowVisibleToASecondConnection) {
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "kst_ducommit";
        // Autocommit is on for this connection, so its DROP and CREATE take effect at once and its
        // counts see only committed rows.
        plain_dbc other(d, true);
        other.exec("DROP TABLE IF EXISTS " + table);
        other.exec("CREATE TABLE " + table + " (x INTEGER)");
        {
            // Autocommit off: the INSERT below stays uncommitted until op 623 commits it. The
            // inner scope destroys this connection before the table is dropped.
            plain_dbc mine(d, false);
            record.hdbc = mine.dbc;
            // The engine's context and record are pointed at mine's handles so the commit runs on
            // mine's connection; the saved henv is put back afterwards so the context never keeps
            // mine's environment.
            odbc_handle saved = ctx()->henv;
            ctx()->henv = mine.env;
            conn.flags = CONN_FLAG_AUTOCOMMIT;
            mine.exec("INSERT INTO " + table + " VALUES (1)");
            EXPECT_EQ(other.count(table), 0) << "not committed yet";
            auto ducommit = vector->op<int32_t (*)(conn_block*)>(623);
            EXPECT_EQ(ducommit(&conn), SQL_SUCCESS);
            // After the commit the second connection counts the one row, where before it counted
            // 0.
            EXPECT_EQ(other.count(table), 1);
            ctx()->henv = saved;
            record.hdbc = nullptr;
        }
        other.exec("DROP TABLE " + table);
    });
}

TEST_F(LoadedSmallOps, LibraryInformationCarriesTheDriversVersions) {
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::mariadb}, [&](const testenv::dsn_info& d) {
        plain_dbc mine(d, true);
        record.hdbc = mine.dbc;
        // The request names the library "LIB" padded with blanks to eight characters.
        library_request lr{&conn, {'L', 'I', 'B', ' ', ' ', ' ', ' ', ' '}};
        libinfo* r = nullptr;
        auto dulibinfo = vector->op<int32_t (*)(dbms_vector*, library_request*, libinfo**)>(561);
        EXPECT_EQ(dulibinfo(vector, &lr, &r), 0);
        ASSERT_NE(r, nullptr);
        // Two pairs, the server's version and the driver's; only the driver's value is checked to
        // be non-empty.
        ASSERT_EQ(r->pair_count, 2);
        EXPECT_EQ(std::string(r->pairs[0].label, static_cast<size_t>(r->pairs[0].label_length)), "Server version: ");
        EXPECT_EQ(std::string(r->pairs[1].label, static_cast<size_t>(r->pairs[1].label_length)),
                  "SQL Driver version: ");
        EXPECT_GT(r->pairs[1].value_length, 0);
        // Op 562 releases the libinfo that op 561 returned.
        EXPECT_EQ(vector->op<int32_t (*)(dbms_vector*, libinfo*)>(562)(vector, r), 0);
        // Cleared before mine is destroyed at the end of the lambda, so the record does not keep a
        // disconnected handle.
        record.hdbc = nullptr;
    });
}

}  // namespace

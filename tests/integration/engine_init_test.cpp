// Engine start and stop of the built driver, registered through the
// stand-in host: the engine_ctx a session gets, the worker thread that the
// interrupt setting starts and that runs statements of the real drivers,
// and every failure of the start, after which nothing the start made is
// left, host objects included.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

using namespace std::chrono_literals;
constexpr int32_t SOME_HOST_STATUS = status_of(0x80001234u);

struct engine {
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int32_t rc = 0;
    dbms_vector* vector() const { return request.vector; }
    engine_ctx* ctx() const { return static_cast<engine_ctx*>(request.vector->slot(SLOT_ENG_PRIVATE)); }
};

class EngineInit : public ::testing::Test {
protected:
    void SetUp() override {
        misuse_before_ = standin::misuse_total();
        start({});
    }
    void TearDown() override {
        standin::host_stop();
        EXPECT_EQ(standin::misuse_total(), misuse_before_) << "misuse of the host";
    }
    void start(const standin::host_options& o) {
        hv = standin::host_start(o);
        ASSERT_NE(hv, nullptr);
        modules_ = standin::loaded_module_count();
        pools_ = standin::pools_outstanding();
        blocks_ = standin::blocks_outstanding();
    }
    engine load(bool without_odbc_layer = false) {
        engine e;
        e.rc = standin::load_engine("KESTRION", without_odbc_layer, &e.request, &e.status_word, &e.module);
        return e;
    }
    void shutdown(engine& e) {
        EXPECT_EQ(standin::shutdown_engine(e.vector(), e.module), 0);
        expect_nothing_left("after shutdown");
    }
    void expect_nothing_left(const std::string& what) {
        EXPECT_EQ(standin::loaded_module_count(), modules_) << what;
        EXPECT_EQ(standin::pools_outstanding(), pools_) << what;
        EXPECT_EQ(standin::blocks_outstanding(), blocks_) << what;
        EXPECT_EQ(standin::objects_outstanding(), 0) << what;
    }
    void expect_failed(const engine& e, int32_t status, const std::string& what) {
        EXPECT_EQ(e.rc, status) << what;
        EXPECT_EQ(e.request.vector, nullptr) << what;
        expect_nothing_left(what);
    }

    host_vector* hv = nullptr;
    watchdog guard{60s};

private:
    int modules_ = 0;
    int64_t pools_ = 0, blocks_ = 0, misuse_before_ = 0;
};

std::string piece(engine_ctx* ctx, int i) {
    return std::string(keyword_piece_text(ctx, i), static_cast<size_t>(*keyword_piece_length(ctx, i)));
}

TEST_F(EngineInit, AUtf8SessionGetsItsTranscodersBuffersPiecesAndFormats) {
    engine e = load();
    ASSERT_EQ(e.rc, 0);
    engine_ctx* ctx = e.ctx();
    EXPECT_NE(ctx->tc_utf16_to_session, nullptr);
    EXPECT_NE(ctx->tc_session_to_utf16, nullptr);
    EXPECT_EQ(ctx->data_encoding, 0);
    EXPECT_EQ(ctx->tc_data_to_session, nullptr);
    EXPECT_EQ(ctx->tc_session_to_data, nullptr);
    ASSERT_NE(ctx->utf16_buf, nullptr);
    EXPECT_EQ(ctx->utf16_cap, 2048);
    EXPECT_EQ(ctx->session_char_width, 4);
    EXPECT_EQ(ctx->session_kind, ENC_KIND_UTF8);
    EXPECT_EQ(ctx->tc_session_to_utf8, nullptr);  // the session is UTF-8 already
    EXPECT_NE(ctx->nls_handle, nullptr);
    EXPECT_EQ(standin::objects_outstanding(), 3);  // two transcoders and the NLS handle
    EXPECT_NE(ctx->yymmdd_format, 0);
    EXPECT_NE(ctx->yymmddn_format, 0);
    EXPECT_NE(ctx->yymmdd_format, ctx->yymmddn_format);
    EXPECT_EQ(ctx->dbms_info_list, nullptr);
    EXPECT_EQ(ctx->worker, nullptr);
    EXPECT_EQ(ctx->db2_ts_reduce_scale, 0);
    EXPECT_EQ(ctx->pipelined_read, 0);
    EXPECT_EQ(ctx->comment_buf, nullptr);
    EXPECT_EQ(ctx->comment_cap, 0);
    EXPECT_EQ(e.vector()->word32(BYTE_STMT_LOG_SEQ), 1);
    EXPECT_EQ(std::memcmp(e.vector()->bytes, "ESVR", 4), 0);
    EXPECT_EQ(e.request.limits->word[0], 2135);
    for (int i = 0; i < KEYWORD_PIECE_COUNT; ++i) EXPECT_EQ(piece(ctx, i), KEYWORD_PIECE_SOURCES[i].text) << i;
    shutdown(e);
}

TEST_F(EngineInit, TheAlternateWideEncodingIsKeptWhenTheHostAcceptsThePair) {
    for (int32_t alternate : {ENC_WLATIN1, 999}) {
        SCOPED_TRACE(alternate);
        standin::host_options o;
        o.alternate_wide_encoding = alternate;
        start(o);
        engine e = load();
        ASSERT_EQ(e.rc, 0);
        const bool accepted = alternate == ENC_WLATIN1;
        EXPECT_EQ(e.ctx()->data_encoding, accepted ? alternate : 0);
        EXPECT_EQ(e.ctx()->tc_session_to_data != nullptr, accepted);
        EXPECT_EQ(e.ctx()->tc_data_to_session != nullptr, accepted);
        shutdown(e);
    }
}

TEST_F(EngineInit, ASingleByteSessionGetsNoUtf16Transcoders) {
    standin::host_options o;
    o.session_encoding = ENC_LATIN1;
    o.alternate_wide_encoding = ENC_WLATIN1;
    start(o);
    engine e = load();
    ASSERT_EQ(e.rc, 0);
    engine_ctx* ctx = e.ctx();
    EXPECT_EQ(ctx->tc_utf16_to_session, nullptr);
    EXPECT_EQ(ctx->tc_session_to_utf16, nullptr);
    EXPECT_EQ(ctx->tc_session_to_data, nullptr);
    EXPECT_EQ(ctx->data_encoding, 0);
    EXPECT_EQ(ctx->utf16_buf, nullptr);
    EXPECT_EQ(ctx->utf16_cap, 0);
    EXPECT_EQ(ctx->session_char_width, 1);
    EXPECT_EQ(ctx->session_kind, ENC_KIND_SINGLE_BYTE);
    EXPECT_NE(ctx->tc_session_to_utf8, nullptr);  // text that goes out as UTF-8 passes through it
    EXPECT_NE(ctx->nls_handle, nullptr);
    EXPECT_EQ(standin::objects_outstanding(), 2);  // the NLS handle and the UTF-8 transcoder
    EXPECT_EQ(piece(ctx, 0), "CURRENT OF ");
    shutdown(e);
}

TEST_F(EngineInit, WithoutTheOdbcLayerThereIsNoWorkerAndNoStatementLogStart) {
    standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", "YES");
    engine e = load(true);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.ctx()->worker, nullptr);
    EXPECT_EQ(e.vector()->word32(BYTE_STMT_LOG_SEQ), 0);  // what DRAVELLO left
    EXPECT_NE(e.ctx()->yymmdd_format, 0);
    EXPECT_EQ(piece(e.ctx(), 37), "#");
    shutdown(e);
}

TEST_F(EngineInit, TheSwitchSettingsStartTheWorkerAndReduceTheScale) {
    const struct {
        const char* value;  // null: not set
        bool on;
    } rows[] = {{"yes", true}, {"Yes please", true}, {"Y", false}, {"YE", false}, {"NO", false}, {nullptr, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(not set)");
        start({});
        for (const char* name : {"ZOR_ODBC_ENABLE_INTERRUPT", "ZOR_DB2_TS_REDUCE_SCALE"}) {
            if (r.value)
                standin::env_set(name, r.value);
            else
                standin::env_unset(name);
        }
        engine e = load();
        ASSERT_EQ(e.rc, 0);
        EXPECT_EQ(e.ctx()->worker != nullptr, r.on);
        EXPECT_EQ(e.ctx()->db2_ts_reduce_scale, r.on ? 1 : 0);
        EXPECT_EQ(standin::objects_outstanding(), r.on ? 10 : 3);  // six events and a thread more
        shutdown(e);
    }
}

// ---- the worker of a started engine, with statements of the real drivers ----

// One request by the protocol the engine's requesters follow.
int16_t request(const host_vector* hv, stmt_worker_record* w, int32_t op, SQLHSTMT s, const void* text) {
    w->req_hstmt = s;
    w->req_text = text;
    w->req_diag = nullptr;
    w->req_op = op;
    w->req_rc = 0;
    w->events[WEV_WORK]->ops->post(w->events[WEV_WORK], 0);
    int32_t index = -1;
    EXPECT_EQ(host_call<svc::wtgwait>(hv, &index, 1, 1, &w->wait_list[WEV_DONE]), 0);
    EXPECT_EQ(index, 0);
    host_call<svc::wtgclr>(hv, w->wait_list[WEV_DONE]);
    return w->req_rc;
}

struct odbc_connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    explicit odbc_connection(const testenv::dsn_info& d) {
        testenv::keep_odbc_installer_loaded();
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string cs = d.connect_string();
        EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS,
                                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    ~odbc_connection() {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    std::string first_value() {
        char value[64] = {};
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLFetch(stmt))) return "<no row>";
        SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return value;
    }
};

TEST_F(EngineInit, TheEnginesWorkerRunsStatementsOfEveryDriver) {
    standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", "yes");
    engine e = load();
    ASSERT_EQ(e.rc, 0);
    stmt_worker_record* w = e.ctx()->worker;
    ASSERT_NE(w, nullptr);
    for (testenv::source kind : testenv::all_sources()) {
        KST_REQUIRE_DSN(d, kind);
        SCOPED_TRACE(d.name);
        odbc_connection conn(d);
        EXPECT_EQ(request(hv, w, 0, conn.stmt, "SELECT 11"), SQL_SUCCESS);  // WRK_EXECDIRECT
        EXPECT_EQ(conn.first_value(), "11");
        EXPECT_EQ(request(hv, w, 1, conn.stmt, "SELECT 12"), SQL_SUCCESS);  // WRK_PREPARE
        EXPECT_EQ(request(hv, w, 2, conn.stmt, nullptr), SQL_SUCCESS);      // WRK_EXECUTE
        EXPECT_EQ(conn.first_value(), "12");
        EXPECT_EQ(request(hv, w, 0, conn.stmt, "SELEC 13"), SQL_ERROR);
    }
    shutdown(e);
}

TEST_F(EngineInit, StoppingTheEngineWaitsForTheRunningStatement) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", "YES");
    engine e = load();
    ASSERT_EQ(e.rc, 0);
    stmt_worker_record* w = e.ctx()->worker;
    ASSERT_NE(w, nullptr);
    odbc_connection conn(d);
    w->req_hstmt = conn.stmt;
    w->req_text = "SELECT pg_sleep(0.5)";
    w->req_diag = nullptr;
    w->req_op = 0;
    w->events[WEV_WORK]->ops->post(w->events[WEV_WORK], 0);
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    shutdown(e);
    EXPECT_GT(std::chrono::steady_clock::now() - start, 250ms) << "the statement was finished, not cut short";
}

// ---- failures of the start --------------------------------------------------

TEST_F(EngineInit, AFailedStartReleasesTheHostObjectsItMade) {
    struct row {
        const char* fault;
        int32_t expected;
    };
    const row rows[] = {
        {"dravello_setup", SOME_HOST_STATUS},
        {"find_routine:YYMMDD", SOME_HOST_STATUS},
        {"find_routine:YYMMDDN", SOME_HOST_STATUS},
        {"dravello_dbms_init", SOME_HOST_STATUS},
    };
    for (const row& r : rows) {
        standin::faults_clear();
        standin::fault_set(r.fault, r.expected);
        expect_failed(load(), r.expected, r.fault);
    }
}

TEST_F(EngineInit, AKeywordPieceThatCannotBeTranscodedFailsTheStartUnlessItMayStand) {
    int failing_runs = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 100) << "the start never succeeded";
        standin::fail_conversion(n, X_ENOMEM);
        engine e = load();
        standin::fail_conversion(0, 0);
        if (e.rc == 0) {
            shutdown(e);
            break;
        }
        ++failing_runs;
        expect_failed(e, DBU_NOTRANSCODE, "conversion " + std::to_string(n));
    }
    EXPECT_EQ(failing_runs, KEYWORD_PIECE_COUNT);

    standin::host_options o;
    o.let_stand = true;
    start(o);
    standin::fail_conversion(5, TC_BADCHAR);
    engine stands = load();
    EXPECT_EQ(stands.rc, 0);
    shutdown(stands);
    standin::fail_conversion(5, X_ENOMEM);
    expect_failed(load(), DBU_NOTRANSCODE, "out of memory never stands");
}

TEST_F(EngineInit, EveryAllocationFailureOfTheStartIsReportedOrLeavesTheEngineWithoutAWorker) {
    standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", "YES");
    // The pool, the limits record, the vector, DRAVELLO's connection table,
    // the engine_ctx, the UTF-16 buffer; then the worker's four blocks.
    const int32_t failing[] = {X_ENOMEM, START_ENOMEM, START_ENOMEM, X_ENOMEM, START_ENOMEM, X_ENOMEM};
    int n = 1;
    for (int32_t status : failing) {
        standin::fail_allocation(n);
        expect_failed(load(), status, "allocation " + std::to_string(n));
        ++n;
    }
    for (int k = 0; k < 4; ++k, ++n) {
        standin::fail_allocation(n);
        engine e = load();
        ASSERT_EQ(e.rc, 0) << "allocation " << n;
        EXPECT_EQ(e.ctx()->worker, nullptr) << "allocation " << n;
        shutdown(e);
    }
    standin::fail_allocation(n);
    engine e = load();
    standin::fail_allocation(0);
    ASSERT_EQ(e.rc, 0);
    EXPECT_NE(e.ctx()->worker, nullptr) << "the start makes " << n - 1 << " allocations";
    shutdown(e);
}

TEST_F(EngineInit, AnObjectTheHostCannotMakeIsLeftOutOrLeavesTheEngineWithoutAWorker) {
    // Objects in order: a UTF-8 session's two UTF-16 transcoders, or a
    // single-byte session's nothing; the NLS handle; a single-byte session's
    // UTF-8 transcoder; then the worker's six events and its thread.
    for (const int32_t session : {ENC_UTF8, ENC_LATIN1}) {
        const bool utf8 = session == ENC_UTF8;
        const int objects = utf8 ? 10 : 9;
        const int handle = utf8 ? 3 : 1, to_utf8 = utf8 ? 0 : 2, worker = utf8 ? 4 : 3;
        standin::host_options o;
        o.session_encoding = session;
        start(o);
        standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", "YES");
        for (int n = 1; n <= objects + 1; ++n) {
            SCOPED_TRACE((utf8 ? "UTF-8 session, object " : "Latin-1 session, object ") + std::to_string(n));
            standin::fail_object(n);
            engine e = load();
            standin::fail_object(0);
            ASSERT_EQ(e.rc, 0);
            engine_ctx* ctx = e.ctx();
            EXPECT_EQ(ctx->tc_utf16_to_session == nullptr, !utf8 || n == 1);
            EXPECT_EQ(ctx->tc_session_to_utf16 == nullptr, !utf8 || n == 2);
            EXPECT_EQ(ctx->nls_handle == nullptr, n == handle);
            EXPECT_EQ(ctx->tc_session_to_utf8 == nullptr, utf8 || n == to_utf8);
            EXPECT_EQ(ctx->worker == nullptr, n >= worker && n <= objects);
            shutdown(e);
        }
    }
}

}  // namespace

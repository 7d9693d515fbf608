// Submission through the engine's own statement worker: the built driver
// loaded by the stand-in host, the worker that the interrupt setting starts,
// and prepare, execute and execute direct entered through their slots of the
// odbc_vector on connections of every driver. The same statements give the
// same results with the worker and without it, and an attention raised while
// the caller waits cancels the statement on the worker.
#include <gtest/gtest.h>
#include <sql.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/encodings.h"
#include "host/host_services.h"
#include "platform/host/standin.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/engine_session.h"
#include "tests/support/odbc_libraries.h"

namespace {

using namespace std::chrono_literals;
using testenv::source;

class WorkerSubmit : public ::testing::Test {
protected:
    void TearDown() override {
        if (hv) stop_host();
        EXPECT_EQ(standin::misuse_total(), misuse_before_) << "misuse of the host";
    }
    void start_host(int32_t encoding) {
        standin::host_options o;
        o.session_encoding = encoding;
        hv = standin::host_start(o);
        ASSERT_NE(hv, nullptr);
        // The driver manager turns wide calls to an ANSI driver into the process's character set.
        testenv::use_utf8_process_locale();
        pools_ = standin::pools_outstanding();
        blocks_ = standin::blocks_outstanding();
    }
    void stop_host() {
        standin::host_stop();
        hv = nullptr;
    }
    // Loads the engine with the worker on or off.
    std::unique_ptr<testenv::loaded_engine> load(bool worker) {
        standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", worker ? "YES" : "NO");
        auto e = std::make_unique<testenv::loaded_engine>();
        EXPECT_EQ(e->rc, 0);
        if (e->rc == 0) {
            EXPECT_EQ(e->ctx()->worker != nullptr, worker);
        }
        return e;
    }
    void stop(std::unique_ptr<testenv::loaded_engine>& e, const std::string& what) {
        EXPECT_EQ(e->stop(), 0) << what;
        e.reset();
        EXPECT_EQ(standin::pools_outstanding(), pools_) << what;
        EXPECT_EQ(standin::blocks_outstanding(), blocks_) << what;
        EXPECT_EQ(standin::objects_outstanding(), 0) << what << ": host objects (the worker's thread and events)";
    }

    host_vector* hv = nullptr;
    watchdog guard{120s};

private:
    int64_t pools_ = 0, blocks_ = 0;
    int64_t misuse_before_ = standin::misuse_total();
};

std::string code(int32_t rc) { return "rc " + std::to_string(rc); }

// Every statement the submission services can be given, in one order; what
// each answers and returns is written down in the order made.
std::vector<std::string> run_script(testenv::engine_statement& st, testenv::odbc_link& link, source kind,
                                    const std::string& literal) {
    std::vector<std::string> out;
    testenv::diag_buffer diag;
    SQLHSTMT s = link.new_stmt();
    const std::string table = "kst_worker_submit";
    link.exec(s, "DROP TABLE IF EXISTS " + table);

    out.push_back(code(st.execdirect(s, "CREATE TABLE " + table + " (v varchar(20))", &diag.rec)));
    out.push_back(code(st.prepare(s, "INSERT INTO " + table + " (v) VALUES ('" + literal + "')", &diag.rec)));
    out.push_back(code(st.execute(s, &diag.rec)));
    out.push_back(code(st.execute(s, &diag.rec)));
    // The text arrived as it was given: the server finds it again.
    out.push_back(code(st.execdirect(s, "SELECT count(*) FROM " + table + " WHERE v = '" + literal + "'", &diag.rec)));
    for (const std::string& row : testenv::rows_of(s)) out.push_back(row);

    // Statements given with their length: only that much of the text runs,
    // also after a longer statement went through the same buffers.
    out.push_back(code(st.execdirect(s, "SELECT 1 UNION SELECT 2 UNION SELECT 3 ORDER BY 1", &diag.rec)));
    for (const std::string& row : testenv::rows_of(s)) out.push_back(row);
    out.push_back(code(st.execdirect(s, "SELECT 7 UNION SELECT 8", &diag.rec, 8)));
    for (const std::string& row : testenv::rows_of(s)) out.push_back(row);
    out.push_back(code(st.prepare(s, "SELECT 9 UNION SELECT 10", &diag.rec, 8)));
    out.push_back(code(st.execute(s, &diag.rec)));
    for (const std::string& row : testenv::rows_of(s)) out.push_back(row);

    // A failing statement leaves its diagnostics in the caller's record.
    diag.clear();
    out.push_back(code(st.execdirect(s, "SELECT * FROM kst_not_there", &diag.rec)));
    out.push_back(diag.sqlstate());
    out.push_back(diag.message().find("kst_not_there") != std::string::npos ? "names the table" : diag.message());
    if (kind == source::sqlite) {  // a failed prepare (psqlODBC defers it to the execute)
        diag.clear();
        int32_t rc = st.prepare(s, "SELEC 1", &diag.rec);
        if (rc == SQL_SUCCESS) rc = st.execute(s, &diag.rec);  // the driver may defer the failure
        out.push_back(code(rc));
        out.push_back(diag.message().find("SELEC") != std::string::npos ? "names the text" : diag.message());
    }
    link.exec(s, "DROP TABLE " + table);
    return out;
}

struct session_case {
    int32_t encoding;
    const char* name;
    const char* literal;  // in the session encoding
};
constexpr session_case SESSIONS[] = {
    {ENC_UTF8, "UTF-8 session", "caf\xC3\xA9 \xC3\xBC"},
    {ENC_LATIN1, "Latin-1 session", "caf\xE9 \xFC"},
};

TEST_F(WorkerSubmit, TheWorkerGivesTheSameResultsAsTheCallingThreadOnEveryDriver) {
    for (const session_case& session : SESSIONS) {
        SCOPED_TRACE(session.name);
        start_host(session.encoding);
        testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const auto& d) {
            // SQLite keeps the bytes it is given: the ASCII part only there in a single-byte session.
            const bool raw_bytes = d.kind == source::sqlite && session.encoding != ENC_UTF8;
            const std::string literal = raw_bytes ? "cafe" : session.literal;
            std::vector<std::string> results[2];
            for (bool worker : {false, true}) {
                SCOPED_TRACE(worker ? "with the worker" : "on the calling thread");
                auto e = load(worker);
                ASSERT_EQ(e->rc, 0);
                {
                    // MariaDB's connector takes its character set at the connect only.
                    const bool latin1 = session.encoding != ENC_UTF8;
                    testenv::odbc_link link(d, latin1 && d.kind == source::mariadb ? "CHARSET=latin1;" : "");
                    ASSERT_TRUE(link.ok);
                    SQLHSTMT setup = link.new_stmt();
                    if (latin1 && (d.kind == source::pg_ansi || d.kind == source::pg_unicode)) {
                        ASSERT_TRUE(link.exec(setup, "SET client_encoding TO 'LATIN1'"));
                    }
                    testenv::engine_statement st(hv, e->vector());
                    results[worker] = run_script(st, link, d.kind, literal);
                }
                stop(e, worker ? "with the worker" : "without");
            }
            const std::string missing = d.kind == source::sqlite    ? "HY000"
                                        : d.kind == source::mariadb ? "42S02"
                                                                    : "42P01";
            std::vector<std::string> expected = {code(0), code(0), code(0), code(0), code(0), "2", code(0), "1", "2", "3", code(0), "7", code(0), code(0), "9",
                                                 code(SQL_ERROR), missing, "names the table"};
            if (d.kind == source::sqlite) {
                expected.push_back(code(SQL_ERROR));
                expected.push_back("names the text");
            }
            EXPECT_EQ(results[0], expected);
            EXPECT_EQ(results[1], expected);
        });
        stop_host();
    }
}

// How a long statement is submitted: at once, or prepared and then executed.
struct sleep_case {
    const char* name;
    bool prepared;
};

TEST_F(WorkerSubmit, AnAttentionCancelsTheStatementTheCallerWaitsForOnTheWorker) {
    start_host(ENC_UTF8);
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const auto& d) {
        const std::string sleep = d.kind == source::mariadb ? "SELECT SLEEP(30)" : "SELECT pg_sleep(30)";
        auto e = load(true);
        ASSERT_EQ(e->rc, 0);
        {
            testenv::odbc_link link(d);
            ASSERT_TRUE(link.ok);
            testenv::engine_statement st(hv, e->vector());
            SQLHSTMT s = link.new_stmt();
            for (const sleep_case& c : {sleep_case{"execute direct", false}, sleep_case{"prepare, execute", true}}) {
                SCOPED_TRACE(c.name);
                testenv::diag_buffer diag;
                if (c.prepared) {
                    ASSERT_EQ(st.prepare(s, sleep, &diag.rec), SQL_SUCCESS);
                }
                std::thread interrupt([] {
                    std::this_thread::sleep_for(300ms);
                    standin::raise_attention();
                });
                const auto started = std::chrono::steady_clock::now();
                const int32_t rc = c.prepared ? st.execute(s, &diag.rec)
                                              : st.execdirect(s, sleep, &diag.rec);
                const auto took = std::chrono::steady_clock::now() - started;
                interrupt.join();
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_LT(took, 2s);
                const bool maria = d.kind == source::mariadb;
                EXPECT_EQ(diag.sqlstate(), maria ? "HY018" : "57014") << diag.message();
                EXPECT_NE(diag.message().find(maria ? "interrupted" : "cancel"), std::string::npos) << diag.message();

                // Nothing of the wait is left on the calling thread.
                uint64_t named = 1;
                host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &named, 0);
                EXPECT_EQ(named, 0u);

                // The connection goes on, through the worker and beside it.
                diag.clear();
                ASSERT_EQ(st.execdirect(s, "SELECT 11", &diag.rec), SQL_SUCCESS) << diag.message();
                EXPECT_EQ(testenv::rows_of(s), std::vector<std::string>{"11"});
                SQLHSTMT other = link.new_stmt();
                EXPECT_TRUE(link.exec(other, "SELECT 12"));
            }
        }
        stop(e, d.name);
    });
}

}  // namespace

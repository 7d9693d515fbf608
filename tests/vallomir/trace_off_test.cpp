// With the ODBC call trace off, every traced service of this layer makes
// the calls of the trace-on case (DRAVELLO's hooks, the connection lock,
// the ODBC call) and answers the same codes, and prints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_lock.h"
#include "odbclayer/trc_attributes.h"
#include "odbclayer/trc_handles.h"
#include "odbclayer/trc_info.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

// Everything one round of services shows, compared between a round with the call trace on and a
// round with it off.
struct outcome {
    std::vector<int32_t> codes;
    std::vector<std::string> answers;
    std::vector<standin::hook_call> hooks;
    std::vector<std::string> lines;
};

// Integer attribute values go through ODBC's pointer parameter, so the number is passed as the
// pointer itself.
SQLPOINTER as_value(uintptr_t v) { return reinterpret_cast<SQLPOINTER>(v); }

// One round of every service: handles, both connects (one failing), the
// information call, connection and statement attributes, every free option.
outcome every_service(tt::traced_host& host, const testenv::dsn_info& d) {
    outcome o;
    vt::narrow_diag diag;
    auto code = [&](int32_t rc) { o.codes.push_back(rc); };
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    code(trc_sqlallochandle_env(&env, &diag.rec));
    code(trc_sqlallochandle_dbc(env, &dbc, &diag.rec));
    // The source name given to the first connect does not exist, so a failing connect's code is
    // among those compared.
    code(trc_sqlconnect(host.conn(), env, dbc, "kestrion", 8, "no", 2, "kst_no_such_source", 18, &diag.rec));
    code(trc_sqlallochandle_dbc(env, &dbc, &diag.rec));
    code(trc_sqlconnect(host.conn(), env, dbc, d.uid.c_str(), static_cast<int32_t>(d.uid.size()), d.pwd.c_str(),
                        static_cast<int32_t>(d.pwd.size()), d.dsn.c_str(), static_cast<int32_t>(d.dsn.size()),
                        &diag.rec));
    // host.conn() points at host.record(), so the services given the connection block work on this
    // connected handle.
    host.record()->hdbc = dbc;

    for (int32_t type : {SQL_DBMS_NAME, SQL_IDENTIFIER_CASE, SQL_STRING_FUNCTIONS, SQL_GETDATA_EXTENSIONS}) {
        char answer[64];
        // The buffer is filled with '#' so that bytes the driver leaves untouched compare equal
        // across rounds; a non-text answer is compared over all 64 bytes.
        std::memset(answer, '#', sizeof answer);
        SQLSMALLINT length = 0;
        // A buffer length of 4 cuts longer text answers, so both rounds also exercise a truncated
        // answer.
        code(trc_sqlgetinfo(host.conn(), type, answer, 4, &length, &diag.rec));
        // The one difference tracing may make: a text answer that fits is
        // terminated after its length (the SQLite driver leaves a cut
        // answer unterminated).
        const size_t compared = info_answer_is_text(type) ? std::min<size_t>(length, 4) : sizeof answer;
        o.answers.emplace_back(answer, compared);
        o.answers.push_back(std::to_string(length));
    }
    code(trc_sqlsetconnectattr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(0), SQL_IS_INTEGER, &diag.rec));
    // 16 is not an ODBC isolation level, so the driver manager refuses it and the round compares
    // an error code too.
    code(trc_sqlsetconnectattr(dbc, SQL_ATTR_TXN_ISOLATION, as_value(16), SQL_IS_INTEGER, &diag.rec));
    SQLUINTEGER autocommit = 7;
    code(trc_sqlgetconnectattr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, SQL_IS_INTEGER, &diag.rec));
    o.answers.push_back(std::to_string(autocommit));
    code(trc_sqlsetconnectattr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(1), SQL_IS_INTEGER, &diag.rec));

    SQLHSTMT stmt = nullptr;
    code(trc_sqlallochandle_stmt(dbc, &stmt, 1, &diag.rec));
    code(trc_sqlsetstmtattr(host.conn(), stmt, SQL_ATTR_ROW_ARRAY_SIZE, as_value(5), SQL_IS_INTEGER, &diag.rec));
    code(trc_sqlsetstmtattr(host.conn(), stmt, SQL_ATTR_CURSOR_TYPE, as_value(9), SQL_IS_INTEGER, &diag.rec));
    SQLULEN concurrency = 0;
    code(trc_sqlgetstmtattr(host.conn(), stmt, SQL_ATTR_CONCURRENCY, &concurrency, SQL_IS_INTEGER, &diag.rec));
    o.answers.push_back(std::to_string(concurrency));
    // Option 7 is passed with the named options so that a code outside them is compared as well.
    for (int32_t option : {SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS, 7, SQL_DROP})
        code(trc_sqlfreestmt(host.conn(), stmt, option, 1, &diag.rec));
    code(trc_sqldisconnect(dbc, &diag.rec));

    code(trc_sqlallochandle_dbc(env, &dbc, &diag.rec));
    const std::string connect = d.connect_string();
    char out[16];
    SQLSMALLINT out_length = 0;
    // Only out_length is kept from this call, because the 16-byte buffer may cut the returned
    // string.
    code(trc_sqldriverconnect(host.conn(), env, dbc, connect.c_str(), out, sizeof out, &out_length, SQL_DRIVER_PROMPT,
                              &diag.rec));
    o.answers.push_back(std::to_string(out_length));
    code(trc_sqldisconnect(dbc, &diag.rec));
    code(trc_sqlfreehandle_env(env, &diag.rec));
    // Hook calls and trace lines are taken last, so each outcome holds only its own round.
    o.hooks = standin::hook_calls_take();
    o.lines = standin::trace_take();
    return o;
}

TEST(TraceOff, EveryServiceMakesTheSameCallsAndAnswersTheSameCodes) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        tt::traced_host host;
        // Turning the connection lock on makes the hook and lock checks below run with locking
        // active in both rounds.
        host.hold_conn_lock(true);
        const outcome traced = every_service(host, d);
        // Only the call trace switch differs between the rounds; the host, its vector and its lock
        // record are shared.
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        const outcome quiet = every_service(host, d);

        EXPECT_EQ(quiet.codes, traced.codes);
        EXPECT_EQ(quiet.answers, traced.answers);
        EXPECT_EQ(quiet.hooks, traced.hooks);
        // Three connects, each bracketed once.
        EXPECT_EQ(quiet.hooks.size(), 6u);
        EXPECT_GT(traced.lines.size(), 100u);
        EXPECT_TRUE(quiet.lines.empty());
        // After both rounds the lock word is free, so each lock taken was released.
        EXPECT_EQ(host.record()->lock.word, HOST_LOCK_FREE);
    }
}

}  // namespace

// The traced services as the engine reaches them: through the host's
// binding of the odbc_vector of the loaded ODBC layer, with the hooks of the
// loaded DRAVELLO around the connect. DRAVELLO's services that the stand-in
// does not provide stop the process and name themselves.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace {

class LoadedEngine : public testing::Test {
protected:
    // The installer library is kept loaded before the host starts. An ASSERT failing here ends the
    // test, and TearDown then shuts the engine down only if module has been set.
    void SetUp() override {
        testenv::keep_odbc_installer_loaded();
        hv = standin::host_start();
        ASSERT_EQ(standin::load_engine("KESTRION", false, &request, &status_word, &module), 0);
        vector = request.vector;
        // The record's lock is initialised through the host's own lock service before the record
        // is handed to any call through conn.
        host_call<svc::lock_init>(hv, &record.lock);
        conn.pdbconstr = &record;
        conn.vector = vector;
        // Diagnostic text lands in the fixture's buffer, which is why the connect's failure
        // message can be streamed with `<< text`.
        diag.msg_text = text;
        diag.msg_length = &text_length;
    }
    void TearDown() override {
        // The engine is shut down while the host is still running, and the host is stopped last.
        if (module) standin::shutdown_engine(vector, module);
        standin::host_stop();
    }

    uint64_t cell(int slot) {
        uint64_t v;
        std::memcpy(&v, vector->slot_address(slot), sizeof v);
        return v;
    }

    host_vector* hv = nullptr;
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    dbms_vector* vector = nullptr;
    dbconstr record{};
    conn_block conn{};
    char text[DIAG_TEXT_LIMIT] = {};
    int32_t text_length = 0;
    diag_record diag{};
};

TEST_F(LoadedEngine, AConnectThroughTheBoundVectorIsBracketedByDravellosHooksOnce) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    // Tracing is switched on before the environment is allocated, so the first trace line is that
    // allocation's entry.
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    void* env = nullptr;
    void* dbc = nullptr;
    ASSERT_EQ(odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &env, &diag), SQL_SUCCESS);
    ASSERT_EQ(odbc_call<ov_allochandle_dbc_fn>(hv, OV_SQLALLOCHANDLE_DBC, env, &dbc, &diag), SQL_SUCCESS);
    // Allocating the handles calls no hook. hook_calls_take also empties the record, so the check
    // after the connect sees only the connect's calls.
    EXPECT_TRUE(standin::hook_calls_take().empty());
    ASSERT_EQ(odbc_call<ov_connect_fn>(hv, OV_SQLCONNECT, &conn, env, dbc, nullptr, 0, nullptr, 0, d.dsn.c_str(),
                                       static_cast<int32_t>(d.dsn.size()), &diag),
              SQL_SUCCESS)
        << text;
    // One begin call (true) and then one end call (false), both given the engine's own vector: the
    // connect is bracketed exactly once.
    const std::vector<standin::hook_call> bracket = {{true, 8, vector, nullptr}, {false, 8, vector, nullptr}};
    EXPECT_EQ(standin::hook_calls_take(), bracket);
    EXPECT_EQ(cell(SLOT_STANDIN_CALL_BEGIN_COUNT), 1u);
    EXPECT_EQ(cell(SLOT_STANDIN_CALL_END_COUNT), 1u);

    // hdbc is set only after the connect, so SQLGetInfo through conn reaches the connected handle.
    record.hdbc = dbc;
    char name[32] = {};
    int16_t length = 0;
    EXPECT_EQ(odbc_call<ov_getinfo_fn>(hv, OV_SQLGETINFO, &conn, int32_t{SQL_DBMS_NAME}, static_cast<void*>(name),
                                       int32_t{sizeof name}, &length, &diag),
              SQL_SUCCESS);
    EXPECT_STREQ(name, "SQLite");
    EXPECT_EQ(odbc_call<ov_disconnect_fn>(hv, OV_SQLDISCONNECT, dbc, &diag), SQL_SUCCESS);
    EXPECT_EQ(odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, env, &diag), SQL_SUCCESS);
    // Disconnecting and freeing the environment call no hook: the bracket belongs to the connect
    // alone.
    EXPECT_TRUE(standin::hook_calls_take().empty());

    // The loaded layer traces: from the environment allocation to its free.
    const auto lines = standin::trace_take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SQLSRV: ENTER SQLAllocHandle");
    // The expected last line is 13 spaces and then the handle in 16 zero-padded hex digits. For
    // example, an env at 0x5555aaaa0000 gives "0x00005555aaaa0000". The line is 31 characters,
    // well within 64.
    char env_line[64];
    std::snprintf(env_line, sizeof env_line, "             0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(env)));
    EXPECT_EQ(lines.back(), env_line);
}

// All 24 listed slots must be non-null. A trap is non-null as well, so this checks that each slot
// is filled, not which of the two fills it.
TEST_F(LoadedEngine, EveryDravelloServiceSlotHoldsAServiceOrATrap) {
    const int named[] = {SLOT_ENG_SQLBUF_INIT,   SLOT_ENG_SQLBUF_APPEND,      SLOT_ENG_SQLBUF_RESET,
                         SLOT_ENG_SQLBUF_FREE,   SLOT_ENG_PARSE_OPTIONS,      SLOT_ENG_SQL_HOOK,
                         SLOT_ENG_DBMS_INIT,     SLOT_ENG_FORMAT_ERROR,       SLOT_ENG_SETUP,
                         SLOT_ENG_PROMPT_SHOW,   SLOT_ENG_PROMPT_READ,        SLOT_ENG_PROMPT_FIELD,
                         SLOT_ENG_CURSORS_CLOSED, SLOT_ENG_TABLE_HOOK,        SLOT_ENG_BUILD_STMT,
                         SLOT_ENG_TERM,          SLOT_ENG_DBMS_CALL_BEGIN,    SLOT_ENG_DBMS_CALL_END,
                         SLOT_ENG_FNLIST_OPEN,   SLOT_ENG_FNLIST_READ,        SLOT_ENG_PARSE_SQL_FUNCTIONS,
                         SLOT_ENG_INFO_DEFAULT,  SLOT_ENG_INFO_TEXT,          SLOT_ENG_CONNECT_STRING};
    for (int slot : named) EXPECT_NE(vector->slot(slot), nullptr) << "slot " << slot;
}

// The statement and information services are DRAVELLO's own now: called
// wrongly, each answers the misuse instead of trapping.
TEST_F(LoadedEngine, TheStatementAndInformationServicesAnswerMisuse) {
    // Each service is called with null arguments and must return HOST_EBADARG instead of stopping
    // the process.
    EXPECT_EQ(vector->op<eng_sql_hook_fn>(SLOT_ENG_SQL_HOOK)(nullptr, nullptr, nullptr, 0), HOST_EBADARG);
    EXPECT_EQ(vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(nullptr, 0), HOST_EBADARG);
    EXPECT_EQ(vector->op<eng_table_hook_fn>(SLOT_ENG_TABLE_HOOK)(nullptr, nullptr, nullptr, vector), HOST_EBADARG);
    EXPECT_EQ(vector->op<eng_build_stmt_fn>(SLOT_ENG_BUILD_STMT)(nullptr, nullptr, nullptr, nullptr), HOST_EBADARG);
    EXPECT_EQ(vector->op<eng_info_text_fn>(SLOT_ENG_INFO_TEXT)(vector, "text", nullptr), HOST_EBADARG);
    EXPECT_EQ(vector->op<eng_info_default_fn>(SLOT_ENG_INFO_DEFAULT)(nullptr, nullptr, vector), HOST_EBADARG);
    int32_t length = 0;
    EXPECT_EQ(vector->op<eng_connect_string_fn>(SLOT_ENG_CONNECT_STRING)(vector, nullptr, 0, nullptr, 0, &length),
              HOST_EBADARG);
}

using LoadedEngineDeathTest = LoadedEngine;

TEST_F(LoadedEngineDeathTest, AnUnprovidedDravelloServiceTrapsAndNamesItself) {
    // The threadsafe style re-runs the test binary in the child, so the child repeats SetUp and
    // traps in its own loaded engine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        int slot;
        const char* message;
    } cases[] = {
        {SLOT_ENG_NUMBER_TO_TEXT, "service eng_number_to_text \\(slot 738\\) not provided"},
    };
    for (const auto& c : cases) {
        auto trap = vector->op<void (*)()>(c.slot);
        // The slot's pointer is called with no arguments. The child must die and write the
        // matching text to stderr.
        EXPECT_DEATH(trap(), c.message);
    }
}

}  // namespace

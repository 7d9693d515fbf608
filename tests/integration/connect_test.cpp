// Connecting libraries through the stand-in DRAVELLO to the real drivers:
// the connection record, unique and shared connections, the environment
// that the engine's last disconnect frees, and failures that leave no
// handle, no server session and no memory behind.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/connect_fixture.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/pg_sessions.h"
#include "tests/support/test_dsn.h"

namespace {

using namespace std::chrono_literals;

using Connect = connect_test::engine_host;

std::string password_of(const testenv::dsn_info& d) { return d.pwd; }

using connect_test::options_for;

TEST_F(Connect, ConnectsAndDisconnectsEverySource) {
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode,
                              testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        standin::trace_switch(TRACE_DRIVER, true);
        conn_block* lib = library(options_for(d));
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(ops_->connect_library(vector(), lib), 0) << lib->error.diag_text;
        dbconstr* rec = record(lib);
        ASSERT_NE(rec, nullptr);
        EXPECT_NE(rec->hdbc, nullptr);
        EXPECT_EQ(rec->hdbc_util, rec->hdbc);  // shared: one connection serves both roles
        EXPECT_EQ(rec->hstmt_main, rec->hstmt_util);
        ASSERT_NE(rec->dbms_info, nullptr);
        EXPECT_NE(rec->dbms_info->dbms_name[0], 0);
        EXPECT_NE(lib->func_map, nullptr);
        EXPECT_EQ(count(), 1);
        auto** table = static_cast<conn_block**>(vector()->slot(SLOT_ENG_CONNECTION_TABLE));
        EXPECT_EQ(table[lib->connection_number]->pdbconstr, rec);
        EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
        EXPECT_EQ(lib->pdbconstr, nullptr);
        EXPECT_EQ(lib->func_map, nullptr);
        EXPECT_EQ(ctx()->henv, nullptr) << "the last disconnect frees the environment";
        EXPECT_EQ(count(), 0);
        if (!d.pwd.empty()) {
            for (const std::string& line : standin::trace_take())
                EXPECT_EQ(line.find(password_of(d)), std::string::npos) << line;
        }
        ops_->release_library(vector(), lib);
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        standin::trace_switch(TRACE_DRIVER, false);
    });
}

TEST_F(Connect, UniqueConnectionHasItsOwnUtilityConnection) {
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        conn_block* first = library(options_for(d) + " CONNECTION=UNIQUE");
        conn_block* second = library(options_for(d));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(ops_->connect_library(vector(), first), 0) << first->error.diag_text;
        dbconstr* rec = record(first);
        EXPECT_NE(rec->hdbc_util, rec->hdbc);
        EXPECT_NE(rec->hstmt_main, rec->hstmt_util);
        ASSERT_EQ(ops_->connect_library(vector(), second), 0);
        EXPECT_EQ(count(), 2);
        void* henv = ctx()->henv;
        EXPECT_EQ(ops_->disconnect_library(vector(), first), 0);
        EXPECT_EQ(ctx()->henv, henv) << "another connection still uses the environment";
        EXPECT_EQ(ops_->disconnect_library(vector(), second), 0);
        EXPECT_EQ(ctx()->henv, nullptr);
        ops_->release_library(vector(), first);
        ops_->release_library(vector(), second);
    });
}

// The engine's own connection-sharing test is not part of this engine yet;
// this one shares any two libraries of one data source.
int32_t same_source(conn_block* library, void** candidate) {
    const auto* rec = static_cast<const dbconstr*>(*candidate);
    const optentry& db = library->libname_opts.driver_table[2];
    return db.value && rec->dsn.text && std::strcmp(db.value->value.text, rec->dsn.text) == 0 ? 1 : 0;
}

TEST_F(Connect, SharedLibrariesUseOneConnection) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    vector()->set_slot(SLOT_DUMATCHCONN, reinterpret_cast<const void*>(&same_source));
    conn_block* owner = library(options_for(d));
    conn_block* sharer = library(options_for(d));
    ASSERT_EQ(ops_->connect_library(vector(), owner), 0);
    ASSERT_EQ(ops_->connect_library(vector(), sharer), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(sharer->pdbconstr, nullptr);
    EXPECT_EQ(ops_->disconnect_library(vector(), owner), HOST_EREFUSED) << "still shared";
    EXPECT_EQ(ops_->disconnect_library(vector(), sharer), 0);
    EXPECT_EQ(ops_->disconnect_library(vector(), owner), 0);
    EXPECT_EQ(ctx()->henv, nullptr);
    ops_->release_library(vector(), sharer);
    ops_->release_library(vector(), owner);
}

std::string text_of(const counted_text& t) {
    return t.text ? std::string(t.text, static_cast<size_t>(std::max(t.length, 0))) : std::string();
}

// Each completion mode on every driver. Without a window every mode runs
// as NOPROMPT: a complete string connects and is taken apart into NOPROMPT,
// DB and UID (the completed string shown masked); one that lacks the
// password fails at once instead of waiting for a dialog.
TEST_F(Connect, EveryCompletionModeRunsWithoutAWindowOnEveryDriver) {
    constexpr int noprompt_entry = 13, first_other_entry = 14, last_other_entry = 16;
    const auto sources = {testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode,
                          testenv::source::mariadb};
    testenv::for_each_source(sources, [&](const testenv::dsn_info& d) {
        for (const char* mode : {"NOPROMPT", "COMPLETE", "REQUIRED", "PROMPT"}) {
            SCOPED_TRACE(mode);
            const bool noprompt = std::string(mode) == "NOPROMPT";
            conn_block* lib = library(std::string(mode) + "=\"" + d.connect_string() + "\"");
            ASSERT_NE(lib, nullptr);
            ASSERT_EQ(ops_->connect_library(vector(), lib), 0) << lib->error.diag_text;
            EXPECT_TRUE(lib->libname_opts.driver_table[noprompt_entry].present);
            for (int e = first_other_entry; e <= last_other_entry; ++e)
                EXPECT_FALSE(lib->libname_opts.driver_table[e].present) << e;
            EXPECT_EQ(text_of(record(lib)->dsn), d.dsn);
            EXPECT_EQ(text_of(record(lib)->uid), d.uid);
            EXPECT_EQ(text_of(record(lib)->pwd), d.pwd);
            const std::string shown(lib->error.diag_text, static_cast<size_t>(lib->error.diag_length));
            if (noprompt && d.kind == testenv::source::mariadb) {
                // The block keeps MariaDB Connector/ODBC's refusal of an
                // information type the identification asked about; no
                // connection string.
                EXPECT_EQ(shown.find("DSN="), std::string::npos) << shown;
            } else if (noprompt) {
                EXPECT_TRUE(shown.empty()) << shown;
            } else {
                EXPECT_NE(shown.find("DSN=" + d.dsn), std::string::npos) << shown;
            }
            if (!d.pwd.empty()) {
                EXPECT_EQ(shown.find(d.pwd), std::string::npos) << shown;
            }
            EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
            ops_->release_library(vector(), lib);

            if (d.pwd.empty()) continue;
            conn_block* lacking = library(std::string(mode) + "=\"DSN=" + d.dsn + ";UID=" + d.uid + "\"");
            ASSERT_NE(lacking, nullptr);
            EXPECT_EQ(ops_->connect_library(vector(), lacking), DBU_CONNECT);
            EXPECT_EQ(lacking->pdbconstr, nullptr);
            EXPECT_EQ(count(), 0);
            ops_->release_library(vector(), lacking);
        }
    });
}

TEST_F(Connect, FailuresReturnTheirStatusAndLeaveNothing) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::mariadb}, [&](const testenv::dsn_info& d) {
        const struct {
            std::string options;
            int32_t status;
        } cases[] = {
            {"DB=" + d.dsn + " UID=" + d.uid + " PWD=wrong", DBU_CONNECT},
            {"DB=no_such_source", DBU_CONNECT},
            {options_for(d) + " BULKLOAD=YES", DBU_BULKLOAD},
        };
        for (const auto& c : cases) {
            conn_block* lib = library(c.options);
            if (!lib) continue;
            EXPECT_EQ(ops_->connect_library(vector(), lib), c.status) << c.options;
            EXPECT_EQ(lib->pdbconstr, nullptr);
            EXPECT_EQ(ctx()->henv, nullptr);
            EXPECT_EQ(count(), 0);
            ops_->release_library(vector(), lib);
        }
    });
}

TEST_F(Connect, PasswordWithSpecialCharactersLogsIn) {
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::mariadb}, [&](const testenv::dsn_info& d) {
        // A value holding ';' or '}' goes braced; the driver reads it back whole.
        conn_block* lib = library("DB=" + d.dsn + " UID=" + d.uid + " PWD=\"" + d.pwd + "\"");
        ASSERT_EQ(ops_->connect_library(vector(), lib), 0) << lib->error.diag_text;
        EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
        ops_->release_library(vector(), lib);
        conn_block* evil = library("DB=" + d.dsn + " UID=" + d.uid + " PWD=\"x;DRIVER=/nonexistent.so\"");
        EXPECT_EQ(ops_->connect_library(vector(), evil), DBU_CONNECT);
        const std::string shown(evil->error.diag_text, static_cast<size_t>(evil->error.diag_length));
        EXPECT_EQ(shown.find("nonexistent"), std::string::npos) << shown;
        ops_->release_library(vector(), evil);
    });
}

// A unique connection's utility connection logs in as the main one did,
// whatever form the options gave the credentials in: two server sessions.
// The sessions are counted by the name each connection gives the server,
// which MariaDB Connector/ODBC's connect string cannot set: PostgreSQL only.
TEST_F(Connect, UtilityConnectionLogsInWithTheMainConnectionsCredentials) {
    const testenv::session_name sessions;
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string credentials = " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
        const std::string forms[] = {
            // The connection string without the credentials the options add.
            "DB=" + d.dsn + " NOPROMPT=\"DSN=" + d.dsn + "\"" + credentials,
            "DB=" + d.dsn + " COMPLETE=\"DSN=" + d.dsn + "\"" + credentials,
            "NOPROMPT=\"DSN=" + d.dsn + "\"" + credentials,
            "DB=" + d.dsn + credentials,
        };
        for (const std::string& form : forms) {
            SCOPED_TRACE(form);
            conn_block* lib = library(form + " CONNECTION=UNIQUE");
            ASSERT_NE(lib, nullptr);
            ASSERT_EQ(ops_->connect_library(vector(), lib), 0) << lib->error.diag_text;
            EXPECT_NE(record(lib)->hdbc_util, record(lib)->hdbc);
            EXPECT_EQ(testenv::pg_sessions(d, sessions.name()), 2);
            EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
            ops_->release_library(vector(), lib);
            EXPECT_EQ(testenv::pg_sessions_settle(d, sessions.name(), 0), 0);
        }
    });
}

size_t info_records(const engine_ctx* ctx) {
    size_t n = 0;
    for (const dbms_info* r = ctx->dbms_info_list; r; r = r->next) ++n;
    return n;
}

// Every allocation of the connect fails in turn, from the first until a
// connect runs through without reaching the injected failure. Each failed
// connect returns a status and leaves no block but a capability record,
// no environment, no connection and no server session (counted on
// PostgreSQL, whose sessions carry the test's name).
TEST_F(Connect, AllocationFailuresLeaveNoHandleAndNoSession) {
    const testenv::session_name sessions;
    const auto sources = {testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode,
                          testenv::source::mariadb};
    testenv::for_each_source(sources, [&](const testenv::dsn_info& d) {
        const bool server = d.kind == testenv::source::pg_ansi || d.kind == testenv::source::pg_unicode;
        if (server) {
            ASSERT_EQ(testenv::pg_sessions(d, sessions.name()), 0);
        }
        // A unique connection opens a second one for the utility statements.
        for (const bool unique : {false, true}) {
            SCOPED_TRACE(unique ? "unique connection" : "shared connection");
            const int64_t sessions_connected = unique ? 2 : 1;
            bool complete = false;
            int64_t failed = 0;
            for (int64_t nth = 1; nth < 5000 && !complete; ++nth) {
                SCOPED_TRACE("allocation " + std::to_string(nth));
                const int64_t blocks = standin::blocks_outstanding();
                const size_t records = info_records(ctx());
                conn_block* lib = library(options_for(d) + (unique ? " CONNECTION=UNIQUE" : ""));
                ASSERT_NE(lib, nullptr);
                const int64_t before = standin::allocations_made();
                standin::fail_allocation(nth);
                const int32_t rc = ops_->connect_library(vector(), lib);
                standin::fail_allocation(0);
                const bool reached = standin::allocations_made() - before >= nth;
                complete = rc == 0 && !reached;
                if (rc == 0) {
                    if (server) {
                        EXPECT_EQ(testenv::pg_sessions(d, sessions.name()), sessions_connected)
                            << "the count sees the connect's sessions";
                    }
                    EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
                } else {
                    // DRAVELLO never disconnects a library whose connect
                    // failed: the failed connect itself leaves nothing.
                    ++failed;
                    EXPECT_TRUE(reached) << "a connect failed without an injected failure: " << std::hex << rc;
                    EXPECT_EQ(lib->pdbconstr, nullptr);
                    EXPECT_EQ(lib->func_map, nullptr);
                    if (server) {
                        EXPECT_EQ(testenv::pg_sessions_settle(d, sessions.name(), 0), 0)
                            << "a failed connect left its server sessions";
                    }
                }
                EXPECT_EQ(count(), 0);
                EXPECT_EQ(ctx()->henv, nullptr);
                ops_->release_library(vector(), lib);
                if (info_records(ctx()) == records) {
                    EXPECT_EQ(standin::blocks_outstanding(), blocks);
                }
                if (server) {
                    EXPECT_EQ(testenv::pg_sessions_settle(d, sessions.name(), 0), 0);
                }
            }
            EXPECT_TRUE(complete);
            EXPECT_GT(failed, 0);
        }
    });
}

}  // namespace

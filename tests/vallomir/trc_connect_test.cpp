// SQLConnect and SQLDriverConnect through their traced services, on the
// real drivers: the connection stands, DRAVELLO's hooks bracket the call
// once, secrets stay out of the trace, a failed connect echoes its
// diagnostics, and no driver prompts without a window. (The golden traces
// hold the connect that succeeds with information.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbclayer/trc_handles.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

// Each test gets one traced host, one diagnostic record and one environment; every traced call
// below passes the host's connection, the environment handle and that record.
class TracedConnect : public testing::Test {
protected:
    tt::traced_host host;
    vt::narrow_diag diag;
    vt::environment env;

    // Hands back the trace lines gathered since the last take, so a call whose result is ignored
    // clears the trace before the next check.
    std::vector<std::string> lines() { return standin::trace_take(); }
    // Passes user, password and DSN with explicit byte lengths rather than as null-terminated
    // strings; the password is a parameter so a test can give one other than the source's.
    int32_t connect_to(SQLHDBC dbc, const testenv::dsn_info& d, const std::string& password) {
        return trc_sqlconnect(host.conn(), env.env, dbc, d.uid.c_str(), static_cast<int32_t>(d.uid.size()),
                              password.c_str(), static_cast<int32_t>(password.size()), d.dsn.c_str(),
                              static_cast<int32_t>(d.dsn.size()), &diag.rec);
    }
    // An empty secret counts as never shown: find of an empty string matches at position 0 on
    // every line, so the check would fail for any source configured without a password.
    static bool shows_secret(const std::vector<std::string>& lines, const std::string& secret) {
        return !secret.empty() && contains(lines, secret);
    }
    // True when any line holds the text as a substring; false when there are no lines.
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};


// Each configured source gets its own connection handle from the environment; the final check
// after the loop relies on every disconnect having released its handle.
TEST_F(TracedConnect, ConnectsWithUserAndPasswordWhichTheTraceNeverShows) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        SQLHDBC dbc = env.new_dbc();
        // ASSERT stops the whole test at the first source that fails to connect, printing the
        // collected diagnostics.
        ASSERT_EQ(connect_to(dbc, d, d.pwd), SQL_SUCCESS) << diag.str();
        // Taking the hook calls here empties them, so the disconnect check below sees only calls
        // made after this point.
        EXPECT_EQ(standin::hook_calls_take(), tt::bracket(host.vector()));
        const auto traced = lines();
        EXPECT_FALSE(shows_secret(traced, d.pwd));
        // Password and its length, before and after the call: a null
        // address, length 0, then a 0 line.
        int masked_lines = 0;
        // Comparing i + 1 with the size keeps traced[i + 1] in range and cannot underflow on an
        // empty trace, as traced.size() - 1 would.
        for (size_t i = 0; i + 1 < traced.size(); ++i)
            if (traced[i] == "             0x0000000000000000 [       0] XXXXXXX") {
                EXPECT_EQ(traced[i + 1], "                              0");
                ++masked_lines;
            }
        EXPECT_EQ(masked_lines, 2);
        // The DSN is traced inside double quotes, so the match includes them.
        EXPECT_TRUE(contains(traced, "\"" + d.dsn + "\""));

        // The connection stands.
        char name[64] = {};
        SQLSMALLINT length = 0;
        // A plain, untraced SQLGetInfo on the same handle shows that the connection made by the
        // traced call can be used.
        EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length), SQL_SUCCESS);
        EXPECT_STREQ(name, testenv::dbms_name(d.kind));

        EXPECT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
        EXPECT_TRUE(standin::hook_calls_take().empty());  // no hooks around a disconnect
        // The disconnect trace is exactly four lines: ENTER and EXIT, each followed by the
        // connection handle's pointer line.
        EXPECT_EQ(lines(), (std::vector<std::string>{"SQLSRV: ENTER SQLDisconnect", tt::pointer_line(dbc),
                                                     "SQLSRV: EXIT SQLDisconnect with return code 0 (SQL_SUCCESS)",
                                                     tt::pointer_line(dbc)}));
    }
    // The disconnect freed each connection handle.
    EXPECT_TRUE(env.release_if_no_connection_left());
}

TEST_F(TracedConnect, WithoutAWindowEveryDriverConnectIsMadeWithoutPrompt) {
    for (const testenv::dsn_info& d : tt::configured_sources()) {
        SCOPED_TRACE(d.name);
        // Even the prompting modes must succeed without a dialog, because no window is shown;
        // entries 8 and 17 below require the traced mode to be SQL_DRIVER_NOPROMPT whatever was
        // asked.
        for (int32_t asked : {SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE, SQL_DRIVER_PROMPT,
                              SQL_DRIVER_COMPLETE_REQUIRED}) {
            SQLHDBC dbc = env.new_dbc();
            const std::string connect = d.connect_string();
            char out[1024];
            // Filled with '#' instead of zeros, so the length check below depends on the
            // terminator the call writes.
            std::memset(out, '#', sizeof out);
            // -1 is no valid length, so a value left unchanged fails the check.
            SQLSMALLINT out_length = -1;
            ASSERT_EQ(trc_sqldriverconnect(host.conn(), env.env, dbc, connect.c_str(), out, sizeof out, &out_length,
                                           asked, &diag.rec),
                      SQL_SUCCESS)
                << asked << ": " << diag.str();
            EXPECT_EQ(standin::hook_calls_take(), tt::bracket(host.vector()));
            // ODBC's completed string and its length reach the caller.
            EXPECT_EQ(out_length, static_cast<SQLSMALLINT>(std::strlen(out)));
            EXPECT_NE(std::string(out).find("DSN=" + d.dsn), std::string::npos) << out;

            const auto traced = lines();
            // Every mode gives 18 lines; the fixed indexes below depend on that count.
            ASSERT_EQ(traced.size(), 18u);
            EXPECT_EQ(traced[2], "             0x0000000000000000");  // no window
            EXPECT_EQ(traced[8], "                              0 <SQL_DRIVER_NOPROMPT>");
            EXPECT_EQ(traced[17], traced[8]);
            // Neither the connect string passed in nor the completed one returned shows in the
            // trace; both contain DSN=.
            EXPECT_FALSE(contains(traced, "DSN="));
            EXPECT_FALSE(shows_secret(traced, d.pwd));
            EXPECT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
            // Discards this connection's disconnect lines so the next mode's trace starts empty.
            lines();
        }
    }
}

TEST_F(TracedConnect, WithAWindowTheCallersCompletionModeIsPassed) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    // Only its address is used, as the window the trace must show in entry 2.
    int window_object = 0;
    standin::display_window(&window_object);
    SQLHDBC dbc = env.new_dbc();
    const std::string connect = d.connect_string();
    char out[1024];
    SQLSMALLINT out_length = 0;
    ASSERT_EQ(trc_sqldriverconnect(host.conn(), env.env, dbc, connect.c_str(), out, sizeof out, &out_length,
                                   SQL_DRIVER_COMPLETE, &diag.rec),
              SQL_SUCCESS)
        << diag.str();
    const auto traced = lines();
    ASSERT_EQ(traced.size(), 18u);
    EXPECT_EQ(traced[2], tt::pointer_line(&window_object));
    // The caller's SQL_DRIVER_COMPLETE, traced as its value 1 and its name.
    EXPECT_EQ(traced[8], "                              1 <SQL_DRIVER_COMPLETE>");
    EXPECT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
}

// Each failing connect frees its handle and ends its trace with the
// diagnostics the raw wrapper collected.
TEST_F(TracedConnect, AFailedConnectEndsWithItsDiagnosticsAndFreesTheHandle) {
    struct failing {
        const char* what;
        testenv::source kind;
        std::string dsn;
        std::string password;
        const char* sqlstate;
    };
    // A DSN that does not exist fails in the driver manager with IM002 and needs no configured
    // database, so this case always runs.
    std::vector<failing> cases = {{"no such data source", testenv::source::sqlite, "kst_no_such_source", "", "IM002"}};
    // The wrong-password case needs PostgreSQL; without it the case is skipped locally but
    // reported as a failure under CI.
    if (auto pg = testenv::find(testenv::source::pg_ansi)) {
        cases.push_back({"wrong password", testenv::source::pg_ansi, pg->dsn, "not-" + pg->pwd, "08001"});
    } else if (testenv::in_ci()) {
        ADD_FAILURE() << "PostgreSQL not configured";
    }
    for (const failing& f : cases) {
        SCOPED_TRACE(f.what);
        // Its own environment per case, so the release check below sees only this case's handle.
        vt::environment own_env;
        SQLHDBC dbc = own_env.new_dbc();
        testenv::dsn_info d{f.kind, f.what, f.dsn, "kestrion", f.password};
        EXPECT_EQ(trc_sqlconnect(host.conn(), own_env.env, dbc, d.uid.c_str(), static_cast<int32_t>(d.uid.size()),
                                 f.password.c_str(), static_cast<int32_t>(f.password.size()), d.dsn.c_str(),
                                 static_cast<int32_t>(d.dsn.size()), &diag.rec),
                  SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(diag.rec), f.sqlstate);
        EXPECT_EQ(standin::hook_calls_take(), tt::bracket(host.vector()));
        const auto traced = lines();
        ASSERT_FALSE(traced.empty());
        EXPECT_EQ(traced.back(), tt::diag_line(diag));
        // Eight lines follow the EXIT line, the last of them the diagnostics, so EXIT sits nine
        // from the end.
        EXPECT_EQ(traced[traced.size() - 9], "SQLSRV: EXIT SQLConnect with return code -1 (SQL_ERROR)");
        // For the first case the password is empty, and shows_secret is then false by its own
        // rule.
        EXPECT_FALSE(shows_secret(traced, f.password));
        EXPECT_TRUE(own_env.release_if_no_connection_left());
    }
}

TEST_F(TracedConnect, ANullUserNameIsTracedAsNull) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    SQLHDBC dbc = env.new_dbc();
    ASSERT_EQ(trc_sqlconnect(host.conn(), env.env, dbc, nullptr, 0, nullptr, 0, d.dsn.c_str(),
                             static_cast<int32_t>(d.dsn.size()), &diag.rec),
              SQL_SUCCESS)
        << diag.str();
    const auto traced = lines();
    // At least 8 lines, so entries 4 and 5 are in range.
    ASSERT_GE(traced.size(), 8u);
    // The null user name is traced with the text NULL next to a null address and length 0, and its
    // length line follows as 0.
    EXPECT_EQ(traced[4], "             0x0000000000000000 [       0] NULL");
    EXPECT_EQ(traced[5], "                              0");
    EXPECT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
}

}  // namespace

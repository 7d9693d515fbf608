// zor connect as a user runs it: what the identification found, the
// library information record with --info, the exit codes, and a password
// that never reaches the terminal, the trace included.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/integration/zor_run.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::run_zor;

// The options of a library of the source, single-quoted for the shell (the
// test environment's names and password are letters and digits).
std::string libname(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return "'" + text + "'";
}

TEST(ZorConnect, PrintsWhatTheIdentificationFound) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    const auto r = run_zor("connect " + libname(d));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (const char* expected : {"DBMS:                 SQLite", "driver:", "transactions:", "pass-down functions:"})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << ":\n" << r.output;
    EXPECT_EQ(r.output.find("LIB INFO"), std::string::npos) << "the record only with --info:\n" << r.output;
}

TEST(ZorConnect, InfoAddsTheLibraryRecordWithoutTheSecret) {
    const auto sources = {testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::mariadb};
    testenv::for_each_source(sources, [&](const testenv::dsn_info& d) {
        for (const std::string& trace : {std::string(), std::string("--trace ")}) {
            SCOPED_TRACE(trace);
            const auto r = run_zor(trace + "connect --info " + libname(d));
            ASSERT_EQ(r.exit_code, 0) << r.output;
            for (const char* expected : {"SQLSRV ZORLINK ENGINE LIB INFO", "Server version: ", "SQL Driver version: ",
                                         "ODBC Driver name: "})
                EXPECT_NE(r.output.find(expected), std::string::npos) << expected << ":\n" << r.output;
            // The versions as the driver reports them, or none: never the
            // engine's -1 for a text that is not of the form NN.NN.
            EXPECT_TRUE(std::regex_search(r.output, std::regex("(^|\n)DBMS: +[^,\n]+(, version [0-9][^\n]*)?\n")))
                << r.output;
            EXPECT_EQ(r.output.find("version -1"), std::string::npos) << r.output;
            if (!d.uid.empty()) {
                EXPECT_NE(r.output.find("Schema/Owner " + d.uid), std::string::npos) << r.output;
            }
            if (!d.pwd.empty()) {
                EXPECT_EQ(r.output.find(d.pwd), std::string::npos) << r.output;
            }
        }
    });
}

// SQLite stores an empty user name for the connection: the owner shown is
// the next that holds one, and a label never stands without its value.
TEST(ZorConnect, InfoShowsTheOwnerThatHoldsAName) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    const auto with_user = run_zor("connect --info 'DB=" + d.dsn + " UID=bob'");
    ASSERT_EQ(with_user.exit_code, 0) << with_user.output;
    EXPECT_NE(with_user.output.find("  Schema/Owner bob\n"), std::string::npos) << with_user.output;
    const auto without = run_zor("connect --info 'DB=" + d.dsn + "'");
    ASSERT_EQ(without.exit_code, 0) << without.output;
    EXPECT_EQ(without.output.find("Schema/Owner"), std::string::npos) << without.output;
}

TEST(ZorConnect, ExitCodesAndFailures) {
    struct {
        std::string args;
        int exit_code;
        const char* contains;
    } cases[] = {
        {"connect --help", 0, "--info"},
        {"connect", 2, "zor connect: too few arguments"},
        {"connect --info", 2, "zor connect: too few arguments"},
        {"connect --frobnicate 'DB=x'", 2, "zor connect: unknown option '--frobnicate'"},
        {"connect 'DB=x' 'DB=y'", 2, "zor connect: too many arguments"},
        {"connect 'DB=no_such_source UID=me PWD=\"n0tShown\"'", 1, "data source 'no_such_source'"},
        {"connect --info 'DB=no_such_source PWD=\"n0tShown\"'", 1, "data source 'no_such_source'"},
    };
    for (const auto& c : cases) {
        const auto r = run_zor(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.args << ":\n" << r.output;
        EXPECT_EQ(r.output.find("n0tShown"), std::string::npos) << c.args << ":\n" << r.output;
    }
}

}  // namespace

namespace {

// The exported connection string after a NOPROMPT connect: the driver's
// completed string inside CONOPTS=( ), the catalog after it, the password
// masked.
TEST(ZorConnect, InfoPrintsTheExportedConnectionStringMasked) {
    const auto sources = {testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode};
    testenv::for_each_source(sources, [&](const testenv::dsn_info& d) {
        std::string conn = "DSN=" + d.dsn;
        if (!d.uid.empty()) conn += ";UID=" + d.uid + ";PWD=" + testenv::connect_value(d.pwd);
        for (const std::string& options : {"'NOPROMPT=\"" + conn + "\"'", libname(d)}) {
            SCOPED_TRACE(options);
            const auto r = run_zor("connect --info " + options);
            ASSERT_EQ(r.exit_code, 0) << r.output;
            const std::string mark = "exported connection string: DRIVER=SQL;CONOPTS=(DRIVER=MSSQLSVR;CONOPTS=";
            const size_t at = r.output.find(mark);
            ASSERT_NE(at, std::string::npos) << r.output;
            const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
            EXPECT_NE(line.find("DSN=" + d.dsn), std::string::npos) << line;
            EXPECT_TRUE(line.ends_with(";CATALOG=ZOR)")) << line;
            if (!d.pwd.empty()) {
                EXPECT_NE(line.find("PWD=XXXXXXX"), std::string::npos) << line;
                EXPECT_EQ(r.output.find(d.pwd), std::string::npos) << r.output;
            }
        }
    });
}

}  // namespace

namespace {

// CONNPROMPT=YES at a terminal, as a user answers it: what the options gave
// is not asked again (the password is), a failed attempt says why before
// the prompt comes again, at most three attempts, and a cancel (Ctrl-D) says
// only that it was cancelled.
class ZorConnectPrompt : public ::testing::Test {
protected:
    static std::string zor() { return "'" + testenv::module_dir() + "/zor'"; }
};

TEST_F(ZorConnectPrompt, AFailedAttemptSaysWhyAtMostThriceAndACancelSaysOnlyThat) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const std::string given = zor() + " connect 'DB=" + d.dsn + " UID=" + d.uid + " CONNPROMPT=YES'";
    {
        SCOPED_TRACE("a wrong password, then the right one");
        testenv::pseudo_terminal tty;
        if (!tty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
        ASSERT_TRUE(tty.spawn(given));
        ASSERT_TRUE(tty.wait_for("Data source: " + d.dsn + "\r\nUser name: " + d.uid + "\r\n")) << tty.seen();
        ASSERT_TRUE(tty.wait_for("Password: ")) << tty.seen();
        tty.type("not the password\n");
        ASSERT_TRUE(tty.wait_for("password authentication failed")) << tty.seen();
        ASSERT_TRUE(tty.wait_for("Password: ")) << tty.seen();
        tty.type(d.pwd + "\n");
        EXPECT_EQ(tty.wait_exit(), 0) << tty.seen();
        EXPECT_EQ(tty.seen().find("Data source: ["), std::string::npos) << "given values are not asked:\n" << tty.seen();
    }
    {
        SCOPED_TRACE("three wrong passwords");
        testenv::pseudo_terminal tty;
        ASSERT_TRUE(tty.spawn(given));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            ASSERT_TRUE(tty.wait_for("Password: ")) << attempt << ":\n" << tty.seen();
            tty.type("wrong " + std::to_string(attempt) + "\n");
        }
        EXPECT_EQ(tty.wait_exit(), 1) << tty.seen();
        const std::string& seen = tty.seen();
        size_t asked = 0;
        for (size_t at = seen.find("Password: "); at != std::string::npos; at = seen.find("Password: ", at + 1)) ++asked;
        EXPECT_EQ(asked, 3u) << seen;
        EXPECT_NE(seen.find("zor: connect: ERROR: CLI error trying to establish connection"), std::string::npos) << seen;
    }
    {
        SCOPED_TRACE("a number outside the list, then Ctrl-D");
        testenv::pseudo_terminal tty;
        ASSERT_TRUE(tty.spawn(zor() + " connect 'CONNPROMPT=YES'"));
        ASSERT_TRUE(tty.wait_for("Data source: ")) << tty.seen();
        tty.type("99\n");
        ASSERT_TRUE(tty.wait_for("There is no choice 99")) << tty.seen();
        ASSERT_TRUE(tty.wait_for("Data source: ")) << tty.seen();
        tty.type("\x04");
        EXPECT_EQ(tty.wait_exit(), 1) << tty.seen();
        EXPECT_NE(tty.seen().find("cancelled"), std::string::npos) << tty.seen();
        EXPECT_EQ(tty.seen().find("knows no data source"), std::string::npos) << tty.seen();
    }
}

}  // namespace

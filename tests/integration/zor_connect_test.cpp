// zor connect as a user runs it: what the identification found, the
// library information record with --info, the exit codes, and a password
// that never reaches the terminal, the trace included.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/integration/zor_run.h"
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

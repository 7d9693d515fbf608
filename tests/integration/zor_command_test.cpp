// The zor command as a user runs it: its commands, their output and exit
// codes, and that a secret never reaches the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

struct run_result {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Arguments are single-quoted for the shell; none of the cases holds a quote.
run_result run_zor(const std::string& args) {
    const std::string command = "'" + testenv::module_dir() + "/zor' " + args + " 2>&1";
    run_result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ZorCommand, UsageAndExitCodes) {
    struct {
        const char* args;
        int exit_code;
        const char* contains;
    } cases[] = {
        {"--help", 0, "usage: zor"},
        {"", 2, "usage: zor"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"options", 2, "usage: zor options"},
        {"--version extra", 2, "takes no arguments"},
    };
    for (const auto& c : cases) {
        run_result r = run_zor(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.args << ":\n" << r.output;
    }
}

TEST(ZorCommand, VersionPrintsTheImageOfBothLibraries) {
    run_result r = run_zor("--version");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("kestrion  release 1.00"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("vallomir  release 1.00"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("built "), std::string::npos) << r.output;
}

TEST(ZorCommand, SourcesListsTheConfiguredDataSources) {
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    run_result r = run_zor("sources");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(sqlite.dsn), std::string::npos) << r.output;
}

TEST(ZorCommand, OptionsShowsValuesAndMasksSecrets) {
    run_result r = run_zor(
        "options 'DSN=mydb UID=me PWD=\"s3cr3t pass\" READBUFF=500 SCHEMA=dbo' "
        "'BULKLOAD=YES BL_SECRET=k3y-value'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("s3cr3t"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("k3y-value"), std::string::npos) << r.output;
    for (const char* expected : {"\"mydb\"", "XXXXXXX", "READBUFF", "500", "given", "AUTOCOMMIT", "\"NO\"",
                                 "data-set options:", "BULKLOAD"})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << ":\n" << r.output;
}

TEST(ZorCommand, BadOptionsPrintTheirMessageAndFail) {
    struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"options 'READBUFF=32768'", "READBUFF"},
        {"options 'NOSUCHOPTION=1'", "NOSUCHOPTION"},
        {"options 'TYPE=ACCESS'", "TYPE"},
        {"options 'READBUFF=12x'", "12x"},
        {"options 'DSN=x' 'BULKLOAD=MAYBE'", "BULKLOAD"},
        {"options 'PWD=\"hidden\" CURSOR_TYPE=SIDEWAYS'", "CURSOR_TYPE"},
    };
    for (const auto& c : cases) {
        run_result r = run_zor(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find("ERROR"), std::string::npos) << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ":\n" << r.output;
        EXPECT_EQ(r.output.find("hidden"), std::string::npos) << c.args << ":\n" << r.output;
    }
}

}  // namespace

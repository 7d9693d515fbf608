// The zor command as a user runs it: its commands, their output and exit
// codes, and that a secret never reaches the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "tests/integration/zor_run.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

using zor_test::run_zor;
using zor_test::run_zor_split;
using zor_test::split_result;
using zor_test::run_result;
using zor_test::read_file;

// Exit codes follow one pattern across the table: 0 for help, 2 for a usage mistake, and 1 for a
// failure at run time such as an unwritable trace file. "--help" appears twice so that two
// different parts of one output are checked.
TEST(ZorCommand, UsageAndExitCodes) {
    struct {
        const char* args;
        int exit_code;
        const char* contains;
    } cases[] = {
        {"--help", 0, "usage: zor"},
        {"", 2, "Try 'zor --help'"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"options", 2, "zor options: too few arguments"},
        {"--version extra", 2, "takes no arguments, not 'extra'"},
        {"--trace", 2, "a command is needed after the options"},
        {"--trace-file", 2, "--trace-file needs a file name"},
        {"--trace-file /nonexistent-folder/trace.log sources", 1, "cannot write the trace file"},
        {"--help", 0, "--trace-file FILE"},
        // Every command answers --help on standard output.
        {"--version --help", 0, "usage: zor --version"},
        {"sources --help", 0, "usage: zor [--trace] sources"},
        {"options --help", 0, "Quote values that hold blanks"},
        {"connect -h", 0, "usage: zor [--trace] connect"},
    };
    for (const auto& c : cases) {
        run_result r = run_zor(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        // The arguments are streamed with each failure so that the failing case can be told apart
        // in a table run.
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.args << ":\n" << r.output;
    }
}

// zor --help names, for each command, every option that the command's own
// --help shows in its usage lines.
TEST(ZorCommand, TheTopLevelHelpListsEveryOptionOfEachCommand) {
    // The split result keeps standard output and standard error apart, and only the standard
    // output of the help is scanned for entries.
    const split_result top = run_zor_split("--help");
    ASSERT_EQ(top.exit_code, 0);
    // A command's entries: its lines from "  command" to the next command's.
    const auto entries_of = [&top](const std::string& command) {
        std::string text;
        bool inside = false;
        std::istringstream lines(top.out);
        for (std::string line; std::getline(lines, line);) {
            // An entry starts with exactly two blanks and then a non-blank, so "  sources ..."
            // opens an entry while a deeper-indented line continues the current one. Requiring a
            // blank after the name keeps "read" from matching "readx", and inside is reset at the
            // next entry so the text stops there.
            const bool starts_entry = line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ';
            if (starts_entry) inside = line.compare(2, command.size() + 1, command + " ") == 0;
            if (inside) text += line + "\n";
        }
        return text;
    };
    // The regex is greedy, so "--trace-file" is taken whole rather than as "--trace".
    const std::regex option("--[a-z][a-z-]*");
    // These options are shared by the commands and are skipped, so each command's entry need not
    // repeat them.
    const std::string everywhere[] = {"--trace", "--trace-file", "--emulate", "--help"};
    for (const char* command :
         {"sources", "options", "connect", "read", "update", "delete", "describe", "sql", "tables", "write", "copy"}) {
        SCOPED_TRACE(command);
        const split_result own = run_zor_split(std::string(command) + " --help");
        ASSERT_EQ(own.exit_code, 0) << own.err;
        // The usage lines end at the first blank line. With no blank line, find gives npos and
        // substr keeps the whole output.
        const std::string usage = own.out.substr(0, own.out.find("\n\n"));
        const std::string entries = entries_of(command);
        // An empty result means the top-level help has no entry for this command at all.
        ASSERT_FALSE(entries.empty()) << top.out;
        for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
            const std::string name = it->str();
            if (std::find(std::begin(everywhere), std::end(everywhere), name) != std::end(everywhere)) continue;
            EXPECT_NE(entries.find(name), std::string::npos) << name << " is not in\n" << entries;
        }
    }
}

// A module that cannot be loaded is named with the file looked for, and
// the message says how to point zor at the modules.
TEST(ZorCommand, AModuleThatCannotBeLoadedIsNamedWithWhereItWasLookedFor) {
    for (const char* args : {"connect 'DB=x'", "options 'DB=x'", "sources", "--version"}) {
        // "2>&1" folds standard error into the output. The missing module folder must fail each of
        // these commands, --version included, with exit code 1.
        const run_result r = run_zor(args, "2>&1", "ZOR_MODULE_PATH=/nonexistent-modules");
        EXPECT_EQ(r.exit_code, 1) << args;
        for (const char* expected : {"could not be loaded from /nonexistent-modules/lib", "no such file",
                                     "ZOR_MODULE_PATH (/nonexistent-modules)"})
            EXPECT_NE(r.output.find(expected), std::string::npos) << args << ": " << expected << ":\n" << r.output;
    }
}

TEST(ZorCommand, VersionPrintsTheImageOfBothLibraries) {
    run_result r = run_zor("--version");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Two blanks between the library name and "release" are part of the expected text.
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

// The ODBC call trace of a command goes to standard error, or to a file,
// and never to standard output; without the flag there is none.
TEST(ZorCommand, TraceShowsTheOdbcCallsOfSources) {
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    split_result plain = run_zor_split("sources");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_NE(plain.out.find(sqlite.dsn), std::string::npos) << plain.out;
    // Without a trace flag, no "SQLSRV:" text reaches standard error.
    EXPECT_EQ(plain.err.find("SQLSRV:"), std::string::npos) << plain.err;

    split_result traced = run_zor_split("--trace sources");
    ASSERT_EQ(traced.exit_code, 0) << traced.err;
    // Tracing must leave standard output byte for byte as it was.
    EXPECT_EQ(traced.out, plain.out);
    // rfind at position 0 succeeds only at the start, so the trace must begin with the
    // SQLAllocHandle entry.
    EXPECT_EQ(traced.err.rfind("SQLSRV: ENTER SQLAllocHandle\n", 0), 0u) << traced.err;
    for (const char* line : {"                              1 <SQL_HANDLE_ENV>\n", "SQLSRV: ENTER SQLSetEnvAttr\n",
                             "SQLSRV: EXIT SQLFreeHandle with return code 0 (SQL_SUCCESS)\n"})
        EXPECT_NE(traced.err.find(line), std::string::npos) << line << " in:\n" << traced.err;

    // The process id in the name keeps runs that share the temporary folder from writing to one
    // file.
    const std::string file = testing::TempDir() + "zor_trace_" + std::to_string(getpid()) + ".log";
    split_result to_file = run_zor_split("--trace-file '" + file + "' sources");
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, plain.out);
    // With a trace file, nothing at all goes to standard error.
    EXPECT_EQ(to_file.err, "");
    // The same lines, addresses apart.
    const std::regex address("0x[0-9a-f]{16}");
    const std::string written = read_file(file);
    EXPECT_EQ(std::regex_replace(written, address, "0x-"), std::regex_replace(traced.err, address, "0x-")) << written;
    std::remove(file.c_str());
}

TEST(ZorCommand, OptionsShowsValuesAndMasksSecrets) {
    run_result r = run_zor(
        "options 'DSN=mydb UID=me PWD=\"s3cr3t pass\" READBUFF=500 SCHEMA=dbo' "
        "'BULKLOAD=YES BL_SECRET=k3y-value'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Neither the quoted password nor the BL_SECRET value may appear; "XXXXXXX" is what stands in
    // their place.
    EXPECT_EQ(r.output.find("s3cr3t"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("k3y-value"), std::string::npos) << r.output;
    // AUTOCOMMIT with "NO" is expected even though the arguments never give it, so options that
    // were not given are reported as well. The list also expects the data-set options heading.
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
    // Each bad option must exit with 1, print ERROR, and name its culprit, by option name or by
    // value: READBUFF=12x is recognised by "12x".
    for (const auto& c : cases) {
        run_result r = run_zor(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find("ERROR"), std::string::npos) << c.args << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ":\n" << r.output;
        // The last case pairs a password with a bad option, so even an error message must not
        // carry the password.
        EXPECT_EQ(r.output.find("hidden"), std::string::npos) << c.args << ":\n" << r.output;
    }
}

}  // namespace

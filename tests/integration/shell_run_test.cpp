// The tests' reader of a command's output ends at its limit: a command that
// never ends, or one whose child keeps the output open after it ended, is
// killed with that child and reported as hung, its output so far kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/shell_run.h"

namespace {

using namespace std::chrono_literals;

// Gone, or a zombie no one has reaped yet.
bool process_gone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t paren = text.rfind(')');
    return !stat || paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

TEST(ShellRun, ACommandThatOutlastsItsLimitIsKilledWithItsChildren) {
    const struct {
        const char* command;
        bool hung;
        int exit_code;
    } cases[] = {
        {"echo $$; exit 3", false, 3},
        {"echo $$; exec sleep 60", true, -1},
        // The shell ends at once; its child holds the pipe.
        {"sleep 60 & echo $!; exit 0", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto started = std::chrono::steady_clock::now();
        const testenv::shell_result r = testenv::run_shell(c.command, 1s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_EQ(r.hung, c.hung) << r.output;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        const std::string pid = r.output.substr(0, r.output.find('\n'));
        ASSERT_GT(std::atoi(pid.c_str()), 0) << r.output;
        EXPECT_EQ(r.output.find("had not ended after 1 s") != std::string::npos, c.hung) << r.output;
        bool gone = false;
        for (int i = 0; i < 200 && !(gone = process_gone(pid)); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(gone) << "the command's process " << pid << " is left running";
    }
}

}  // namespace

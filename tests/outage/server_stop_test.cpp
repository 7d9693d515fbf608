// The server goes away in the middle of a threaded read: zor ends with exit
// code 1 and the server's own message, every time, never with a signal. The
// reader stops taking zor's output once the read is under way, so the read
// is always half done when the server stops: some threads then fail their
// next fetch while the others still fetch, and each thread disconnects while
// the others fetch or disconnect.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/pg_server.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

using testenv::source;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int ROUNDS = 2;
#else
constexpr int ROUNDS = 20;
#endif

constexpr int TABLE_ROWS = 50000;
// Far less than the read writes, far more than zor has written before its
// pipe is full.
constexpr size_t TAKEN_BEFORE_THE_STOP = 4096;

struct stopped_read {
    bool ran = false;
    bool signalled = false;
    int exit_code = -1;
    std::string err;
};

stopped_read read_while_the_server_stops(const testenv::dsn_info& pg, const std::string& table) {
    stopped_read r;
    const std::string err_path = testing::TempDir() + "zor_outage_" + std::to_string(getpid());
    const std::string command = "exec '" + testenv::module_dir() + "/zor' read 'DB=" + pg.dsn + " UID=" + pg.uid +
                                " PWD=\"" + pg.pwd + "\"' " + table + " --csv --threads 4 2>'" + err_path + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return r;
    std::array<char, 4096> buffer{};
    size_t taken = 0;
    while (taken < TAKEN_BEFORE_THE_STOP) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), out);
        if (n == 0) break;
        taken += n;
    }
    r.ran = taken >= TAKEN_BEFORE_THE_STOP;
    EXPECT_TRUE(testenv::pg_server_stop()) << "the server did not stop";
    while (std::fread(buffer.data(), 1, buffer.size(), out) > 0) {
    }
    const int status = pclose(out);
    r.signalled = WIFSIGNALED(status);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = zor_test::read_file(err_path);
    std::remove(err_path.c_str());
    EXPECT_TRUE(testenv::pg_server_start()) << "the server did not start again";
    return r;
}

TEST(ServerStop, AThreadedReadEndsWithTheServersMessageNeverASignal) {
    watchdog guard{std::chrono::seconds(300)};
    KST_REQUIRE_DSN(ansi, source::pg_ansi);
    KST_REQUIRE_DSN(unicode, source::pg_unicode);
    if (!testenv::pg_server_controllable()) {
        if (testenv::in_ci()) FAIL() << "the test environment's server cannot be stopped here";
        GTEST_SKIP() << "the test environment's server cannot be stopped here";
    }
    testenv::pg_server_restart_guard restart;
    const std::string table = "outage_threaded_read";
    ASSERT_TRUE(testenv::client_run(
        ansi, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INT NOT NULL, note VARCHAR(40))",
               "INSERT INTO " + table + " SELECT g, 'row ' || g FROM generate_series(1, " +
                   std::to_string(TABLE_ROWS) + ") g"}));
    for (int round = 0; round < ROUNDS; ++round) {
        const testenv::dsn_info& pg = round % 2 ? unicode : ansi;
        SCOPED_TRACE("round " + std::to_string(round) + " on " + pg.name);
        const stopped_read r = read_while_the_server_stops(pg, table);
        ASSERT_TRUE(r.ran) << "the read had not begun: " << r.err;
        EXPECT_FALSE(r.signalled) << r.err;
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("terminating connection due to administrator command"), std::string::npos) << r.err;
    }
    ASSERT_TRUE(testenv::pg_server_start());
    testenv::client_run(ansi, {"DROP TABLE " + table});
}

}  // namespace

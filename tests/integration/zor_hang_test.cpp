// zor commands whose data source stops answering: a relay between zor and
// the server stops forwarding (a frozen server, a vanished network) or
// closes both ends, before the command or while it runs, and a signal or a
// time-out is to end it. A seeded generator: each case must end within its
// bound with the exit code and the line that say what became of the table,
// and the data source's own client, after the thaw, must find the table as
// the line says. ZOR_HANG_SEED repeats a run, ZOR_HANG_CASES makes it longer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_dsn.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using testenv::tcp_relay;

// zor's wait for a data source that does not answer a signal (the README's).
constexpr auto k_signal_wait = 5s;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int k_default_cases = 4;
constexpr auto k_slack = 15s;
#else
constexpr int k_default_cases = 8;
constexpr auto k_slack = 4s;
#endif
// The server ends a thawed command's sessions within this.
constexpr auto k_settle = 30s;
// A group of cases, each bounded, ends within this.
constexpr auto k_group_limit = 150s;
constexpr int k_rows = 100000;   // read, written, inserted
constexpr int k_keys = 20000;    // updated, deleted

enum class command { connect, read, sql, write, update, remove };
const char* command_name(command c) {
    static const char* const names[] = {"connect", "read", "sql", "write", "update", "delete"};
    return names[static_cast<int>(c)];
}

struct hang_case {
    command what;
    bool before;        // the relay stops before zor starts, else while it runs
    bool frozen;        // else closed
    int signal;         // 0: a time-out ends it
    int fault_ms;       // after zor starts
    int signal_ms;      // after the fault
    bool worker;        // ZOR_ODBC_ENABLE_INTERRUPT=YES: a signal cancels the statement
    std::string text() const {
        return std::string(command_name(what)) + (before ? " before" : " during") + (frozen ? " frozen" : " closed") +
               (signal ? (signal == SIGINT ? " SIGINT" : " SIGTERM") : " time-out") + " at " +
               std::to_string(fault_ms) + "+" + std::to_string(signal_ms) + " ms" + (worker ? " on the worker" : "");
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The faults come once zor's handler is in place: before it (while the
// program loads), the system ends it.
void wait_until_heard(pid_t pid) {
    const auto hears = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
                return (caught >> (SIGINT - 1) & 1) && (caught >> (SIGTERM - 1) & 1);
            }
        return false;
    };
    const auto until = clock_type::now() + 10s;
    while (!hears() && clock_type::now() < until) std::this_thread::sleep_for(1ms);
}

class ZorHang : public ::testing::TestWithParam<testenv::source> {
protected:
    void SetUp() override {
        const auto d = testenv::find(GetParam());
        if (!d) GTEST_SKIP() << "no " << testenv::source_name(GetParam()) << " data source";
        d_ = *d;
        maria_ = GetParam() == testenv::source::mariadb;
        port_ = testenv::server_port(d_);
        ASSERT_NE(port_, 0) << "the ODBC ini names no Port for " << d_.dsn;
        tag_ = "zh" + std::to_string(getpid());
        const std::string src = tag_ + "_src";
        const std::string rows = maria_ ? "SELECT seq, CONCAT('name ', seq) FROM seq_1_to_" + std::to_string(k_rows)
                                        : "SELECT g, 'name ' || g FROM generate_series(1, " + std::to_string(k_rows) + ") g";
        ASSERT_TRUE(testenv::client_run(d_, {"DROP TABLE IF EXISTS " + src,
                                             "CREATE TABLE " + src + " (id INT PRIMARY KEY, name VARCHAR(40))",
                                             "INSERT INTO " + src + " " + rows}));
        dir_ = testing::TempDir() + tag_ + "_" + (maria_ ? "maria" : "pg") + "/";
        std::filesystem::create_directories(dir_);
        std::ofstream write_csv(dir_ + "write.csv"), keys_csv(dir_ + "keys.csv");
        write_csv << "id,name\n";
        for (int i = 1; i <= k_rows; ++i) write_csv << i << ",name " << i << "\n";
        keys_csv << "id,v\n";
        for (int i = 1; i <= k_keys; ++i) keys_csv << i << ",1\n";
    }
    void TearDown() override {
        if (tag_.empty() || d_.dsn.empty()) return;
        std::vector<std::string> drops;
        for (const std::string& t : made_) drops.push_back("DROP TABLE IF EXISTS " + t);
        drops.push_back("DROP TABLE IF EXISTS " + tag_ + "_src");
        testenv::client_run(d_, drops);
        std::filesystem::remove_all(dir_);
    }

    std::string lib(uint16_t port, bool timeouts) const {
        std::string text = "NOPROMPT=\"DSN=" + d_.dsn + ";UID=" + d_.uid + ";PWD=" + testenv::connect_value(d_.pwd) +
                           ";PORT=" + std::to_string(port) + "\"";
        if (timeouts) text += " LOGIN_TIMEOUT=2 QUERY_TIMEOUT=2";
        return text;
    }

    // The case's own table, made by the client as the command needs it.
    std::string prepare(const hang_case& c, int n) {
        const std::string table = tag_ + "_" + std::to_string(n);
        made_.push_back(table);
        std::vector<std::string> s = {"DROP TABLE IF EXISTS " + table};
        const std::string keys = maria_ ? "SELECT seq, 0 FROM seq_1_to_" + std::to_string(k_keys)
                                        : "SELECT g, 0 FROM generate_series(1, " + std::to_string(k_keys) + ") g";
        if (c.what == command::sql) s.push_back("CREATE TABLE " + table + " (id INT, name VARCHAR(40))");
        if (c.what == command::update || c.what == command::remove)
            s.insert(s.end(), {"CREATE TABLE " + table + " (id INT PRIMARY KEY, v INT)", "INSERT INTO " + table + " " + keys});
        EXPECT_TRUE(testenv::client_run(d_, s));
        return table;
    }

    std::vector<std::string> args(const hang_case& c, const std::string& l, const std::string& table) const {
        switch (c.what) {
            case command::connect: return {"connect", l};
            case command::read: return {"read", l, tag_ + "_src", "--csv"};
            case command::sql: return {"sql", l, "INSERT INTO " + table + " SELECT id, name FROM " + tag_ + "_src"};
            case command::write: return {"write", l, table, dir_ + "write.csv"};
            case command::update: return {"update", l, table, "--key", "id", dir_ + "keys.csv"};
            case command::remove: return {"delete", l, table, "--where", "id > 0"};
        }
        return {};
    }

    // What the client finds of the case's table, as a count: -1 no table.
    long long found(const hang_case& c, const std::string& table) const {
        const std::string present =
            maria_ ? "SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = '" +
                         table + "'"
                   : "SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'";
        if (testenv::client_rows(d_, present) != std::vector<std::string>{"1"}) return -1;
        const auto rows = testenv::client_rows(
            d_, c.what == command::update ? "SELECT sum(v) FROM " + table : "SELECT count(*) FROM " + table);
        return rows.size() == 1 ? std::atoll(rows[0].c_str()) : -2;
    }

    // Waits until the server has ended every session the relay made for
    // the command: a commit it still had on its way after the thaw is in,
    // and what was not committed is rolled back.
    bool sessions_ended(tcp_relay& relay) const {
        std::string ports;
        for (uint16_t p : relay.server_side_ports()) ports += (ports.empty() ? "'" : ", '") + std::to_string(p) + "'";
        if (ports.empty()) return true;
        const std::string open =
            maria_ ? "SELECT count(*) FROM information_schema.processlist WHERE SUBSTRING_INDEX(host, ':', -1) IN (" +
                         ports + ")"
                   : "SELECT count(*) FROM pg_stat_activity WHERE client_port::text IN (" + ports + ")";
        const auto until = clock_type::now() + k_settle;
        for (;;) {
            if (testenv::client_rows(d_, open) == std::vector<std::string>{"0"}) return true;
            if (clock_type::now() > until) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Runs one case; a failure names it and the seed.
    void run(const hang_case& c, int n, const std::string& table, const std::string& seed_text) {
        SCOPED_TRACE(c.text() + " (" + seed_text + ")");
        tcp_relay relay(port_);
        ASSERT_NE(relay.port(), 0);
        const tcp_relay::mode fault = c.frozen ? tcp_relay::mode::frozen : tcp_relay::mode::closed;
        if (c.before) relay.set(fault);
        const std::string output = dir_ + std::to_string(n) + ".out";
        const auto started = clock_type::now();
        const pid_t pid = zor_test::start_zor(args(c, lib(relay.port(), c.signal == 0), table), output,
                                              {std::string("ZOR_ODBC_ENABLE_INTERRUPT=") + (c.worker ? "YES" : "NO")});
        ASSERT_GT(pid, 0);
        wait_until_heard(pid);
        int status = 0;
        bool ended = false;
        const auto wait_until = [&](clock_type::time_point until) {
            while (!ended && clock_type::now() < until) {
                if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
                else std::this_thread::sleep_for(10ms);
            }
        };
        wait_until(started + std::chrono::milliseconds(c.fault_ms));
        if (!c.before) relay.set(fault);
        // A time-out is 2 s; a signal is waited on k_signal_wait at most.
        const auto bound = clock_type::now() + std::chrono::milliseconds(c.signal_ms) + k_signal_wait + k_slack;
        if (c.signal) {
            wait_until(clock_type::now() + std::chrono::milliseconds(c.signal_ms));
            if (!ended) kill(pid, c.signal);
        }
        wait_until(bound);
        const bool hung = !ended;
        if (hung) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        relay.set(tcp_relay::mode::forwarding);
        const std::string said = zor_test::read_file(output);
        ASSERT_FALSE(hung) << "zor did not end within its bound; it said:\n" << said;
        ASSERT_TRUE(WIFEXITED(status)) << "zor ended by signal " << WTERMSIG(status) << " with no line:\n" << said;
        const int code = WEXITSTATUS(status);
        if (code == 128 + SIGINT || code == 128 + SIGTERM) {
            EXPECT_EQ(code, 128 + c.signal) << said;
            EXPECT_TRUE(has(said, c.signal == SIGINT ? "by SIGINT" : "by SIGTERM")) << said;
        } else {
            EXPECT_TRUE(code == 0 || code == 1) << code << ": " << said;
        }
        // A statement that completed was not cancelled.
        if (code == 0) {
            EXPECT_FALSE(has(said, "cancelled")) << said;
        }
        // After the thaw the relay hands the server zor's end of the
        // connection; once the server has ended its sessions the table is
        // what the line says: the command's whole change where it exited 0,
        // the table as it was where the line says nothing was committed,
        // one or the other where it says that is not known; never a part.
        ASSERT_TRUE(sessions_ended(relay)) << "the server still runs zor's sessions " << k_settle.count()
                                           << " s after the thaw; zor said:\n" << said;
        const bool changes = c.what != command::connect && c.what != command::read;
        const long long rows = changes ? found(c, table) : 0;
        const bool not_known = has(said, "not known");
        const auto holds = [&](long long done, std::vector<long long> before) {
            if (code == 0) {
                EXPECT_EQ(rows, done) << said;
                return;
            }
            if (not_known) before.push_back(done);
            EXPECT_NE(std::find(before.begin(), before.end(), rows), before.end())
                << "the client finds " << rows << (rows == -1 ? " (no table)" : " rows") << "; zor said:\n" << said;
        };
        switch (c.what) {
            case command::connect: break;
            case command::read:
                if (code == 0) {
                    EXPECT_TRUE(has(said, "name 1")) << said;
                }
                break;
            case command::sql: holds(k_rows, {0}); break;
            // PostgreSQL keeps no table of a write never committed, MariaDB
            // (whose CREATE TABLE commits) an empty one.
            case command::write: holds(k_rows, maria_ ? std::vector<long long>{-1, 0} : std::vector<long long>{-1}); break;
            case command::update: holds(k_keys, {0}); break;
            case command::remove: holds(0, {k_keys}); break;
        }
        // The data source takes a new connection as before.
        const auto control = zor_test::run_zor("connect " + zor_test::shell_quoted(lib(relay.port(), true)), "2>&1", "",
                                               std::chrono::seconds(60));
        EXPECT_EQ(control.exit_code, 0) << "a connect after the case failed:\n" << control.output;
    }

    testenv::dsn_info d_;
    bool maria_ = false;
    uint16_t port_ = 0;
    std::string tag_, dir_;
    std::vector<std::string> made_;
};

TEST_P(ZorHang, EveryCommandEndsWithinItsBoundAndSaysWhatTheTableHolds) {
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    if (const char* s = std::getenv("ZOR_HANG_SEED"); s && *s) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    int cases = k_default_cases;
    if (const char* s = std::getenv("ZOR_HANG_CASES"); s && *s) cases = std::atoi(s);
    const std::string seed_text = "ZOR_HANG_SEED=" + std::to_string(seed);
    // Out before any bound or the watchdog can end the test.
    std::printf("hang cases on %s: %s repeats them\n", d_.name.c_str(), seed_text.c_str());
    std::fflush(stdout);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<hang_case> all;
    for (int i = 0; i < cases; ++i) {
        hang_case c{};
        c.what = static_cast<command>(i < 6 ? i : pick(6));  // every command once, then at random
        c.before = pick(3) == 0;
        c.frozen = pick(3) != 0;
        // A time-out bounds a PostgreSQL connect (LOGIN_TIMEOUT; not MariaDB's, see the README).
        const bool timed = c.before && c.what == command::connect && GetParam() != testenv::source::mariadb;
        c.signal = timed && pick(2) == 0 ? 0 : (pick(2) ? SIGINT : SIGTERM);
        c.fault_ms = c.before ? 0 : 100 + pick(600);
        c.signal_ms = pick(800);
        c.worker = pick(2) == 0;
        all.push_back(c);
    }
    // A few at a time: each mostly waits. Every case is bounded, and so is
    // each of its client's calls; the watchdog ends a group stuck beyond that.
    constexpr size_t k_together = 4;
    watchdog guard(k_group_limit, seed_text);
    for (size_t first = 0; first < all.size(); first += k_together) {
        guard.alive();
        const size_t end = std::min(all.size(), first + k_together);
        std::vector<std::string> tables;
        for (size_t i = first; i < end; ++i) tables.push_back(prepare(all[i], static_cast<int>(i)));
        std::vector<std::thread> running;
        for (size_t i = first; i < end; ++i)
            running.emplace_back([&, i] { run(all[i], static_cast<int>(i), tables[i - first], seed_text); });
        for (std::thread& t : running) t.join();
    }
    if (HasFailure()) std::fprintf(stderr, "seed: %s\n", seed_text.c_str());
}

// A write a signal stopped between rows is rolled back, and the roll-back
// never reaches the frozen server: zor ends at its bound saying that
// nothing of the write was committed (not that the commit is unknown), and
// the data source's own client, after the thaw, finds no row of it.
TEST_P(ZorHang, ASignalledWriteWhoseRollbackHangsSaysNothingWasCommitted) {
    tcp_relay relay(port_);
    ASSERT_NE(relay.port(), 0);
    const std::string table = tag_ + "_rb";
    made_.push_back(table);
    ASSERT_TRUE(testenv::client_run(d_, {"DROP TABLE IF EXISTS " + table}));
    relay.watch_sent("INSERT", false);
    const std::string output = dir_ + "rollback.out";
    const pid_t pid = zor_test::start_zor({"write", lib(relay.port(), false), table, dir_ + "write.csv"}, output,
                                          {"ZOR_ODBC_ENABLE_INTERRUPT=NO"});
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const auto wait_for = [&](const std::function<bool()>& done, clock_type::time_point until) {
        while (!ended && !done() && clock_type::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
            else std::this_thread::sleep_for(1ms);
        }
    };
    // The rows are going in: the signal stops them at the next row.
    wait_for([&] { return relay.sent("INSERT"); }, clock_type::now() + 30s);
    ASSERT_TRUE(relay.sent("INSERT")) << zor_test::read_file(output);
    relay.watch_sent("ROLLBACK", true);
    kill(pid, SIGINT);
    const auto signalled = clock_type::now();
    wait_for([] { return false; }, signalled + k_signal_wait + k_slack);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const bool rollback_held = relay.sent("ROLLBACK");
    relay.set(tcp_relay::mode::forwarding);
    const std::string said = zor_test::read_file(output);
    ASSERT_TRUE(rollback_held) << said;
    ASSERT_TRUE(ended) << "zor did not end within its bound; it said:\n" << said;
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << said;
    EXPECT_TRUE(has(said, "zor: write: interrupted by SIGINT; the data source did not answer, and zor ends without "
                          "waiting for it: nothing of this write was committed"))
        << said;
    EXPECT_FALSE(has(said, "not known")) << said;
    ASSERT_TRUE(sessions_ended(relay)) << said;
    // PostgreSQL keeps no table of a write never committed, MariaDB an empty one.
    hang_case write_case{};
    write_case.what = command::write;
    const long long rows = found(write_case, table);
    EXPECT_TRUE(rows == -1 || (maria_ && rows == 0)) << rows << ": " << said;
}

// A signal at any moment of a write, its end and the done line included,
// ends zor by its exit with a line: 0 with the done line and every row, or
// 130/143 with no table. The signals are spread over a run's length.
TEST(ZorSignalWindow, ASignalAtAnyMomentOfAWriteEndsItWithALine) {
    const auto d = testenv::find(testenv::source::sqlite);
    if (!d) GTEST_SKIP() << "no SQLite data source";
    const std::string dir = testing::TempDir() + "zor_signal_window_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    {
        std::ofstream csv(dir + "rows.csv");
        csv << "id,name\n";
        for (int i = 1; i <= 2000; ++i) csv << i << ",n" << i << "\n";
    }
    const std::string table = "zsw_" + std::to_string(getpid());
    const auto write = [&](std::chrono::microseconds signal_at, int signal) {
        testenv::client_run(*d, {"DROP TABLE IF EXISTS " + table});
        const std::string output = dir + "out.txt";
        const pid_t pid = zor_test::start_zor({"write", zor_test::libname_text(*d), table, dir + "rows.csv"}, output);
        wait_until_heard(pid);
        const auto started = clock_type::now();
        int status = 0;
        bool ended = false;
        while (!ended && clock_type::now() < started + signal_at) ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && signal) kill(pid, signal);
        // A run without a signal is not bounded by it: a loaded machine may be slow.
        const auto until = clock_type::now() + (signal ? k_signal_wait + k_slack : 120s);
        while (!ended && clock_type::now() < until) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(1ms);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return std::make_tuple(ended, status, zor_test::read_file(output), clock_type::now() - started);
    };
    const auto plain = write(0us, 0);
    ASSERT_EQ(std::get<1>(plain), 0) << std::get<2>(plain);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::get<3>(plain));
    // The second half, where the load ends and the done line is printed.
    const int k_runs = k_default_cases + 8;
    for (int i = 0; i < k_runs; ++i) {
        const int signal = i % 2 ? SIGTERM : SIGINT;
        const auto at = length / 2 + length * (i + 1) / (2 * k_runs);
        const auto [ended, status, said, took] = write(at, signal);
        SCOPED_TRACE("signal at " + std::to_string(at.count()) + " us of " + std::to_string(length.count()));
        ASSERT_TRUE(ended) << said;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " with no line: " << said;
        if (WEXITSTATUS(status) == 0) {
            EXPECT_TRUE(has(said, "2000 rows written")) << said;
            EXPECT_EQ(testenv::client_rows(*d, "SELECT count(*) FROM " + table), std::vector<std::string>{"2000"})
                << said;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << said;
            EXPECT_TRUE(has(said, signal == SIGINT ? "by SIGINT" : "by SIGTERM")) << said;
            EXPECT_TRUE(testenv::client_tables_like(*d, table).empty()) << said;
        }
    }
    testenv::client_run(*d, {"DROP TABLE IF EXISTS " + table});
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sources, ZorHang, ::testing::Values(testenv::source::pg_ansi, testenv::source::mariadb),
                         [](const auto& info) { return std::string(testenv::source_name(info.param)) == "MariaDB" ? "MariaDB" : "PostgreSQL"; });

}  // namespace

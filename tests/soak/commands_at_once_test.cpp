// Commands at once on one table, generated from a seed: groups of zor
// processes started together on each data source (two writes of one new
// table, a replace with a replace, a copy --replace with a write --replace,
// replaces with reads looping, updates on disjoint and on overlapping keys,
// a copy inside the data source), some ended by SIGKILL or SIGTERM at
// seeded moments. After each group the data source's own client reads the
// catalog and the table: what a command that exited 0 made is there and
// whole, every read that exited 0 printed one version whole, and every work
// table left is named by a message or is a killed command's.
// KESTRION_SOAK_SEED repeats a run; KESTRION_SOAK_GROUPS runs more groups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"
#include "tests/support/test_paths.h"

namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int k_groups = 7;  // every kind once
#else
constexpr int k_groups = 8;
#endif
// Replaces of the reads' group, and the reads looping beside them.
constexpr int k_replaces = 10, k_readers = 3;
// A command that runs this long hangs.
constexpr auto k_bound = 180s;
// A group whose commands and client calls are each bounded ends within
// this; the watchdog ends a test stuck beyond it.
constexpr auto k_group_limit = k_bound + 60s;

uint32_t seed_of_run() {
    if (const char* s = std::getenv("KESTRION_SOAK_SEED"); s && *s) return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
    return static_cast<uint32_t>(std::random_device{}());
}
int groups_of_run() {
    if (const char* s = std::getenv("KESTRION_SOAK_GROUPS"); s && *s) return std::max(1, std::atoi(s));
    return k_groups;
}

std::string temp(const std::string& name) { return testing::TempDir() + "soak_" + std::to_string(getpid()) + "_" + name; }

// One version of the table: its columns and rows as the CSV file holds them
// and as the client prints them.
struct version {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::string csv_path;

    std::string csv() const {
        std::string text;
        for (size_t i = 0; i < columns.size(); ++i) text += (i ? "," : "") + columns[i];
        text += "\n";
        for (const auto& r : rows) {
            for (size_t i = 0; i < r.size(); ++i) text += (i ? "," : "") + r[i];
            text += "\n";
        }
        return text;
    }
    std::vector<std::string> client_rows() const {
        std::vector<std::string> out;
        for (const auto& r : rows) {
            std::string line;
            for (size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i];
            out.push_back(line);
        }
        return out;
    }
};

version make_version(const std::string& name, const std::vector<std::string>& columns, int rows) {
    version v{name, columns, {}, temp(name + ".csv")};
    for (int i = 0; i < rows; ++i) {
        std::vector<std::string> r{std::to_string(i)};
        for (size_t c = 1; c < columns.size(); ++c)
            r.push_back(columns[c].rfind("n", 0) == 0 ? std::to_string(i * 7 + static_cast<int>(c)) : name + "x" + std::to_string(i));
        v.rows.push_back(r);
    }
    std::ofstream(v.csv_path) << v.csv();
    return v;
}

// A zor process of the group, the signal the seed gave it and how it ended.
struct command {
    std::vector<std::string> args;
    const version* writes = nullptr;  // the version its table holds when it succeeds
    int signal = 0;
    std::chrono::milliseconds signal_after{0};
    std::string output_path;
    pid_t pid = -1;
    int status = 0;
    bool hung = false;
    bool signal_caught = false;  // zor's handler was in place when the signal went

    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    bool killed() const { return WIFSIGNALED(status); }
    bool ok() const { return !hung && exit_code() == 0; }
    std::string output() const { return zor_test::read_file(output_path); }
    std::string shown() const {
        std::string text = "zor";
        for (const std::string& a : args) text += " '" + a + "'";
        if (signal) text += "  [" + std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " after " +
                            std::to_string(signal_after.count()) + " ms" +
                            (signal_caught ? "" : ", before zor's handler") + "]";
        return text + "\n  exit " + std::to_string(exit_code()) + (hung ? " (hung)" : "") + ": " + output();
    }
};

void start(command& c) {
    c.pid = zor_test::start_zor(c.args, c.output_path);
    ASSERT_GT(c.pid, 0);
}

// Waits for every command, sending each its signal on time; a command past
// the bound is killed and marked hung.
void run_all(std::vector<command>& commands) {
    const auto began = std::chrono::steady_clock::now();
    for (command& c : commands) start(c);
    std::vector<bool> done(commands.size(), false), signalled(commands.size(), false);
    for (size_t left = commands.size(); left > 0;) {
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < commands.size(); ++i) {
            command& c = commands[i];
            if (done[i]) continue;
            if (c.signal && !signalled[i] && now - began >= c.signal_after) {
                c.signal_caught = zor_test::catches_signal(c.pid, c.signal);
                kill(c.pid, c.signal);
                signalled[i] = true;
            }
            if (now - began > k_bound) {
                kill(c.pid, SIGKILL);
                c.hung = true;
            }
            if (waitpid(c.pid, &c.status, WNOHANG) == c.pid) {
                done[i] = true;
                --left;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Lines sorted: the reads deliver rows in no promised order.
std::string sorted_lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return {};
    std::sort(lines.begin() + 1, lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class CommandsAtOnce : public testing::TestWithParam<testenv::source> {
protected:
    void SetUp() override {
        auto found = testenv::find(GetParam());
        if (!found) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI";
            GTEST_SKIP() << "data source not configured";
        }
        d_ = *found;
        if (d_.kind == testenv::source::sqlite) {
            // A file of this test's own: a view another test leaves broken in
            // the shared file fails every rename there.
            own_file_ = temp("own.sqlite");
            std::remove(own_file_.c_str());
            setenv("KESTRION_TEST_SQLITE_DB", own_file_.c_str(), 1);
            libname_ = "NOPROMPT=\"DRIVER=SQLite3;Database=" + own_file_ + ";Timeout=10000;StepAPI=1\"";
        } else {
            libname_ = zor_test::libname_text(d_);
        }
        table_ = "zsk" + std::to_string(getpid() % 100000) + "_t";
        seed_ = seed_of_run();
        std::printf("commands at once on %s: seed %u (KESTRION_SOAK_SEED=%u repeats it)\n", d_.name.c_str(), seed_,
                    seed_);
        std::fflush(stdout);  // out before any bound or kill can end the test
        rng_.seed(seed_);
        a_ = make_version("a", {"id", "ta"}, 2000);
        b_ = make_version("b", {"id", "nb", "tb"}, 3000);
        c_ = make_version("c", {"id", "tc", "nc", "td"}, 1500);
        drop_all();
    }
    void TearDown() override {
        if (d_.dsn.empty()) return;
        drop_all();
        for (const version* v : {&a_, &b_, &c_}) std::remove(v->csv_path.c_str());
        if (!own_file_.empty()) std::remove(own_file_.c_str());
    }

    void drop_all() {
        for (const std::string& t : testenv::client_tables_like(d_, table_ + "%")) testenv::client_run(d_, {"DROP TABLE " + t});
        testenv::client_run(d_, {"DROP TABLE IF EXISTS src_" + table_});
    }

    // The table as the client reads it, its rows ordered by id.
    std::vector<std::string> held(const std::string& table) {
        if (testenv::client_tables_like(d_, table).empty()) return {"<no table>"};
        return testenv::client_rows(d_, "SELECT * FROM " + table + " ORDER BY id");
    }

    // The version through the client, whole, as the starting table.
    void put(const std::string& table, const version& v) {
        std::vector<std::string> statements{"DROP TABLE IF EXISTS " + table};
        std::string create = "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY";
        for (size_t c = 1; c < v.columns.size(); ++c)
            create += ", " + v.columns[c] + (v.columns[c].rfind("n", 0) == 0 ? " INTEGER" : " VARCHAR(20)");
        statements.push_back(create + ")");
        for (size_t from = 0; from < v.rows.size(); from += 500) {
            std::string insert = "INSERT INTO " + table + " VALUES ";
            for (size_t i = from; i < std::min(v.rows.size(), from + 500); ++i) {
                insert += i > from ? ",(" : "(";
                for (size_t c = 0; c < v.rows[i].size(); ++c) {
                    const bool text = c > 0 && v.columns[c].rfind("n", 0) != 0;
                    insert += (c ? "," : "") + (text ? "'" + v.rows[i][c] + "'" : v.rows[i][c]);
                }
                insert += ")";
            }
            statements.push_back(insert);
        }
        ASSERT_TRUE(testenv::client_run(d_, statements));
    }

    command write(const version& v, bool replace) {
        command c;
        c.args = {"write", libname_, table_, v.csv_path};
        if (replace) c.args.push_back("--replace");
        c.writes = &v;
        return c;
    }
    command copy_from_source(const version& v, bool replace) {
        command c;
        c.args = {"copy", libname_, "src_" + table_, libname_, table_};
        if (replace) c.args.push_back("--replace");
        c.writes = &v;
        return c;
    }
    // A SIGKILL or SIGTERM at a moment of the seed's, for a third of the commands.
    void maybe_signal(command& c) {
        std::uniform_int_distribution<int> third(0, 2), kind(0, 1), after(30, 1200);
        if (third(rng_) != 0) return;
        c.signal = kind(rng_) ? SIGKILL : SIGTERM;
        c.signal_after = std::chrono::milliseconds(after(rng_));
    }
    void name_outputs(std::vector<command>& commands, const std::string& group) {
        for (size_t i = 0; i < commands.size(); ++i) commands[i].output_path = temp(group + std::to_string(i) + ".txt");
    }
    std::string story(const std::vector<command>& commands) const {
        std::string text = "seed " + std::to_string(seed_) + "\n";
        for (const command& c : commands) text += c.shown() + "\n";
        return text;
    }

    // What every group asks of the table and the work tables it leaves:
    // the table is the starting version or one a command that did not fail
    // wrote, whole, and what a command that exited 0 wrote when it is the
    // only one that could have; each work table is named by a message or
    // belongs to a command killed outright.
    void check_outcome(const std::vector<command>& commands, const version* start_version) {
        const std::string s = story(commands);
        for (const command& c : commands) EXPECT_FALSE(c.hung) << s;
        for (const command& c : commands) {
            const int code = c.exit_code();
            const bool expected = c.killed() ? c.signal == SIGKILL || (c.signal == SIGTERM && !c.signal_caught)
                                             : code == 0 || code == 1 || (c.signal == SIGTERM && code == 143);
            EXPECT_TRUE(expected) << "an exit no command may end with\n" << s;
        }
        std::vector<std::vector<std::string>> allowed;
        bool some_ok = false;
        for (const command& c : commands) {
            if (c.exit_code() == 1) continue;
            if (c.ok()) some_ok = true;
            allowed.push_back(c.writes->client_rows());
        }
        if (start_version) allowed.push_back(start_version->client_rows());
        const std::vector<std::string> now = held(table_);
        if (now == std::vector<std::string>{"<no table>"}) {
            EXPECT_TRUE(!some_ok) << "a command said it wrote the table, and no table is there\n" << s;
            EXPECT_EQ(start_version, nullptr) << "the starting table is gone\n" << s;
        } else {
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end())
                << "the table holds no whole version (" << now.size() << " rows, first "
                << (now.empty() ? "" : now[0]) << ")\n" << s;
        }
        for (const std::string& work : testenv::client_tables_like(d_, table_ + "_zor")) {
            bool named = false;
            for (const command& c : commands)
                named = named || c.output().find(work) != std::string::npos ||
                        (c.killed() && work.find("_zor" + std::to_string(c.pid)) != std::string::npos);
            EXPECT_TRUE(named) << "the work table " << work << " is named by no message\n" << s;
            testenv::client_run(d_, {"DROP TABLE " + work});
        }
    }

    void two_writes_of_a_new_table() {
        std::vector<command> commands{write(a_, false), write(b_, false)};
        for (command& c : commands) maybe_signal(c);
        name_outputs(commands, "new");
        run_all(commands);
        check_outcome(commands, nullptr);
        // One new table has one creator: both exiting 0 would call a write
        // done whose rows the table does not hold.
        EXPECT_FALSE(commands[0].ok() && commands[1].ok()) << story(commands);
    }

    void replace_with_replace(bool copy) {
        ASSERT_NO_FATAL_FAILURE(put(table_, c_));
        if (copy) {
            ASSERT_NO_FATAL_FAILURE(put("src_" + table_, b_));
        }
        std::vector<command> commands{copy ? copy_from_source(b_, true) : write(b_, true), write(a_, true)};
        for (command& c : commands) maybe_signal(c);
        name_outputs(commands, copy ? "copyrep" : "rep");
        run_all(commands);
        check_outcome(commands, &c_);
    }

    void copy_inside_the_source() {
        ASSERT_NO_FATAL_FAILURE(put("src_" + table_, b_));
        std::vector<command> commands{copy_from_source(b_, false)};
        maybe_signal(commands[0]);
        name_outputs(commands, "copy");
        run_all(commands);
        check_outcome(commands, nullptr);
    }

    // Replaces one after another, each of the other shape, while reads loop:
    // every read that exits 0 printed one version whole.
    void replaces_with_reads() {
        ASSERT_NO_FATAL_FAILURE(put(table_, a_));
        std::vector<command> writes(k_replaces);
        std::atomic<int> written{0};
        std::thread writer([&] {
            for (int i = 0; i < k_replaces; ++i) {
                command c = write(i % 2 ? a_ : b_, true);
                c.output_path = temp("rw" + std::to_string(i) + ".txt");
                std::vector<command> one{c};
                run_all(one);
                writes[static_cast<size_t>(i)] = one[0];
                ++written;
            }
        });
        std::mutex lock;
        std::vector<std::string> read_faults;
        std::atomic<int> reads{0};
        std::atomic<int> whole_reads{0};  // a check needs reads that ran
        const std::string a_text = sorted_lines(a_.csv()), b_text = sorted_lines(b_.csv());
        std::vector<std::thread> readers;
        for (int k = 0; k < k_readers; ++k)
            readers.emplace_back([&, k] {
                const std::string err = temp("read_err" + std::to_string(k) + ".txt");
                for (bool writing = true; writing; ++reads) {
                    writing = written < k_replaces;
                    const auto result = zor_test::run_zor(
                        "read " + zor_test::shell_quoted(libname_) + " " + table_ + " --csv", "2>'" + err + "'");
                    const std::string said = zor_test::read_file(err);
                    std::string fault;
                    if (result.exit_code == 0) {
                        ++whole_reads;
                        const std::string got = sorted_lines(result.output);
                        if (got != a_text && got != b_text)
                            fault = "a read printed neither version (" + std::to_string(got.size()) + " bytes, header " +
                                    result.output.substr(0, result.output.find('\n')) + "): " + said;
                    } else if (result.exit_code != 1) {
                        fault = "a read ended with exit " + std::to_string(result.exit_code) + ": " + said;
                    }
                    if (!fault.empty()) {
                        std::lock_guard<std::mutex> hold(lock);
                        read_faults.push_back(fault);
                    }
                }
                std::remove(err.c_str());
            });
        for (std::thread& r : readers) r.join();
        writer.join();
        std::printf("  %d reads (%d whole) during %d replaces\n", reads.load(), whole_reads.load(), k_replaces);
        EXPECT_GT(whole_reads.load(), 0) << "seed " << seed_ << ": no read of the table ran to its end";
        EXPECT_TRUE(read_faults.empty()) << "seed " << seed_ << ", " << read_faults.size() << " of " << reads
                                         << " reads\n" << read_faults[0];
        // The table is the last replace's that exited 0.
        const version* last = &a_;
        for (const command& w : writes)
            if (w.ok()) last = w.writes;
        EXPECT_EQ(held(table_), last->client_rows()) << story(writes);
    }

    // Two updates by key at once, each setting its own value: a rolled-back
    // update leaves none of its rows, one that exited 0 all of them unless
    // the other took a shared row after it.
    void updates(bool overlapping) {
        version start = make_version("u", {"id", "tv"}, 400);
        ASSERT_NO_FATAL_FAILURE(put(table_, start));
        std::vector<std::pair<int, int>> ranges =
            overlapping ? std::vector<std::pair<int, int>>{{0, 300}, {100, 400}} : std::vector<std::pair<int, int>>{{0, 200}, {200, 400}};
        std::vector<command> commands;
        std::vector<std::string> files;
        for (size_t k = 0; k < ranges.size(); ++k) {
            const std::string file = temp("upd" + std::to_string(k) + ".csv");
            std::ofstream out(file);
            out << "id,tv\n";
            for (int i = ranges[k].first; i < ranges[k].second; ++i) out << i << ",by" << k << "\n";
            files.push_back(file);
            command c;
            c.args = {"update", libname_, table_, "--key", "id", file};
            c.writes = &start;
            maybe_signal(c);
            commands.push_back(c);
        }
        name_outputs(commands, overlapping ? "updo" : "updd");
        run_all(commands);
        const std::string s = story(commands);
        const std::vector<std::string> now = held(table_);
        ASSERT_EQ(now.size(), 400u) << s;
        for (size_t k = 0; k < commands.size(); ++k) {
            int mine = 0, span = ranges[k].second - ranges[k].first;
            for (int i = ranges[k].first; i < ranges[k].second; ++i)
                mine += now[static_cast<size_t>(i)] == std::to_string(i) + "|by" + std::to_string(k);
            const int shared = overlapping ? 200 : 0;
            if (commands[k].exit_code() == 1) {
                EXPECT_EQ(mine, 0) << "a failed update left rows changed\n" << s;
            }
            if (commands[k].ok()) {
                EXPECT_GE(mine, span - shared) << "an update that exited 0 lost rows\n" << s;
            }
            if (!overlapping) {
                EXPECT_TRUE(mine == 0 || mine == span) << "an update kept part of its rows\n" << s;
            }
        }
        if (overlapping) {
            // The shared rows are all of one update or all as they were.
            const std::vector<std::string> before = start.client_rows();
            std::set<std::string> tails;
            bool as_they_were = true;
            for (int i = 100; i < 300; ++i) {
                const std::string& row = now[static_cast<size_t>(i)];
                tails.insert(row.substr(row.find('|')));
                as_they_were = as_they_were && row == before[static_cast<size_t>(i)];
            }
            EXPECT_TRUE(as_they_were || tails.size() == 1u) << "the shared rows mix the updates\n" << s;
        }
        for (const std::string& f : files) std::remove(f.c_str());
        std::remove(start.csv_path.c_str());
    }

    testenv::dsn_info d_;
    std::string libname_, table_, own_file_;
    uint32_t seed_ = 0;
    std::mt19937 rng_;
    version a_, b_, c_;
};

TEST_P(CommandsAtOnce, SeededGroupsLeaveWholeTables) {
    const int groups = groups_of_run();
    std::uniform_int_distribution<int> pick(0, 6);
    watchdog guard(k_group_limit, "KESTRION_SOAK_SEED=" + std::to_string(seed_));
    for (int g = 0; g < groups && !HasFatalFailure(); ++g) {
        guard.alive();
        const int kind = g < 7 ? g : pick(rng_);  // every kind once, then the seed's choice
        SCOPED_TRACE("group " + std::to_string(g) + " of kind " + std::to_string(kind));
        drop_all();
        switch (kind) {
            case 0: replaces_with_reads(); break;
            case 1: replace_with_replace(false); break;
            case 2: replace_with_replace(true); break;
            case 3: updates(false); break;
            case 4: updates(true); break;
            case 5: copy_inside_the_source(); break;
            case 6: two_writes_of_a_new_table(); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CommandsAtOnce,
                         testing::Values(testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb),
                         [](const testing::TestParamInfo<testenv::source>& info) {
                             std::string name = testenv::source_name(info.param);
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}  // namespace

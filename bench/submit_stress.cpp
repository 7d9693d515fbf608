// Statements through the traced submission services from eight threads at
// once, each with its own connection and its own engines (one started
// without the statement worker, one with it; the two take turns): statements of about a millisecond (SELECT pg_sleep(0.001)) and
// trivial ones, every result checked. Prints the rate of each kind with the
// worker on and off and what handing a request to the worker costs; the last
// line is "ratio <rate with the worker / rate without>" for the millisecond
// statements. Fails only on a wrong result, a failed start or a leak.
//   submit_stress [--quick]
#include <sql.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/encodings.h"
#include "platform/host/standin.h"
#include "tests/support/engine_session.h"
#include "tests/support/odbc_libraries.h"

namespace {

constexpr int THREADS = 8;
constexpr int FULL_COUNT = 2000;
constexpr int QUICK_COUNT = 40;

enum kind { MILLISECOND, TRIVIAL, KINDS };
const char* const KIND_NAMES[KINDS] = {"pg_sleep(0.001)", "trivial"};

constexpr int ROUNDS = 4;  // worker off and on take turns, so a change in the machine's load hits both alike

struct run_figures {
    double seconds[2][KINDS] = {};  // [worker off, on][kind]
    int64_t wrong = 0;
};

// One thread's statements of one kind; answers the number of wrong results.
int64_t submit_all(testenv::engine_statement& st, SQLHSTMT s, kind k, int count) {
    int64_t wrong = 0;
    testenv::diag_buffer diag;
    for (int i = 0; i < count; ++i) {
        const std::string value = std::to_string(i);
        const std::string sql = k == MILLISECOND ? "SELECT " + value + ", pg_sleep(0.001)" : "SELECT " + value;
        const int32_t rc = st.execdirect(s, sql, &diag.rec);
        std::vector<std::string> rows = testenv::rows_of(s);
        if (rc != SQL_SUCCESS) {
            if (wrong++ == 0) std::fprintf(stderr, "%s: rc %d: %s\n", sql.c_str(), rc, diag.message().c_str());
            diag.clear();
            continue;
        }
        const bool right = rows.size() == 1 && rows[0] == value;
        if (!right && wrong++ == 0) std::fprintf(stderr, "%s: wrong rows (%zu)\n", sql.c_str(), rows.size());
    }
    return wrong;
}

using engine_set = std::vector<std::unique_ptr<testenv::loaded_engine>>;

bool load_engines(bool worker, engine_set* out) {
    standin::env_set("ZOR_ODBC_ENABLE_INTERRUPT", worker ? "YES" : "NO");
    for (int t = 0; t < THREADS; ++t) {
        out->push_back(std::make_unique<testenv::loaded_engine>());
        const testenv::loaded_engine& e = *out->back();
        if (e.rc != 0 || (e.ctx()->worker != nullptr) != worker) {
            std::fprintf(stderr, "engine %d did not start as asked (rc %d)\n", t, e.rc);
            return false;
        }
    }
    return true;
}

// Each thread has one connection and two engines, one without a worker and
// one with; every step (a kind, worker off or on) starts on all threads
// together and lasts until the last thread is through.
bool run(const testenv::dsn_info& d, int count, run_figures* out) {
    engine_set engines[2];
    if (!load_engines(false, &engines[0]) || !load_engines(true, &engines[1])) return false;
    const host_vector* hv = standin::host();
    std::atomic<int64_t> wrong{0};
    std::atomic<bool> connected{true};
    auto mark = std::chrono::steady_clock::now();
    int step = 0;
    const int per_round = count / ROUNDS;
    std::barrier sync(THREADS, [&]() noexcept {
        const auto now = std::chrono::steady_clock::now();
        if (step > 0) {
            const int done = (step - 1) % (2 * KINDS);  // the step that just ended
            out->seconds[done % 2][done / 2] += std::chrono::duration<double>(now - mark).count();
        }
        ++step;
        mark = now;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            testenv::odbc_link link(d);
            if (!link.ok) connected = false;
            testenv::engine_statement statements[2] = {{hv, engines[0][t]->vector()}, {hv, engines[1][t]->vector()}};
            SQLHSTMT s = link.new_stmt();
            sync.arrive_and_wait();
            for (int round = 0; round < ROUNDS; ++round)
                for (int k = 0; k < KINDS; ++k)
                    for (int w = 0; w < 2; ++w) {
                        if (connected) wrong += submit_all(statements[w], s, static_cast<kind>(k), per_round);
                        sync.arrive_and_wait();
                    }
        });
    for (std::thread& th : threads) th.join();
    for (engine_set& set : engines)
        for (auto& e : set)
            if (e->stop() != 0) return false;
    if (!connected) {
        std::fprintf(stderr, "a connection to %s failed\n", d.name.c_str());
        return false;
    }
    out->wrong = wrong;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int count = quick ? QUICK_COUNT : FULL_COUNT;
    std::optional<testenv::dsn_info> d = testenv::find(testenv::source::pg_unicode);
    if (!d) d = testenv::find(testenv::source::pg_ansi);
    if (!d) {
        std::fprintf(stderr, "no PostgreSQL data source is set up (tools/test-env/setup.sh)\n");
        return 1;
    }
    testenv::keep_odbc_installer_loaded();
    testenv::use_utf8_process_locale();
    standin::host_options options;
    options.session_encoding = ENC_UTF8;
    if (!standin::host_start(options)) {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }

    run_figures figures;
    const bool ok = run(*d, count, &figures);
    const int64_t left = standin::objects_outstanding();
    standin::host_stop();
    if (!ok) return 1;

    const double total = static_cast<double>(THREADS) * count;
    std::printf("submit_stress: %d threads, each its own connection (%s) and engines, %d statements of each kind\n",
                THREADS, d->name.c_str(), count);
    double rate[2][KINDS];
    for (int k = 0; k < KINDS; ++k)
        for (int w = 0; w < 2; ++w) {
            rate[w][k] = total / figures.seconds[w][k];
            std::printf("%-16s worker %-3s %10.0f statements/s\n", KIND_NAMES[k], w ? "on" : "off", rate[w][k]);
        }
    // What one request costs a caller more on the worker: its latency with
    // the worker less its latency without.
    for (int k = 0; k < KINDS; ++k) {
        const double per_request_us =
            (figures.seconds[1][k] - figures.seconds[0][k]) / count * 1e6;
        std::printf("hand-off %-16s %8.1f us per request\n", KIND_NAMES[k], per_request_us);
    }
    const int64_t wrong = figures.wrong;
    if (wrong != 0) std::printf("wrong results: %lld\n", static_cast<long long>(wrong));
    if (left != 0) std::printf("host objects left over: %lld\n", static_cast<long long>(left));
    std::printf("ratio %.3f\n", rate[1][MILLISECOND] / rate[0][MILLISECOND]);
    return wrong == 0 && left == 0 ? 0 : 1;
}

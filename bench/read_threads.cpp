// The host's threaded read of a PostgreSQL table: the rows per second with
// one thread and with four, each thread on a connection of its own and
// fetching blocks of 1000 rows. Prints the machine's core count and, as
// its last line, "ratio <4-thread rate / 1-thread rate>". The client and
// the server share the machine, so on fewer than 8 cores expect less than
// four times.
//   read_threads [--quick] [--rows N]
//
// A read that does not end within its time limit fails the program: a
// hang must fail CI, not stall it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/read_bench.h"
#include "host/threaded_read.h"

namespace {

struct counted {
    long long rows = 0;
    double checksum = 0;  // the first value of each row, so the read is not idle
};

bool count_rows(void* arg, int32_t, const void* rows, int32_t count, int64_t stride) {
    auto* c = static_cast<counted*>(arg);
    for (int32_t r = 0; r < count; ++r) {
        double v;
        std::memcpy(&v, static_cast<const char*>(rows) + r * stride, sizeof v);
        c->checksum += v;
    }
    c->rows += count;
    return true;
}

// Ends the process with a message when a guarded step outlasts its limit.
class watchdog {
public:
    watchdog(const char* what, std::chrono::seconds limit)
        : thread_([this, what, limit] {
              std::unique_lock hold(lock_);
              if (!done_changed_.wait_for(hold, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "read_threads: %s did not end within %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~watchdog() {
        {
            const std::lock_guard hold(lock_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;

private:
    std::mutex lock_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// Rows per second of one threaded read, or a negative value when it failed.
double read_rate(readbench::driver_session& s, const std::string& table, int32_t threads, long expected) {
    const std::string dataset = "READBUFF=1000";
    threaded_read_request request{};
    request.read.table = table.data();
    request.read.table_length = static_cast<int32_t>(table.size());
    request.read.dataset_options = dataset.data();
    request.read.dataset_length = static_cast<int32_t>(dataset.size());
    request.threads = threads;
    request.sink = &count_rows;
    counted c;
    request.sink_arg = &c;
    threaded_read_result result{};
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = s.ops()->threaded_read(s.vector(), s.library(), &request, &result);
    const double seconds = readbench::seconds_since(start);
    if (rc != 0 || c.rows != expected || result.threads != threads) {
        std::fprintf(stderr, "threaded read with %d threads: %s, %lld rows of %ld, %d threads, %s\n", threads,
                     standin::status_message(rc).c_str(), c.rows, expected, result.threads, result.message);
        return -1;
    }
    return static_cast<double>(c.rows) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 4000000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") rows = 200000;
        else if (a == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
        else {
            std::fprintf(stderr, "usage: read_threads [--quick] [--rows N]\n");
            return 2;
        }
    }
    const auto source = readbench::find_source(readbench::source::postgresql);
    if (!source) {
        std::fprintf(stderr, "no PostgreSQL data source: run tools/test-env/setup.sh and source its env.sh\n");
        return 1;
    }
    // Generous: a 4,000,000-row read takes well under a minute per thread
    // count even on a loaded machine.
    const auto limit = std::chrono::seconds(60 + rows / 10000);
    readbench::raw_connection link(*source);
    const std::string table = "bench_read_threads";
    {
        const watchdog guard("making the table", limit);
        if (!link.ok() || !readbench::make_table(link, readbench::source::postgresql, table, rows)) return 1;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("cores %u, rows %ld\n", cores, rows);
    double one = -1, four = -1;
    {
        // The session's library connection reads in a transaction of its
        // own that holds a lock on the table until the session ends: the
        // table is dropped only after it.
        readbench::driver_session session(*source);
        if (!session.ok()) return 1;
        {
            const watchdog guard("the read with 1 thread", limit);
            one = read_rate(session, table, 1, rows);
        }
        if (one > 0) {
            const watchdog guard("the read with 4 threads", limit);
            four = read_rate(session, table, 4, rows);
        }
    }
    {
        const watchdog guard("dropping the table", limit);
        link.run("DROP TABLE " + table);
    }
    if (one <= 0 || four <= 0) return 1;
    std::printf("1 thread: %.0f rows/s\n4 threads: %.0f rows/s\n", one, four);
    std::printf("goal %.2f\n", cores >= 8 ? 3.0 : 0.75 * cores / 2);
    std::printf("ratio %.2f\n", four / one);
    return 0;
}

// where_pushdown: a 1,000,000-row PostgreSQL table read through the
// driver's read road with a WHERE that selects 1% of the rows, once passed
// down to the data source and once with every row read and tested by the
// host. Medians of alternating rounds; the last line is
// "ratio <pass-down time / host-filter time>" (goal: at most 0.10).
//
//   where_pushdown [--quick] [--rows N] [--rounds R]
//
// The data source is the PostgreSQL one of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include <memory>

#include "bench/read_bench.h"

namespace {

// The table is made afresh in main for each run and dropped at its end, after the driver's session
// is gone.
constexpr const char* TABLE = "kstb_where_pushdown";

// Owns one driver session: the host started, the engine loaded and a library connected, in that
// order. The destructor undoes only the steps that were reached, so copying is deleted to keep two
// owners from releasing the same library and module.
class session {
public:
    // Each failure returns early and leaves connected_ false, so ok() reports it; anything already
    // acquired is released by the destructor through started_, module_ and library_.
    explicit session(const readbench::data_source& d) {
        if (!standin::host_start()) return;
        started_ = true;
        int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
        if (rc != 0) {
            std::fprintf(stderr, "the engine did not load: %s\n", standin::status_message(rc).c_str());
            return;
        }
        ops_ = engine_ops_of(request_.engine_interface);
        const std::string text = d.libname();
        rc = ops_->library_options(request_.vector, text.data(), static_cast<int32_t>(text.size()), 0, &library_);
        if (rc == 0) rc = ops_->connect_library(request_.vector, library_);
        if (rc != 0) {
            std::fprintf(stderr, "the library did not connect: %s\n", standin::status_message(rc).c_str());
            return;
        }
        connected_ = true;
    }
    // Runs in reverse order of acquisition: disconnect before the library is released, the engine
    // shut down before the host stops.
    ~session() {
        if (connected_) ops_->disconnect_library(request_.vector, library_);
        if (library_) ops_->release_library(request_.vector, library_);
        if (module_) standin::shutdown_engine(request_.vector, module_);
        if (started_) standin::host_stop();
    }
    session(const session&) = delete;
    session& operator=(const session&) = delete;
    bool ok() const { return connected_; }

    // Seconds of one read with the WHERE; rows and the sum of their ids.
    double read(const std::string& where, uint32_t flags, long* rows, double* checksum) {
        read_request request{};
        request.table = TABLE;
        request.table_length = static_cast<int32_t>(std::strlen(TABLE));
        // Both reads pass the same dataset options, so the two timings differ only in flags; the
        // length leaves out the terminating NUL.
        static const char dataset[] = "READBUFF=1000";
        request.dataset_options = dataset;
        request.dataset_length = static_cast<int32_t>(sizeof dataset - 1);
        request.where = where.data();
        request.where_length = static_cast<int32_t>(where.size());
        // 0 lets the WHERE go down to the data source; main passes READREQ_WHERE_HOST_ONLY for the
        // read where the host tests every row.
        request.flags = flags;
        *rows = 0;
        *checksum = 0;
        // The clock starts before the open, so the cost of running the query is part of the
        // figure.
        const auto start = std::chrono::steady_clock::now();
        table_cursor* cursor = nullptr;
        int32_t rc = ops_->open_table(request_.vector, library_, &request, &cursor);
        if (rc != 0) {
            std::fprintf(stderr, "open: %s\n", standin::status_message(rc).c_str());
            return -1;
        }
        // Column 0 is the id, read as a double at its offset in each current row; the id sum
        // serves as a checksum that main compares between the two reads.
        const int32_t id_at = cursor->ctx->table->columns[0].value_offset;
        while ((rc = ops_->next_row(request_.vector, cursor)) == 0) {
            double id;
            std::memcpy(&id, static_cast<const char*>(cursor->current_row) + id_at, sizeof id);
            *checksum += id;
            ++*rows;
        }
        // Close runs even when next_row stopped on an error; the message then names next_row's
        // code, or close's code when the rows ended normally at X_WEOF.
        const int32_t closed = ops_->close_table(request_.vector, cursor);
        if (rc != X_WEOF || closed != 0) {
            std::fprintf(stderr, "read: %s\n", standin::status_message(rc != X_WEOF ? rc : closed).c_str());
            return -1;
        }
        return readbench::seconds_since(start);
    }

private:
    engine_load_request request_{};
    int32_t status_word_ = 0;
    // module_ and request_ are filled by load_engine; request_ also carries the vector and the
    // interface that ops_ is taken from.
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    conn_block* library_ = nullptr;
    bool started_ = false;
    bool connected_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    readbench::settings s;
    if (!readbench::parse(argc, argv, &s)) {
        std::fprintf(stderr, "usage: where_pushdown [--quick] [--rows N] [--rounds R]\n");
        return 2;
    }
    readbench::keep_odbc_installer_loaded();
    const auto d = readbench::find_source(readbench::source::postgresql);
    if (!d) {
        std::fprintf(stderr, "no PostgreSQL data source (run tools/test-env/setup.sh)\n");
        return 1;
    }
    {
        // The scope closes this setup connection before the driver's session opens.
        readbench::raw_connection link(*d);
        if (!link.ok() || !readbench::make_table(link, readbench::source::postgresql, TABLE, s.rows)) {
            std::fprintf(stderr, "the table could not be made\n");
            return 1;
        }
    }
    // Held through a pointer so that reset can end the session before main returns.
    auto driver_owner = std::make_unique<session>(*d);
    session& driver = *driver_owner;
    if (!driver.ok()) return 1;
    // Integer division: 1,000,000 rows gives "id <= 10000", and 150 rows gives "id <= 1".
    const std::string where = "id <= " + std::to_string(s.rows / 100) + " and price >= 0";
    std::printf("where_pushdown: %ld rows of PostgreSQL, WHERE %s (1%% of the rows), %d rounds\n", s.rows,
                where.c_str(), s.rounds);
    std::vector<double> down, host;
    long rows_down = 0, rows_host = 0;
    double sum_down = 0, sum_host = 0;
    // A warm-up of each, then alternating rounds.
    if (driver.read(where, 0, &rows_down, &sum_down) < 0 ||
        driver.read(where, READREQ_WHERE_HOST_ONLY, &rows_host, &sum_host) < 0)
        return 1;
    // If the two paths differ in row count or id sum, their times would not measure the same work.
    if (rows_down != rows_host || sum_down != sum_host) {
        std::fprintf(stderr, "the two reads differ: %ld rows against %ld\n", rows_down, rows_host);
        return 1;
    }
    for (int r = 0; r < s.rounds; ++r) {
        down.push_back(driver.read(where, 0, &rows_down, &sum_down));
        host.push_back(driver.read(where, READREQ_WHERE_HOST_ONLY, &rows_host, &sum_host));
    }
    // The library's connection goes first: its open transaction would hold the table.
    driver_owner.reset();
    {
        readbench::raw_connection link(*d);
        if (link.ok()) link.run(std::string("DROP TABLE IF EXISTS ") + TABLE);
    }
    const double t_down = readbench::median(down), t_host = readbench::median(host);
    std::printf("passed down       %10.3f s  %ld rows\n", t_down, rows_down);
    std::printf("filtered by host  %10.3f s  %ld rows\n", t_host, rows_host);
    std::printf("goal: ratio <= 0.10\n");
    // For example, 0.2 s passed down against 4.0 s filtered by the host prints 0.050, which meets
    // the goal; a host time of zero or less prints 0.
    std::printf("ratio %.3f\n", t_host > 0 ? t_down / t_host : 0.0);
    return 0;
}

// read_memory: the peak resident memory of a block read (READBUFF=1000)
// through the driver's read road of 1,000,000 rows against one of the first
// 10,000 rows of the same table. The read streams, so the two must stay
// within 2 MiB of each other. Each read runs in a process of its own (this
// program started again with --child), which reports its peak. Prints the
// difference in MiB and last "ratio <difference / 2 MiB>" on PostgreSQL;
// the SQLite figures are printed beside.
//
//   read_memory [--quick] [--rows N]
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include <unistd.h>

#include "bench/read_bench.h"

namespace {

constexpr char TABLE[] = "kstb_read_memory";
constexpr double ALLOWED_KIB = 2 * 1024;

// The child: one read of at most `rows` rows, then its peak in KiB.
int child(readbench::source kind, long rows) {
    readbench::keep_odbc_installer_loaded();
    const auto d = readbench::find_source(kind);
    if (!d) return 1;
    long peak = -1;
    {
        readbench::driver_session driver(*d);
        if (!driver.ok()) return 1;
        const readbench::read_figures f = driver.read(TABLE, "READBUFF=1000", rows);
        if (f.seconds < 0 || f.rows != rows) {
            std::fprintf(stderr, "read_memory: read %ld rows of %ld\n", f.rows, rows);
            return 1;
        }
        peak = readbench::peak_rss_kib();
    }
    std::printf("peak %ld\n", peak);
    return 0;
}

// Runs the child for one read; its peak in KiB, or -1.
long peak_of_read(readbench::source kind, long rows) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    const std::string command = std::string("'") + self + "' --child " +
                                (kind == readbench::source::sqlite ? "sqlite" : "postgresql") + " " +
                                std::to_string(rows);
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    long peak = -1;
    if (std::fscanf(out, "peak %ld", &peak) != 1) peak = -1;
    return pclose(out) == 0 ? peak : -1;
}

bool measure(readbench::source kind, long large, long small, double* difference_kib) {
    const auto d = readbench::find_source(kind);
    if (!d) {
        std::fprintf(stderr, "read_memory: a data source is not set up (source the test environment)\n");
        return false;
    }
    readbench::raw_connection link(*d);
    if (!link.ok() || !readbench::make_table(link, kind, TABLE, large)) return false;
    const long small_peak = peak_of_read(kind, small), large_peak = peak_of_read(kind, large);
    link.run(std::string("DROP TABLE ") + TABLE);
    if (small_peak < 0 || large_peak < 0) {
        std::fprintf(stderr, "read_memory: a read on %s failed\n", d->name.c_str());
        return false;
    }
    *difference_kib = static_cast<double>(large_peak - small_peak);
    std::printf("%-10s peak of %8ld rows %8.1f MiB, of %8ld rows %8.1f MiB, difference %6.2f MiB\n", d->name.c_str(),
                small, small_peak / 1024.0, large, large_peak / 1024.0, *difference_kib / 1024.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(std::string(argv[2]) == "sqlite" ? readbench::source::sqlite : readbench::source::postgresql,
                     std::atol(argv[3]));
    long large = 1'000'000, small = 10'000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            large = 20'000;
            small = 2'000;
        } else if (a == "--rows" && i + 1 < argc) {
            large = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: read_memory [--quick] [--rows N]\n");
            return 2;
        }
    }
    if (large < 1 || small > large) small = large;
    if (large < 1) {
        std::fprintf(stderr, "usage: read_memory [--quick] [--rows N]\n");
        return 2;
    }
    std::printf("block read, READBUFF=1000, 8 columns; each read in a process of its own\n");
    double sqlite_kib = 0, pg_kib = 0;
    if (!measure(readbench::source::sqlite, large, small, &sqlite_kib)) return 1;
    if (!measure(readbench::source::postgresql, large, small, &pg_kib)) return 1;
    std::printf("goal on PostgreSQL: difference <= 2 MiB, ratio <= 1.0\n");
    std::printf("ratio %.4f\n", std::max(pg_kib, 0.0) / ALLOWED_KIB);
    return 0;
}

// aligned_memory: the peak resident memory of `zor read` printing an aligned
// table of 10,000 and of 1,000,000 rows against the same read in CSV, on
// PostgreSQL and SQLite. The aligned table holds only its first block of
// rows (for the widths), so its peak must stay within 4 MiB of the CSV
// read's. Each read is the zor program run with its output to /dev/null;
// its peak comes from the kernel (wait4). The last line is "ratio
// <(aligned peak - CSV peak of the large read on PostgreSQL) / 4 MiB>".
//
//   aligned_memory [--quick] [--rows N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "bench/read_bench.h"

extern char** environ;

namespace {

constexpr char TABLE[] = "kstb_aligned_memory";
constexpr double ALLOWED_KIB = 4 * 1024;

std::string zor_program() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "zor";
}

// One zor read of at most `rows` rows; its peak in KiB, or -1.
long peak_of_read(const readbench::data_source& d, long rows, bool csv) {
    std::vector<std::string> args = {zor_program(), "read", d.libname(), TABLE, "--obs", std::to_string(rows)};
    if (csv) args.push_back("--csv");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

struct peaks {
    long aligned_small = -1, aligned_large = -1, csv_large = -1;
};

bool measure(readbench::source kind, long large, long small, peaks* p) {
    const auto d = readbench::find_source(kind);
    if (!d) {
        std::fprintf(stderr, "aligned_memory: a data source is not set up (source the test environment)\n");
        return false;
    }
    {
        readbench::raw_connection link(*d);
        if (!link.ok() || !readbench::make_table(link, kind, TABLE, large)) return false;
    }
    p->aligned_small = peak_of_read(*d, small, false);
    p->aligned_large = peak_of_read(*d, large, false);
    p->csv_large = peak_of_read(*d, large, true);
    readbench::raw_connection link(*d);
    link.run(std::string("DROP TABLE ") + TABLE);
    if (p->aligned_small < 0 || p->aligned_large < 0 || p->csv_large < 0) {
        std::fprintf(stderr, "aligned_memory: a zor read on %s failed\n", d->name.c_str());
        return false;
    }
    std::printf("%-10s aligned: peak of %8ld rows %7.1f MiB, of %8ld rows %7.1f MiB; CSV of %8ld rows %7.1f MiB; "
                "aligned - CSV %6.2f MiB\n",
                d->name.c_str(), small, p->aligned_small / 1024.0, large, p->aligned_large / 1024.0, large,
                p->csv_large / 1024.0, (p->aligned_large - p->csv_large) / 1024.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long large = 1'000'000, small = 10'000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            large = 20'000;
            small = 2'000;
        } else if (a == "--rows" && i + 1 < argc) {
            large = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: aligned_memory [--quick] [--rows N]\n");
            return 2;
        }
    }
    if (large < 1) {
        std::fprintf(stderr, "usage: aligned_memory [--quick] [--rows N]\n");
        return 2;
    }
    small = std::min(small, large);
    std::printf("zor read of 8 columns, aligned and CSV, output to /dev/null; each read a process of its own\n");
    peaks lite, pg;
    if (!measure(readbench::source::sqlite, large, small, &lite)) return 1;
    if (!measure(readbench::source::postgresql, large, small, &pg)) return 1;
    std::printf("goal on PostgreSQL: aligned within 4 MiB of CSV, ratio <= 1.0\n");
    std::printf("ratio %.4f\n", std::max<double>(pg.aligned_large - pg.csv_large, 0.0) / ALLOWED_KIB);
    return 0;
}

// write_csv: a CSV file of 8 mixed columns written into a new table of
// PostgreSQL and of SQLite by zor write's own code (run in a process of its
// own, as the command runs it: the file read, parsed, its columns found,
// the rows inserted) against a raw ODBC loop that inserts the already
// parsed rows, 1,000 per parameter array, in one transaction, into a table
// of the shape zor created. Every value of both tables is checked; the
// figures are medians of interleaved rounds. The last line is
// "ratio <zor write / raw>", the larger of the two data sources.
//
//   write_csv [--quick] [--rows N] [--rounds R]
#include <fstream>

#include "bench/load_bench.h"
#include "tools/zor/zor_commands.h"

namespace {

using namespace loadbench;

constexpr const char* k_zor_target = "kstb_wc_zor";
constexpr const char* k_raw_target = "kstb_wc_raw";

// The rows 1 … n as CSV, ISO dates and datetimes.
bool write_file(const std::string& path, long n) {
    std::ofstream out(path, std::ios::binary);
    out << "id,qty,price,amount,name,code,born,stamp\n";
    char line[256];
    for (long i = 1; i <= n; ++i) {
        raw_row r;
        expected_row(i, &r);
        std::snprintf(line, sizeof line, "%ld,%ld,%.1f,%.2f,%s,%s,%04d-%02u-%02u,%04d-%02u-%02uT%02u:%02u:%02u\n", i, i * 7,
                      r.price, r.amount, r.name, r.code, r.born.year, r.born.month, r.born.day, r.stamp.year,
                      r.stamp.month, r.stamp.day, r.stamp.hour, r.stamp.minute, r.stamp.second);
        out << line;
    }
    return static_cast<bool>(out);
}

int raw_write(const data_source& d, const std::vector<raw_row>& rows) {
    raw_connection writer(d, readbench::commit_mode::manual);
    if (!writer.ok() || !make_empty_like(writer, d.kind, k_raw_target, k_zor_target) ||
        !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, writer.dbc(), SQL_COMMIT)))
        return 1;
    raw_inserter insert(writer, k_raw_target);
    for (size_t at = 0; at < rows.size(); at += k_array_rows) {
        const size_t n = std::min<size_t>(k_array_rows, rows.size() - at);
        std::memcpy(static_cast<void*>(insert.rows()), &rows[at], n * sizeof(raw_row));
        if (!insert.execute(static_cast<long>(n))) return 1;
    }
    return insert.commit() ? 0 : 1;
}

int check(const data_source& d, const char* table, long rows) {
    raw_connection link(d);
    return link.ok() && table_holds(link, table, rows) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 1000000;
    int rounds = 3;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: write_csv [--quick] [--rows N] [--rounds R]\n");
            return 2;
        }
    }
    if (quick) rows = std::min(rows, 5000L);
    readbench::keep_odbc_installer_loaded();
    const auto lite = readbench::find_source(source::sqlite);
    const auto pg = readbench::find_source(source::postgresql);
    if (!lite || !pg) {
        std::fprintf(stderr, "write_csv: the SQLite and PostgreSQL data sources are not set up (source the test environment)\n");
        return 1;
    }
    const std::string file = "/tmp/kstb_write_csv_" + std::to_string(getpid()) + ".csv";
    if (!write_file(file, rows)) return 1;
    // The raw loop's rows, parsed before it runs.
    std::vector<raw_row> parsed(static_cast<size_t>(rows));
    for (long i = 0; i < rows; ++i) expected_row(i + 1, &parsed[static_cast<size_t>(i)]);
    std::printf("rows %ld, rounds %d, 8 columns (2 integers, a double, a numeric, 2 character, a date, a datetime)\n",
                rows, rounds);

    struct target {
        data_source d;
        std::vector<double> zor_seconds, raw_seconds;
    };
    std::vector<target> targets = {{*pg, {}, {}}, {*lite, {}, {}}};
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r) {
        for (target& t : targets) {
            const run_figures z = in_child([&] { return zor_write({t.d.libname(), k_zor_target, file, "--replace"}); });
            ok = z.ok && in_child([&] { return check(t.d, k_zor_target, rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "write_csv: zor write into %s failed or wrote other values\n", t.d.name.c_str());
                break;
            }
            const run_figures raw = in_child([&] { return raw_write(t.d, parsed); });
            ok = raw.ok && in_child([&] { return check(t.d, k_raw_target, rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "write_csv: the raw insert into %s failed or wrote other values\n", t.d.name.c_str());
                break;
            }
            t.zor_seconds.push_back(z.seconds);
            t.raw_seconds.push_back(raw.seconds);
        }
    }
    in_child([&] {
        for (const data_source* d : {&*lite, &*pg}) {
            raw_connection link(*d);
            for (const char* t : {k_zor_target, k_raw_target}) link.run(std::string("DROP TABLE IF EXISTS ") + t);
        }
        return 0;
    });
    std::remove(file.c_str());
    if (!ok) return 1;
    double ratio = 0;
    for (const target& t : targets) {
        const double zs = readbench::median(t.zor_seconds), rs = readbench::median(t.raw_seconds);
        std::printf("%s: zor write %.3f s (%.0f rows/s), raw array insert of the parsed rows %.3f s (%.0f rows/s), "
                    "ratio %.3f\n",
                    t.d.name.c_str(), zs, static_cast<double>(rows) / zs, rs, static_cast<double>(rows) / rs,
                    ratio_of(zs, rs));
        ratio = std::max(ratio, ratio_of(zs, rs));
    }
    std::printf("goal: ratio <= 1.25\n");
    std::printf("ratio %.4f\n", ratio);
    return 0;
}

// write_csv: a CSV file of 8 mixed columns written into a new table of
// PostgreSQL and of SQLite by zor write's own code (run in a process of its
// own, as the command runs it: the file read, parsed, its columns found,
// the rows inserted) against two raw ODBC loops into a table of the shape
// zor created, 1,000 rows per parameter array, in one transaction: one
// inserts the already parsed rows, the other loads the file itself (reads
// it, parses each line's fields into the array, inserts). The driver's
// execute costs zor what it costs the raw loops (the SQLite driver parses
// the INSERT again for every row of an array, on both sides); what zor
// adds is reading and parsing the file, which the second raw loop does
// too: its figure shows what of the difference is the file's. Every value
// of every table is checked; the figures are medians of interleaved
// rounds. Beside them the data source's own client loads the same file
// into a table of the same shape (psql \copy, sqlite3 .import), and zor's
// peak memory is shown. The last line is "ratio <zor write / the client's
// load>", the larger of the two data sources.
//
//   write_csv [--quick] [--rows N] [--rounds R]
#include <charconv>
#include <fstream>

#include "bench/load_bench.h"
#include "tools/zor/zor_commands.h"

namespace {

using namespace loadbench;

constexpr const char* k_zor_target = "kstb_wc_zor";
constexpr const char* k_raw_target = "kstb_wc_raw";
constexpr const char* k_load_target = "kstb_wc_load";
constexpr const char* k_client_target = "kstb_wc_client";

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

// The raw load's reading of one line of the file into a row of the array:
// the fields in their known order, numbers by from_chars, the date and the
// datetime by their ISO digits; false on a line it cannot read.
bool parse_line(const char* at, const char* end, raw_row* r) {
    std::memset(r, 0, sizeof *r);
    const char* field[8];
    size_t length[8];
    for (int k = 0; k < 8; ++k) {
        const char* stop = k < 7 ? static_cast<const char*>(std::memchr(at, ',', static_cast<size_t>(end - at))) : end;
        if (!stop) return false;
        field[k] = at;
        length[k] = static_cast<size_t>(stop - at);
        at = stop + 1;
    }
    double* numbers[4] = {&r->id, &r->qty, &r->price, &r->amount};
    for (int k = 0; k < 4; ++k)
        if (std::from_chars(field[k], field[k] + length[k], *numbers[k]).ec != std::errc()) return false;
    if (length[4] >= sizeof r->name || length[5] >= sizeof r->code || length[6] != 10 || length[7] != 19) return false;
    std::memcpy(r->name, field[4], length[4]);
    std::memcpy(r->code, field[5], length[5]);
    const auto digits = [](const char* p, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
        return v;
    };
    r->born = {static_cast<SQLSMALLINT>(digits(field[6], 4)), static_cast<SQLUSMALLINT>(digits(field[6] + 5, 2)),
               static_cast<SQLUSMALLINT>(digits(field[6] + 8, 2))};
    const char* t = field[7];
    r->stamp = {static_cast<SQLSMALLINT>(digits(t, 4)), static_cast<SQLUSMALLINT>(digits(t + 5, 2)),
                static_cast<SQLUSMALLINT>(digits(t + 8, 2)), static_cast<SQLUSMALLINT>(digits(t + 11, 2)),
                static_cast<SQLUSMALLINT>(digits(t + 14, 2)), static_cast<SQLUSMALLINT>(digits(t + 17, 2)), 0};
    for (SQLLEN& ind : r->ind) ind = 0;
    r->ind[4] = static_cast<SQLLEN>(length[4]);
    r->ind[5] = static_cast<SQLLEN>(length[5]);
    return true;
}

int raw_load(const data_source& d, const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return 1;
    std::string text;
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, got);
    std::fclose(in);
    raw_connection writer(d, readbench::commit_mode::manual);
    if (!writer.ok() || !make_empty_like(writer, d.kind, k_load_target, k_zor_target) ||
        !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, writer.dbc(), SQL_COMMIT)))
        return 1;
    raw_inserter insert(writer, k_load_target);
    const char* at = text.data();
    const char* end = at + text.size();
    at = static_cast<const char*>(std::memchr(at, '\n', text.size())) + 1;  // past the header
    long n = 0;
    while (at < end) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!line_end) line_end = end;
        if (!parse_line(at, line_end, &insert.rows()[n])) return 1;
        at = line_end + 1;
        if (++n == k_array_rows) {
            if (!insert.execute(n)) return 1;
            n = 0;
        }
    }
    if (!insert.execute(n)) return 1;
    return insert.commit() ? 0 : 1;
}

// The data source's own client loading the file into a table of the shape
// zor created (psql \copy, sqlite3 .import), started as a user starts it.
int client_load(const data_source& d, const std::string& file) {
    {
        raw_connection writer(d);
        if (!writer.ok() || !make_empty_like(writer, d.kind, k_client_target, k_zor_target)) return 1;
    }
    const std::string command = readbench::client_load_command(d.kind, d, file, k_client_target, true) + " >/dev/null";
    return std::system(command.c_str()) == 0 ? 0 : 1;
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
        std::vector<double> zor_seconds, raw_seconds, load_seconds, client_seconds;
        std::vector<double> zor_cpu, raw_cpu, load_cpu;
        long zor_peak_kib = 0;
    };
    std::vector<target> targets(2);
    targets[0].d = *pg;
    targets[1].d = *lite;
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
            const run_figures load = in_child([&] { return raw_load(t.d, file); });
            ok = load.ok && in_child([&] { return check(t.d, k_load_target, rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "write_csv: the raw load of the file into %s failed or wrote other values\n",
                             t.d.name.c_str());
                break;
            }
            const run_figures client = in_child([&] { return client_load(t.d, file); });
            ok = client.ok && in_child([&] { return check(t.d, k_client_target, rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "write_csv: the client's load of the file into %s failed or wrote other values\n",
                             t.d.name.c_str());
                break;
            }
            t.client_seconds.push_back(client.seconds);
            t.zor_peak_kib = std::max(t.zor_peak_kib, z.peak_kib);
            t.zor_seconds.push_back(z.seconds);
            t.raw_seconds.push_back(raw.seconds);
            t.load_seconds.push_back(load.seconds);
            t.zor_cpu.push_back(z.cpu_seconds);
            t.raw_cpu.push_back(raw.cpu_seconds);
            t.load_cpu.push_back(load.cpu_seconds);
        }
    }
    in_child([&] {
        for (const data_source* d : {&*lite, &*pg}) {
            raw_connection link(*d);
            for (const char* t : {k_zor_target, k_raw_target, k_load_target, k_client_target}) link.run(std::string("DROP TABLE IF EXISTS ") + t);
        }
        return 0;
    });
    std::remove(file.c_str());
    if (!ok) return 1;
    double ratio = 0;
    for (const target& t : targets) {
        const double zs = readbench::median(t.zor_seconds), rs = readbench::median(t.raw_seconds),
                     ls = readbench::median(t.load_seconds);
        const double per_second = static_cast<double>(rows);
        std::printf("%s: zor write %.3f s (%.0f rows/s); raw array insert of the parsed rows %.3f s (%.0f rows/s), "
                    "ratio %.3f; raw load of the file %.3f s (%.0f rows/s), ratio %.3f\n",
                    t.d.name.c_str(), zs, per_second / zs, rs, per_second / rs, ratio_of(zs, rs), ls, per_second / ls,
                    ratio_of(zs, ls));
        std::printf("%s: processor time (user and system) zor %.3f s, raw insert %.3f s, raw load %.3f s\n",
                    t.d.name.c_str(), readbench::median(t.zor_cpu), readbench::median(t.raw_cpu),
                    readbench::median(t.load_cpu));
        const double cs = readbench::median(t.client_seconds);
        std::printf("%s: the client's own load (%s) %.3f s (%.0f rows/s): zor write at %.2fx its speed; zor's peak "
                    "memory %.1f MiB\n",
                    t.d.name.c_str(), t.d.kind == source::sqlite ? "sqlite3 .import" : "psql \\copy", cs,
                    per_second / cs, cs / zs, static_cast<double>(t.zor_peak_kib) / 1024);
        ratio = std::max(ratio, ratio_of(zs, cs));
    }
    std::printf("goal: zor write at 0.25x psql \\copy's speed or more (ratio <= 4), at 0.8x sqlite3 .import's "
                "(ratio <= 1.25)\n");
    std::printf("ratio %.4f\n", ratio);
    return 0;
}

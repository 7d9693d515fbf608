// copy_rows: a table of 8 mixed columns copied SQLite → PostgreSQL and
// PostgreSQL → SQLite by zor copy's own code (run in a process of its own,
// as the command runs it) against a raw ODBC loop on the same drivers and
// data sources that block-reads the source (1,000 rows per fetch, row-wise
// binding) into the parameter array of the target's insert, 1,000 rows per
// execute, in one transaction. Every value of both copies is checked; the
// figures are medians of interleaved rounds; the peak memory of a copy of
// a small and of the full table shows whether the copy streams. The last
// line is "ratio <zor copy / raw>", the larger of the two directions.
//
//   copy_rows [--quick] [--rows N] [--rounds R]
#include "bench/load_bench.h"
#include "tools/zor/zor_commands.h"

namespace {

using namespace loadbench;

constexpr const char* k_source = "kstb_cp_src";
constexpr const char* k_small = "kstb_cp_small";
constexpr const char* k_zor_target = "kstb_cp_zor";
constexpr const char* k_raw_target = "kstb_cp_raw";

struct direction {
    data_source from, to;
    std::string label;
    std::vector<double> zor_seconds, raw_seconds;
    long zor_peak_kib = 0, small_peak_kib = 0, raw_peak_kib = 0;
};

// Runs zor's copy command in-process with the two library names and table names; "--replace" lets
// the same target table be written again every round and by the small copy.
int zor_copy_of(const direction& d, const char* source, const char* target) {
    return zor_copy({d.from.libname(), source, d.to.libname(), target, "--replace"});
}

// The raw loop: each fetched block is the next insert's parameter array.
int raw_copy(const direction& d) {
    // The writer is in manual commit, so every insert block stays in one transaction until
    // insert.commit() at the end.
    raw_connection reader(d.from);
    raw_connection writer(d.to, readbench::commit_mode::manual);
    if (!reader.ok() || !writer.ok()) return 1;
    // The raw target is made empty in the shape zor's copy left in k_zor_target, so zor's copy of
    // this direction must run first. The explicit commit settles that DDL before any rows go in.
    if (!make_empty_like(writer, d.to.kind, k_raw_target, k_zor_target) ||
        !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, writer.dbc(), SQL_COMMIT)))
        return 1;
    raw_inserter insert(writer, k_raw_target);
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, reader.dbc(), &s);
    SQLULEN fetched = 0;
    std::string sql = readbench::select_of(k_source);
    // The fetch binding is row-wise with a stride of sizeof(raw_row) and k_array_rows rows,
    // matching the insert's array. `fetched` gets each block's count, e.g. 2,500 rows give blocks
    // of 1000, 1000 and 500, so the last execute sends 500.
    bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(raw_row)), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(k_array_rows), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
              readbench::bind_row(s, insert.rows()) &&
              SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
    SQLRETURN rc = SQL_SUCCESS;
    while (ok && SQL_SUCCEEDED(rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0))) ok = insert.execute(static_cast<long>(fetched));
    // The loop stops on a failed insert or on a fetch that did not succeed; only SQL_NO_DATA means
    // the whole source was read.
    if (ok && rc != SQL_NO_DATA) {
        std::fprintf(stderr, "raw read of %s: %s\n", k_source, readbench::message_of(SQL_HANDLE_STMT, s).c_str());
        ok = false;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    // The result is 0 only when every block went in and the single commit succeeded; it is the
    // child's return value.
    return ok && insert.commit() ? 0 : 1;
}

// Returns 0 when table_holds confirms `rows` rows in the table, else 1.
int check(const data_source& d, const char* table, long rows) {
    raw_connection link(d);
    return link.ok() && table_holds(link, table, rows) ? 0 : 1;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    readbench::settings s;
    s.rows = 1000000;
    s.rounds = 3;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--rows" && i + 1 < argc) s.rows = std::atol(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) s.rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: copy_rows [--quick] [--rows N] [--rounds R]\n");
            return 2;
        }
    }
    // --quick caps the rows at 5000 even when --rows asked for more.
    if (quick) s.rows = std::min(s.rows, 5000L);
    // A tenth of the rows, kept between 1 and 10000: 1,000,000 gives 10000, 5000 gives 500, and 5
    // gives 1.
    const long small_rows = std::max(1L, std::min(10000L, s.rows / 10));
    readbench::keep_odbc_installer_loaded();
    const auto lite = readbench::find_source(source::sqlite);
    const auto pg = readbench::find_source(source::postgresql);
    if (!lite || !pg) {
        std::fprintf(stderr, "copy_rows: the SQLite and PostgreSQL data sources are not set up (source the test environment)\n");
        return 1;
    }
    std::vector<direction> directions = {{*lite, *pg, "SQLite -> PostgreSQL", {}, {}},
                                         {*pg, *lite, "PostgreSQL -> SQLite", {}, {}}};
    std::printf("rows %ld (and %ld for the small copy), rounds %d, 8 columns (2 integers, a double, a numeric, "
                "2 character, a date, a timestamp)\n", s.rows, small_rows, s.rounds);
    // Both sources get the full and the small source table in a child process; any failed
    // connection or table stops the run.
    const run_figures made = in_child([&] {
        for (const data_source* d : {&*lite, &*pg}) {
            raw_connection link(*d);
            if (!link.ok() || !readbench::make_table(link, d->kind, k_source, s.rows) ||
                !readbench::make_table(link, d->kind, k_small, small_rows))
                return 1;
        }
        return 0;
    });
    if (!made.ok) return 1;

    bool ok = true;
    // Each round runs both directions in turn, zor's copy before the raw loop, and checks every
    // copy. The break leaves only the inner loop; the outer condition then stops on !ok.
    for (int r = 0; r < s.rounds && ok; ++r) {
        for (direction& d : directions) {
            const run_figures z = in_child([&] { return zor_copy_of(d, k_source, k_zor_target); });
            ok = z.ok && in_child([&] { return check(d.to, k_zor_target, s.rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "copy_rows: zor copy %s failed or wrote other values\n", d.label.c_str());
                break;
            }
            const run_figures raw = in_child([&] { return raw_copy(d); });
            ok = raw.ok && in_child([&] { return check(d.to, k_raw_target, s.rows); }).ok;
            if (!ok) {
                std::fprintf(stderr, "copy_rows: the raw copy %s failed or wrote other values\n", d.label.c_str());
                break;
            }
            // Times are kept only for rounds where both copies passed their check. The peaks keep
            // the largest seen over all rounds.
            d.zor_seconds.push_back(z.seconds);
            d.raw_seconds.push_back(raw.seconds);
            d.zor_peak_kib = std::max(d.zor_peak_kib, z.peak_kib);
            d.raw_peak_kib = std::max(d.raw_peak_kib, raw.peak_kib);
        }
    }
    for (direction& d : directions) {
        if (!ok) break;
        // One copy of the small table per direction, into the same zor target. Its peak is set
        // against the full copy's peak to show whether memory grows with the rows.
        const run_figures small = in_child([&] { return zor_copy_of(d, k_small, k_zor_target); });
        ok = small.ok && in_child([&] { return check(d.to, k_zor_target, small_rows); }).ok;
        d.small_peak_kib = small.peak_kib;
    }
    // Cleanup runs even after a failure; IF EXISTS covers tables never made, and its result is
    // ignored.
    in_child([&] {
        for (const data_source* d : {&*lite, &*pg}) {
            raw_connection link(*d);
            for (const char* t : {k_source, k_small, k_zor_target, k_raw_target}) link.run(std::string("DROP TABLE IF EXISTS ") + t);
        }
        return 0;
    });
    if (!ok) return 1;

    // The ratio reported is the worse of the two directions, e.g. 1.10 and 1.20 give 1.20.
    double ratio = 0;
    for (const direction& d : directions) {
        const double zs = readbench::median(d.zor_seconds), rs = readbench::median(d.raw_seconds);
        std::printf("%s: zor copy %.3f s (%.0f rows/s), raw block read + array insert %.3f s (%.0f rows/s), ratio %.3f\n",
                    d.label.c_str(), zs, static_cast<double>(s.rows) / zs, rs, static_cast<double>(s.rows) / rs,
                    ratio_of(zs, rs));
        std::printf("%s: peak memory of zor copy: %ld rows %.1f MiB, %ld rows %.1f MiB, difference %.1f MiB "
                    "(raw loop %.1f MiB)\n",
                    d.label.c_str(), small_rows, mib(d.small_peak_kib), s.rows, mib(d.zor_peak_kib),
                    mib(d.zor_peak_kib - d.small_peak_kib), mib(d.raw_peak_kib));
        ratio = std::max(ratio, ratio_of(zs, rs));
    }
    std::printf("goal: ratio <= 1.25, memory difference <= 2 MiB\n");
    std::printf("ratio %.4f\n", ratio);
    return 0;
}

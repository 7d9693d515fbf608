// update_rows: every row of a table changed through the driver's update
// road (an update open, a next_row and an update_row per row with one
// column given a new value, the close that commits) against a raw ODBC loop
// of the same change: the rows read with the id that names them (SQLite's
// rowid, PostgreSQL's tableoid and ctid) and one prepared UPDATE ... WHERE
// <id> = ? executed per row on the same connection, one commit. The road
// sends that statement too: the drivers' own set-position changes are not
// safe on these tables (the SQLite driver overruns its memory, psqlODBC's
// fails past 20,480 changes of one cursor). Tables of 10,000 and 100,000
// rows on PostgreSQL and SQLite; the last line is "ratio <driver/raw>" at
// the larger table, the larger of the two sources.
//
//   update_rows [--quick] [--rounds R] [--profile driver|raw]
//
// --quick changes 2,000 and 20,000 rows. --profile runs one side alone on
// the larger SQLite table, for a profiler to look at. The data sources are
// those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include <chrono>

#include "bench/read_bench.h"

namespace {

using readbench::data_source;
using readbench::raw_connection;
using readbench::source;

constexpr const char* k_table = "kstb_upd_rows";
constexpr double k_factor = 11;

// The new qty of row `id` in round `round`.
double new_qty(double id, int round) { return id * k_factor + round; }

// True when every row holds its new qty.
bool table_holds(raw_connection& link, long n, int round) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = std::string("SELECT COUNT(*), SUM(qty) FROM ") + k_table;
    double count = -1, sum = -1;
    SQLLEN ind[2] = {};
    const bool read = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
                      SQL_SUCCEEDED(SQLBindCol(s, 1, SQL_C_DOUBLE, &count, 8, &ind[0])) &&
                      SQL_SUCCEEDED(SQLBindCol(s, 2, SQL_C_DOUBLE, &sum, 8, &ind[1])) && SQL_SUCCEEDED(SQLFetch(s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    const double rows = static_cast<double>(n);
    const double want = k_factor * rows * (rows + 1) / 2 + rows * round;
    const bool ok = read && count == rows && sum == want;
    if (!ok) std::fprintf(stderr, "%s holds %.0f rows with qty sum %.0f, not %ld and %.0f\n", k_table, count, sum, n, want);
    return ok;
}

// The road: every row read and given its new qty.
double driver_update(readbench::driver_session& driver, int round) {
    read_request request{};
    request.table = k_table;
    request.table_length = static_cast<int32_t>(std::strlen(k_table));
    const auto start = std::chrono::steady_clock::now();
    table_cursor* cursor = nullptr;
    int32_t rc = driver.ops()->update_open(driver.vector(), driver.library(), &request, &cursor);
    if (rc != 0) {
        std::fprintf(stderr, "update open of %s: %s\n", k_table, standin::status_message(rc).c_str());
        return -1;
    }
    const table_column* c = cursor->ctx->table->columns;
    std::vector<char> row(static_cast<size_t>(cursor->row_length));
    while ((rc = driver.ops()->next_row(driver.vector(), cursor)) == 0) {
        std::memcpy(row.data(), cursor->current_row, row.size());
        double id;
        std::memcpy(&id, row.data() + c[0].value_offset, sizeof id);
        const double qty = new_qty(id, round);
        std::memcpy(row.data() + c[1].value_offset, &qty, sizeof qty);
        rc = driver.ops()->update_row(driver.vector(), cursor, row.data());
        if (rc != 0) break;
    }
    if (rc != X_WEOF) {
        std::fprintf(stderr, "update of %s: %s\n", k_table, standin::status_message(rc).c_str());
        cursor->ctx->status |= CTXSTAT_DISCARD_OUTPUT;
    }
    const int32_t closed = driver.ops()->close_table(driver.vector(), cursor);
    if (rc != X_WEOF || closed != 0) return -1;
    return readbench::seconds_since(start);
}

// The raw loop on its own connection in one transaction.
double raw_update(const data_source& d, int round) {
    raw_connection link(d, readbench::commit_mode::manual);
    if (!link.ok()) return -1;
    const bool pg = d.kind == source::postgresql;
    const std::string table = k_table;
    // Every column, as the road's cursor reads them, and the id.
    std::string select = pg ? "SELECT *, CAST(tableoid AS VARCHAR(10)), CAST(ctid AS VARCHAR(30)) FROM " + table
                            : "SELECT *, rowid FROM " + table;
    std::string update = pg ? "UPDATE " + table + " SET qty = ? WHERE tableoid = ? AND ctid = ?"
                            : "UPDATE " + table + " SET qty = ? WHERE rowid = ?";
    const auto start = std::chrono::steady_clock::now();
    SQLHSTMT read = SQL_NULL_HSTMT, change = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &read);
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &change);
    readbench::raw_row values{};
    double qty = 0;
    char oid[16] = {}, place[40] = {};
    SQLBIGINT rowid = 0;
    SQLLEN ind[2] = {}, qty_ind = 8, oid_ind = SQL_NTS, place_ind = SQL_NTS, rowid_ind = 8;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(read, reinterpret_cast<SQLCHAR*>(select.data()), SQL_NTS)) &&
              readbench::bind_row(read, &values) &&
              SQL_SUCCEEDED(SQLPrepare(change, reinterpret_cast<SQLCHAR*>(update.data()), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLBindParameter(change, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &qty, 0,
                                             &qty_ind));
    if (pg) {
        ok = ok && SQL_SUCCEEDED(SQLBindCol(read, 9, SQL_C_CHAR, oid, sizeof oid, &ind[0])) &&
             SQL_SUCCEEDED(SQLBindCol(read, 10, SQL_C_CHAR, place, sizeof place, &ind[1])) &&
             SQL_SUCCEEDED(SQLBindParameter(change, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, oid,
                                            sizeof oid, &oid_ind)) &&
             SQL_SUCCEEDED(SQLBindParameter(change, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, place,
                                            sizeof place, &place_ind));
    } else {
        ok = ok && SQL_SUCCEEDED(SQLBindCol(read, 9, SQL_C_SBIGINT, &rowid, 8, &ind[0])) &&
             SQL_SUCCEEDED(SQLBindParameter(change, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &rowid, 0,
                                            &rowid_ind));
    }
    SQLRETURN rc = SQL_SUCCESS;
    while (ok && SQL_SUCCEEDED(rc = SQLFetch(read))) {
        qty = new_qty(values.id, round);
        ok = SQL_SUCCEEDED(SQLExecute(change));
    }
    if (!ok || rc != SQL_NO_DATA)
        std::fprintf(stderr, "raw update of %s: %s %s\n", k_table, readbench::message_of(SQL_HANDLE_STMT, read).c_str(),
                     readbench::message_of(SQL_HANDLE_STMT, change).c_str());
    ok = ok && rc == SQL_NO_DATA;
    SQLFreeHandle(SQL_HANDLE_STMT, change);
    SQLFreeHandle(SQL_HANDLE_STMT, read);
    ok = ok && SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc(), ok ? SQL_COMMIT : SQL_ROLLBACK));
    return ok ? readbench::seconds_since(start) : -1;
}

struct size_figures {
    double driver_seconds = -1, raw_seconds = -1;
};

// Alternating rounds on a table of n rows made afresh before each; medians.
bool measure_size(const data_source& d, long n, int rounds, size_figures* out) {
    raw_connection link(d);
    if (!link.ok()) return false;
    readbench::driver_session driver(d);
    if (!driver.ok()) return false;
    std::vector<double> driver_times, raw_times;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool driver_turn = (side == 0) == (r % 2 == 0);
            if (!readbench::make_table(link, d.kind, k_table, n)) return false;
            const double t = driver_turn ? driver_update(driver, r) : raw_update(d, r);
            if (t < 0 || !table_holds(link, n, r)) return false;
            (driver_turn ? driver_times : raw_times).push_back(t);
        }
    }
    out->driver_seconds = readbench::median(driver_times);
    out->raw_seconds = readbench::median(raw_times);
    link.run(std::string("DROP TABLE ") + k_table);
    return true;
}

// The figures of one source; its ratio at the larger table and how the
// road's time grows from the smaller.
bool measure_source(source kind, long small, long large, int rounds, double* ratio) {
    const auto d = readbench::find_source(kind);
    if (!d) {
        std::fprintf(stderr, "update_rows: the %s data source is not set up (source the test environment)\n",
                     kind == source::sqlite ? "SQLite" : "PostgreSQL");
        return false;
    }
    size_figures a, b;
    if (!measure_size(*d, small, rounds, &a) || !measure_size(*d, large, rounds, &b)) return false;
    for (const auto& [n, f] : {std::pair{small, a}, std::pair{large, b}}) {
        std::printf("%-10s %7ld rows  driver %10.0f rows/s %8.3f s   raw %10.0f rows/s %8.3f s   driver / raw %.4f\n",
                    d->name.c_str(), n, n / f.driver_seconds, f.driver_seconds, n / f.raw_seconds, f.raw_seconds,
                    f.driver_seconds / f.raw_seconds);
    }
    std::printf("%-10s driver %ld / %ld rows: %.2f times the time\n", d->name.c_str(), large, small,
                b.driver_seconds / a.driver_seconds);
    *ratio = b.driver_seconds / b.raw_seconds;
    return true;
}

// One side alone on a table of n rows: its time.
int profile_side(bool driver_side, long n) {
    const auto d = readbench::find_source(source::sqlite);
    if (!d) return 1;
    raw_connection link(*d);
    readbench::driver_session driver(*d);
    if (!link.ok() || !driver.ok() || !readbench::make_table(link, d->kind, k_table, n)) return 1;
    const double t = driver_side ? driver_update(driver, 0) : raw_update(*d, 0);
    const bool held = t >= 0 && table_holds(link, n, 0);
    std::printf("%s %ld rows in %.3f s\n", driver_side ? "driver" : "raw", n, t);
    link.run(std::string("DROP TABLE ") + k_table);
    return held ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    long small = 10'000, large = 100'000;
    int rounds = 1;
    std::string profiled;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            small = 2'000;
            large = 20'000;
        } else if (a == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--profile" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "driver" || std::string(argv[i + 1]) == "raw")) {
            profiled = argv[++i];
        } else {
            std::fprintf(stderr, "usage: update_rows [--quick] [--rounds R] [--profile driver|raw]\n");
            return 2;
        }
    }
    readbench::keep_odbc_installer_loaded();
    if (!profiled.empty()) return profile_side(profiled == "driver", large);
    std::printf("rows %ld and %ld, rounds %d, one column of 8 changed per row\n", small, large, rounds);
    double sqlite_ratio = 0, pg_ratio = 0;
    if (!measure_source(source::sqlite, small, large, rounds, &sqlite_ratio)) return 1;
    if (!measure_source(source::postgresql, small, large, rounds, &pg_ratio)) return 1;
    std::printf("goal: the larger table at most 12 times the smaller's time, ratio <= 1.5 on both sources\n");
    std::printf("ratio %.4f\n", sqlite_ratio > pg_ratio ? sqlite_ratio : pg_ratio);
    return 0;
}

// traced_fetch: what the traced fetch costs with its trace off. Fetches the
// rows of an SQLite result with 8 bound columns (integers, doubles, text, a
// date), once calling SQLFetch directly and once calling the traced fetch
// through its odbc_vector slot as the engine does (trace off, timers off),
// in alternating rounds; prints the median rate of each and, last,
// "ratio <traced/direct>" of the median times.
//
//   traced_fetch [--quick] [--rows N] [--rounds R]
//
// The data source is KESTRION_TEST_SQLITE_DSN (tools/test-env sets it up).
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"

namespace {

// The one table the benchmark makes, reads and drops; make_table first drops any table already
// left under this name.
constexpr char TABLE[] = "kstb_traced_fetch";

// Defaults of a full run; parse applies the arguments in order, so "--rows 500 --quick" ends with
// 20,000 rows, while "--quick --rows 500" keeps 500.
struct settings {
    long rows = 1'000'000;
    int rounds = 7;
};

// Answers false on an unknown argument, on a flag without its value, or when rows or rounds end at
// zero or below; atol and atoi give 0 for text that is not a number, so "--rows abc" fails here.
bool parse(int argc, char** argv, settings* s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            s->rows = 20'000;
            s->rounds = 3;
        } else if (a == "--rows" && i + 1 < argc) {
            s->rows = std::atol(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            s->rounds = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return s->rows > 0 && s->rounds > 0;
}

// Only the first diagnostic record is read, and its text is cut to fit the 512-byte buffer.
std::string message_of(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

// SQL_NO_DATA counts as success beside SQL_SUCCESS and SQL_SUCCESS_WITH_INFO, since SQLExecDirect
// answers it for a statement that affects no rows.
bool run_sql(SQLHDBC dbc, const std::string& sql) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    // SQLExecDirect takes a non-const SQLCHAR pointer, hence the copy of the const text.
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (!ok) std::fprintf(stderr, "traced_fetch: %s: %s\n", sql.c_str(), message_of(SQL_HANDLE_STMT, s).c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

// The rows, made by SQLite itself in one statement.
bool make_table(SQLHDBC dbc, long rows) {
    // The recursive query counts i from 1 to rows and derives each column from i: for i = 10,001,
    // qty is 1, price 15001.5, born 2000-01-02 (10001 % 10000 = 1 day) and code 5.
    return run_sql(dbc, std::string("DROP TABLE IF EXISTS ") + TABLE) &&
           run_sql(dbc, std::string("CREATE TABLE ") + TABLE +
                            " (id INTEGER, qty INTEGER, price DOUBLE, rate DOUBLE, name VARCHAR(32),"
                            " note VARCHAR(32), born DATE, code INTEGER)") &&
           run_sql(dbc, std::string("INSERT INTO ") + TABLE +
                            " WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < " +
                            std::to_string(rows) +
                            ") SELECT i, i % 1000, i * 1.5, i / 7.0, 'name ' || i, 'note', "
                            "date('2000-01-01', '+' || (i % 10000) || ' days'), i % 7 FROM r");
}

// The row's bound buffers.
struct row_buffers {
    // One row's bound targets; name and note hold 32 characters plus the terminator, as
    // VARCHAR(32) needs, and ind[k] is the length or null indicator of column k + 1.
    SQLINTEGER id, qty, code;
    double price, rate;
    char name[33], note[33];
    SQL_DATE_STRUCT born;
    SQLLEN ind[8];
};

// The array is built first, so all eight bindings are attempted before any result is looked at;
// true only when each one succeeded.
bool bind_all(SQLHSTMT s, row_buffers* b) {
    const SQLRETURN rcs[] = {
        SQLBindCol(s, 1, SQL_C_SLONG, &b->id, 0, &b->ind[0]),
        SQLBindCol(s, 2, SQL_C_SLONG, &b->qty, 0, &b->ind[1]),
        SQLBindCol(s, 3, SQL_C_DOUBLE, &b->price, 0, &b->ind[2]),
        SQLBindCol(s, 4, SQL_C_DOUBLE, &b->rate, 0, &b->ind[3]),
        SQLBindCol(s, 5, SQL_C_CHAR, b->name, sizeof b->name, &b->ind[4]),
        SQLBindCol(s, 6, SQL_C_CHAR, b->note, sizeof b->note, &b->ind[5]),
        SQLBindCol(s, 7, SQL_C_TYPE_DATE, &b->born, 0, &b->ind[6]),
        SQLBindCol(s, 8, SQL_C_SLONG, &b->code, 0, &b->ind[7]),
    };
    return std::all_of(std::begin(rcs), std::end(rcs), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
}

// Both loops share one ctx and diag, so they differ only in whether the fetch goes through the
// OV_SQLFETCH slot of the vector or straight to SQLFetch.
struct fetch_loop {
    const host_vector* hv;
    stmt_ctx* ctx;
    diag_record* diag;
    bool traced;

    int32_t fetch(SQLHSTMT s) const {
        if (traced) return odbc_call<ov_fetch_fn>(hv, OV_SQLFETCH, ctx, s, diag);
        return SQLFetch(s);
    }
};

// One round: the whole result fetched row by row. Seconds of the fetch
// loop, or a negative value when it failed or lost rows.
double round_seconds(SQLHDBC dbc, const fetch_loop& loop, long rows) {
    // A new statement each round, so every round runs the query again from its first row.
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    row_buffers b{};
    std::string sql = std::string("SELECT id, qty, price, rate, name, note, born, code FROM ") + TABLE;
    double seconds = -1;
    // Columns are bound before the execute; the bindings stay on the statement for every fetch of
    // the result.
    if (bind_all(s, &b) && SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
        long fetched = 0;
        int64_t checksum = 0;
        const auto start = std::chrono::steady_clock::now();
        int32_t rc;
        // Any result other than SQL_SUCCESS ends the loop, SQL_SUCCESS_WITH_INFO included, and the
        // check below then counts the round as failed.
        while ((rc = loop.fetch(s)) == SQL_SUCCESS) {
            ++fetched;
            // Reads the bound buffers so each fetched row is used; id starts at 1, so the sum is
            // positive once any row arrived.
            checksum += b.id + b.born.day;
        }
        const auto end = std::chrono::steady_clock::now();
        // A round counts only when the result ended with SQL_NO_DATA, every made row came, and the
        // checksum shows values reached the buffers.
        if (rc == SQL_NO_DATA && fetched == rows && checksum > 0)
            seconds = std::chrono::duration<double>(end - start).count();
        else
            std::fprintf(stderr, "traced_fetch: round ended with %d after %ld rows: %s\n", rc, fetched,
                         message_of(SQL_HANDLE_STMT, s).c_str());
    } else {
        std::fprintf(stderr, "traced_fetch: %s\n", message_of(SQL_HANDLE_STMT, s).c_str());
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return seconds;
}

// Sorts a copy; an even count averages the middle two, so times 3, 1, 4, 2 give (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int measure(const host_vector* hv, SQLHDBC dbc, const settings& s) {
    if (!make_table(dbc, s.rows)) return 1;
    char text[1024];
    int32_t text_length = 0;
    diag_record diag{};
    diag.msg_text = text;
    diag.msg_length = &text_length;
    // Zero-initialized, which leaves the trace and the timers off.
    stmt_ctx ctx{};  // timers off
    const fetch_loop direct{hv, &ctx, &diag, false}, traced{hv, &ctx, &diag, true};
    std::vector<double> direct_times, traced_times;
    // A round of each first, unmeasured, so both start with warm caches.
    round_seconds(dbc, direct, s.rows);
    round_seconds(dbc, traced, s.rows);
    for (int r = 0; r < s.rounds; ++r) {
        // Alternate which goes first, so neither always runs second.
        const bool direct_first = r % 2 == 0;
        const double a = round_seconds(dbc, direct_first ? direct : traced, s.rows);
        const double b = round_seconds(dbc, direct_first ? traced : direct, s.rows);
        // One failed round ends the measurement at once, leaving the table for the next make_table
        // to drop.
        if (a < 0 || b < 0) return 1;
        direct_times.push_back(direct_first ? a : b);
        traced_times.push_back(direct_first ? b : a);
    }
    run_sql(dbc, std::string("DROP TABLE ") + TABLE);
    // Medians, so one slow round does not move the figures as a mean would.
    const double direct_s = median(direct_times), traced_s = median(traced_times);
    std::printf("rows %ld, rounds %d, 8 bound columns\n", s.rows, s.rounds);
    // Rates come from the median times: 1,000,000 rows in 0.5 s prints 2000000 rows/s.
    std::printf("direct SQLFetch   %12.0f rows/s\n", s.rows / direct_s);
    std::printf("traced trc_sqlfetch %10.0f rows/s\n", s.rows / traced_s);
    // Above 1 means the traced fetch is slower: 0.52 s against 0.50 s prints 1.0400.
    std::printf("ratio %.4f\n", traced_s / direct_s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    if (!parse(argc, argv, &s)) {
        std::fprintf(stderr, "usage: traced_fetch [--quick] [--rows N] [--rounds R]\n");
        return 2;
    }
    const char* dsn = std::getenv("KESTRION_TEST_SQLITE_DSN");
    if (!dsn || !*dsn) {
        std::fprintf(stderr, "traced_fetch: KESTRION_TEST_SQLITE_DSN is not set (source the test environment)\n");
        return 2;
    }

    // The SQLite driver caches the ini files in libodbcinst; keeping that
    // library mapped keeps the cache reachable when the driver unloads.
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    host_vector* hv = standin::host_start();
    void* module = nullptr;
    // The bind runs only when the load succeeded, so status holds the first failure of the two.
    int32_t status = host_call<svc::load_module>(hv, &module, "VALLOMIR", 256, 1, 0, hv->module_load_ctx);
    if (status == 0) status = host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1);
    int exit_code = 1;
    if (status != 0) {
        std::fprintf(stderr, "traced_fetch: cannot load the ODBC call layer: %s\n",
                     standin::status_message(status).c_str());
    } else {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC version is set on the environment before any connection handle is allocated on
        // it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string cs = std::string("DSN=") + dsn + ";";
        if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT))) {
            exit_code = measure(hv, dbc, s);
            // Disconnects only after a connection that succeeded; the handles are freed in either
            // case.
            SQLDisconnect(dbc);
        } else {
            std::fprintf(stderr, "traced_fetch: cannot connect to %s: %s\n", dsn,
                         message_of(SQL_HANDLE_DBC, dbc).c_str());
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // The module is unloaded whenever the load set it, even when binding the vector failed.
    if (module) host_call<svc::unload_module>(hv, module, 0);
    standin::host_stop();
    return exit_code;
}

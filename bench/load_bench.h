// What the load benchmarks (copy_rows, write_csv) share: each measured run
// in a child process of its own (its time and its peak memory apart), the
// check of every value of a written table, and the raw ODBC array insert
// of rows laid out as raw_row, 1,000 rows per array in one transaction.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/read_bench.h"

namespace loadbench {

using readbench::data_source;
using readbench::raw_connection;
using readbench::raw_row;
using readbench::source;

constexpr long k_array_rows = 1000;

struct run_figures {
    bool ok = false;
    double seconds = 0;
    double cpu_seconds = 0;  // user and system time: less swayed by a busy machine than the wall clock
    long peak_kib = 0;
};

// `body` in a child process (standard output to /dev/null): its exit code
// 0 is success.
inline run_figures in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::FILE* null = std::freopen("/dev/null", "w", stdout); !null) _exit(3);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    run_figures f;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return f;
    f.seconds = readbench::seconds_since(start);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.peak_kib = usage.ru_maxrss;
    f.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return f;
}

// The values of row i (1-based) of the benchmark's tables, as
// readbench::make_table makes them.
inline void expected_row(long i, raw_row* r) {
    std::memset(r, 0, sizeof *r);
    r->id = static_cast<double>(i);
    r->qty = static_cast<double>(i) * 7;
    r->price = static_cast<double>(i) * 1.5;
    r->amount = static_cast<double>(i % 100000) / 100.0;
    std::snprintf(r->name, sizeof r->name, "name %ld", i);
    std::snprintf(r->code, sizeof r->code, "c%ld", i % 1000);
    using namespace std::chrono;
    const year_month_day born{sys_days(year{2000} / January / 1) + days(i % 10000)};
    r->born.year = static_cast<SQLSMALLINT>(static_cast<int>(born.year()));
    r->born.month = static_cast<SQLUSMALLINT>(static_cast<unsigned>(born.month()));
    r->born.day = static_cast<SQLUSMALLINT>(static_cast<unsigned>(born.day()));
    const long day = i / 86400, second = i % 86400;
    const year_month_day stamp{sys_days(year{2000} / January / 1) + days(day)};
    r->stamp.year = static_cast<SQLSMALLINT>(static_cast<int>(stamp.year()));
    r->stamp.month = static_cast<SQLUSMALLINT>(static_cast<unsigned>(stamp.month()));
    r->stamp.day = static_cast<SQLUSMALLINT>(static_cast<unsigned>(stamp.day()));
    r->stamp.hour = static_cast<SQLUSMALLINT>(second / 3600);
    r->stamp.minute = static_cast<SQLUSMALLINT>(second / 60 % 60);
    r->stamp.second = static_cast<SQLUSMALLINT>(second % 60);
    for (SQLLEN& ind : r->ind) ind = 0;
    r->ind[4] = static_cast<SQLLEN>(std::strlen(r->name));
    r->ind[5] = static_cast<SQLLEN>(std::strlen(r->code));
}

inline std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every value of the table against the expected rows 1 … n, read in id
// order; the first difference is printed.
inline bool table_holds(raw_connection& link, const std::string& table, long n) {
    std::vector<raw_row> rows(static_cast<size_t>(k_array_rows));
    SQLULEN fetched = 0;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = "SELECT id, qty, price, amount, name, code, born, stamp FROM " + table + " ORDER BY id";
    bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(raw_row)), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(k_array_rows), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
              readbench::bind_row(s, rows.data()) &&
              SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
    if (!ok) std::fprintf(stderr, "check of %s: %s\n", table.c_str(), readbench::message_of(SQL_HANDLE_STMT, s).c_str());
    long seen = 0;
    SQLRETURN rc = SQL_SUCCESS;
    while (ok && SQL_SUCCEEDED(rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0))) {
        for (SQLULEN k = 0; k < fetched && ok; ++k) {
            const raw_row& got = rows[k];
            raw_row want;
            expected_row(++seen, &want);
            const bool same =
                got.id == want.id && got.qty == want.qty && got.price == want.price &&
                std::fabs(got.amount - want.amount) < 0.001 && trimmed(got.name) == want.name &&
                trimmed(got.code) == want.code && got.born.year == want.born.year && got.born.month == want.born.month &&
                got.born.day == want.born.day && got.stamp.year == want.stamp.year &&
                got.stamp.month == want.stamp.month && got.stamp.day == want.stamp.day &&
                got.stamp.hour == want.stamp.hour && got.stamp.minute == want.stamp.minute &&
                got.stamp.second == want.stamp.second && got.stamp.fraction == 0;
            for (int c = 0; c < 8 && ok; ++c)
                if (got.ind[c] == SQL_NULL_DATA) ok = false;
            if (!same || !ok) {
                std::fprintf(stderr, "%s: row %ld differs (id %.0f, name '%s', code '%s', born %d-%d-%d)\n",
                             table.c_str(), seen, got.id, got.name, got.code, got.born.year, got.born.month,
                             got.born.day);
                ok = false;
            }
        }
    }
    if (ok && rc != SQL_NO_DATA) ok = false;
    if (ok && seen != n) {
        std::fprintf(stderr, "%s: %ld rows, %ld expected\n", table.c_str(), seen, n);
        ok = false;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

// The rows' columns bound row-wise as the parameters of the insert.
inline bool bind_parameters(SQLHSTMT s, raw_row* r) {
    const SQLRETURN rcs[] = {
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->id, 8, &r->ind[0]),
        SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->qty, 8, &r->ind[1]),
        SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->price, 8, &r->ind[2]),
        SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->amount, 8, &r->ind[3]),
        SQLBindParameter(s, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, r->name, sizeof r->name, &r->ind[4]),
        SQLBindParameter(s, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, r->code, sizeof r->code, &r->ind[5]),
        SQLBindParameter(s, 7, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &r->born, sizeof r->born,
                         &r->ind[6]),
        SQLBindParameter(s, 8, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &r->stamp,
                         sizeof r->stamp, &r->ind[7]),
    };
    for (SQLRETURN rc : rcs)
        if (!SQL_SUCCEEDED(rc)) return false;
    return true;
}

// An insert of 1,000-row parameter arrays into `table` on a manual-commit
// connection: fill(rows, n) puts up to n rows and answers how many (0: the
// end); the transaction commits at the end.
class raw_inserter {
public:
    raw_inserter(raw_connection& link, const std::string& table) : link_(link), rows_(k_array_rows) {
        SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s_);
        std::string sql = "INSERT INTO " + table + " (id, qty, price, amount, name, code, born, stamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        ok_ = SQL_SUCCEEDED(SQLSetStmtAttr(s_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(raw_row)), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_, 0)) &&
              SQL_SUCCEEDED(SQLPrepare(s_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
              bind_parameters(s_, rows_.data());
        if (!ok_) std::fprintf(stderr, "raw insert into %s: %s\n", table.c_str(), readbench::message_of(SQL_HANDLE_STMT, s_).c_str());
    }
    ~raw_inserter() { SQLFreeHandle(SQL_HANDLE_STMT, s_); }
    raw_inserter(const raw_inserter&) = delete;
    raw_inserter& operator=(const raw_inserter&) = delete;

    raw_row* rows() { return rows_.data(); }
    // Executes the first n rows of the array.
    bool execute(long n) {
        if (!ok_ || n <= 0) return ok_;
        ok_ = SQL_SUCCEEDED(SQLSetStmtAttr(s_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0)) &&
              SQL_SUCCEEDED(SQLExecute(s_));
        if (!ok_) std::fprintf(stderr, "raw insert: %s\n", readbench::message_of(SQL_HANDLE_STMT, s_).c_str());
        return ok_;
    }
    bool commit() { return ok_ && SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link_.dbc(), SQL_COMMIT)); }

private:
    raw_connection& link_;
    std::vector<raw_row> rows_;
    SQLHSTMT s_ = SQL_NULL_HSTMT;
    SQLULEN processed_ = 0;
    bool ok_ = false;
};

// A table of the benchmark's columns, shaped as `like` (the table zor
// made), empty.
// SQLite: zor's own CREATE statement with the other name, so the declared
// types (which the SQLite driver looks at) are the same.
inline bool make_empty_like(raw_connection& link, source kind, const std::string& table, const std::string& like) {
    std::string create = "CREATE TABLE " + table + " (LIKE " + like + ")";
    if (kind == source::sqlite) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
        std::string sql = "SELECT sql FROM sqlite_master WHERE name = '" + like + "'";
        char text[4096] = {};
        SQLLEN length = 0;
        const bool got = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
                         SQL_SUCCEEDED(SQLFetch(s)) &&
                         SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, text, sizeof text, &length));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        // The columns from the first parenthesis on: a table renamed into
        // place keeps its name quoted in the statement.
        const std::string made = got ? text : "";
        const size_t at = made.find('(');
        if (at == std::string::npos) {
            std::fprintf(stderr, "the CREATE statement of %s is not found\n", like.c_str());
            return false;
        }
        create = "CREATE TABLE " + table + " " + made.substr(at);
    }
    return link.run("DROP TABLE IF EXISTS " + table) && link.run(create);
}

inline double ratio_of(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace loadbench

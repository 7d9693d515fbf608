// insert_rows: rows of 8 mixed columns written through the driver's write
// road (an output open that creates the table, one host row per insert call
// with INSERTBUFF=1000, the close that flushes and commits) against what a
// user would run instead, into a table of the same shape: the raw ODBC
// forms of the same rows, 1000 at a time in one transaction (row-wise
// parameter arrays, column-wise ones, and one INSERT of 1000 VALUES groups
// a statement), and the data source's own client loading them as a CSV
// file (psql \copy, LOAD DATA LOCAL INFILE through the mariadb client,
// sqlite3 .import). Medians of rounds on SQLite, PostgreSQL and MariaDB; on
// MariaDB each with the statements the server ran. Per source the driver
// against the best raw form and against the client's load; the last line
// is "ratio <driver / client's load>", the largest of the three sources.
//
//   insert_rows [--quick] [--rows N] [--rounds R]
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "bench/read_bench.h"

namespace {

using readbench::data_source;
using readbench::raw_connection;
using readbench::source;

constexpr long k_array_rows = 1000;
constexpr const char* k_driver_table = "kstb_ins_driver";
constexpr const char* k_raw_table = "kstb_ins_raw";
constexpr const char* k_columns_table = "kstb_ins_columns";
constexpr const char* k_load_table = "kstb_ins_load";
constexpr const char* k_groups_table = "kstb_ins_groups";

// The host's columns: two integers, a double, a money amount, two
// character columns, a date and a datetime.
const host_column_spec k_columns[] = {
    {"id", 2, HOST_KIND_NUMERIC, 11, 0, nullptr, 0, 0, 0},
    {"qty", 3, HOST_KIND_NUMERIC, 15, 0, nullptr, 0, 0, 0},
    {"price", 5, HOST_KIND_NUMERIC, 0, 0, nullptr, 0, 0, 0},
    {"amount", 6, HOST_KIND_NUMERIC, 12, 2, nullptr, 0, 0, 0},
    {"name", 4, HOST_KIND_CHAR, 24, 0, nullptr, 0, 0, 0},
    {"code", 4, HOST_KIND_CHAR, 8, 0, nullptr, 0, 0, 0},
    {"born", 4, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0},
    {"stamp", 5, HOST_KIND_NUMERIC, 19, 0, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0},
};
constexpr int k_column_count = 8;

// Days from 1960-01-01 (the host's date origin) to 2000-01-01.
constexpr double k_day_2000 = 14610;

// The values of row i, in host form.
struct row_values {
    double id, qty, price, amount;
    char name[24];
    int name_length;
    char code[8];
    int code_length;
    double born;   // days since 1960
    double stamp;  // seconds since 1960
};

void values_of(long i, row_values* v) {
    v->id = static_cast<double>(i);
    v->qty = static_cast<double>(i) * 7;
    v->price = static_cast<double>(i) * 1.5;
    v->amount = static_cast<double>(i % 100000) / 100.0;
    v->name_length = std::snprintf(v->name, sizeof v->name, "name %ld", i);
    v->code_length = std::snprintf(v->code, sizeof v->code, "c%ld", i % 1000);
    v->born = k_day_2000 + static_cast<double>(i % 10000);
    v->stamp = k_day_2000 * 86400 + static_cast<double>(i);
}

struct figures {
    double seconds = -1;  // negative: the write failed
    long rows = 0;
};

// Verifies the table holds the rows 0 … n-1 once each.
bool table_holds(raw_connection& link, const std::string& table, long n) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = "SELECT COUNT(*), SUM(id) FROM " + table;
    double count = -1, sum = -1;
    SQLLEN ind[2] = {};
    bool ok = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLBindCol(s, 1, SQL_C_DOUBLE, &count, 8, &ind[0])) &&
              SQL_SUCCEEDED(SQLBindCol(s, 2, SQL_C_DOUBLE, &sum, 8, &ind[1])) && SQL_SUCCEEDED(SQLFetch(s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    const double want = static_cast<double>(n) * static_cast<double>(n - 1) / 2;
    ok = ok && count == static_cast<double>(n) && sum == want;
    if (!ok) std::fprintf(stderr, "%s holds %.0f rows with id sum %.0f, not %ld and %.0f\n", table.c_str(), count, sum, n, want);
    return ok;
}

// The driver's write road: a replacing output open, an insert call per row
// from one host row, the close.
figures driver_write(readbench::driver_session& driver, long n) {
    figures f;
    const std::string table = k_driver_table;
    const std::string dataset = "INSERTBUFF=" + std::to_string(k_array_rows);
    const output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), dataset.c_str(),
                                 static_cast<int32_t>(dataset.size()), k_columns, k_column_count, 1};
    const auto start = std::chrono::steady_clock::now();
    stmt_ctx* out = nullptr;
    int32_t rc = driver.ops()->output_open(driver.vector(), driver.library(), &spec, &out);
    if (rc != 0) {
        std::fprintf(stderr, "output open of %s: %s\n", table.c_str(), standin::status_message(rc).c_str());
        return f;
    }
    const table_column* c = out->table->columns;
    char* row = static_cast<char*>(out->host_row);
    row_values v;
    for (long i = 0; i < n && rc == 0; ++i) {
        values_of(i, &v);
        std::memcpy(row + c[0].value_offset, &v.id, 8);
        std::memcpy(row + c[1].value_offset, &v.qty, 8);
        std::memcpy(row + c[2].value_offset, &v.price, 8);
        std::memcpy(row + c[3].value_offset, &v.amount, 8);
        std::memset(row + c[4].value_offset, ' ', sizeof v.name);
        std::memcpy(row + c[4].value_offset, v.name, static_cast<size_t>(v.name_length));
        std::memset(row + c[5].value_offset, ' ', sizeof v.code);
        std::memcpy(row + c[5].value_offset, v.code, static_cast<size_t>(v.code_length));
        std::memcpy(row + c[6].value_offset, &v.born, 8);
        std::memcpy(row + c[7].value_offset, &v.stamp, 8);
        rc = driver.ops()->output_row(driver.vector(), out);
        f.rows += rc == 0;
    }
    const int32_t closed = driver.ops()->output_close(driver.vector(), out);
    if (rc == 0 && closed == 0) f.seconds = readbench::seconds_since(start);
    else std::fprintf(stderr, "write of %s: %s\n", table.c_str(), standin::status_message(rc ? rc : closed).c_str());
    return f;
}

// One row of the raw loop's array, laid out as the driver lays out its
// row array for these columns: the 8-byte value slots, then a length or
// indicator word per column.
struct raw_row {
    double id, qty, price, amount;
    char name[24];
    char code[8];
    alignas(8) SQL_DATE_STRUCT born;
    alignas(8) SQL_TIMESTAMP_STRUCT stamp;
    SQLLEN ind[8];
};

bool bind_params(SQLHSTMT s, raw_row* r) {
    const SQLRETURN rcs[] = {
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->id, 0, &r->ind[0]),
        SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->qty, 0, &r->ind[1]),
        SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->price, 0, &r->ind[2]),
        SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 2, &r->amount, 0, &r->ind[3]),
        SQLBindParameter(s, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, r->name, 0, &r->ind[4]),
        SQLBindParameter(s, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, r->code, 0, &r->ind[5]),
        SQLBindParameter(s, 7, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &r->born, 0, &r->ind[6]),
        SQLBindParameter(s, 8, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &r->stamp, 0,
                         &r->ind[7]),
    };
    return std::all_of(std::begin(rcs), std::end(rcs), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
}

void date_of(double days, SQL_DATE_STRUCT* d) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days(year{1960} / January / 1) + std::chrono::days(static_cast<long>(days))};
    d->year = static_cast<SQLSMALLINT>(static_cast<int>(ymd.year()));
    d->month = static_cast<SQLUSMALLINT>(static_cast<unsigned>(ymd.month()));
    d->day = static_cast<SQLUSMALLINT>(static_cast<unsigned>(ymd.day()));
}

void timestamp_of(double seconds, SQL_TIMESTAMP_STRUCT* t) {
    const long whole = static_cast<long>(seconds);
    SQL_DATE_STRUCT d;
    date_of(static_cast<double>(whole / 86400), &d);
    const long in_day = whole % 86400;
    *t = SQL_TIMESTAMP_STRUCT{d.year, d.month, d.day, static_cast<SQLUSMALLINT>(in_day / 3600),
                              static_cast<SQLUSMALLINT>(in_day / 60 % 60), static_cast<SQLUSMALLINT>(in_day % 60), 0};
}

// The table dropped and made again empty in the driver table's shape.
bool make_empty_copy(raw_connection& link, const std::string& table) {
    return link.run("DROP TABLE IF EXISTS " + table) &&
           link.run("CREATE TABLE " + table + " AS SELECT * FROM " + k_driver_table + " WHERE 1 = 0");
}

// Row i of a raw loop's row-wise array.
void fill_raw_row(long i, raw_row* r) {
    row_values v;
    values_of(i, &v);
    r->id = v.id;
    r->qty = v.qty;
    r->price = v.price;
    r->amount = v.amount;
    std::memset(r->name, ' ', sizeof r->name);
    std::memcpy(r->name, v.name, static_cast<size_t>(v.name_length));
    std::memset(r->code, ' ', sizeof r->code);
    std::memcpy(r->code, v.code, static_cast<size_t>(v.code_length));
    date_of(v.born, &r->born);
    timestamp_of(v.stamp, &r->stamp);
    r->ind[0] = r->ind[1] = r->ind[2] = r->ind[3] = 8;
    r->ind[4] = v.name_length;
    r->ind[5] = sizeof r->code;
    r->ind[6] = sizeof r->born;
    r->ind[7] = sizeof r->stamp;
}

// The end of a raw loop: its statement freed, the rows committed, the time
// taken when all went well, autocommit on again.
void finish_raw(raw_connection& link, SQLHSTMT s, const std::string& table, bool ok,
                std::chrono::steady_clock::time_point start, figures* f) {
    if (!ok) std::fprintf(stderr, "raw insert into %s: %s\n", table.c_str(), readbench::message_of(SQL_HANDLE_STMT, s).c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    ok = ok && SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc(), SQL_COMMIT));
    if (ok) f->seconds = readbench::seconds_since(start);
    SQLSetConnectAttr(link.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// The raw loop: the table dropped and made again empty in the driver
// table's shape, the INSERT prepared with the same arrays, executed each
// 1000 rows, one commit.
figures raw_write(raw_connection& link, long n) {
    figures f;
    const std::string table = k_raw_table;
    // Timed from the DROP as the driver's replacing open is: both sides do
    // the same work.
    const auto start = std::chrono::steady_clock::now();
    if (!make_empty_copy(link, table)) return f;
    std::vector<raw_row> rows(static_cast<size_t>(k_array_rows));
    std::vector<SQLUSMALLINT> status(static_cast<size_t>(k_array_rows));
    SQLULEN processed = 0;
    SQLSetConnectAttr(link.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = "INSERT INTO " + table +
                      " (id, qty, price, amount, name, code, born, stamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(raw_row)), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(k_array_rows), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0)) &&
              SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) && bind_params(s, rows.data());
    long filled = 0;
    for (long i = 0; i < n && ok; ++i) {
        fill_raw_row(i, &rows[static_cast<size_t>(filled)]);
        if (++filled == k_array_rows || i + 1 == n) {
            if (filled < k_array_rows)
                SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(filled), 0);
            ok = SQL_SUCCEEDED(SQLExecute(s));
            f.rows += ok ? filled : 0;
            filled = 0;
        }
    }
    finish_raw(link, s, table, ok, start, &f);
    return f;
}

// The raw loop with the same rows bound column-wise: an array of each
// column. MariaDB Connector/ODBC sends such an array in one bulk execute,
// a row-wise one as one execute per row.
figures raw_write_columns(raw_connection& link, long n) {
    figures f;
    const std::string table = k_columns_table;
    const auto start = std::chrono::steady_clock::now();
    if (!make_empty_copy(link, table)) return f;
    const size_t a = static_cast<size_t>(k_array_rows);
    std::vector<double> id(a), qty(a), price(a), amount(a);
    std::vector<char> name(a * 24), code(a * 8);
    std::vector<SQL_DATE_STRUCT> born(a);
    std::vector<SQL_TIMESTAMP_STRUCT> stamp(a);
    std::vector<SQLLEN> eight(a, 8), name_ind(a), code_ind(a, 8), born_ind(a, sizeof(SQL_DATE_STRUCT)),
        stamp_ind(a, sizeof(SQL_TIMESTAMP_STRUCT));
    SQLSetConnectAttr(link.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = "INSERT INTO " + table +
                      " (id, qty, price, amount, name, code, born, stamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    const SQLRETURN binds[] = {
        SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
        SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS),
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, id.data(), 0, eight.data()),
        SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, qty.data(), 0, eight.data()),
        SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, price.data(), 0, eight.data()),
        SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 2, amount.data(), 0, eight.data()),
        SQLBindParameter(s, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, name.data(), 24, name_ind.data()),
        SQLBindParameter(s, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, code.data(), 8, code_ind.data()),
        SQLBindParameter(s, 7, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, born.data(), 0, born_ind.data()),
        SQLBindParameter(s, 8, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, stamp.data(), 0,
                         stamp_ind.data()),
    };
    bool ok = std::all_of(std::begin(binds), std::end(binds), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
    row_values v;
    for (long i = 0; i < n && ok; i += k_array_rows) {
        const long filled = std::min(k_array_rows, n - i);
        for (long k = 0; k < filled; ++k) {
            const size_t at = static_cast<size_t>(k);
            values_of(i + k, &v);
            id[at] = v.id;
            qty[at] = v.qty;
            price[at] = v.price;
            amount[at] = v.amount;
            std::memset(&name[at * 24], ' ', 24);
            std::memcpy(&name[at * 24], v.name, static_cast<size_t>(v.name_length));
            name_ind[at] = v.name_length;
            std::memset(&code[at * 8], ' ', 8);
            std::memcpy(&code[at * 8], v.code, static_cast<size_t>(v.code_length));
            date_of(v.born, &born[at]);
            timestamp_of(v.stamp, &stamp[at]);
        }
        ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(filled), 0)) &&
             SQL_SUCCEEDED(SQLExecute(s));
        f.rows += ok ? filled : 0;
    }
    finish_raw(link, s, table, ok, start, &f);
    return f;
}

// The same rows as a CSV file (ISO dates), for the data source's own load.
bool write_rows_file(const std::string& path, long n) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    row_values v;
    SQL_DATE_STRUCT d;
    SQL_TIMESTAMP_STRUCT t;
    for (long i = 0; i < n; ++i) {
        values_of(i, &v);
        date_of(v.born, &d);
        timestamp_of(v.stamp, &t);
        std::fprintf(out, "%.0f,%.0f,%.17g,%.2f,%.*s,%.*s,%04d-%02u-%02u,%04d-%02u-%02u %02u:%02u:%02u\n", v.id, v.qty,
                     v.price, v.amount, v.name_length, v.name, v.code_length, v.code, d.year, d.month, d.day, t.year,
                     t.month, t.day, t.hour, t.minute, t.second);
    }
    return std::fclose(out) == 0;
}

// The client's load of that file into a table of the same shape, the
// client started as a user starts it.
figures client_load(raw_connection& link, source kind, const data_source& d, const std::string& path, long n) {
    figures f;
    const std::string table = k_load_table;
    if (!make_empty_copy(link, table)) return f;
    const std::string command = readbench::client_load_command(kind, d, path, table, false) + " >/dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) == 0) {
        f.seconds = readbench::seconds_since(start);
        f.rows = n;
    } else {
        std::fprintf(stderr, "the client's load failed: %s\n", command.c_str());
    }
    return f;
}

// The raw loop with the same rows as one INSERT of VALUES groups a
// statement (1000, on PostgreSQL the 875 that psqlODBC's 7,000 parameters
// a statement allow), each group bound to its row of a row-wise array, and
// a statement of its own size for a last, shorter group.
figures raw_write_groups(raw_connection& link, source kind, long n) {
    const long groups = kind == source::postgresql ? 7000 / 8 : k_array_rows;
    figures f;
    const std::string table = k_groups_table;
    const auto start = std::chrono::steady_clock::now();
    if (!make_empty_copy(link, table)) return f;
    std::vector<raw_row> rows(static_cast<size_t>(k_array_rows));
    SQLSetConnectAttr(link.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    const auto prepared = [&](long groups) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
        std::string sql = "INSERT INTO " + table + " (id, qty, price, amount, name, code, born, stamp) VALUES ";
        for (long g = 0; g < groups; ++g) sql += g ? ", (?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
        bool ok = SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
        for (long g = 0; g < groups && ok; ++g) {
            raw_row* r = &rows[static_cast<size_t>(g)];
            const SQLUSMALLINT at = static_cast<SQLUSMALLINT>(g * 8);
            const SQLRETURN rcs[] = {
                SQLBindParameter(s, at + 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->id, 0, &r->ind[0]),
                SQLBindParameter(s, at + 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->qty, 0, &r->ind[1]),
                SQLBindParameter(s, at + 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r->price, 0, &r->ind[2]),
                SQLBindParameter(s, at + 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 2, &r->amount, 0, &r->ind[3]),
                SQLBindParameter(s, at + 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, r->name, 0, &r->ind[4]),
                SQLBindParameter(s, at + 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, r->code, 0, &r->ind[5]),
                SQLBindParameter(s, at + 7, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &r->born, 0,
                                 &r->ind[6]),
                SQLBindParameter(s, at + 8, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &r->stamp,
                                 0, &r->ind[7]),
            };
            ok = std::all_of(std::begin(rcs), std::end(rcs), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
        }
        if (!ok) std::fprintf(stderr, "raw groups into %s: %s\n", table.c_str(), readbench::message_of(SQL_HANDLE_STMT, s).c_str());
        return ok ? s : SQL_NULL_HSTMT;
    };
    SQLHSTMT s = prepared(groups);
    bool ok = s != SQL_NULL_HSTMT;
    for (long i = 0; i < n && ok; i += groups) {
        const long filled = std::min(groups, n - i);
        for (long k = 0; k < filled; ++k) {
            fill_raw_row(i + k, &rows[static_cast<size_t>(k)]);
        }
        if (filled < groups) {
            SQLHSTMT shorter = prepared(filled);
            ok = shorter != SQL_NULL_HSTMT && SQL_SUCCEEDED(SQLExecute(shorter));
            if (shorter != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, shorter);
        } else {
            ok = SQL_SUCCEEDED(SQLExecute(s));
        }
        f.rows += ok ? filled : 0;
    }
    if (s == SQL_NULL_HSTMT) SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    finish_raw(link, s, table, ok, start, &f);
    return f;
}

// The statements the server has run: what a write cost in round trips,
// a figure no busy machine sways.
long server_statements(raw_connection& link) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = "SHOW GLOBAL STATUS LIKE 'Questions'";
    char value[32] = {};
    SQLLEN length = 0;
    const bool ok = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
                    SQL_SUCCEEDED(SQLFetch(s)) &&
                    SQL_SUCCEEDED(SQLGetData(s, 2, SQL_C_CHAR, value, sizeof value, &length));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok ? std::atol(value) : -1;
}

// One way of writing the rows: its table, and each measured round's time.
struct way {
    const char* label;
    const char* table;
    std::function<figures()> write;
    std::vector<double> seconds;
    long statements = -1;  // the server's, in the last round (MariaDB)
};

// Rounds after one unmeasured round of each way, the order turned by one
// way each round; medians. Every write must leave exactly its rows in its
// table. On MariaDB the raw arrays bound column-wise and LOAD DATA LOCAL
// INFILE of the same rows are measured too. The ratio is the driver's
// against the raw loop that binds as the driver does (row-wise).
bool measure_source(source kind, const readbench::settings& s, double* ratio) {
    const auto d = readbench::find_source(kind);
    if (!d) {
        std::fprintf(stderr, "insert_rows: the %s data source is not set up (source the test environment)\n",
                     kind == source::sqlite ? "SQLite" : kind == source::mariadb ? "MariaDB" : "PostgreSQL");
        return false;
    }
    const bool maria = kind == source::mariadb;
    raw_connection link(*d);
    if (!link.ok()) return false;
    link.run(std::string("DROP TABLE IF EXISTS ") + k_driver_table);
    const std::string file = "/tmp/kstb_insert_rows_" + std::to_string(getpid()) + ".csv";
    if (!write_rows_file(file, s.rows)) return false;
    bool done = false;
    {
        readbench::driver_session driver(*d);
        std::vector<way> ways = {
            {"driver, INSERTBUFF=1000", k_driver_table, [&] { return driver_write(driver, s.rows); }, {}, -1},
            {"raw row-wise arrays of 1000", k_raw_table, [&] { return raw_write(link, s.rows); }, {}, -1},
            {"raw column-wise arrays of 1000", k_columns_table, [&] { return raw_write_columns(link, s.rows); }, {}, -1},
            {"raw INSERT of VALUES groups", k_groups_table, [&] { return raw_write_groups(link, kind, s.rows); }, {}, -1},
            {kind == source::sqlite ? "sqlite3 .import" : maria ? "mariadb LOAD DATA LOCAL INFILE" : "psql \\copy",
             k_load_table, [&] { return client_load(link, kind, *d, file, s.rows); }, {}, -1},
        };
        bool ok = driver.ok();
        for (int r = -1; r < s.rounds && ok; ++r) {
            for (size_t k = 0; k < ways.size() && ok; ++k) {
                // The driver's table first: the others take its shape.
                way& w = r < 0 ? ways[k] : ways[(k + static_cast<size_t>(r)) % ways.size()];
                const long before = maria ? server_statements(link) : -1;
                const figures f = w.write();
                if (maria) w.statements = server_statements(link) - before - 1;
                ok = f.seconds > 0 && table_holds(link, w.table, s.rows);
                if (ok && r >= 0) w.seconds.push_back(f.seconds);
            }
        }
        if (ok) {
            for (const way& w : ways) {
                const double seconds = readbench::median(w.seconds);
                std::printf("%-10s %-32s %10.0f rows/s  %8.3f s", d->name.c_str(), w.label,
                            static_cast<double>(s.rows) / seconds, seconds);
                if (w.statements >= 0) std::printf("  %ld statements", w.statements);
                std::printf("\n");
            }
            const double driver = readbench::median(ways[0].seconds);
            double best = readbench::median(ways[1].seconds);
            size_t best_way = 1;
            for (size_t k = 2; k + 1 < ways.size(); ++k)
                if (readbench::median(ways[k].seconds) < best) best = readbench::median(ways[best_way = k].seconds);
            *ratio = driver / readbench::median(ways.back().seconds);
            std::printf("%-10s driver / best raw form (%s) %.4f, driver / the client's load %.4f (speed %.2fx)\n",
                        d->name.c_str(), ways[best_way].label, driver / best, *ratio, 1 / *ratio);
            done = true;
        }
        for (const way& w : ways) link.run(std::string("DROP TABLE IF EXISTS ") + w.table);
    }
    std::remove(file.c_str());
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    readbench::settings s;
    s.rounds = 3;
    if (!readbench::parse(argc, argv, &s)) {
        std::fprintf(stderr, "usage: insert_rows [--quick] [--rows N] [--rounds R]\n");
        return 2;
    }
    const bool quick = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--quick") == 0; });
    readbench::keep_odbc_installer_loaded();
    std::printf("rows %ld, rounds %d, 8 columns (2 integers, a double, a numeric, 2 character, a date, a datetime)\n",
                s.rows, s.rounds);
    double ratio = 0;
    for (source kind : {source::sqlite, source::postgresql, source::mariadb}) {
        // MariaDB's connector sends a row-wise array one row per execute:
        // fewer rows keep its rounds as long as the others'.
        readbench::settings one_source = s;
        if (kind == source::mariadb) {
            one_source.rows = std::min(s.rows, quick ? 5000L : 200000L);
            std::printf("MariaDB: rows %ld\n", one_source.rows);
        }
        double one = 0;
        if (!measure_source(kind, one_source, &one)) return 1;
        ratio = std::max(ratio, one);
    }
    std::printf("goal: the driver within 1.15 of the best raw form, and against the client's load a speed of at "
                "least 0.8x on SQLite, 0.25x on PostgreSQL, 0.6x on MariaDB\n");
    std::printf("ratio %.4f\n", ratio);
    return 0;
}

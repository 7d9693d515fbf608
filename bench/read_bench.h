// What the read benchmarks share: the data sources of the test set-up, a
// scratch table of 8 mixed columns filled by the data source itself, the
// driver's read road through the stand-in host, and two raw ODBC loops in
// the driver's row layout: one binds every number as a double and the
// dates as structures; the other, like-for-like, binds what a correct
// reader of that driver must, as the driver facts say (dates as text where
// the driver's structures are wrong, BIGINT as a 64-bit integer where the
// column holds only integers, text with room for the session's bytes where
// the driver counts characters, every number and date as text where its
// conversions cannot be trusted at all) and reads the text it fetched.
#pragma once
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/driver_facts.h"
#include "engine/query/time_fetch.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "records/driver_records.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"

namespace readbench {

enum class source { postgresql, sqlite, mariadb };

struct data_source {
    source kind;
    std::string name;  // for the figures
    std::string dsn, uid, pwd;

    std::string connect_string() const {
        std::string s = "DSN=" + dsn + ";";
        if (!uid.empty()) {
            // The brace rule: a '}' inside the password is doubled.
            std::string braced = "{";
            for (char c : pwd) braced += c == '}' ? std::string("}}") : std::string(1, c);
            s += "UID=" + uid + ";PWD=" + braced + "};";
        }
        return s;
    }
    std::string libname() const {
        std::string s = "DB=" + dsn;
        if (!uid.empty()) s += " UID=" + uid + " PWD=\"" + pwd + "\"";
        return s;
    }
};

inline std::optional<data_source> find_source(source kind) {
    if (kind == source::sqlite) {
        const char* dsn = std::getenv("KESTRION_TEST_SQLITE_DSN");
        if (!dsn || !*dsn) return std::nullopt;
        return data_source{kind, "SQLite", dsn, "", ""};
    }
    const bool maria = kind == source::mariadb;
    const char* dsn = std::getenv(maria ? "KESTRION_TEST_MARIA_DSN" : "KESTRION_TEST_PG_DSN");
    const char* uid = std::getenv(maria ? "KESTRION_TEST_MARIA_UID" : "KESTRION_TEST_PG_UID");
    const char* pwd_file = std::getenv(maria ? "KESTRION_TEST_MARIA_PWD_FILE" : "KESTRION_TEST_PG_PWD_FILE");
    if (!dsn || !*dsn || !uid || !pwd_file) return std::nullopt;
    std::ifstream in(pwd_file);
    std::string pwd;
    std::getline(in, pwd);
    return data_source{kind, maria ? "MariaDB" : "PostgreSQL", dsn, uid, pwd};
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Peak resident memory of this process, in KiB.
inline long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline std::string message_of(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

// How a raw connection commits: each statement on its own, or, as the
// driver's library connection does when AUTOCOMMIT is not given, in one
// transaction that the close commits.
enum class commit_mode { each_statement, manual };

// A plain driver-manager connection, outside the driver.
class raw_connection {
public:
    explicit raw_connection(const data_source& d, commit_mode mode = commit_mode::each_statement) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        std::string cs = d.connect_string();
        ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr,
                                             0, nullptr, SQL_DRIVER_NOPROMPT));
        if (!ok_) std::fprintf(stderr, "cannot connect to %s: %s\n", d.dsn.c_str(), message_of(SQL_HANDLE_DBC, dbc_).c_str());
        manual_ = ok_ && mode == commit_mode::manual &&
                  SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_INTEGER));
        if (ok_ && mode == commit_mode::manual && !manual_) {
            std::fprintf(stderr, "cannot turn autocommit off on %s: %s\n", d.dsn.c_str(),
                         message_of(SQL_HANDLE_DBC, dbc_).c_str());
            ok_ = false;
            SQLDisconnect(dbc_);
        }
    }
    ~raw_connection() {
        if (manual_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        if (ok_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    raw_connection(const raw_connection&) = delete;
    raw_connection& operator=(const raw_connection&) = delete;

    bool ok() const { return ok_; }
    SQLHDBC dbc() const { return dbc_; }

    bool run(const std::string& sql) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
        std::string text = sql;
        const SQLRETURN rc = SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
        const bool done = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!done) std::fprintf(stderr, "%s: %s\n", sql.c_str(), message_of(SQL_HANDLE_STMT, s).c_str());
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return done;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool ok_ = false;
    bool manual_ = false;
};

// The scratch table: integers, a double, a numeric, two character columns,
// a date and a timestamp; the data source makes the rows in one statement.
inline bool make_table(raw_connection& link, source kind, const std::string& table, long rows) {
    const bool pg = kind == source::postgresql;
    const std::string n = std::to_string(rows);
    const std::string create = "CREATE TABLE " + table +
                               " (id INTEGER, qty BIGINT, price " + (pg ? "DOUBLE PRECISION" : "DOUBLE") +
                               ", amount NUMERIC(12,2), name VARCHAR(24), code CHAR(8), born DATE, stamp TIMESTAMP)";
    const std::string fill =
        pg ? "INSERT INTO " + table +
                 " SELECT i, i * 7, i * 1.5, (i % 100000) / 100.0, 'name ' || i, 'c' || (i % 1000), "
                 "DATE '2000-01-01' + (i % 10000), TIMESTAMP '2000-01-01 00:00:00' + i * INTERVAL '1 second' "
                 "FROM generate_series(1, " + n + ") AS g(i)"
           : "INSERT INTO " + table + " WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < " + n +
                 ") SELECT i, i * 7, i * 1.5, (i % 100000) / 100.0, 'name ' || i, 'c' || (i % 1000), "
                 "date('2000-01-01', '+' || (i % 10000) || ' days'), "
                 "datetime('2000-01-01 00:00:00', '+' || i || ' seconds') FROM r";
    const bool done = link.run("DROP TABLE IF EXISTS " + table) && link.run(create) && link.run(fill);
    if (done && pg) link.run("ANALYZE " + table);
    return done;
}

// The statement the driver's road prepares for a read of every column.
inline std::string select_of(const std::string& table) { return "SELECT * FROM " + table; }

// One row as the driver lays it out for these columns: the numbers as
// doubles, the character values with their terminating zero, then the date
// and time areas, then an 8-byte indicator per column.
struct raw_row {
    double id, qty, price, amount;
    char name[25];
    char code[9];
    alignas(8) SQL_DATE_STRUCT born;
    alignas(8) SQL_TIMESTAMP_STRUCT stamp;
    SQLLEN ind[8];
};

inline bool bind_row(SQLHSTMT s, raw_row* r) {
    const SQLRETURN rcs[] = {
        SQLBindCol(s, 1, SQL_C_DOUBLE, &r->id, 8, &r->ind[0]),
        SQLBindCol(s, 2, SQL_C_DOUBLE, &r->qty, 8, &r->ind[1]),
        SQLBindCol(s, 3, SQL_C_DOUBLE, &r->price, 8, &r->ind[2]),
        SQLBindCol(s, 4, SQL_C_DOUBLE, &r->amount, 8, &r->ind[3]),
        SQLBindCol(s, 5, SQL_C_CHAR, r->name, sizeof r->name, &r->ind[4]),
        SQLBindCol(s, 6, SQL_C_CHAR, r->code, sizeof r->code, &r->ind[5]),
        SQLBindCol(s, 7, SQL_C_TYPE_DATE, &r->born, sizeof r->born, &r->ind[6]),
        SQLBindCol(s, 8, SQL_C_TYPE_TIMESTAMP, &r->stamp, sizeof r->stamp, &r->ind[7]),
    };
    return std::all_of(std::begin(rcs), std::end(rcs), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
}

struct read_figures {
    double seconds = -1;  // negative: the read failed or lost rows
    long rows = 0;
    double checksum = 0;  // the sum of the first column
    double touched = 0;   // the dates, read as the host would read them
    double others = 0;    // what else a reader read from text (not compared)
};

// What a correct reader of the connection's driver binds, by the driver
// facts kept under the driver's file name.
struct reader_binding {
    bool dates_as_text = false;      // the driver's structures are wrong for some dates
    bool values_as_text = false;     // its conversions of numbers and dates cannot be trusted at all
    bool bigint_as_integer = true;   // SQL_C_SBIGINT; a double where the column may hold a REAL
    int bytes_per_character = 1;     // the driver counts characters: 4 bytes of UTF-8 each
};

inline reader_binding binding_of(const raw_connection& link) {
    auto info = std::make_unique<dbms_info>();
    SQLSMALLINT length = 0;
    SQLGetInfo(link.dbc(), SQL_DRIVER_NAME, info->driver_name, sizeof info->driver_name, &length);
    reader_binding b;
    b.values_as_text = driver_has(info.get(), driver_fact::values_fetched_as_text);
    b.dates_as_text = b.values_as_text || driver_has(info.get(), driver_fact::dates_fetched_as_text);
    b.bigint_as_integer = !driver_has(info.get(), driver_fact::integers_may_hold_reals);
    b.bytes_per_character = driver_has(info.get(), driver_fact::octet_length_counts_characters) ? 4 : 1;
    return b;
}

// The area of a value the like-for-like loop may fetch as text.
inline constexpr SQLLEN ALIKE_TEXT_BYTES = 40;

// A row of the like-for-like loop: the same places, with the room that
// reader's binding takes.
struct alike_row {
    alignas(8) char id[ALIKE_TEXT_BYTES];   // a double, or its text
    alignas(8) char qty[ALIKE_TEXT_BYTES];  // a double, a 64-bit integer, or its text
    alignas(8) char price[ALIKE_TEXT_BYTES];
    alignas(8) char amount[ALIKE_TEXT_BYTES];
    char name[4 * 24 + 1];
    char code[4 * 8 + 1];
    alignas(8) char born[ALIKE_TEXT_BYTES];   // a date structure, or its text
    alignas(8) char stamp[ALIKE_TEXT_BYTES];  // a timestamp structure, or its text
    SQLLEN ind[8];
};
static_assert(ALIKE_TEXT_BYTES >= DATETIME_TEXT_BYTES);

inline bool bind_alike_row(SQLHSTMT s, alike_row* r, const reader_binding& b) {
    const SQLLEN name_bytes = 24 * b.bytes_per_character + 1, code_bytes = 8 * b.bytes_per_character + 1;
    const SQLSMALLINT date_type = b.dates_as_text ? SQL_C_CHAR : SQL_C_TYPE_DATE;
    const SQLSMALLINT stamp_type = b.dates_as_text ? SQL_C_CHAR : SQL_C_TYPE_TIMESTAMP;
    const SQLSMALLINT number_type = b.values_as_text ? SQL_C_CHAR : SQL_C_DOUBLE;
    const SQLSMALLINT bigint_type = b.values_as_text ? SQL_C_CHAR : b.bigint_as_integer ? SQL_C_SBIGINT : SQL_C_DOUBLE;
    const SQLLEN number_bytes = b.values_as_text ? ALIKE_TEXT_BYTES : 8;
    const SQLRETURN rcs[] = {
        SQLBindCol(s, 1, number_type, r->id, number_bytes, &r->ind[0]),
        SQLBindCol(s, 2, bigint_type, r->qty, number_bytes, &r->ind[1]),
        SQLBindCol(s, 3, number_type, r->price, number_bytes, &r->ind[2]),
        SQLBindCol(s, 4, number_type, r->amount, number_bytes, &r->ind[3]),
        SQLBindCol(s, 5, SQL_C_CHAR, r->name, name_bytes, &r->ind[4]),
        SQLBindCol(s, 6, SQL_C_CHAR, r->code, code_bytes, &r->ind[5]),
        SQLBindCol(s, 7, date_type, r->born, sizeof r->born, &r->ind[6]),
        SQLBindCol(s, 8, stamp_type, r->stamp, sizeof r->stamp, &r->ind[7]),
    };
    return std::all_of(std::begin(rcs), std::end(rcs), [](SQLRETURN rc) { return SQL_SUCCEEDED(rc); });
}

// The value of a fetched number: its double, or read from its text.
inline double number_of(const char* fetched, SQLLEN length, bool text) {
    double v = 0;
    if (!text) std::memcpy(&v, fetched, sizeof v);
    else if (length > 0 && length < ALIKE_TEXT_BYTES) std::from_chars(fetched, fetched + length, v);
    return v;
}

// The day of a fetched date, read from its structure or from the text
// YYYY-MM-DD the way any reader of that text must: every digit of the
// date is read and checked; -1 for a text of another shape.
inline int day_of(const char* fetched, bool text) {
    if (!text) {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, fetched, sizeof d);
        return d.day;
    }
    int parts[3] = {0, 0, 0};
    static constexpr int widths[3] = {4, 2, 2};
    const char* p = fetched;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < widths[k]; ++i, ++p) {
            if (*p < '0' || *p > '9') return -1;
            parts[k] = parts[k] * 10 + (*p - '0');
        }
        if (k < 2 && *p++ != '-') return -1;
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return -1;
    return parts[2];
}

// The seconds of the day of a fetched timestamp text YYYY-MM-DD HH:MM:SS
// (a fraction after it), its date read as day_of reads it; -1 for a text of
// another shape.
inline double seconds_of(const char* fetched) {
    if (day_of(fetched, true) < 0 || (fetched[10] != ' ' && fetched[10] != 'T')) return -1;
    int parts[3] = {0, 0, 0};
    const char* p = fetched + 11;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 2; ++i, ++p) {
            if (*p < '0' || *p > '9') return -1;
            parts[k] = parts[k] * 10 + (*p - '0');
        }
        if (k < 2 && *p++ != ':') return -1;
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return -1;
    return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
}

// The raw loops: the statement the driver runs, on a connection in the same
// commit mode, with the statement attributes the driver sets, prepared and
// executed as the driver does (a data source may run a prepared statement
// otherwise than a direct one), fetched with `array_rows` rows per
// SQLFetchScroll (1: SQLFetch with bound columns), row-wise binding; `take`
// reads a fetched row into the figures.
template <typename Row, typename Bind, typename Take>
read_figures raw_loop(raw_connection& link, const std::string& table, long array_rows, const Bind& bind,
                      const Take& take) {
    read_figures f;
    std::vector<Row> rows(static_cast<size_t>(array_rows));
    std::vector<SQLUSMALLINT> status(static_cast<size_t>(array_rows));
    SQLULEN fetched = 0;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = select_of(table);
    const auto start = std::chrono::steady_clock::now();
    bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0)) &&
              SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(0), 0)) &&
              SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
    if (ok && array_rows > 1) {
        ok = SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0)) &&
             SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(array_rows), 0)) &&
             SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)) &&
             SQL_SUCCEEDED(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    }
    ok = ok && bind(s, rows.data()) && SQL_SUCCEEDED(SQLExecute(s));
    SQLRETURN rc = SQL_ERROR;
    if (ok) {
        if (array_rows > 1) {
            while (SQL_SUCCEEDED(rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0)))
                for (SQLULEN r = 0; r < fetched; ++r) take(rows[r], f);
        } else {
            while (SQL_SUCCEEDED(rc = SQLFetch(s))) take(rows[0], f);
        }
        SQLCloseCursor(s);
    }
    if (rc == SQL_NO_DATA) f.seconds = seconds_since(start);
    else std::fprintf(stderr, "raw read of %s: %s\n", table.c_str(), message_of(SQL_HANDLE_STMT, s).c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return f;
}

// Every number as a double, the dates as structures.
inline read_figures raw_read(raw_connection& link, const std::string& table, long array_rows) {
    return raw_loop<raw_row>(link, table, array_rows, bind_row, [](const raw_row& r, read_figures& f) {
        f.checksum += r.id;
        f.touched += r.born.day;
        ++f.rows;
    });
}

// Like-for-like: bound as a correct reader of the driver binds, and every
// value it fetched as text read into what the host holds (a number's
// double, a date's day, a timestamp's time), as the driver's road reads
// them; a value fetched as a double or a structure is there already.
inline read_figures raw_read_alike(raw_connection& link, const std::string& table, long array_rows,
                                   const reader_binding& b) {
    return raw_loop<alike_row>(
        link, table, array_rows, [&b](SQLHSTMT s, alike_row* r) { return bind_alike_row(s, r, b); },
        [dates = b.dates_as_text, numbers = b.values_as_text](const alike_row& r, read_figures& f) {
            f.checksum += number_of(r.id, r.ind[0], numbers);
            if (numbers)
                f.others += number_of(r.qty, r.ind[1], true) + number_of(r.price, r.ind[2], true) +
                            number_of(r.amount, r.ind[3], true);
            f.touched += day_of(r.born, dates);
            if (dates) f.others += seconds_of(r.stamp);
            ++f.rows;
        });
}

// The stand-in host with the engine loaded and one library connected.
class driver_session {
public:
    explicit driver_session(const data_source& d) {
        if (!standin::host_start()) {
            std::fprintf(stderr, "the host did not start\n");
            return;
        }
        host_started_ = true;
        int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
        if (rc != 0) {
            std::fprintf(stderr, "the engine did not load: %s\n", standin::status_message(rc).c_str());
            return;
        }
        ops_ = engine_ops_of(request_.engine_interface);
        const std::string text = d.libname();
        rc = ops_->library_options(vector(), text.data(), static_cast<int32_t>(text.size()), 0, &library_);
        if (rc == 0) rc = ops_->connect_library(vector(), library_);
        if (rc != 0) {
            std::fprintf(stderr, "the library did not connect: %s\n", standin::status_message(rc).c_str());
            return;
        }
        connected_ = true;
    }
    ~driver_session() {
        if (connected_) ops_->disconnect_library(vector(), library_);
        if (library_) ops_->release_library(vector(), library_);
        if (module_) standin::shutdown_engine(request_.vector, module_);
        if (host_started_) standin::host_stop();
    }
    driver_session(const driver_session&) = delete;
    driver_session& operator=(const driver_session&) = delete;

    bool ok() const { return connected_; }
    dbms_vector* vector() const { return request_.vector; }
    const engine_interface_ops* ops() const { return ops_; }
    conn_block* library() const { return library_; }

    // The table read through the road with the data-set options given: the
    // open, a next_row per row, the host reading two values of each row,
    // the close. At most `limit` rows when it is positive.
    read_figures read(const std::string& table, const std::string& dataset, long limit = 0) {
        read_figures f;
        read_request request{};
        request.table = table.data();
        request.table_length = static_cast<int32_t>(table.size());
        request.dataset_options = dataset.data();
        request.dataset_length = static_cast<int32_t>(dataset.size());
        const auto start = std::chrono::steady_clock::now();
        table_cursor* cursor = nullptr;
        int32_t rc = ops_->open_table(vector(), library_, &request, &cursor);
        if (rc != 0) {
            std::fprintf(stderr, "open of %s: %s\n", table.c_str(), standin::status_message(rc).c_str());
            return f;
        }
        const table_column* columns = cursor->ctx->table->columns;
        const int32_t id_at = columns[0].value_offset, born_at = columns[6].value_offset;
        while (limit <= 0 || f.rows < limit) {
            rc = ops_->next_row(vector(), cursor);
            if (rc != 0) break;
            const auto* row = static_cast<const char*>(cursor->row);
            double id, born;
            std::memcpy(&id, row + id_at, sizeof id);
            std::memcpy(&born, row + born_at, sizeof born);
            f.checksum += id;
            f.touched += born;
            ++f.rows;
        }
        const int32_t closed = ops_->close_table(vector(), cursor);
        if ((rc == X_WEOF || (rc == 0 && limit > 0)) && closed == 0) f.seconds = seconds_since(start);
        else std::fprintf(stderr, "read of %s: %s\n", table.c_str(), standin::status_message(rc ? rc : closed).c_str());
        return f;
    }

private:
    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    conn_block* library_ = nullptr;
    bool host_started_ = false;
    bool connected_ = false;
};

// Which reads run: all, compared, or one side alone on one data source for
// a profiler to look at.
enum class profile { none, driver, raw, alike };

struct settings {
    long rows = 1'000'000;
    int rounds = 5;
    profile only = profile::none;
    source profiled = source::postgresql;
};

inline bool parse(int argc, char** argv, settings* s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            s->rows = 20'000;
            s->rounds = 1;
        } else if (a == "--rows" && i + 1 < argc) {
            s->rows = std::atol(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            s->rounds = std::atoi(argv[++i]);
        } else if (a == "--profile" && i + 1 < argc) {
            const std::string side = argv[++i];
            if (side == "driver") s->only = profile::driver;
            else if (side == "raw") s->only = profile::raw;
            else if (side == "alike") s->only = profile::alike;
            else return false;
        } else if (a == "--source" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name != "postgresql" && name != "sqlite") return false;
            s->profiled = name == "sqlite" ? source::sqlite : source::postgresql;
        } else {
            return false;
        }
    }
    return s->rows > 0 && s->rounds > 0;
}

struct comparison {
    double driver_seconds = -1, raw_seconds = -1;
    long rows = 0;
    double alike_seconds = -1;  // the like-for-like raw loop, where it ran
};

// The driver's read against the raw loops over one table, in rounds after
// one unmeasured round of each, each round in another order; medians. Each
// read must see every row with the same values.
inline comparison compare(driver_session& driver, raw_connection& link, const std::string& table,
                          const std::string& dataset, long array_rows, const settings& s) {
    comparison out;
    const reader_binding binding = binding_of(link);
    const auto read_side = [&](int side) {
        return side == 0 ? driver.read(table, dataset)
                         : side == 1 ? raw_read(link, table, array_rows) : raw_read_alike(link, table, array_rows, binding);
    };
    std::vector<double> times[3];
    read_figures warm[3];
    for (int side = 0; side < 3; ++side) {
        warm[side] = read_side(side);
        if (warm[side].seconds < 0) return out;
    }
    if (warm[0].rows != s.rows || warm[1].rows != s.rows || warm[2].rows != s.rows ||
        warm[0].checksum != warm[1].checksum || warm[0].checksum != warm[2].checksum ||
        warm[1].touched != warm[2].touched) {
        std::fprintf(stderr, "the reads differ: %ld, %ld and %ld rows, checksums %.0f, %.0f and %.0f\n", warm[0].rows,
                     warm[1].rows, warm[2].rows, warm[0].checksum, warm[1].checksum, warm[2].checksum);
        return out;
    }
    for (int r = 0; r < s.rounds; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int side = (r + k) % 3;
            const read_figures f = read_side(side);
            if (f.seconds < 0) return out;
            times[side].push_back(f.seconds);
        }
    }
    out.driver_seconds = median(times[0]);
    out.raw_seconds = median(times[1]);
    out.alike_seconds = median(times[2]);
    out.rows = s.rows;
    return out;
}

inline void print_comparison(const char* source_name, const char* driver_label, const char* raw_label,
                             const comparison& c) {
    std::printf("%-10s %-44s %10.0f rows/s  %8.3f s\n", source_name, driver_label, c.rows / c.driver_seconds,
                c.driver_seconds);
    std::printf("%-10s %-44s %10.0f rows/s  %8.3f s\n", source_name, raw_label, c.rows / c.raw_seconds, c.raw_seconds);
    if (c.alike_seconds > 0)
        std::printf("%-10s %-44s %10.0f rows/s  %8.3f s\n", source_name, (std::string(raw_label) + ", like-for-like").c_str(),
                    c.rows / c.alike_seconds, c.alike_seconds);
    std::printf("%-10s driver / raw %.4f\n", source_name, c.driver_seconds / c.raw_seconds);
    if (c.alike_seconds > 0)
        std::printf("%-10s driver / raw like-for-like %.4f\n", source_name, c.driver_seconds / c.alike_seconds);
}

// What one comparison program reads and how it names the figures.
struct comparison_plan {
    const char* program;
    const char* table;
    const char* dataset;  // the driver's data-set options
    long array_rows;      // of the raw loop; 1: SQLFetch
    const char* driver_label;
    const char* raw_label;
    const char* goal;        // driver / raw
    const char* goal_alike;  // driver / raw like-for-like
};

inline void keep_odbc_installer_loaded();

// One side's reads alone, each timed; false when a read failed.
inline bool profile_reads(driver_session& driver, raw_connection& reader, const comparison_plan& p,
                          const settings& s) {
    const reader_binding binding = binding_of(reader);
    static constexpr const char* names[] = {"", "driver", "raw", "like-for-like raw"};
    for (int r = 0; r < s.rounds; ++r) {
        const read_figures f = s.only == profile::driver ? driver.read(p.table, p.dataset)
                               : s.only == profile::raw  ? raw_read(reader, p.table, p.array_rows)
                                                         : raw_read_alike(reader, p.table, p.array_rows, binding);
        if (f.seconds < 0 || f.rows != s.rows) return false;
        std::printf("%s read %d: %ld rows in %.3f s\n", names[static_cast<int>(s.only)], r + 1, f.rows, f.seconds);
    }
    return true;
}

struct ratios {
    double raw = 0;    // driver / raw
    double alike = 0;  // driver / raw like-for-like
};

// The comparison on one data source, in a scratch table made for the run;
// false when a step failed.
inline bool measure_source(const comparison_plan& p, source kind, const settings& s, ratios* out) {
    const auto d = find_source(kind);
    if (!d) {
        std::fprintf(stderr, "%s: the %s data source is not set up (source the test environment)\n", p.program,
                     kind == source::sqlite ? "SQLite" : "PostgreSQL");
        return false;
    }
    raw_connection link(*d);
    if (!link.ok() || !make_table(link, kind, p.table, s.rows)) return false;
    bool done = false;
    {
        // Every reader ends its transactions before the table is dropped.
        driver_session driver(*d);
        raw_connection reader(*d, commit_mode::manual);
        if (driver.ok() && reader.ok() && s.only != profile::none) {
            done = profile_reads(driver, reader, p, s);
        } else if (driver.ok() && reader.ok()) {
            const comparison c = compare(driver, reader, p.table, p.dataset, p.array_rows, s);
            if (c.driver_seconds > 0 && c.raw_seconds > 0 && c.alike_seconds > 0) {
                print_comparison(d->name.c_str(), p.driver_label, p.raw_label, c);
                out->raw = c.driver_seconds / c.raw_seconds;
                out->alike = c.driver_seconds / c.alike_seconds;
                done = true;
            }
        }
    }
    link.run(std::string("DROP TABLE ") + p.table);
    return done;
}

// main of a comparison program: SQLite, then PostgreSQL; the last line is
// the larger like-for-like ratio of the two.
inline int comparison_main(int argc, char** argv, const comparison_plan& p) {
    settings s;
    if (!parse(argc, argv, &s)) {
        std::fprintf(stderr,
                     "usage: %s [--quick] [--rows N] [--rounds R] [--profile driver|raw|alike [--source "
                     "postgresql|sqlite]]\n",
                     p.program);
        return 2;
    }
    keep_odbc_installer_loaded();
    if (s.only != profile::none) {
        ratios unused;
        return measure_source(p, s.profiled, s, &unused) ? 0 : 1;
    }
    std::printf("rows %ld, rounds %d, 8 columns (2 integers, a double, a numeric, 2 character, a date, a timestamp)\n",
                s.rows, s.rounds);
    ratios lite, pg;
    if (!measure_source(p, source::sqlite, s, &lite)) return 1;
    if (!measure_source(p, source::postgresql, s, &pg)) return 1;
    std::printf("goal on PostgreSQL and SQLite: driver / raw <= %s, driver / raw like-for-like <= %s\n", p.goal,
                p.goal_alike);
    std::printf("ratio %.4f\n", std::max(lite.alike, pg.alike));
    return 0;
}

// The SQLite driver caches the ini files in libodbcinst; keeping that
// library mapped keeps the cache reachable when the driver unloads.
inline void keep_odbc_installer_loaded() { dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE); }

inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The command line of the data source's own client loading the CSV file
// `path` (its first line a header when `header`) into `table`: psql's
// \copy, mariadb's LOAD DATA LOCAL INFILE, sqlite3's .import.
inline std::string client_load_command(source kind, const data_source& d, const std::string& path, const std::string& table,
                                       bool header) {
    const auto dir_of = [](const char* file) {
        const std::string f = file ? file : "";
        return f.substr(0, f.rfind('/') + 1);
    };
    if (kind == source::sqlite) {
        const char* db = std::getenv("KESTRION_TEST_SQLITE_DB");
        return "sqlite3 " + shell_quoted(db ? db : "") + " " + shell_quoted(".mode csv") + " " +
               shell_quoted(std::string(".import ") + (header ? "--skip 1 " : "") + path + " " + table);
    }
    if (kind == source::mariadb) {
        const char* cnf = std::getenv("KESTRION_TEST_MARIA_CLIENT_CNF");
        return "mariadb --defaults-file=" + shell_quoted(cnf ? cnf : "") + " --local-infile=1 kestrion -e " +
               shell_quoted("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table +
                            " FIELDS TERMINATED BY ','" + (header ? " IGNORE 1 LINES" : "") +
                            " (id, qty, price, amount, name, code, born, stamp)");
    }
    std::ifstream port_file(dir_of(std::getenv("KESTRION_TEST_PG_PWD_FILE")) + "pg_port");
    std::string port;
    port_file >> port;
    return "PGPASSWORD=" + shell_quoted(d.pwd) + " psql -X -q -h 127.0.0.1 -p " + port + " -U " + d.uid +
           " -d kestrion -c " + shell_quoted("\\copy " + table + " FROM '" + path + "' WITH (FORMAT csv" + (header ? ", HEADER true" : "") + ")");
}

}  // namespace readbench

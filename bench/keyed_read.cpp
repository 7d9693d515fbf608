// keyed_read: 5,000 keys read through the driver's keyed road (keyed_open,
// then a keyed_seek and the rows of each key) on a 1,000,000-row PostgreSQL
// table with a primary key, against a raw loop of the same prepared SELECT
// with the key bound as an integer. Medians of alternating rounds; the last
// line is "ratio <driver time / raw time>" (goal: at most 1.5). A key bound
// as a double makes PostgreSQL scan the table for every key.
//
//   keyed_read [--quick] [--rows N] [--keys K] [--rounds R]
//
// The data source is the PostgreSQL one of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include <cmath>
#include <random>

#include "bench/read_bench.h"

namespace {

constexpr const char* TABLE = "kstb_keyed_read";

struct settings {
    long rows = 1'000'000;
    long keys = 5'000;
    int rounds = 3;
};

bool parse(int argc, char** argv, settings* s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            s->rows = 20'000;
            s->keys = 500;
            s->rounds = 1;
        } else if (a == "--rows" && i + 1 < argc) {
            s->rows = std::atol(argv[++i]);
        } else if (a == "--keys" && i + 1 < argc) {
            s->keys = std::atol(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            s->rounds = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return s->rows > 0 && s->keys > 0 && s->rounds > 0;
}

// The table as the data source makes it, kept between runs when it already
// holds the rows asked for.
bool make_table(readbench::raw_connection& link, long rows) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string count = "SELECT count(*) FROM " + std::string(TABLE);
    SQLBIGINT have = -1;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(count.data()), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLBindCol(s, 1, SQL_C_SBIGINT, &have, 0, &ind)))
        (void)SQLFetch(s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (have == rows) return true;
    const std::string n = std::to_string(rows);
    return link.run(std::string("DROP TABLE IF EXISTS ") + TABLE) &&
           link.run(std::string("CREATE TABLE ") + TABLE +
                    " (id INTEGER PRIMARY KEY, qty BIGINT, price DOUBLE PRECISION, name VARCHAR(24))") &&
           link.run(std::string("INSERT INTO ") + TABLE +
                    " SELECT i, i * 7, i * 1.5, 'name ' || i FROM generate_series(1, " + n + ") AS g(i)") &&
           link.run(std::string("ANALYZE ") + TABLE);
}

struct figures {
    double seconds = -1;  // negative: the read failed
    long rows = 0;
    double checksum = 0;  // the sum of qty over the rows read
};

// The raw loop: the SELECT the keyed road prepares, the key bound as an
// integer, one execute and the fetches of its rows per key.
figures raw_keys(readbench::raw_connection& link, const std::vector<long>& keys) {
    figures f;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc(), &s);
    std::string sql = std::string("SELECT * FROM ") + TABLE + " WHERE id = ?";
    SQLBIGINT key = 0;
    double id = 0, qty = 0, price = 0;
    char name[25];
    SQLLEN ind[4];
    const auto start = std::chrono::steady_clock::now();
    bool ok = SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 10, 0, &key, 0, nullptr)) &&
              SQL_SUCCEEDED(SQLBindCol(s, 1, SQL_C_DOUBLE, &id, 8, &ind[0])) &&
              SQL_SUCCEEDED(SQLBindCol(s, 2, SQL_C_DOUBLE, &qty, 8, &ind[1])) &&
              SQL_SUCCEEDED(SQLBindCol(s, 3, SQL_C_DOUBLE, &price, 8, &ind[2])) &&
              SQL_SUCCEEDED(SQLBindCol(s, 4, SQL_C_CHAR, name, sizeof name, &ind[3]));
    for (size_t k = 0; ok && k < keys.size(); ++k) {
        key = keys[k];
        ok = SQL_SUCCEEDED(SQLExecute(s));
        SQLRETURN rc;
        while (ok && SQL_SUCCEEDED(rc = SQLFetch(s))) {
            f.checksum += qty;
            ++f.rows;
        }
        ok = ok && rc == SQL_NO_DATA && SQL_SUCCEEDED(SQLFreeStmt(s, SQL_CLOSE));
    }
    if (ok) f.seconds = readbench::seconds_since(start);
    else std::fprintf(stderr, "raw keyed read: %s\n", readbench::message_of(SQL_HANDLE_STMT, s).c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return f;
}

const table_column* column_named(const table_cursor* cursor, const char* name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i) {
        const table_column& c = t->columns[i];
        if (c.name && std::string(c.name, static_cast<size_t>(c.name_length)) == name) return &c;
    }
    return nullptr;
}

// The driver's keyed road: one open with the key column, a seek and the
// rows of each key, the close.
figures driver_keys(readbench::driver_session& driver, const std::vector<long>& keys) {
    figures f;
    static const char* const key_columns[] = {"id"};
    keyed_open_request request{};
    request.table.table = TABLE;
    request.table.table_length = static_cast<int32_t>(std::strlen(TABLE));
    request.key_columns = key_columns;
    request.key_count = 1;
    const auto start = std::chrono::steady_clock::now();
    table_cursor* cursor = nullptr;
    int32_t rc = driver.ops()->keyed_open(driver.vector(), driver.library(), &request, &cursor);
    if (rc != 0) {
        std::fprintf(stderr, "keyed open of %s: %s\n", TABLE, standin::status_message(rc).c_str());
        return f;
    }
    const table_column* qty = column_named(cursor, "qty");
    for (size_t k = 0; rc == 0 && qty && k < keys.size(); ++k) {
        const double key = static_cast<double>(keys[k]);
        rc = driver.ops()->keyed_seek(driver.vector(), cursor, &key);
        while (rc == 0 && (rc = driver.ops()->next_row(driver.vector(), cursor)) == 0) {
            double v;
            std::memcpy(&v, static_cast<const char*>(cursor->current_row) + qty->value_offset, sizeof v);
            f.checksum += v;
            ++f.rows;
        }
        if (rc == X_WEOF) rc = 0;
    }
    const int32_t closed = driver.ops()->close_table(driver.vector(), cursor);
    if (rc == 0 && closed == 0 && qty) f.seconds = readbench::seconds_since(start);
    else std::fprintf(stderr, "keyed read of %s: %s\n", TABLE, standin::status_message(rc ? rc : closed).c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    if (!parse(argc, argv, &s)) {
        std::fprintf(stderr, "usage: keyed_read [--quick] [--rows N] [--keys K] [--rounds R]\n");
        return 2;
    }
    const auto d = readbench::find_source(readbench::source::postgresql);
    if (!d) {
        std::fprintf(stderr, "keyed_read: the PostgreSQL data source of tools/test-env is not set up\n");
        return 1;
    }
    readbench::raw_connection link(*d);
    if (!link.ok() || !make_table(link, s.rows)) return 1;
    readbench::driver_session driver(*d);
    if (!driver.ok()) return 1;

    // Keys spread over the table, a few of them past its end.
    std::mt19937 random(20260407);
    std::vector<long> keys(static_cast<size_t>(s.keys));
    for (long& k : keys) k = static_cast<long>(random() % static_cast<unsigned long>(s.rows + s.rows / 100)) + 1;

    const figures warm_driver = driver_keys(driver, keys), warm_raw = raw_keys(link, keys);
    if (warm_driver.seconds < 0 || warm_raw.seconds < 0) return 1;
    if (warm_driver.rows != warm_raw.rows || warm_driver.checksum != warm_raw.checksum) {
        std::fprintf(stderr, "the reads differ: %ld and %ld rows, checksums %.0f and %.0f\n", warm_driver.rows,
                     warm_raw.rows, warm_driver.checksum, warm_raw.checksum);
        return 1;
    }
    std::vector<double> driver_times, raw_times;
    for (int r = 0; r < s.rounds; ++r) {
        const bool driver_first = r % 2 == 0;
        const figures a = driver_first ? driver_keys(driver, keys) : raw_keys(link, keys);
        const figures b = driver_first ? raw_keys(link, keys) : driver_keys(driver, keys);
        if (a.seconds < 0 || b.seconds < 0) return 1;
        driver_times.push_back(driver_first ? a.seconds : b.seconds);
        raw_times.push_back(driver_first ? b.seconds : a.seconds);
    }
    const double driver_seconds = readbench::median(driver_times), raw_seconds = readbench::median(raw_times);
    std::printf("table %s: %ld rows, %ld keys (%ld rows found), %d rounds\n", TABLE, s.rows, s.keys, warm_raw.rows,
                s.rounds);
    std::printf("driver keyed read        %10.0f keys/s  %8.3f s\n", s.keys / driver_seconds, driver_seconds);
    std::printf("raw prepared SELECT      %10.0f keys/s  %8.3f s\n", s.keys / raw_seconds, raw_seconds);
    std::printf("goal: ratio at most 1.5\n");
    std::printf("ratio %.4f\n", driver_seconds / raw_seconds);
    return 0;
}

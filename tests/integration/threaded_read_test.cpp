// The host's threaded read on the real drivers: the partitions of every
// thread count and both connection modes together are exactly the table
// (NULLs, negative values and the smallest integer in the partition
// column), the values arrive converted, reads that cannot be partitioned
// are declined and read unthreaded, a shared library connection gets
// its access mode back, and a read thread that cannot be made fails the
// read without leaving the others waiting; threads that connect and
// disconnect at once, beside a library connecting on another thread, take
// turns inside the drivers.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/driver_records.h"
#include "engine/query/threaded_read.h"
#include "host/host_services.h"
#include "host/threaded_read.h"
#include "platform/host/standin.h"
#include "tests/integration/locale_watch.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/engine_session.h"
#include "tests/support/native_client.h"

namespace {

using testenv::source;

constexpr int ROWS = 2000;

std::string table_name(const char* stem) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::string(stem) + std::to_string(std::hash<std::string>{}(test) % 1000000);
}

// id 1..ROWS; k nullable with NULLs, negatives and both ends of INTEGER;
// c the id as text; d a date that moves with the id.
std::vector<std::string> table_sql(const std::string& name) {
    return {"DROP TABLE IF EXISTS " + name,
            "CREATE TABLE " + name + " (id BIGINT NOT NULL, k INT, c CHAR(8), d DATE)",
            "INSERT INTO " + name + " SELECT g, CASE WHEN g % 7 = 0 THEN NULL WHEN g = 1 THEN -2147483648 "
            "WHEN g = 2 THEN 2147483647 WHEN g % 2 = 0 THEN -g ELSE g END, 'r' || g, DATE '2000-01-01' + (g % 400) "
            "FROM generate_series(1, " + std::to_string(ROWS) + ") g"};
}

// Collects the rows the read hands on; the sink is called one block at a
// time, so it needs no lock of its own.
struct collected {
    int32_t id_at = -1, c_at = -1, d_at = -1;
    std::vector<int64_t> ids;
    std::vector<int32_t> partitions;
    int64_t bad_values = 0;

    static void described(void* arg, const table_cursor* cursor) {
        auto* self = static_cast<collected*>(arg);
        const table_desc* t = cursor->ctx->table;
        for (int32_t i = 0; i < t->visible_count; ++i) {
            const std::string name(t->columns[i].name, static_cast<size_t>(t->columns[i].name_length));
            if (name == "id") self->id_at = t->columns[i].value_offset;
            if (name == "c") self->c_at = t->columns[i].value_offset;
            if (name == "d") self->d_at = t->columns[i].value_offset;
        }
    }
    static bool sink(void* arg, int32_t partition, const void* rows, int32_t count, int64_t stride) {
        auto* self = static_cast<collected*>(arg);
        for (int32_t r = 0; r < count; ++r) {
            const auto* row = static_cast<const char*>(rows) + r * stride;
            double id, d;
            std::memcpy(&id, row + self->id_at, sizeof id);
            std::memcpy(&d, row + self->d_at, sizeof d);
            const auto n = static_cast<int64_t>(id);
            self->ids.push_back(n);
            self->partitions.push_back(partition);
            std::string expected_c = "r" + std::to_string(n);
            expected_c.resize(8, ' ');
            // 2000-01-01 is day 14610; the table adds id % 400 days.
            if (std::string(row + self->c_at, 8) != expected_c || d != 14610.0 + static_cast<double>(n % 400))
                ++self->bad_values;
        }
        return true;
    }
};

struct read_outcome {
    int32_t rc;
    threaded_read_result result;
};

read_outcome read_threaded(readroad::library_session& s, const std::string& table, int32_t threads, collected& out,
                           uint32_t flags = 0) {
    threaded_read_request request{};
    request.read.table = table.c_str();
    request.read.table_length = static_cast<int32_t>(table.size());
    request.read.flags = flags;
    request.threads = threads;
    request.sink = &collected::sink;
    request.described = &collected::described;
    request.sink_arg = &out;
    read_outcome o{};
    o.rc = s.ops()->threaded_read(s.vector(), s.library(), &request, &o.result);
    return o;
}

void expect_every_row_once(const collected& got) {
    std::vector<int64_t> ids = got.ids;
    std::sort(ids.begin(), ids.end());
    std::vector<int64_t> expected(ROWS);
    for (int i = 0; i < ROWS; ++i) expected[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(ids, expected) << "a row lost or read twice";
    EXPECT_EQ(got.bad_values, 0);
}

TEST(ThreadedRead, PartitionsTogetherAreExactlyTheTable) {
    watchdog guard{std::chrono::seconds(240)};
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = table_name("thr_all_");
        for (const char* mode : {"", "CONNECTION=SHARED"}) {
            readroad::library_session s;
            ASSERT_EQ(s.connect(d, std::string("READBUFF=64 ") + mode), 0);
            s.run_sql(d, table_sql(table));
            for (int32_t threads : {1, 2, 4, 8}) {
                SCOPED_TRACE(std::string(mode) + " threads " + std::to_string(threads));
                collected got;
                const read_outcome o = read_threaded(s, table, threads, got);
                ASSERT_EQ(o.rc, 0) << o.result.message;
                EXPECT_EQ(o.result.threads, threads);
                EXPECT_EQ(o.result.rows, ROWS);
                expect_every_row_once(got);
                // The NULLs of the partition column belong to partition 0.
                for (size_t i = 0; i < got.ids.size(); ++i)
                    if (got.ids[i] % 7 == 0) {
                        EXPECT_EQ(got.partitions[i], 0) << "id " << got.ids[i];
                    }
            }
            s.disconnect();
            s.run_sql(d, {"DROP TABLE " + table});
        }
    });
}

TEST(ThreadedRead, OneRowPerFetchWithoutReadbuff) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(d, source::pg_unicode);
    const std::string table = table_name("thr_one_");
    readroad::library_session s;
    ASSERT_EQ(s.connect(d), 0);
    s.run_sql(d, table_sql(table));
    collected got;
    const read_outcome o = read_threaded(s, table, 3, got);
    ASSERT_EQ(o.rc, 0) << o.result.message;
    EXPECT_EQ(o.result.threads, 3);
    expect_every_row_once(got);
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

// Reads the set-up cannot partition are declined, and the host reads them
// unthreaded: no MOD and ABS (SQLite), only varying columns requested, or
// no column to partition by (an approximate number only).
TEST(ThreadedRead, DeclinedReadsAreReadUnthreaded) {
    watchdog guard{std::chrono::seconds(120)};
    struct decline_case {
        source kind;
        const char* create;
        uint32_t flags;
        int32_t decline;
    };
    const decline_case cases[] = {
        {source::sqlite, "(id BIGINT NOT NULL, k INT, c CHAR(8), d DATE)", 0, YOT_NO_PARTITION_COLUMN},
        {source::pg_unicode, "(id BIGINT NOT NULL, k INT, c VARCHAR(8), d DATE)", READREQ_VARYING, YOT_PARTITION_REFUSED},
        {source::pg_unicode, "(id BIGINT NOT NULL, k REAL, c CHAR(8), d DATE)", 0, YOT_NO_PARTITION_COLUMN},
    };
    for (const decline_case& dc : cases) {
        SCOPED_TRACE(dc.create);
        auto found = testenv::find(dc.kind);
        if (!found) {
            if (testenv::in_ci()) ADD_FAILURE() << "data source missing";
            continue;
        }
        const testenv::dsn_info& d = *found;
        const std::string table = table_name("thr_dec_");
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        std::vector<std::string> sql = {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " " + dc.create};
        for (int g = 1; g <= 20; ++g)
            sql.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(g) + ", " + std::to_string(g) +
                          ", 'r" + std::to_string(g) + "', '2000-01-01')");
        s.run_sql(d, sql);
        collected got;
        const read_outcome o = read_threaded(s, table, 4, got, dc.flags);
        EXPECT_EQ(o.rc, 0) << o.result.message;
        EXPECT_EQ(o.result.decline, dc.decline);
        EXPECT_EQ(o.result.threads, 0);
        EXPECT_EQ(o.result.rows, 20);
        s.disconnect();
        s.run_sql(d, {"DROP TABLE " + table});
    }
}

// Eight threads connect at once and disconnect at once, twenty times, while
// another thread connects and disconnects a second library of the same data
// source: every read is whole and every connect stands. psqlODBC's connect sets the process locale;
// connects that overlapped there read a locale name another thread freed
// (AddressSanitizer and ThreadSanitizer see it when it strikes; the locale
// watch sees every two connects at once).
TEST(ThreadedRead, ConnectsAndDisconnectsOfManyThreadsTakeTurns) {
    watchdog guard{std::chrono::seconds(300)};
    constexpr int32_t THREADS = 8;
    constexpr int ROUNDS = 20;
    constexpr int TABLE_ROWS = 64;
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const locale_watch watch;
        const std::string table = table_name("thr_turns_");
        readroad::library_session s;
        ASSERT_EQ(s.connect(d, "READBUFF=16"), 0);
        std::string values;
        for (int g = 1; g <= TABLE_ROWS; ++g) values += (g > 1 ? ", (" : "(") + std::to_string(g) + ")";
        s.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INT NOT NULL)",
                      "INSERT INTO " + table + " VALUES " + values});
        const std::string other_options = readroad::libname_options(d, "CONNECTION=UNIQUE");
        conn_block* other = nullptr;
        ASSERT_EQ(s.ops()->library_options(s.vector(), other_options.data(),
                                           static_cast<int32_t>(other_options.size()), 0, &other),
                  0);
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            int32_t other_connect = -1, other_disconnect = -1;
            std::thread beside([&] {
                other_connect = s.ops()->connect_library(s.vector(), other);
                if (other_connect == 0) other_disconnect = s.ops()->disconnect_library(s.vector(), other);
            });
            struct ids_of {
                int32_t id_at = -1;
                std::vector<int64_t> ids;
                static void described(void* arg, const table_cursor* cursor) {
                    static_cast<ids_of*>(arg)->id_at = cursor->ctx->table->columns[0].value_offset;
                }
                static bool sink(void* arg, int32_t, const void* rows, int32_t count, int64_t stride) {
                    auto* self = static_cast<ids_of*>(arg);
                    for (int32_t r = 0; r < count; ++r) {
                        double id;
                        std::memcpy(&id, static_cast<const char*>(rows) + r * stride + self->id_at, sizeof id);
                        self->ids.push_back(static_cast<int64_t>(id));
                    }
                    return true;
                }
            } got;
            threaded_read_request request{};
            request.read.table = table.c_str();
            request.read.table_length = static_cast<int32_t>(table.size());
            request.threads = THREADS;
            request.sink = &ids_of::sink;
            request.described = &ids_of::described;
            request.sink_arg = &got;
            threaded_read_result result{};
            const int32_t rc = s.ops()->threaded_read(s.vector(), s.library(), &request, &result);
            beside.join();
            ASSERT_EQ(rc, 0) << result.message;
            EXPECT_EQ(result.threads, THREADS);
            EXPECT_EQ(other_connect, 0);
            EXPECT_EQ(other_disconnect, 0);
            std::sort(got.ids.begin(), got.ids.end());
            std::vector<int64_t> expected(TABLE_ROWS);
            for (int i = 0; i < TABLE_ROWS; ++i) expected[static_cast<size_t>(i)] = i + 1;
            ASSERT_EQ(got.ids, expected);
        }
        EXPECT_EQ(watch.overlaps(), 0) << "connects set the process locale at the same time";
        s.ops()->release_library(s.vector(), other);
        s.disconnect();
        s.run_sql(d, {"DROP TABLE " + table});
    });
}

// In the shared mode the first thread makes the library's connection read
// only; the end of the read gives it its access mode back, so the library
// can write again.
TEST(ThreadedRead, SharedConnectionGetsItsAccessModeBack) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(d, source::pg_unicode);
    const std::string table = table_name("thr_acc_");
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "CONNECTION=SHARED READBUFF=100"), 0);
    s.run_sql(d, table_sql(table));
    const auto* record = static_cast<const dbconstr*>(s.library()->pdbconstr);
    ASSERT_NE(record, nullptr);
    SQLUINTEGER mode = 99;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(record->hdbc, SQL_ATTR_ACCESS_MODE, &mode, 0, nullptr)));
    ASSERT_EQ(mode, SQL_MODE_READ_WRITE);
    collected got;
    const read_outcome o = read_threaded(s, table, 2, got);
    ASSERT_EQ(o.rc, 0) << o.result.message;
    mode = 99;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(record->hdbc, SQL_ATTR_ACCESS_MODE, &mode, 0, nullptr)));
    EXPECT_EQ(mode, SQL_MODE_READ_WRITE);
    const std::string insert = "INSERT INTO " + table + " VALUES (0, 0, 'x', DATE '2000-01-01')";
    EXPECT_EQ(s.ops()->pass_through(s.vector(), s.library(), insert.data(), static_cast<int32_t>(insert.size())), 0);
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

// Every host object the calling thread makes for a threaded read fails in
// turn (the pool's start and end events and its threads among them): the
// read returns, fails before any partition delivers a row, and leaves no
// thread behind; the library reads again afterwards.
TEST(ThreadedRead, AFailedThreadStartEndsTheRead) {
    watchdog guard{std::chrono::seconds(240)};
    KST_REQUIRE_DSN(d, source::pg_unicode);
    const std::string table = table_name("thr_start_");
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "READBUFF=100"), 0);
    s.run_sql(d, table_sql(table));
    constexpr int32_t THREADS = 4;
    const int64_t misuse_before = standin::misuse_count();
    const int64_t before = standin::objects_made();
    {
        collected got;
        ASSERT_EQ(read_threaded(s, table, THREADS, got).rc, 0);
    }
    const int64_t made = standin::objects_made() - before;
    ASSERT_GE(made, 2 * THREADS + 1) << "the pool makes a start event, and an end event and a thread per partition";
    int failed_starts = 0;
    for (int64_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("object " + std::to_string(n));
        collected got;
        standin::fail_object(n);
        const read_outcome o = read_threaded(s, table, THREADS, got);
        standin::fail_object(0);
        if (o.rc == 0) {
            expect_every_row_once(got);
            continue;
        }
        EXPECT_EQ(o.result.rows, 0) << "a partition was read before the read failed";
        EXPECT_TRUE(got.ids.empty());
        if (o.rc == X_ENOMEM) ++failed_starts;
    }
    EXPECT_GE(failed_starts, 2 * THREADS + 1);
    EXPECT_EQ(standin::misuse_count(), misuse_before) << "a read thread outlived its read";
    collected got;
    const read_outcome o = read_threaded(s, table, THREADS, got);
    ASSERT_EQ(o.rc, 0) << o.result.message;
    expect_every_row_once(got);
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

// Dates the host cannot hold come as missing values from every thread, and
// the open's close reports them once, with the count of all partitions.
TEST(ThreadedRead, DatesOutsideTheCalendarAreCountedOverAllThreads) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(d, source::pg_ansi);
    const std::string table = table_name("thr_cal_");
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "READBUFF=4"), 0);
    s.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INT NOT NULL, d DATE)",
                  "INSERT INTO " + table + " SELECT g, CASE WHEN g % 3 = 0 THEN DATE '1500-06-15' ELSE DATE "
                  "'2000-01-01' END FROM generate_series(1, 30) g"});
    struct missing_dates {
        int32_t d_at = -1;
        int64_t missing = 0;
        std::mutex lock;
        static void described(void* arg, const table_cursor* cursor) {
            const table_desc* t = cursor->ctx->table;
            for (int32_t i = 0; i < t->visible_count; ++i)
                if (t->columns[i].name_length == 1 && t->columns[i].name[0] == 'd')
                    static_cast<missing_dates*>(arg)->d_at = t->columns[i].value_offset;
        }
        static bool sink(void* arg, int32_t, const void* rows, int32_t count, int64_t stride) {
            auto* self = static_cast<missing_dates*>(arg);
            const std::lock_guard<std::mutex> hold(self->lock);
            for (int32_t r = 0; r < count; ++r) {
                double v;
                std::memcpy(&v, static_cast<const char*>(rows) + r * stride + self->d_at, sizeof v);
                if (std::isnan(v)) ++self->missing;
            }
            return true;
        }
    } got;
    (void)standin::log_take();
    threaded_read_request request{};
    request.read.table = table.c_str();
    request.read.table_length = static_cast<int32_t>(table.size());
    request.threads = 3;
    request.sink = &missing_dates::sink;
    request.described = &missing_dates::described;
    request.sink_arg = &got;
    threaded_read_result result{};
    ASSERT_EQ(s.ops()->threaded_read(s.vector(), s.library(), &request, &result), 0) << result.message;
    EXPECT_EQ(result.threads, 3);
    EXPECT_EQ(got.missing, 10);
    std::string log;
    for (const std::string& line : standin::log_take()) log += line + "\n";
    size_t warnings = 0;
    for (size_t at = log.find("WARNING: Column d: 10 values outside"); at != std::string::npos;
         at = log.find("WARNING: Column d:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

// A change of every row's partition column (id + 1), committed while a
// threaded read runs. The commit waits until partition 0 has delivered
// its first block, and the other partitions wait for the commit before
// their first fetch (their connect and SELECT): the read returns the
// rows of exactly one state of the table.
struct change_during_read {
    static constexpr int32_t THREADS = 4;
    static constexpr int TABLE_ROWS = 2000;
    std::mutex lock;
    std::condition_variable changed;
    bool delivered = false, committed = false;
    int32_t id_at = -1, tag_at = -1;
    std::vector<std::pair<int64_t, int64_t>> rows;  // (id, tag)

    static void described(void* arg, const table_cursor* cursor) {
        auto* self = static_cast<change_during_read*>(arg);
        const table_desc* t = cursor->ctx->table;
        for (int32_t i = 0; i < t->visible_count; ++i) {
            const std::string name(t->columns[i].name, static_cast<size_t>(t->columns[i].name_length));
            if (name == "id") self->id_at = t->columns[i].value_offset;
            if (name == "tag") self->tag_at = t->columns[i].value_offset;
        }
    }
    static bool sink(void* arg, int32_t partition, const void* block, int32_t count, int64_t stride) {
        auto* self = static_cast<change_during_read*>(arg);
        const std::lock_guard hold(self->lock);
        for (int32_t r = 0; r < count; ++r) {
            const char* row = static_cast<const char*>(block) + r * stride;
            double id, tag;
            std::memcpy(&id, row + self->id_at, sizeof id);
            std::memcpy(&tag, row + self->tag_at, sizeof tag);
            self->rows.emplace_back(static_cast<int64_t>(id), static_cast<int64_t>(tag));
        }
        if (partition == 0) self->delivered = true;
        self->changed.notify_all();
        return true;
    }
    static void before_first_fetch(void* arg, int32_t partition) {
        auto* self = static_cast<change_during_read*>(arg);
        if (partition == 0) return;
        std::unique_lock hold(self->lock);
        self->changed.wait(hold, [&] { return self->committed; });
    }

    // The read with the change held open on a connection of its own; the
    // sorted (id, tag) pairs it returned.
    std::vector<std::pair<int64_t, int64_t>> run(readroad::library_session& s, const testenv::dsn_info& d,
                                                 const std::string& table) {
        testenv::odbc_link change(d);
        EXPECT_TRUE(change.ok);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(change.dbc, SQL_ATTR_AUTOCOMMIT,
                                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
        EXPECT_TRUE(change.exec(change.new_stmt(), "UPDATE " + table + " SET id = id + 1"));
        threaded_read_request request{};
        request.read.table = table.c_str();
        request.read.table_length = static_cast<int32_t>(table.size());
        request.threads = THREADS;
        request.sink = &sink;
        request.described = &described;
        request.before_first_fetch = &before_first_fetch;
        request.sink_arg = this;
        threaded_read_result result{};
        int32_t rc = -1;
        std::thread reader([&] { rc = s.ops()->threaded_read(s.vector(), s.library(), &request, &result); });
        {
            std::unique_lock hold(lock);
            changed.wait(hold, [&] { return delivered; });
        }
        EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, change.dbc, SQL_COMMIT)));
        {
            const std::lock_guard hold(lock);
            committed = true;
        }
        changed.notify_all();
        reader.join();
        EXPECT_EQ(rc, 0) << result.message;
        EXPECT_EQ(result.threads, THREADS);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// How many of the rows read are rows of the table before the change, how
// many after it, and whether they are each state whole.
std::string states_read(const std::vector<std::pair<int64_t, int64_t>>& rows) {
    std::vector<std::pair<int64_t, int64_t>> before, after;
    for (int64_t g = 1; g <= change_during_read::TABLE_ROWS; ++g) {
        before.emplace_back(g, g);
        after.emplace_back(g + 1, g);
    }
    int64_t old_rows = 0, new_rows = 0;
    for (const auto& [id, tag] : rows) (id == tag ? old_rows : new_rows) += 1;
    return std::to_string(rows.size()) + " rows, " + std::to_string(old_rows) + " before the change, " +
           std::to_string(new_rows) + " after it" + (rows == before ? ": the state before" : "") +
           (rows == after ? ": the state after" : "");
}

void make_change_table(readroad::library_session& s, const testenv::dsn_info& d, const std::string& table) {
    s.run_sql(d, {"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (id INT NOT NULL, tag INT NOT NULL)"});
    std::string values;
    for (int g = 1; g <= change_during_read::TABLE_ROWS; ++g)
        values += (g > 1 ? ", (" : "(") + std::to_string(g) + ", " + std::to_string(g) + ")";
    s.run_sql(d, {"INSERT INTO " + table + " VALUES " + values});
}

// On PostgreSQL the partitions share the snapshot of the read's start, on
// their own connections and on the shared one alike: the state before the
// change, though all partitions but one read after its commit.
TEST(ThreadedRead, AChangeCommittedDuringTheReadIsInNoPartition) {
    watchdog guard{std::chrono::seconds(240)};
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = table_name("thr_state_");
        for (const char* mode : {"", "CONNECTION=SHARED"}) {
            SCOPED_TRACE(std::string("mode '") + mode + "'");
            readroad::library_session s;
            ASSERT_EQ(s.connect(d, std::string("READBUFF=64 ") + mode), 0);
            make_change_table(s, d, table);
            change_during_read read;
            EXPECT_EQ(states_read(read.run(s, d, table)), "2000 rows, 2000 before the change, 0 after it: the state before");
            s.disconnect();
            const testenv::client_answer after = testenv::client_run(d, "SELECT count(*) FROM " + table + " WHERE id = tag + 1");
            ASSERT_TRUE(after.ok) << after.error;
            EXPECT_EQ(after.rows.at(0).at(0), std::to_string(change_during_read::TABLE_ROWS)) << "the change was not committed";
            s.run_sql(d, {"DROP TABLE " + table});
        }
    });
}

// MariaDB shares no snapshot between connections: each partition reads the
// table as it stands when its SELECT starts, so the partitions that start
// after the commit read the new state and partition 0 the old one. Rows
// of partition 0's old ids come twice, rows whose new id is a multiple of
// the partition count not at all.
TEST(ThreadedRead, OnMariadbAChangeCommittedDuringTheReadShowsInTheLaterPartitions) {
    watchdog guard{std::chrono::seconds(120)};
    KST_REQUIRE_DSN(d, source::mariadb);
    const std::string table = table_name("thr_state_");
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "READBUFF=64"), 0);
    make_change_table(s, d, table);
    change_during_read read;
    const std::vector<std::pair<int64_t, int64_t>> got = read.run(s, d, table);
    std::map<int64_t, int> per_tag;
    for (const auto& [id, tag] : got) ++per_tag[tag];
    for (int64_t tag = 1; tag <= change_during_read::TABLE_ROWS; ++tag) {
        const int expected = tag % change_during_read::THREADS == 0 ? 2 : tag % change_during_read::THREADS == 3 ? 0 : 1;
        EXPECT_EQ(per_tag[tag], expected) << "tag " << tag;
    }
    s.disconnect();
    s.run_sql(d, {"DROP TABLE " + table});
}

}  // namespace

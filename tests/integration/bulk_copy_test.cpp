// The bulk-copy insert end to end: the SQL Server emulation over the real
// PostgreSQL connection, an output open on a connection made for bulk copy,
// and the stand-in's bulk-copy service loading the rows through a second
// ODBC connection in batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/bulk/external_load.h"
#include "engine/query/column_record.h"
#include "host/bulk_copy.h"
#include "host/status_codes.h"
#include "platform/emulate/sqlserver_bulk_copy.h"
#include "platform/emulate/sqlserver_emulation.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/write_real_fixture.h"

namespace {

using testenv::source;

// commit() calls the vector's operation in this slot with the open's stmt_ctx. The batch test
// shows that each call ends a batch that reaches the table before the close.
constexpr int SLOT_DUFORC = 543;
// This is the default number of a column_value. row() copies its eight bytes into the host row,
// and the all-default row of the kinds test expects NULL from it.
constexpr double MISSING = std::numeric_limits<double>::quiet_NaN();
// 2021-03-04 as a host date (days from 1960-01-01) and 10:11:12.345678 that day.
constexpr double DAY = 22343;
// 10:11:12 is 10*3600 + 11*60 + 12 = 36672 seconds into the day, and the fraction holds six digits
// of microseconds.
constexpr double CLOCK = 36672.345678;

// A row cell uses number for a numeric column and text for a character column. The two-argument
// form discards its double, so {0, "alpha"} selects the text form and {} leaves number missing and
// text empty.
struct column_value {
    column_value() = default;
    column_value(double n) : number(n) {}  // NOLINT: a number reads as itself in a row
    column_value(double, std::string t) : text(std::move(t)) {}
    double number = MISSING;
    std::string text;
};
using row_values = std::vector<column_value>;

// A library of the emulated SQL Server with the loader behind the
// bulk-copy service; declared in the order they must go.
class BulkCopy : public ::testing::Test {
protected:
    // The emulation is bound before the session connects, and the bulk-copy service is started
    // before the loader connects to it. side_ is a separate ODBC connection used for DDL and for
    // reading results back. bound_ is set only once the bind succeeds, so TearDown unbinds only
    // then.
    void SetUp() override {
        KST_REQUIRE_DSN(d, source::pg_ansi);
        dsn_ = d;
        ASSERT_EQ(emulate::bind_sqlserver(emulation()), 0);
        bound_ = true;
        ASSERT_EQ(session_.connect(dsn_), 0);
        emulate::serve_bulk_copy();
        std::string error;
        loader_ = emulate::bulk_copy_connect(dsn_.connect_string(), &error);
        ASSERT_NE(loader_, nullptr) << error;
        side_ = std::make_unique<testenv::odbc_link>(dsn_);
        ASSERT_TRUE(side_->ok);
    }
    // Each table recorded by open() or the sweep is dropped through the side link unless
    // KST_KEEP_TABLES is set in the environment. The teardown then undoes SetUp in reverse order.
    void TearDown() override {
        if (!std::getenv("KST_KEEP_TABLES"))
            for (const std::string& t : tables_) side_->exec(side_->new_stmt(), "DROP TABLE IF EXISTS " + t);
        emulate::bulk_copy_disconnect(loader_);
        session_.disconnect();
        if (bound_) emulate::unbind();
    }

    // SetUp calls this to pick the emulation; BulkCopyOldDriver overrides it to describe an older
    // driver.
    virtual emulate::sqlserver_options emulation() const { return {}; }
    const engine_interface_ops* ops() { return session_.ops(); }

    // Any leftover table is dropped first and its name is recorded for TearDown. When the open
    // fails, the EXPECT records the failure and null is returned, so callers assert on it before
    // use.
    stmt_ctx* open(const std::string& table, const std::vector<host_column_spec>& columns,
                   const std::string& dataset = "") {
        side_->exec(side_->new_stmt(), "DROP TABLE IF EXISTS " + table);
        tables_.push_back(table);
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), dataset.data(),
                               static_cast<int32_t>(dataset.size()), columns.data(),
                               static_cast<int32_t>(columns.size()), 0};
        stmt_ctx* out = nullptr;
        EXPECT_EQ(ops()->bulk_copy_open(session_.vector(), session_.library(), &spec, loader_, &out), 0);
        return out;
    }
    // Fills the host row (numbers as doubles, characters blank-padded) and
    // hands it to the driver; the host row's bytes must come back untouched.
    int32_t row(stmt_ctx* ctx, const row_values& values) {
        // A numeric cell gets the double's eight bytes. A character cell is blank-filled to
        // value_length and then takes at most that many bytes of text, so "omega wi" exactly fills
        // a width of 8 and "" leaves only blanks.
        auto* host = static_cast<char*>(ctx->host_row);
        for (size_t k = 0; k < values.size(); ++k) {
            const table_column& t = ctx->table->columns[k];
            if (t.host_kind == HOST_KIND_NUMERIC) {
                std::memcpy(host + t.value_offset, &values[k].number, 8);
            } else {
                std::memset(host + t.value_offset, ' ', static_cast<size_t>(t.value_length));
                std::memcpy(host + t.value_offset, values[k].text.data(),
                            std::min(values[k].text.size(), static_cast<size_t>(t.value_length)));
            }
        }
        // The whole host row is snapshotted before output_row so that any write by the driver into
        // it shows as a difference.
        const std::string before(host, static_cast<size_t>(ctx->host_row_length));
        const int32_t rc = ops()->output_row(session_.vector(), ctx);
        EXPECT_EQ(std::string(host, static_cast<size_t>(ctx->host_row_length)), before)
            << "the driver wrote into the host's row";
        return rc;
    }
    int32_t close(stmt_ctx* ctx) { return ops()->bulk_copy_close(session_.vector(), ctx); }
    int32_t commit(stmt_ctx* ctx) { return session_.vector()->op<int32_t (*)(stmt_ctx*)>(SLOT_DUFORC)(ctx); }

    // The table's rows as text, ordered by the first column.
    std::vector<std::string> rows_of(const std::string& table, const std::string& columns) {
        // The column list is split on commas with the spaces dropped. The loop runs one past the
        // end so that the last name is flushed. For example, "id, tag" becomes coalesce(id::text,
        // 'NULL') || '|' || coalesce(tag::text, 'NULL').
        std::string select, name;
        for (size_t i = 0; i <= columns.size(); ++i) {
            if (i < columns.size() && columns[i] != ',') {
                if (columns[i] != ' ') name += columns[i];
                continue;
            }
            if (!select.empty()) select += " || '|' || ";
            select += "coalesce(" + name + "::text, 'NULL')";
            name.clear();
        }
        SQLHSTMT s = side_->new_stmt();
        const std::string query = "SELECT " + select + " FROM " + table + " ORDER BY 1";
        // A failed SELECT, such as on a table that was never created, yields the single row "(no
        // table)" instead of an empty list.
        if (!SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)query.c_str(), SQL_NTS))) return {"(no table)"};
        return testenv::rows_of(s);
    }

    testenv::dsn_info dsn_;
    readroad::library_session session_;
    bool bound_ = false;
    emulate::bulk_copy_loader* loader_ = nullptr;
    std::unique_ptr<testenv::odbc_link> side_;
    std::vector<std::string> tables_;
};

// The name length comes from strlen, so name must be NUL-terminated. dated() differs only by
// passing a format name and its format class.
host_column_spec numeric(const char* name, int16_t width, int16_t decimals) {
    return {name, static_cast<int16_t>(std::strlen(name)), HOST_KIND_NUMERIC, width, decimals, nullptr, 0, 0, 0};
}
host_column_spec dated(const char* name, const char* format, int32_t cls, int16_t width, int16_t decimals) {
    return {name, static_cast<int16_t>(std::strlen(name)), HOST_KIND_NUMERIC, width, decimals, format, cls, 0, 0};
}
host_column_spec character(const char* name, int16_t width) {
    return {name, static_cast<int16_t>(std::strlen(name)), HOST_KIND_CHAR, width, 0, nullptr, 0, 0, 0};
}

TEST_F(BulkCopy, EveryValueKindArrivesWithItsNullsAndTheHostRowStaysUntouched) {
    const std::vector<host_column_spec> columns = {
        numeric("id", 9, 0),
        numeric("small", 4, 0),
        numeric("amount", 8, 2),
        character("name", 8),
        dated("born", "DATE", FORMAT_CLASS_DATE, 9, 0),
        dated("at6", "DATETIME", FORMAT_CLASS_DATETIME, 26, 6),
        dated("at2", "DATETIME", FORMAT_CLASS_DATETIME, 22, 2),
        dated("clock", "TIME", FORMAT_CLASS_TIME, 8, 0),
    };
    // The rows are sent in id order 1, 2, -2147483648, but the check reads them back ordered by
    // id, so the last row sent appears first.
    stmt_ctx* ctx = open("kst_bcp_kinds", columns);
    ASSERT_NE(ctx, nullptr);
    // at is in seconds from 1960, DAY days of 86400 seconds plus CLOCK, which is 10:11:12.345678
    // on 2021-03-04.
    const double at = DAY * 86400 + CLOCK;
    EXPECT_EQ(row(ctx, {{1}, {12}, {2.5}, {0, "alpha"}, {DAY}, {at}, {at}, {CLOCK}}), 0);
    EXPECT_EQ(row(ctx, {{2}, {}, {}, {0, ""}, {}, {}, {}, {}}), 0) << "every column missing or blank";
    // -2147483648 is the lowest 32-bit integer, and id (width 9, no decimals) goes as BCP_SQLINTN.
    // at + 0.5 moves the fraction from .345678 to .845678, and DAY + 1 is the next day,
    // 2021-03-05.
    EXPECT_EQ(row(ctx, {{-2147483648.0}, {-3}, {-0.25}, {0, "omega wi"}, {DAY + 1}, {at + 0.5}, {at}, {0}}), 0);
    EXPECT_EQ(close(ctx), 0);

    // The loader records the column types, batches, hints and identity setting of the last load it
    // served.
    const auto& seen = emulate::bulk_copy_last(loader_);
    // By this expectation, only id goes as an integer and only at6 as DATETIME2N. small, with
    // width 4, goes as FLT8, while the date, at2 and the time go as character text.
    EXPECT_EQ(seen.types, (std::vector<int32_t>{BCP_SQLINTN, BCP_SQLFLT8, BCP_SQLFLT8, BCP_SQLCHARACTER,
                                                BCP_SQLCHARACTER, BCP_SQLDATETIME2N, BCP_SQLCHARACTER,
                                                BCP_SQLCHARACTER}));
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(seen.rows_committed, 3);
    EXPECT_EQ(rows_of("kst_bcp_kinds", "id, small, amount, name, born, at6, at2, clock"),
              (std::vector<std::string>{
                  // A datetime is rounded once to the format's decimals, as the
                  // insert road rounds (.345678 at two is .35, never cut to .34);
                  // the digits past them are sent as zeros.
                  "-2147483648|-3|-0.25|omega wi|2021-03-05|2021-03-04 10:11:12.845678|2021-03-04 10:11:12.35|00:00:00",
                  "1|12|2.50|alpha|2021-03-04|2021-03-04 10:11:12.345678|2021-03-04 10:11:12.35|10:11:12.345678",
                  // A blank value is missing: NULL in a column that takes it, as on the insert path.
                  "2|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
              }));
}

TEST_F(BulkCopy, EachCommitIsABatchAndAFailedBatchFailsTheCloseWithTheServersMessage) {
    stmt_ctx* ctx = open("kst_bcp_batch", {numeric("id", 9, 0), character("tag", 4)});
    ASSERT_NE(ctx, nullptr);
    // The check constraint is added through the side link after the open, so it applies only to
    // rows that reach the table later.
    ASSERT_TRUE(side_->exec(side_->new_stmt(), "ALTER TABLE kst_bcp_batch ADD CONSTRAINT no_13 CHECK (id <> 13)"));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(row(ctx, {{double(i)}, {0, "a"}}), 0);
    EXPECT_EQ(commit(ctx), 0);
    EXPECT_EQ(rows_of("kst_bcp_batch", "id").size(), 3u) << "the batch is committed before the close";
    EXPECT_EQ(row(ctx, {{4}, {0, "b"}}), 0);
    EXPECT_EQ(row(ctx, {{13}, {0, "c"}}), 0) << "a row is only checked when its batch reaches the table";
    const int32_t rc = close(ctx);
    EXPECT_LT(rc, 0) << "a failed batch is no success";
    EXPECT_NE(standin::status_message(rc).find("no_13"), std::string::npos) << standin::status_message(rc);
    // Rows 4 and 13 were in the same uncommitted batch, so row 4 is lost with 13 and only the
    // committed batch 1 to 3 remains.
    EXPECT_EQ(rows_of("kst_bcp_batch", "id"), (std::vector<std::string>{"1", "2", "3"}));
    // The loader counts one batch: the one ended by commit().
    EXPECT_EQ(emulate::bulk_copy_last(loader_).batches, 1);
}

TEST_F(BulkCopy, AnIntegerOutsideThirtyTwoBitsRefusesItsRowAndNeverWraps) {
    stmt_ctx* ctx = open("kst_bcp_range", {numeric("id", 4, 0), numeric("n", 9, 0)});
    ASSERT_NE(ctx, nullptr);
    // Nothing is recorded for the load at the open; the column types appear once rows flow.
    ASSERT_EQ(emulate::bulk_copy_last(loader_).types.size(), 0u);
    EXPECT_EQ(row(ctx, {{1}, {2147483647.0}}), 0);
    // 3000000000 is above 2147483647, the largest 32-bit value, so the row is refused with
    // EXT_VALUE_RANGE, and the status message names column n.
    const int32_t refused = row(ctx, {{2}, {3000000000.0}});
    EXPECT_EQ(refused, EXT_VALUE_RANGE);
    EXPECT_NE(standin::status_message(refused).find("n"), std::string::npos);
    EXPECT_EQ(row(ctx, {{3}, {-2147483649.0}}), EXT_VALUE_RANGE);
    // -7.9 rounds to -8. The refused rows 2 and 3 never reach the table.
    EXPECT_EQ(row(ctx, {{4}, {-7.9}}), 0) << "rounded as the insert road rounds";
    EXPECT_EQ(close(ctx), 0);
    EXPECT_EQ(emulate::bulk_copy_last(loader_).types.at(1), BCP_SQLINTN);
    EXPECT_EQ(rows_of("kst_bcp_range", "id, n"), (std::vector<std::string>{"1|2147483647", "4|-8"}));
}

TEST_F(BulkCopy, KeptIdentityColumnsAreBoundAndFilledFromTheRow) {
    stmt_ctx* ctx = open("kst_bcp_ident", {numeric("id", 9, 0), character("tag", 4)}, "IGNORE_READ_ONLY_COLUMNS=YES");
    ASSERT_NE(ctx, nullptr);
    // The identity column as the describe of a SQL Server table gives it: read only.
    static_cast<column_record*>(ctx->table->columns[0].column_record)->desc.updatable = 0;
    EXPECT_EQ(row(ctx, {{41}, {0, "x"}}), 0);
    EXPECT_EQ(row(ctx, {{42}, {0, "y"}}), 0);
    EXPECT_EQ(close(ctx), 0);
    const auto& seen = emulate::bulk_copy_last(loader_);
    // With IGNORE_READ_ONLY_COLUMNS=YES the load keeps the identity values, so 41 and 42 arrive as
    // sent.
    EXPECT_TRUE(seen.keep_identity);
    EXPECT_EQ(seen.types.size(), 2u) << "the read-only column stays bound";
    EXPECT_EQ(rows_of("kst_bcp_ident", "id, tag"), (std::vector<std::string>{"41|x", "42|y"}));
}

// BL_OPTIONS and BL_LOG of a bulk copy come from the LIBNAME: at data-set
// level the BL_ options belong to BULKLOAD=YES, which this kind refuses.
TEST_F(BulkCopy, HintsFollowTheOptionsAndTheErrorFileIsPassedOn) {
    // Trailing blanks of BL_OPTIONS are dropped before ",TABLOCK" is appended. TABLOCK is not
    // added again when the options already hold it in upper case, but "Tablock" still gets it.
    // WRITE_LOCK=TABLE at either level gives TABLOCK, and WRITE_LOCK=ROW gives no hint.
    const struct {
        const char* libname;
        const char* dataset;
        std::vector<std::string> hints;
    } cases[] = {
        {"BL_OPTIONS='ORDER(id)'", "WRITE_LOCK=TABLE", {"ORDER(id),TABLOCK"}},
        {"BL_OPTIONS='ORDER(id)  '", "WRITE_LOCK=TABLE", {"ORDER(id),TABLOCK"}},
        {"BL_OPTIONS='ORDER(id) TABLOCK'", "WRITE_LOCK=TABLE", {"ORDER(id) TABLOCK"}},
        {"BL_OPTIONS='Tablock'", "WRITE_LOCK=TABLE", {"Tablock,TABLOCK"}},
        {"WRITE_LOCK=TABLE", "", {"TABLOCK"}},
        {"", "WRITE_LOCK=TABLE", {"TABLOCK"}},
        {"", "WRITE_LOCK=ROW", {}},
        {"BL_OPTIONS='ORDER(id)'", "", {"ORDER(id)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.libname) + " / " + c.dataset);
        // Each case reconnects because BL_OPTIONS is read from the LIBNAME.
        session_.disconnect();
        ASSERT_EQ(session_.connect(dsn_, c.libname), 0);
        stmt_ctx* ctx = open("kst_bcp_hints", {numeric("id", 9, 0)}, c.dataset);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(row(ctx, {{1}}), 0);
        EXPECT_EQ(close(ctx), 0);
        EXPECT_EQ(emulate::bulk_copy_last(loader_).hints, c.hints);
        EXPECT_FALSE(emulate::bulk_copy_last(loader_).keep_identity);
        EXPECT_FALSE(emulate::bulk_copy_last(loader_).error_file_given);
    }
    session_.disconnect();
    // The BL_LOG path reaches the loader unchanged as its error file.
    ASSERT_EQ(session_.connect(dsn_, "BL_LOG='/tmp/kst_bcp.log'"), 0);
    stmt_ctx* ctx = open("kst_bcp_hints", {numeric("id", 9, 0)});
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(row(ctx, {{1}}), 0);
    EXPECT_EQ(close(ctx), 0);
    EXPECT_EQ(emulate::bulk_copy_last(loader_).error_file, "/tmp/kst_bcp.log");
    EXPECT_EQ(rows_of("kst_bcp_hints", "id"), (std::vector<std::string>{"1"}));
}

// A driver before version 10: TIME goes as "hh:mm:ss" text and every
// TIMESTAMP as text with three fraction digits.
class BulkCopyOldDriver : public BulkCopy {
protected:
    // Only the data source name and the driver version change; the version 09.00.1399 puts the
    // open on the older driver's path.
    emulate::sqlserver_options emulation() const override {
        emulate::sqlserver_options o;
        o.data_source_name = "emulated_sqlserver_9";
        o.driver_version = "09.00.1399";
        return o;
    }
};

TEST_F(BulkCopyOldDriver, TimesAndTimestampsGoAsTheOlderServersText) {
    stmt_ctx* ctx = open("kst_bcp_old", {numeric("id", 9, 0), dated("at6", "DATETIME", FORMAT_CLASS_DATETIME, 26, 6),
                                         dated("clock", "TIME", FORMAT_CLASS_TIME, 8, 0)});
    ASSERT_NE(ctx, nullptr);
    // at6 arrives as text with three fraction digits, rounded from .345678 to .346, and the time
    // arrives as hh:mm:ss with its fraction dropped.
    EXPECT_EQ(row(ctx, {{1}, {DAY * 86400 + CLOCK}, {CLOCK}}), 0);
    EXPECT_EQ(close(ctx), 0);
    EXPECT_EQ(emulate::bulk_copy_last(loader_).types,
              (std::vector<int32_t>{BCP_SQLINTN, BCP_SQLCHARACTER, BCP_SQLCHARACTER}));
    EXPECT_EQ(rows_of("kst_bcp_old", "id, at6, clock"),
              (std::vector<std::string>{"1|2021-03-04 10:11:12.346|10:11:12"}));
}

// A failing allocator swept over the open, its rows and its close: every
// failure is reported (never a success with rows missing) and the open's
// blocks, the hints among them, all go back with the close.
TEST_F(BulkCopy, AnAllocationFailureAnywhereIsReportedAndLeavesNothingBehind) {
    // The sweep needs BL_OPTIONS on the LIBNAME so that the hints' allocations are among those
    // that fail.
    session_.disconnect();
    ASSERT_EQ(session_.connect(dsn_, "BL_OPTIONS='ORDER(id)'"), 0);
    const std::vector<host_column_spec> columns = {numeric("id", 9, 0), character("tag", 4),
                                                   dated("born", "DATE", FORMAT_CLASS_DATE, 9, 0)};
    bool reached_the_end = false;
    int64_t nth = 1;
    // Each pass makes the nth allocation after start fail. The sweep ends when fewer than nth
    // allocations were made, so that the injected failure never fired, or after 399 passes.
    for (; nth < 400 && !reached_the_end; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        side_->exec(side_->new_stmt(), "DROP TABLE IF EXISTS kst_bcp_alloc");
        tables_.push_back("kst_bcp_alloc");
        const int64_t blocks = standin::blocks_outstanding();
        // The lengths 13 and 16 are the character counts of "kst_bcp_alloc" and
        // "WRITE_LOCK=TABLE".
        output_table_spec spec{"kst_bcp_alloc", 13, "WRITE_LOCK=TABLE", 16, columns.data(), 3, 0};
        stmt_ctx* ctx = nullptr;
        const int64_t start = standin::allocations_made();
        standin::fail_allocation(nth);
        int32_t rc = ops()->bulk_copy_open(session_.vector(), session_.library(), &spec, loader_, &ctx);
        bool all_ok = rc == 0;
        if (rc == 0) {
            // row() is called before all_ok is tested, so every row is still handed over after a
            // failed one, and the close still runs.
            for (int i = 1; i <= 3; ++i) all_ok = row(ctx, {{double(i)}, {0, "t"}, {DAY}}) == 0 && all_ok;
            const int32_t closed = close(ctx);
            all_ok = all_ok && closed == 0;
        }
        reached_the_end = standin::allocations_made() - start < nth;
        // Failure injection is turned off before the row count is read, so the check's own
        // allocations cannot fail.
        standin::fail_allocation(0);
        // Whether the pass failed or not, every block allocated by the open, its rows and its
        // close must have been freed.
        EXPECT_EQ(standin::blocks_outstanding(), blocks);
        if (all_ok) {
            EXPECT_TRUE(reached_the_end) << "a failed allocation was reported as success";
            EXPECT_EQ(rows_of("kst_bcp_alloc", "id").size(), 3u);
        }
    }
    EXPECT_TRUE(reached_the_end) << "the sweep never got past the last allocation";
}

}  // namespace

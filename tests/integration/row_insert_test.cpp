// Rows written through the stand-in's write road (output open, one duins
// per host row, close) on psqlODBC (ANSI and Unicode), SQLite and MariaDB, and read
// back through the read road value by value: numbers, the missing value as
// NULL, fixed and varying non-ASCII text, dates, times and datetimes, with
// one row per array and arrays whose size does not divide the row count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/write_real_fixture.h"
#include "tests/support/source_client.h"

namespace {

using readroad::trace_calls_entered;
using testenv::source;

constexpr uint64_t k_missing_bits = 0xFFFFD10000000000ull;

double days_since_1960(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return static_cast<double>((sys_days(year{y} / m / d) - sys_days(year{1960} / January / 1)).count());
}
double missing() {
    double v;
    std::memcpy(&v, &k_missing_bits, sizeof v);
    return v;
}

struct host_value {
    double number;        // numeric columns
    std::string text;     // character columns
};

// The host's columns of the written table and one host row per test row.
const host_column_spec k_columns[] = {
    {"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
    {"amount", 6, HOST_KIND_NUMERIC, 12, 2, nullptr, 0, 0, 0},
    {"name", 4, HOST_KIND_CHAR, 12, 0, nullptr, 0, 0, 0},
    {"note", 4, HOST_KIND_VARYING, 20, 0, nullptr, 0, 20, 0},
    {"born", 4, HOST_KIND_NUMERIC, 10, 0, "DATE", FORMAT_CLASS_DATE, 0, 0},
    {"at", 2, HOST_KIND_NUMERIC, 8, 0, "TIME", FORMAT_CLASS_TIME, 0, 0},
    {"stamp", 5, HOST_KIND_NUMERIC, 23, 3, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0},
};
constexpr int k_column_count = 7;

// `fraction` is the datetime's part of a second.
std::vector<host_value> row_values(int i, double fraction) {
    const double day = days_since_1960(2024, 2, 29) + i;
    const double time = 13 * 3600 + 45 * 60 + i;
    const bool nulls = i % 5 == 4;
    const std::string name = i % 3 == 0 ? "Z\xC3\xBCrich " + std::to_string(i) : "row" + std::to_string(i);
    return {
        {static_cast<double>(i), ""},
        {nulls ? missing() : i * 10.25 - 3, ""},
        {0, nulls ? "" : name},
        {0, nulls ? "" : "n\xE2\x9C\x93" + std::string(static_cast<size_t>(i % 7), 'x')},
        {nulls ? std::nan("") : day, ""},
        {nulls ? missing() : time, ""},
        {nulls ? missing() : day * 86400 + time + fraction, ""},
    };
}

void put_row(stmt_ctx* ctx, const std::vector<host_value>& values) {
    char* row = static_cast<char*>(ctx->host_row);
    for (int k = 0; k < k_column_count; ++k) {
        const table_column& t = ctx->table->columns[k];
        if (t.host_kind == HOST_KIND_NUMERIC) {
            std::memcpy(row + t.value_offset, &values[k].number, 8);
        } else if (t.host_kind == HOST_KIND_CHAR) {
            std::memset(row + t.value_offset, ' ', static_cast<size_t>(t.value_length));
            std::memcpy(row + t.value_offset, values[k].text.data(), values[k].text.size());
        } else {
            const char* text = values[k].text.data();
            const int32_t length = static_cast<int32_t>(values[k].text.size());
            std::memcpy(row + t.value_offset, &text, sizeof text);
            std::memcpy(row + t.value_offset + 8, &length, sizeof length);
        }
    }
}

bool is_missing(double v) { return !std::isfinite(v); }

// Reads the table back in id order and compares every value with what was written.
void expect_table(readroad::library_session& session, const std::string& table, int rows, double fraction) {
    table_cursor* cursor = nullptr;
    ASSERT_EQ(session.open(table, "", {}, 0, &cursor), 0) << standin::status_message(static_cast<int32_t>(0x8012781Cu));
    std::vector<std::vector<std::string>> seen;
    int count = 0;
    const table_desc* desc = cursor->ctx->table;
    ASSERT_EQ(cursor->column_count, k_column_count);
    std::vector<bool> found(static_cast<size_t>(rows), false);
    while (session.ops()->next_row(session.vector(), cursor) == 0) {
        const char* row = static_cast<const char*>(cursor->row);
        double id;
        std::memcpy(&id, row + desc->columns[0].value_offset, 8);
        const int i = static_cast<int>(id);
        ASSERT_TRUE(i >= 0 && i < rows) << id;
        found[static_cast<size_t>(i)] = true;
        ++count;
        const std::vector<host_value> want = row_values(i, fraction);
        for (int k = 1; k < k_column_count; ++k) {
            const table_column& c = desc->columns[k];
            SCOPED_TRACE("row " + std::to_string(i) + " column " + std::string(c.name, static_cast<size_t>(c.name_length)));
            if (c.host_kind == HOST_KIND_NUMERIC) {
                double got;
                std::memcpy(&got, row + c.value_offset, 8);
                if (is_missing(want[k].number)) EXPECT_TRUE(is_missing(got)) << got;
                else EXPECT_NEAR(got, want[k].number, 1e-6);
            } else {
                std::string got(row + c.value_offset, static_cast<size_t>(c.value_length));
                while (!got.empty() && got.back() == ' ') got.pop_back();
                EXPECT_EQ(got, want[k].text);
            }
        }
    }
    EXPECT_EQ(count, rows);
    EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
}

int32_t write_rows(readroad::library_session& session, const std::string& table, const std::string& dataset,
                   int rows, double fraction, int32_t* close_status) {
    output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), dataset.c_str(),
                           static_cast<int32_t>(dataset.size()), k_columns, k_column_count, 1};
    stmt_ctx* out = nullptr;
    int32_t rc = session.ops()->output_open(session.vector(), session.library(), &spec, &out);
    if (rc != 0) return rc;
    const void* at = out->host_row;
    for (int i = 0; i < rows && rc == 0; ++i) {
        // Each value lives only in the host row of this call.
        const std::vector<host_value> values = row_values(i, fraction);
        put_row(out, values);
        rc = session.ops()->output_row(session.vector(), out);
        EXPECT_EQ(out->host_row, at);
    }
    *close_status = session.ops()->output_close(session.vector(), out);
    return rc;
}

TEST(RowInsertRoundTrip, EveryValueBackByValueWithOneRowAndWithArrays) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        for (const char* buff : {"", "INSERTBUFF=1", "INSERTBUFF=7", "INSERTBUFF=1000"}) {
            SCOPED_TRACE(buff);
            readroad::library_session session;
            const std::string table = "kst_ins_rt";
            session.run_sql(d, {"DROP TABLE " + table});
            ASSERT_EQ(session.connect(d, buff), 0);
            // MariaDB's DATETIME is created without fraction digits for now.
            const double fraction = d.kind == source::mariadb ? 0 : 0.125;
            int32_t closed = -1;
            ASSERT_EQ(write_rows(session, table, "", 23, fraction, &closed), 0) << standin::status_message(DBU_EXECUTE);
            ASSERT_EQ(closed, 0);
            expect_table(session, table, 23, fraction);
            session.disconnect();
        }
    });
}

// A duplicate key in the fourth row of an array of five: the statement of
// the array's VALUES groups (psqlODBC, SQLite) and MariaDB's bulk execute
// of its column-wise array fail whole. A row counts
// as written only when its status says so: every row that is not in the
// table is counted failed.
TEST(RowInsertFailure, DuplicateKeyInsideAnArrayCountsOnlyTheMissingRows) {
    struct outcome {
        source kind;
        const char* in_table;  // as the client counts them
        int64_t counted_failed;
    };
    const outcome outcomes[] = {{source::sqlite, "0", 5}, {source::pg_ansi, "0", 5}, {source::mariadb, "0", 5}};
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& d) {
        const outcome& want = *std::find_if(std::begin(outcomes), std::end(outcomes),
                                            [&](const outcome& o) { return o.kind == d.kind; });
        readroad::library_session session;
        const std::string table = "kst_ins_dup";
        session.run_sql(d, {"DROP TABLE " + table});
        ASSERT_EQ(session.connect(d, "INSERTBUFF=5"), 0);
        const host_column_spec key[] = {{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0}};
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, key, 1, 1};
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0);
        const std::string unique = "CREATE UNIQUE INDEX " + table + "_k ON " + table + " (id)";
        ASSERT_EQ(session.ops()->pass_through(session.vector(), session.library(), unique.data(),
                                              static_cast<int32_t>(unique.size())),
                  0);
        const double ids[] = {1, 2, 3, 2, 5};
        int32_t last = 0;
        for (double id : ids) {
            std::memcpy(static_cast<char*>(out->host_row) + out->table->columns[0].value_offset, &id, 8);
            last = session.ops()->output_row(session.vector(), out);
        }
        EXPECT_EQ(last, DBU_EXECUTE);
        std::string message = standin::status_message(DBU_EXECUTE);
        for (char& ch : message) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(message.find("unique") != std::string::npos || message.find("duplicate") != std::string::npos)
            << message;
        // The failing call counts one row itself; the others are added.
        const int64_t counted_failed = out->failed_rows + 1;
        EXPECT_EQ(counted_failed, want.counted_failed);
        EXPECT_EQ(session.ops()->output_close(session.vector(), out), 0);
        const std::vector<std::string> in_table = testenv::client_rows(d, "SELECT COUNT(*) FROM " + table);
        ASSERT_EQ(in_table, std::vector<std::string>{want.in_table});
        EXPECT_GE(counted_failed, 5 - std::stoll(in_table[0])) << "a row counted written is in the table";
    });
}

// Each array form runs on the data source as the few statements it is
// there for: MariaDB's column-wise arrays one bulk execute each, the VALUES
// groups of psqlODBC and the SQLite driver one INSERT of a group each (the
// last, shorter group its own). The data source counts them: a statement
// trigger on PostgreSQL, on MariaDB the start of the statement (NOW(6))
// that each row's trigger sees, and SQLite's own statement trace (the
// driver's Tracefile). 2,500 rows of 7 columns: arrays of 1,000 are 1,000,
// 1,000 and 500 rows; an array of 2,000 is two statements on PostgreSQL
// (psqlODBC takes 7,000 parameters a statement), one on SQLite and MariaDB.
TEST(RowInsertForms, AnArrayGoesAsOneStatementNeverOnePerRow) {
    struct form_case {
        const char* buff;
        int maria, pg, sqlite;  // the statements counted
    };
    // Under the sanitizer one size of array shows each form; the release
    // build also the array past psqlODBC's parameter limit.
#if defined(__SANITIZE_ADDRESS__)
    const form_case cases[] = {{"INSERTBUFF=1000", 3, 3, 3}};
#else
    const form_case cases[] = {{"INSERTBUFF=1000", 3, 3, 3}, {"INSERTBUFF=2000", 2, 3, 2}};
#endif
    const std::string table = "kst_ins_forms", counts = "kst_ins_forms_seen";
    const std::string trace = testing::TempDir() + "kst_ins_forms_trace.txt";
    for (const form_case& fc : cases) {
        testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                                 [&](const testenv::dsn_info& d) {
            SCOPED_TRACE(fc.buff);
            const bool maria = d.kind == source::mariadb, lite = d.kind == source::sqlite;
            readroad::library_session session;
            session.run_sql(d, {"DROP TABLE " + table, "DROP TABLE " + counts});
            if (lite) {
                std::remove(trace.c_str());
                ASSERT_EQ(session.connect_options("NOPROMPT=\"DSN=" + d.dsn + ";Tracefile=" + trace + "\" " + fc.buff), 0);
            } else {
                ASSERT_TRUE(testenv::client_run(d, {"CREATE TABLE " + counts + " (at varchar(40))"}));
                if (!maria) {
                    ASSERT_TRUE(testenv::client_run(
                        d, {"CREATE OR REPLACE FUNCTION kst_ins_forms_note() RETURNS trigger LANGUAGE plpgsql AS $$ "
                            "BEGIN INSERT INTO " + counts + " VALUES ('x'); RETURN NULL; END $$"}));
                }
                ASSERT_EQ(session.connect(d, fc.buff), 0);
            }
            output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, k_columns,
                                   k_column_count, 1};
            stmt_ctx* out = nullptr;
            ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0);
            const std::string trigger =
                maria ? "CREATE TRIGGER " + table + "_t AFTER INSERT ON " + table + " FOR EACH ROW INSERT INTO " +
                            counts + " VALUES (NOW(6))"
                      : "CREATE TRIGGER " + table + "_t AFTER INSERT ON " + table +
                            " FOR EACH STATEMENT EXECUTE FUNCTION kst_ins_forms_note()";
            if (!lite) {
                ASSERT_EQ(session.ops()->pass_through(session.vector(), session.library(), trigger.data(),
                                                      static_cast<int32_t>(trigger.size())),
                          0);
            }
            constexpr int rows = 2500;
            for (int i = 0; i < rows; ++i) {
                // The varying value's text is pointed at until the row is sent.
                const std::vector<host_value> values = row_values(i, 0);
                put_row(out, values);
                ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0) << standin::status_message(DBU_EXECUTE);
            }
            EXPECT_EQ(session.ops()->output_close(session.vector(), out), 0);
            EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM " + table), std::vector<std::string>{"2500"});
            if (lite) {
                session.disconnect();
                std::ifstream in(trace);
                int executed = 0;
                for (std::string line; std::getline(in, line);) executed += line.rfind("INSERT INTO " + table, 0) == 0;
                EXPECT_EQ(executed, fc.sqlite);
                std::remove(trace.c_str());
            } else {
                const int want = maria ? fc.maria : fc.pg;
                EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(DISTINCT at) FROM " + counts),
                          std::vector<std::string>{std::to_string(maria ? want : 1)});
                if (!maria) {
                    EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM " + counts),
                              std::vector<std::string>{std::to_string(want)});
                }
            }
            session.run_sql(d, {"DROP TABLE " + table, "DROP TABLE " + counts});
        });
    }
}

// Writes `rows` rows into a new table with the ODBC calls from the first
// row to the close traced into the file `trace`.
void insert_traced(const testenv::dsn_info& d, const std::string& table, const char* options, int rows,
                   const std::string& trace) {
    std::FILE* stream = std::fopen(trace.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    {
        standin::host_options host;
        host.trace_stream = stream;
        readroad::library_session session(host);
        session.run_sql(d, {"DROP TABLE " + table});
        ASSERT_EQ(session.connect(d, options), 0);
        output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, k_columns,
                               k_column_count, 1};
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0);
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        for (int i = 0; i < rows; ++i) {
            const std::vector<host_value> values = row_values(i, 0);
            put_row(out, values);
            ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0) << standin::status_message(DBU_EXECUTE);
        }
        EXPECT_EQ(session.ops()->output_close(session.vector(), out), 0);
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        session.disconnect();
    }
    std::fclose(stream);
}

}  // namespace

// An array of more rows than one statement of VALUES groups takes (psqlODBC
// 7,000 parameters, SQLite 32,766: 1,000 and 4,680 rows of 7 columns) goes
// as several statements, each prepared and bound to its part of the array
// once at the first row: no array binds its parameters again, and none
// prepares its shorter last part again. Only the flush's last part, shorter
// than its statement, is prepared (and bound) as it goes. The ODBC trace
// counts the calls from the first row to the close.
TEST(RowInsertForms, AnArrayOfSeveralStatementsIsBoundOnce) {
    struct bind_case {
        source kind;
        const char* buff;
        int rows;
        int64_t binds, prepares, executes;
    };
    // Under the sanitizer the array of two statements made once shows it.
#if defined(__SANITIZE_ADDRESS__)
    const bind_case cases[] = {{source::pg_unicode, "INSERTBUFF=1500", 4500, 7000 + 3500, 2, 6}};
#else
    const bind_case cases[] = {
        // Arrays of 2,000 (two whole statements) and the flush's 500: 7,000
        // binds a statement, the flush's 3,500; a bind again per array
        // would be 14,000 more for each.
        {source::pg_ansi, "INSERTBUFF=2000", 4500, 7000 * 2 + 3500, 3, 5},
        // Arrays of 1,500: a statement of 1,000 and one of 500, both made once.
        {source::pg_unicode, "INSERTBUFF=1500", 4500, 7000 + 3500, 2, 6},
        {source::sqlite, "INSERTBUFF=5000", 10000, 4680 * 7 + 320 * 7, 2, 4},
    };
#endif
    const std::string table = "kst_ins_bound_once";
    const std::string trace = testing::TempDir() + "kst_ins_bound_once_trace.txt";
    for (const bind_case& bc : cases) {
        testenv::for_each_source({bc.kind}, [&](const testenv::dsn_info& d) {
            SCOPED_TRACE(bc.buff);
            insert_traced(d, table, bc.buff, bc.rows, trace);
            EXPECT_EQ(trace_calls_entered(trace, "SQLBindParameter"), bc.binds);
            EXPECT_EQ(trace_calls_entered(trace, "SQLPrepare") + trace_calls_entered(trace, "SQLPrepareW"), bc.prepares);
            EXPECT_EQ(trace_calls_entered(trace, "SQLExecute"), bc.executes);
            EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM " + table),
                      std::vector<std::string>{std::to_string(bc.rows)});
            testenv::client_run(d, {"DROP TABLE " + table});
            std::remove(trace.c_str());
        });
    }
}

// A driver grows its parameter list to the highest number bound: past the
// first group the statement's markers are bound from the last down, so the
// list is made once more, where binding upwards copied it once per marker (a few rows of 15
// columns took over a minute under the sanitizer in the SQLite driver).
TEST(RowInsertForms, TheMarkersAreBoundFromTheLastDown) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const std::string table = "kst_ins_bound_down";
    const std::string trace = testing::TempDir() + "kst_ins_bound_down_trace.txt";
    insert_traced(d, table, "INSERTBUFF=50", 3, trace);
    // The numbers each bind gave, in order: the line after the handle.
    std::ifstream in(trace);
    std::vector<long> numbers;
    for (std::string line; std::getline(in, line);) {
        if (line.find("ENTER SQLBindParameter") == std::string::npos) continue;
        std::string handle, number;
        std::getline(in, handle);
        std::getline(in, number);
        numbers.push_back(std::stol(number));
    }
    // The first group's markers go with its columns' own binds; the next
    // bind is the statement's last marker.
    ASSERT_GT(numbers.size(), static_cast<size_t>(k_column_count));
    EXPECT_EQ(numbers[k_column_count], *std::max_element(numbers.begin(), numbers.end()));
    EXPECT_EQ(numbers[k_column_count], 50L * k_column_count) << "the array statement's last marker";
    EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*) FROM " + table), std::vector<std::string>{"3"});
    testenv::client_run(d, {"DROP TABLE " + table});
    std::remove(trace.c_str());
}

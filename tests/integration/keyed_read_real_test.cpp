// Keyed reads on the real drivers, seek after seek, against what the data
// source's own client returns for the same keys: a two-part key whose first
// part is character, values of different lengths, NULL parts with and
// without null-safe keys, all-blank keys, a DATE key sent as a timestamp,
// and a key part taken from the current row of an index list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/dravello/read_road.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/maria_client.h"
#include "tests/support/native_client.h"

namespace {

using readroad::trace_calls_entered;
using testenv::source;

// Each test has a table of its own: ctest runs them side by side, and one's
// DROP would wait for another's open read.
std::string schema(const std::string& table) {
    return "DROP TABLE IF EXISTS " + table + ";" +
           "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, k1 VARCHAR(20), k2 INTEGER, d DATE);" +
           "CREATE INDEX " + table + "_k ON " + table + " (k1, k2);" +
           "INSERT INTO " + table + " VALUES (1, 'ab', 1, '2020-01-02'), (2, 'abcdefghij', 1, '2020-01-02')," +
           " (3, 'abcdefghij', 2, '2021-06-30'), (4, 'ab', 2, NULL), (5, NULL, 1, '1999-12-31')," +
           " (6, 'ab', NULL, NULL), (7, 'zz', 1, '2020-01-02');";
}

// One key: the character part (nullopt: all blanks) and the number (nullopt: missing).
struct key {
    std::optional<std::string> k1;
    std::optional<int> k2;
};

const table_column* column_named(const table_cursor* cursor, const char* name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i) {
        const table_column& c = t->columns[i];
        if (c.name && std::string(c.name, static_cast<size_t>(c.name_length)) == name) return &c;
    }
    return nullptr;
}

double missing() {
    double d;
    const uint64_t bits = HOST_MISSING_BITS;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The ids the open delivers after a seek, sorted.
std::vector<std::string> ids_after_seek(readroad::library_session& s, table_cursor* cursor, const std::string& row) {
    std::vector<std::string> ids;
    EXPECT_EQ(s.ops()->keyed_seek(s.vector(), cursor, row.data()), 0);
    const table_column* id = column_named(cursor, "id");
    int32_t rc = 0;
    while (id && (rc = s.ops()->next_row(s.vector(), cursor)) == 0) {
        double v;
        std::memcpy(&v, static_cast<const char*>(cursor->current_row) + id->value_offset, sizeof v);
        ids.push_back(std::to_string(static_cast<long long>(v)));
    }
    EXPECT_EQ(rc, X_WEOF) << standin::status_message(rc);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::string> client_ids(const testenv::dsn_info& d, const std::string& table, const std::string& where) {
    const testenv::client_answer a = testenv::client_run(d, "SELECT id FROM " + table + " WHERE " + where + ";");
    EXPECT_TRUE(a.ok) << a.error;
    std::vector<std::string> ids;
    for (const testenv::client_row& r : a.rows) ids.push_back(r.at(0).value_or("NULL"));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The key values row of the open: each part at its column's value length.
std::string key_row(const table_cursor* cursor, const key& k) {
    const table_column* c1 = column_named(cursor, "k1");
    std::string row(static_cast<size_t>(c1->value_length), ' ');
    if (k.k1) row.replace(0, k.k1->size(), *k.k1);
    const double number = k.k2 ? *k.k2 : missing();
    row.append(reinterpret_cast<const char*>(&number), sizeof number);
    return row;
}

table_cursor* open_keyed(readroad::library_session& s, const std::string& table, const char* dataset,
                         const char* const* columns, int count) {
    const std::string index = table + "_k";
    keyed_open_request request{};
    request.table.table = table.c_str();
    request.table.table_length = static_cast<int32_t>(table.size());
    request.table.dataset_options = dataset;
    request.table.dataset_length = static_cast<int32_t>(std::strlen(dataset));
    request.index_name = index.c_str();
    request.index_length = static_cast<int32_t>(index.size());
    request.key_columns = columns;
    request.key_count = count;
    table_cursor* cursor = nullptr;
    const int32_t rc = s.ops()->keyed_open(s.vector(), s.library(), &request, &cursor);
    EXPECT_EQ(rc, 0) << standin::status_message(rc);
    return rc == 0 ? cursor : nullptr;
}

TEST(KeyedReadReal, SeekAfterSeekOnATwoPartKeyMatchesTheClient) {
    struct seek_case {
        const char* dataset;
        key k;
        const char* where;  // the client's condition for the same rows
    };
    const seek_case cases[] = {
        // Lengths that shrink and grow from seek to seek.
        {"", {"ab", 1}, "k1 = 'ab' AND k2 = 1"},
        {"", {"abcdefghij", 1}, "k1 = 'abcdefghij' AND k2 = 1"},
        {"", {"abcdefghij", 2}, "k1 = 'abcdefghij' AND k2 = 2"},
        {"", {"ab", 2}, "k1 = 'ab' AND k2 = 2"},
        {"", {"nope", 1}, "k1 = 'nope'"},
        // A NULL part matches nothing unless keys are null-safe.
        {"BLANK_VALUES=YES", {std::nullopt, 1}, "k1 = NULL"},
        {"", {"ab", std::nullopt}, "k2 = NULL"},
        {"", {"ab", 1}, "k1 = 'ab' AND k2 = 1"},
        {"NULLSAFE_KEYS=YES BLANK_VALUES=YES", {std::nullopt, 1}, "k1 IS NULL AND k2 = 1"},
        {"NULLSAFE_KEYS=YES BLANK_VALUES=YES", {"ab", std::nullopt}, "k1 = 'ab' AND k2 IS NULL"},
        {"NULLSAFE_KEYS=YES BLANK_VALUES=YES", {"abcdefghij", 2}, "k1 = 'abcdefghij' AND k2 = 2"},
        {"NULLSAFE_KEYS=YES BLANK_VALUES=YES", {std::nullopt, 1}, "k1 IS NULL AND k2 = 1"},
        // An all-blank key that is not NULL goes as the replacement text.
        {"BLANK_VALUES=NO BLANK_TEXT=zz", {std::nullopt, 1}, "k1 = 'zz' AND k2 = 1"},
        {"BLANK_VALUES=NO BLANK_TEXT=zz", {"abcdefghij", 1}, "k1 = 'abcdefghij' AND k2 = 1"},
    };
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "kst_keyed_seek";
        const testenv::client_answer made = testenv::client_run(d, schema(table));
        ASSERT_TRUE(made.ok) << made.error;
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        const char* columns[] = {"k1", "k2"};
        // One open per data-set option text, its seeks in the order above.
        std::string open_for;
        table_cursor* cursor = nullptr;
        for (const seek_case& c : cases) {
            if (!cursor || open_for != c.dataset) {
                if (cursor) {
                    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
                }
                cursor = open_keyed(s, table, c.dataset, columns, 2);
                ASSERT_NE(cursor, nullptr) << c.dataset;
                open_for = c.dataset;
            }
            EXPECT_EQ(ids_after_seek(s, cursor, key_row(cursor, c.k)), client_ids(d, table, c.where))
                << c.dataset << " / " << c.where;
        }
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    });
}

// A key of whole numbers is bound as an integer of the column's type, so
// the data source compares it with the column as it stands (and can use
// its index); a key no integer can stand for (2.5, or 2^53, which the host
// also reads for 2^53 + 1) compares as the host's double does, also where
// the data source compares an integer with a double exactly (MariaDB,
// SQLite).
TEST(KeyedReadReal, WholeNumberKeysSelectTheHostsRows) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "kst_keyed_whole";
        const std::string sql = "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                                " (id INTEGER PRIMARY KEY, b BIGINT, n NUMERIC(12,0)); INSERT INTO " + table +
                                " VALUES (1, 9007199254740992, 5), (2, 9007199254740993, 5), (3, -3, -3), (4, 2, 12345678901);";
        if (d.kind == source::mariadb) {
            ASSERT_TRUE(testenv::maria_exec(sql));
        } else {
            const testenv::client_answer made = testenv::client_run(d, sql);
            ASSERT_TRUE(made.ok) << made.error;
        }
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        for (const char* column : {"id", "b", "n"}) {
            SCOPED_TRACE(column);
            const char* columns[] = {column};
            table_cursor* cursor = open_keyed(s, table, "", columns, 1);
            ASSERT_NE(cursor, nullptr);
            for (const double key : {1.0, 2.0, 2.5, -3.0, 5.0, 12345678901.0, 9007199254740992.0, 9007199254740994.0}) {
                SCOPED_TRACE(key);
                // The host's rows: those whose value it reads as the key.
                std::vector<std::string> want;
                table_cursor* all = nullptr;
                ASSERT_EQ(s.open(table, "", {}, 0, &all), 0);
                const table_column* id = column_named(all, "id");
                const table_column* compared = column_named(all, column);
                while (s.ops()->next_row(s.vector(), all) == 0) {
                    double v, k;
                    std::memcpy(&v, static_cast<const char*>(all->current_row) + compared->value_offset, sizeof v);
                    std::memcpy(&k, static_cast<const char*>(all->current_row) + id->value_offset, sizeof k);
                    if (v == key) want.push_back(std::to_string(static_cast<long long>(k)));
                }
                EXPECT_EQ(s.ops()->close_table(s.vector(), all), 0);
                std::sort(want.begin(), want.end());
                EXPECT_EQ(ids_after_seek(s, cursor, std::string(reinterpret_cast<const char*>(&key), sizeof key)), want);
            }
            EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
        }
    });
}

// A data source without a DATE type gets a DATE key as a timestamp; the
// PostgreSQL server compares it with the date column as the client does.
TEST(KeyedReadReal, DateKeyGoesAsATimestampWhereTheSourceHasNoDateType) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = "kst_keyed_date";
        const testenv::client_answer made = testenv::client_run(d, schema(table));
        ASSERT_TRUE(made.ok) << made.error;
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        auto* record = static_cast<dbconstr*>(s.library()->pdbconstr);
        ASSERT_TRUE(record && record->dbms_info);
        dbms_type_entry& date = record->dbms_info->type_table[dbms_type_index(91)];
        const dbms_type_entry saved = date;
        date.type_name[0] = '\0';
        const char* columns[] = {"d"};
        table_cursor* cursor = open_keyed(s, table, "", columns, 1);
        ASSERT_NE(cursor, nullptr);
        // 2020-01-02 as host days since 1960-01-01.
        const double day = 21916;
        const std::string row(reinterpret_cast<const char*>(&day), sizeof day);
        EXPECT_EQ(ids_after_seek(s, cursor, row), client_ids(d, table, "d = DATE '2020-01-02'"));
        const double other = 14974;  // 2000-12-31: no row
        EXPECT_EQ(ids_after_seek(s, cursor, std::string(reinterpret_cast<const char*>(&other), 8)),
                  client_ids(d, table, "d = DATE '2000-12-31'"));
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
        date = saved;
    });
}

// Without an index name, a key part takes the index and column names of the
// index list's current row. Not over MariaDB: there the index list's
// current row gives dufmidx no column of the table (DBI_DBKEY_ER), a fault
// of the catalog read written in the findings.
TEST(KeyedReadReal, KeyPartWithoutAnIndexNameComesFromTheIndexListRow) {
    using dufmidx_fn = int32_t (*)(stmt_ctx*, key_part*, const counted_text*, const counted_text*, table_desc*);
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string name = "kst_keyed_list";
        const testenv::client_answer made = testenv::client_run(d, schema(name));
        ASSERT_TRUE(made.ok) << made.error;
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        table_cursor* table = nullptr;
        ASSERT_EQ(s.open(name, "", {}, 0, &table), 0);
        catalog_request index{};
        index.kind = CATALOG_INDEX_LIST;
        index.table = name.c_str();
        index.table_length = static_cast<int32_t>(name.size());
        table_cursor* list = nullptr;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &index, &list), 0);
        const table_column* index_column = column_named(list, "INDEX_NAME");
        ASSERT_NE(index_column, nullptr);
        const auto find = s.vector()->op<dufmidx_fn>(SLOT_DUFMIDX);
        std::vector<std::string> found;
        while (s.ops()->next_row(s.vector(), list) == 0) {
            const char* row = static_cast<const char*>(list->current_row);
            std::string index_name(row + index_column->value_offset,
                                   static_cast<size_t>(index_column->value_length));
            index_name.erase(index_name.find_last_not_of(' ') + 1);
            if (index_name != name + "_k") continue;
            key_part part{};
            ASSERT_EQ(find(list->ctx, &part, nullptr, nullptr, table->ctx->table), 0);
            ASSERT_NE(part.column, nullptr);
            EXPECT_EQ(std::string(part.index_name.text, static_cast<size_t>(part.index_name.length)), name + "_k");
            found.emplace_back(part.column->name, static_cast<size_t>(part.column->name_length));
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"k1", "k2"}));
        EXPECT_EQ(s.ops()->close_table(s.vector(), list), 0);
        EXPECT_EQ(s.ops()->close_table(s.vector(), table), 0);
    });
}


// SQLite's schema version is asked after every key's execute (a table
// replaced between two keys is no read of the columns described), on a
// query prepared once for the open: the seeks after the first make, prepare
// and run directly no statement, each executing only its key's statement
// and the version's.
TEST(KeyedReadReal, SqliteSeeksAskTheSchemaVersionOnAStatementPreparedOnce) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const std::string table = "kst_keyed_version";
    const testenv::client_answer made = testenv::client_run(d, schema(table));
    ASSERT_TRUE(made.ok) << made.error;
    const std::string trace = testing::TempDir() + "kst_keyed_version_trace.txt";
    std::FILE* stream = std::fopen(trace.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    constexpr int seeks = 6;
    {
        standin::host_options options;
        options.trace_stream = stream;
        readroad::library_session s(options);
        ASSERT_EQ(s.connect(d), 0);
        const char* columns[] = {"k1", "k2"};
        table_cursor* cursor = open_keyed(s, table, "", columns, 2);
        ASSERT_NE(cursor, nullptr);
        const std::string row = key_row(cursor, {"ab", 1});
        EXPECT_EQ(ids_after_seek(s, cursor, row), std::vector<std::string>{"1"});
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        for (int i = 0; i < seeks; ++i) EXPECT_EQ(ids_after_seek(s, cursor, row), std::vector<std::string>{"1"});
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    }
    std::fclose(stream);
    EXPECT_EQ(trace_calls_entered(trace, "SQLAllocHandle"), 0);
    EXPECT_EQ(trace_calls_entered(trace, "SQLPrepare") + trace_calls_entered(trace, "SQLExecDirect"), 0);
    EXPECT_EQ(trace_calls_entered(trace, "SQLExecute"), 2 * seeks);
    std::remove(trace.c_str());
}

// The version's statement, prepared once, still sees the schema another
// command changed between two keys (each execute its own transaction
// under AUTOCOMMIT=YES): the seek says the table changed instead of
// delivering rows of columns other than those described.
TEST(KeyedReadReal, SqliteTableReplacedBetweenTwoKeysIsSaidToHaveChanged) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const std::string table = "kst_keyed_changed";
    const testenv::client_answer made = testenv::client_run(d, schema(table));
    ASSERT_TRUE(made.ok) << made.error;
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "AUTOCOMMIT=YES"), 0);
    const char* columns[] = {"k1", "k2"};
    table_cursor* cursor = open_keyed(s, table, "", columns, 2);
    ASSERT_NE(cursor, nullptr);
    const std::string row = key_row(cursor, {"ab", 1});
    EXPECT_EQ(ids_after_seek(s, cursor, row), std::vector<std::string>{"1"});
    const testenv::client_answer replaced = testenv::client_run(
        d, "DROP TABLE " + table + "; CREATE TABLE " + table + " (k2 INTEGER, k1 VARCHAR(20), id TEXT, d DATE, e INTEGER);" +
               "CREATE INDEX " + table + "_k ON " + table + " (k1, k2); INSERT INTO " + table +
               " VALUES (1, 'ab', 'x', NULL, 9);");
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(s.ops()->keyed_seek(s.vector(), cursor, row.data()), DBU_TABLE_CHANGED);
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    testenv::client_run(d, "DROP TABLE " + table + ";");
}

}  // namespace

// The catalog road on the real drivers: "ODBC::" pseudo-tables read like
// tables, the library's table list, index lists, key queries and keyed
// reads, over a small schema of two tables with a primary key, a foreign
// key, an index and a view.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;
// Statuses that the refused pseudo-table opens and the keyed open of an unknown key column are
// expected to return; they are compared exactly, not by severity.
constexpr int32_t CATALOG_ARGUMENT = static_cast<int32_t>(0x80127844u);
constexpr int32_t CATALOG_NAME = static_cast<int32_t>(0x80127821u);
constexpr int32_t CATALOG_KEYWORD = static_cast<int32_t>(0x80127843u);
constexpr int32_t KEY_NOT_FOUND = static_cast<int32_t>(0x80121047u);

// Rebuilds the shared schema from scratch for each data source, dropping in dependency order
// (view, then the child that references the parent, then the parent) so a rerun never trips over
// leftovers. The rows are fixed: parents 1 and 2; children 10 and 11 under pid 1 and 12 under pid
// 2.
std::vector<std::string> schema_ddl() {
    return {"DROP VIEW IF EXISTS kst_cat_v",
            "DROP TABLE IF EXISTS kst_cat_child",
            "DROP TABLE IF EXISTS kst_cat_parent",
            "CREATE TABLE kst_cat_parent (id INTEGER PRIMARY KEY, name VARCHAR(20))",
            // MariaDB keeps a foreign key only when it is written as a table constraint.
            "CREATE TABLE kst_cat_child (cid INTEGER NOT NULL, pid INTEGER, code CHAR(4), PRIMARY KEY (cid), "
            "FOREIGN KEY (pid) REFERENCES kst_cat_parent(id))",
            "CREATE INDEX kst_cat_child_code ON kst_cat_child (code)",
            "CREATE VIEW kst_cat_v AS SELECT id, name FROM kst_cat_parent",
            "INSERT INTO kst_cat_parent VALUES (1, 'one')",
            "INSERT INTO kst_cat_parent VALUES (2, 'two')",
            "INSERT INTO kst_cat_child VALUES (10, 1, 'ab')",
            "INSERT INTO kst_cat_child VALUES (11, 1, 'cd')",
            "INSERT INTO kst_cat_child VALUES (12, 2, 'ab')"};
}

// Character values come back padded to their column width, with blanks or NULs; only the trailing
// ones are stripped. For example, CHAR(4) 'ab' read as "ab  " becomes "ab", while inner blanks
// stay.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Searches only the first visible_count columns and compares names by their stored length, with
// case kept exactly. It skips columns without a name and answers nullptr when nothing matches.
const table_column* column_named(const table_cursor* cursor, const std::string& name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i) {
        const table_column& c = t->columns[i];
        if (c.name && std::string(c.name, static_cast<size_t>(c.name_length)) == name) return &c;
    }
    return nullptr;
}

// One column of every row (numbers as integers), then the cursor closed.
std::vector<std::string> column_values(readroad::library_session& s, table_cursor* cursor, const std::string& name) {
    std::vector<std::string> out;
    // A missing column fails the check but still lets the function close the cursor, so the caller
    // never has to close it itself.
    const table_column* c = column_named(cursor, name);
    EXPECT_NE(c, nullptr) << name;
    int32_t rc = 0;
    // Rows are read until next_row answers nonzero; when the column is missing, no row is read at
    // all.
    while (c && (rc = s.ops()->next_row(s.vector(), cursor)) == 0) {
        const char* at = static_cast<const char*>(cursor->current_row) + c->value_offset;
        // Numeric values sit in the row as an 8-byte double, copied out with memcpy because the
        // offset need not be aligned. The cast truncates, so 10.0 becomes "10".
        if (c->host_kind == HOST_KIND_NUMERIC) {
            double d;
            std::memcpy(&d, at, sizeof d);
            out.push_back(std::to_string(static_cast<long long>(d)));
        } else {
            out.push_back(trim(std::string(at, static_cast<size_t>(c->value_length))));
        }
    }
    // The end status is checked only when rows were read; a nonzero answer other than X_WEOF fails
    // here instead of passing as a short list.
    if (c) {
        EXPECT_EQ(rc, X_WEOF) << standin::status_message(rc);
    }
    // The cursor is always closed here, so every caller must treat it as gone once this returns.
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    return out;
}

// Opens the pseudo-table text as if it were a table name. The status is stored before the early
// return so refused texts report their code. An empty result means either a failed open or no
// rows; only the status tells them apart.
std::vector<std::string> read_pseudo(readroad::library_session& s, const std::string& text, const std::string& column,
                                     int32_t* status = nullptr) {
    table_cursor* cursor = nullptr;
    const int32_t rc = s.open(text, "", {}, 0, &cursor);
    if (status) *status = rc;
    if (rc != 0) return {};
    return column_values(s, cursor, column);
}

bool has(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The tests share one schema on each data source, and ctest runs them side
// by side in separate processes: each holds a file lock while it runs.
class CatalogReal : public ::testing::Test {
protected:
    // Each process takes an exclusive flock on one file under KESTRION_ENV_DIR (or /tmp), waiting
    // until no other test holds it. The lock lasts until the descriptor is closed in TearDown, and
    // O_CLOEXEC keeps spawned processes from holding it on.
    void SetUp() override {
        const char* dir = std::getenv("KESTRION_ENV_DIR");
        const std::string path = std::string(dir ? dir : "/tmp") + "/catalog-schema.lock";
        lock_fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(lock_fd_, 0) << path;
        ASSERT_EQ(::flock(lock_fd_, LOCK_EX), 0);
    }
    void TearDown() override {
        // lock_fd_ stays -1 when the open failed, so there is nothing to close.
        if (lock_fd_ >= 0) ::close(lock_fd_);
    }

private:
    int lock_fd_ = -1;
};

TEST_F(CatalogReal, PseudoTablesReadLikeTables) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        // The schema is rebuilt with plain SQL before the library connects, so the catalog sees
        // the fresh tables.
        s.run_sql(d, schema_ddl());
        ASSERT_EQ(s.connect(d), 0);

        // Case is ignored.
        std::vector<std::string> tables = read_pseudo(s, "odbc::sqltables('','','kst_cat%','')", "TABLE_NAME");
        // Sorted because the order of the driver's table list is not relied on; the pattern
        // kst_cat% matches all three objects, the view included.
        std::sort(tables.begin(), tables.end());
        EXPECT_EQ(tables, (std::vector<std::string>{"kst_cat_child", "kst_cat_parent", "kst_cat_v"}));
        EXPECT_TRUE(has(read_pseudo(s, "ODBC::SQLTables('','','kst_cat_v','VIEW')", "TABLE_NAME"), "kst_cat_v"));

        // Compared unsorted: the column list must come back in the order the CREATE TABLE gave.
        EXPECT_EQ(read_pseudo(s, "ODBC::SQLColumns('','','kst_cat_child','%')", "COLUMN_NAME"),
                  (std::vector<std::string>{"cid", "pid", "code"}));
        EXPECT_EQ(read_pseudo(s, "ODBC::SQLPrimaryKeys('','','kst_cat_child')", "COLUMN_NAME"),
                  (std::vector<std::string>{"cid"}));
        // The parent is passed as the primary-key table and the child as the foreign-key table, so
        // the one row names the child's referencing column.
        EXPECT_EQ(read_pseudo(s, "ODBC::SQLForeignKeys('','','kst_cat_parent','','','kst_cat_child')", "FKCOLUMN_NAME"),
                  (std::vector<std::string>{"pid"}));
        EXPECT_TRUE(has(read_pseudo(s, "ODBC::SQLStatistics('','','kst_cat_child')", "INDEX_NAME"),
                        "kst_cat_child_code"));
        // A pseudo-table that takes no arguments is accepted without parentheses.
        EXPECT_FALSE(read_pseudo(s, "ODBC::SQLGetTypeInfo", "TYPE_NAME").empty());
        EXPECT_EQ(read_pseudo(s, "ODBC::SQLDBMSInfo", "SERVER").size(), 1u);
    });
}

// Arguments that cannot be passed are refused: passed as null they would
// ask for every table's columns. An empty one stays null ("all").
TEST_F(CatalogReal, BadArgumentsAndNamesAreRefused) {
    testenv::for_each_source({source::sqlite, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, schema_ddl());
        ASSERT_EQ(s.connect(d), 0);
        // 65 characters is one over the longest name that passes; the 64-character case at the end
        // is accepted.
        const std::string long_name(65, 'x');
        struct row {
            std::string text;
            int32_t status;
        } const rows[] = {
            {"ODBC::SQLColumns('','','" + long_name + "','%')", CATALOG_ARGUMENT},
            {"ODBC::SQLColumns('','','kst_cat_child,'%')", 0},  // the quote closes in the next field
            {"ODBC::SQLColumns('','','kst_cat_child", CATALOG_ARGUMENT},
            {"ODBC::SQLFoo('a')", CATALOG_NAME},
            {"ODBC::SQLSpecialColumns('BEST','','','kst_cat_child','X','NULLABLE')", CATALOG_KEYWORD},
            {"ODBC::SQLSpecialColumns('BEST','','','kst_cat_child')", CATALOG_KEYWORD},
        };
        // Every text is read through the same column name; only the returned status is checked.
        for (const row& r : rows) {
            int32_t status = -1;
            (void)read_pseudo(s, r.text, "COLUMN_NAME", &status);
            EXPECT_EQ(status, r.status) << r.text << ": " << standin::status_message(status);
        }
        // 64 characters pass whole (no such table: no rows).
        int32_t status = -1;
        // No table has this name, so the accepted call yields status 0 and no rows. That keeps it
        // apart from the refused 65-character case, which also yields no rows.
        EXPECT_TRUE(read_pseudo(s, "ODBC::SQLColumns('','','" + std::string(64, 'x') + "','%')", "COLUMN_NAME", &status)
                        .empty());
        EXPECT_EQ(status, 0);
    });
}

TEST_F(CatalogReal, TableListIndexListAndKeyQueries) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, schema_ddl());
        ASSERT_EQ(s.connect(d), 0);
        table_cursor* cursor = nullptr;

        // Zero-initialised, so every field not set below stays zero or null.
        catalog_request list{};
        list.kind = CATALOG_TABLE_LIST;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &list, &cursor), 0);
        // column_values closes the cursor, which lets the same pointer take the next open.
        const std::vector<std::string> names = column_values(s, cursor, "TABLE_NAME");
        EXPECT_TRUE(has(names, "kst_cat_parent") && has(names, "kst_cat_child") && has(names, "kst_cat_v"));

        catalog_request index{};
        index.kind = CATALOG_INDEX_LIST;
        index.table = "kst_cat_child";
        // 13 is the length of "kst_cat_child"; the name is passed with its length rather than
        // relying on a terminator.
        index.table_length = 13;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &index, &cursor), 0);
        EXPECT_TRUE(has(column_values(s, cursor, "INDEX_NAME"), "kst_cat_child_code"));

        // Three names in the order catalog, schema, table: the first two are empty with length 0.
        const char* key_names[] = {"", "", "kst_cat_child"};
        const int32_t key_lengths[] = {0, 0, 13};
        catalog_request keys{};
        keys.kind = CATALOG_KEY_QUERY;
        // With key_kind 1 this request yields the child's primary key column cid; key_kind 2 with
        // the parent table, further down, yields the referencing column pid.
        keys.key_kind = 1;
        keys.name_count = 3;
        keys.names = key_names;
        keys.name_lengths = key_lengths;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &keys, &cursor), 0);
        EXPECT_EQ(column_values(s, cursor, "COLUMN_NAME"), (std::vector<std::string>{"cid"}));

        // A name holding a quote goes to the call as a value: no "ODBC::"
        // text is parsed back, so it asks for that table and finds none.
        const char* odd[] = {"", "", "kst_cat_child','x"};
        // 17 counts the whole name, quote and comma included: the 13 characters of kst_cat_child
        // plus ','x.
        const int32_t odd_lengths[] = {0, 0, 17};
        keys.names = odd;
        keys.name_lengths = odd_lengths;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &keys, &cursor), 0);
        EXPECT_TRUE(column_values(s, cursor, "COLUMN_NAME").empty());

        const char* parent[] = {"", "", "kst_cat_parent"};
        const int32_t parent_lengths[] = {0, 0, 14};
        // keys is reused: only key_kind and the names change, and name_count stays 3.
        keys.key_kind = 2;
        keys.names = parent;
        keys.name_lengths = parent_lengths;
        ASSERT_EQ(s.ops()->open_catalog(s.vector(), s.library(), &keys, &cursor), 0);
        EXPECT_EQ(column_values(s, cursor, "FKCOLUMN_NAME"), (std::vector<std::string>{"pid"}));
    });
}

// Eight raw bytes holding one numeric key as keyed_seek reads it.
struct key_value {
    char bytes[8];
};
// Copies the double's bytes as they are, so number(1) gives the in-memory form of 1.0.
key_value number(double d) {
    key_value k;
    std::memcpy(k.bytes, &d, sizeof d);
    return k;
}

TEST_F(CatalogReal, KeyedReadsReturnTheRowsOfEachKey) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, schema_ddl());
        ASSERT_EQ(s.connect(d), 0);
        const char* columns[] = {"PID"};  // found in any case
        keyed_open_request request{};
        request.table.table = "kst_cat_child";
        request.table.table_length = 13;
        request.index_name = "kst_cat_child_pid";
        request.index_length = 17;
        request.key_columns = columns;
        request.key_count = 1;
        table_cursor* cursor = nullptr;
        // The open has to succeed before any seek; the cursor stays open across all three seeks
        // and is closed once afterwards.
        ASSERT_EQ(s.ops()->keyed_open(s.vector(), s.library(), &request, &cursor), 0);
        const table_column* cid = column_named(cursor, "cid");
        ASSERT_NE(cid, nullptr);
        // Each call seeks to the key, then gathers cid from every row until next_row answers
        // nonzero. For example, key 1 gives 10 and 11, key 2 gives 12, and key 7 gives nothing.
        // The end status is not checked here.
        const auto rows_for = [&](double key) {
            std::vector<long long> got;
            const key_value k = number(key);
            EXPECT_EQ(s.ops()->keyed_seek(s.vector(), cursor, k.bytes), 0);
            while (s.ops()->next_row(s.vector(), cursor) == 0) {
                double v;
                std::memcpy(&v, static_cast<const char*>(cursor->current_row) + cid->value_offset, sizeof v);
                got.push_back(static_cast<long long>(v));
            }
            return got;
        };
        EXPECT_EQ(rows_for(1), (std::vector<long long>{10, 11}));
        EXPECT_EQ(rows_for(2), (std::vector<long long>{12}));
        EXPECT_TRUE(rows_for(7).empty());
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);

        // Two key columns, one of them character (blank-padded to its width).
        const char* two[] = {"pid", "code"};
        request.key_columns = two;
        request.key_count = 2;
        ASSERT_EQ(s.ops()->keyed_open(s.vector(), s.library(), &request, &cursor), 0);
        // MariaDB describes CHAR(4) wide: twelve bytes of UTF-8 room.
        const table_column* code = column_named(cursor, "code");
        ASSERT_NE(code, nullptr);
        // The key buffer follows the order of key_columns: eight bytes of the double for pid, then
        // code blank-padded to its described width. With width 4 that is "cd  " and 12 bytes in
        // all; with the wider MariaDB width of 12 it is "cd" plus ten blanks.
        std::string values(8, '\0');
        const double one = 1;
        std::memcpy(values.data(), &one, 8);
        values += "cd" + std::string(static_cast<size_t>(code->value_length) - 2, ' ');
        ASSERT_EQ(s.ops()->keyed_seek(s.vector(), cursor, values.data()), 0);
        // Only (pid 1, code 'cd') matches, so exactly one row, cid 11, comes back before X_WEOF.
        ASSERT_EQ(s.ops()->next_row(s.vector(), cursor), 0);
        double v;
        std::memcpy(&v, static_cast<const char*>(cursor->current_row) + column_named(cursor, "cid")->value_offset,
                    sizeof v);
        EXPECT_EQ(v, 11);
        EXPECT_EQ(s.ops()->next_row(s.vector(), cursor), X_WEOF);
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);

        const char* missing[] = {"nope"};
        request.key_columns = missing;
        request.key_count = 1;
        // A key column the table lacks fails the open itself, so no cursor is left to close.
        EXPECT_EQ(s.ops()->keyed_open(s.vector(), s.library(), &request, &cursor), KEY_NOT_FOUND);
    });
}

}  // namespace

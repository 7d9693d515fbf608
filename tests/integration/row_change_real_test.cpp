// Updates and deletes through the update road on tables of every shape and
// size, on every driver: the data source's own client reads afterwards
// exactly the rows and values the changes meant, and nothing crashes (the
// SQLite driver's own set-position update overruns its memory on long
// names, psqlODBC's fails past 20,480 changes of one cursor, MariaDB's
// finds a row by every column's text).
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;

constexpr auto kSources = {source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb};

const table_column* column_named(const table_cursor* cursor, const std::string& name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i)
        if (t->columns[i].name && t->columns[i].name_length == static_cast<int32_t>(name.size()) &&
            strncasecmp(t->columns[i].name, name.data(), name.size()) == 0)
            return &t->columns[i];
    return nullptr;
}

double number_of(const table_cursor* cursor, const std::string& column) {
    const table_column* c = column_named(cursor, column);
    double v = 0;
    if (c) std::memcpy(&v, static_cast<const char*>(cursor->current_row) + c->value_offset, sizeof v);
    return v;
}

std::string message_of(const table_cursor* cursor) {
    const std::vector<std::string> texts = standin::message_params();
    return std::string(cursor->ctx->error.msg_text, static_cast<size_t>(cursor->ctx->error.msg_length)) +
           (texts.empty() ? std::string() : " / " + texts.front());
}

// Every row of the table read for update; `change` is called with each row
// and its id and answers the change's status.
template <typename Change>
int32_t change_rows(readroad::library_session& s, const std::string& table, Change change) {
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = READREQ_VARYING;
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->update_open(s.vector(), s.library(), &request, &cursor);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return rc;
    int32_t changed = 0;
    while ((rc = s.ops()->next_row(s.vector(), cursor)) == 0) {
        changed = change(cursor, static_cast<long>(number_of(cursor, "id")));
        if (changed < 0) {
            ADD_FAILURE() << "change failed: " << message_of(cursor);
            break;
        }
    }
    const int32_t closed = s.ops()->close_table(s.vector(), cursor);
    if (changed < 0) return changed;
    EXPECT_EQ(rc, X_WEOF);
    return closed;
}

// A copy of the row last read with one number changed.
std::vector<char> with_number(const table_cursor* cursor, const std::string& column, double v) {
    const auto* from = static_cast<const char*>(cursor->current_row);
    std::vector<char> row(from, from + cursor->row_length);
    if (const table_column* c = column_named(cursor, column)) std::memcpy(row.data() + c->value_offset, &v, sizeof v);
    return row;
}

struct table_shape {
    const char* label;
    int columns;      // the key among them
    int name_length;  // of each column name (at least "c" and its number)
    bool keyed;       // a primary key
};

std::string column_name(int k, int length) {
    std::string name = "c" + std::to_string(k);
    while (static_cast<int>(name.size()) < length) name += 'x';
    return name;
}

// The shapes the drivers' own changes fail on: many columns, long names
// together, with and without a primary key. An update of the first and
// last columns of row 2 and the delete of row 3 leave exactly what the
// client reads.
TEST(RowChangeReal, EveryTableShapeIsChangedExactly) {
    const table_shape shapes[] = {
        {"2 columns", 2, 2, true},           {"19 columns", 19, 3, true},
        {"20 columns", 20, 3, true},         {"64 columns", 64, 3, true},
        {"200 columns", 200, 4, true},       {"5 columns of 47 characters", 5, 47, true},
        {"10 columns of 60 characters", 10, 60, true}, {"20 columns without a key", 20, 3, false},
        {"10 columns of 60 characters without a key", 10, 60, false},
    };
    testenv::for_each_source(kSources, [&](const testenv::dsn_info& d) {
        // One table per shape, made and read back with one client call each.
        std::vector<std::string> statements, selects;
        std::vector<std::vector<std::string>> names_of;
        for (size_t k = 0; k < std::size(shapes); ++k) {
            const table_shape& shape = shapes[k];
            const std::string table = "upd_shape_" + std::to_string(k);
            std::vector<std::string> names{"id"};
            for (int c = 1; c < shape.columns; ++c) names.push_back(column_name(c, shape.name_length));
            std::string create = "CREATE TABLE " + table + " (id integer" + (shape.keyed ? " PRIMARY KEY" : "");
            for (size_t c = 1; c < names.size(); ++c) create += ", " + names[c] + " integer";
            statements.push_back("DROP TABLE IF EXISTS " + table);
            statements.push_back(create + ")");
            for (int row = 1; row <= 3; ++row) {
                std::string insert = "INSERT INTO " + table + " VALUES (" + std::to_string(row);
                for (size_t c = 1; c < names.size(); ++c) insert += ", " + std::to_string(row * 1000 + static_cast<int>(c));
                statements.push_back(insert + ")");
            }
            // The first, the one before the last and the last column.
            selects.push_back("SELECT " + std::to_string(k) + ", id, " + names[1] + ", " + names[names.size() > 2 ? names.size() - 2 : 1] +
                              ", " + names.back() + " FROM " + table);
            names_of.push_back(names);
        }
        ASSERT_TRUE(testenv::client_run(d, statements));
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        std::vector<std::string> want;
        for (size_t k = 0; k < std::size(shapes); ++k) {
            SCOPED_TRACE(shapes[k].label);
            const std::vector<std::string>& names = names_of[k];
            const std::string& first = names[1];
            const std::string& last = names.back();
            const int32_t rc = change_rows(s, "upd_shape_" + std::to_string(k), [&](table_cursor* cursor, long id) {
                if (id == 3) return s.ops()->delete_row(s.vector(), cursor);
                if (id != 2) return 0;
                std::vector<char> row = with_number(cursor, first, 555);
                const table_column* c = column_named(cursor, last);
                const double v = last == first ? 555 : 777;
                if (c) std::memcpy(row.data() + c->value_offset, &v, sizeof v);
                return s.ops()->update_row(s.vector(), cursor, row.data());
            });
            EXPECT_EQ(rc, 0);
            const int n = shapes[k].columns;
            const std::string label = std::to_string(k) + "|";
            if (n > 2) {
                want.push_back(label + "1|1001|" + std::to_string(1000 + n - 2) + "|" + std::to_string(1000 + n - 1));
                want.push_back(label + "2|555|" + std::to_string(2000 + n - 2) + "|777");
            } else {
                want.push_back(label + "1|1001|1001|1001");
                want.push_back(label + "2|555|555|555");
            }
        }
        s.disconnect();
        std::string all;
        for (const std::string& select : selects) all += (all.empty() ? "" : " UNION ALL ") + select;
        EXPECT_EQ(testenv::client_rows(d, all + " ORDER BY 1, 2"), want);
        std::vector<std::string> drops;
        for (size_t k = 0; k < std::size(shapes); ++k) drops.push_back("DROP TABLE upd_shape_" + std::to_string(k));
        testenv::client_run(d, drops);
    });
}

// 100,000 rows read for update in one open, 25,000 of them deleted and
// 25,000 updated: past every count at which psqlODBC's own set-position
// change fails (20,480 of a cursor, 40,960 of a transaction). Each change
// meets its row, and the client counts exactly what was meant.
TEST(RowChangeReal, OneHundredThousandRowsChangeInOneOpen) {
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the engine's own part runs on SQLite alone; the
    // servers' part is the same there.
    const auto sources = {source::sqlite};
#else
    const auto sources = kSources;
#endif
    testenv::for_each_source(sources, [&](const testenv::dsn_info& d) {
        // A source takes well under a minute, but a loaded machine may take
        // minutes: the guard counts from the last thousand rows changed, so a
        // change that spins fails here, inside the program's own time limit.
        watchdog guard{std::chrono::seconds(90)};
        std::string fill;
        switch (d.kind) {
        case source::sqlite:
            fill = "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < 100000) "
                   "INSERT INTO upd_large SELECT x, x FROM g";
            break;
        case source::mariadb: fill = "INSERT INTO upd_large SELECT seq, seq FROM seq_1_to_100000"; break;
        default: fill = "INSERT INTO upd_large SELECT g, g FROM generate_series(1, 100000) g"; break;
        }
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS upd_large", "CREATE TABLE upd_large (id integer PRIMARY KEY, v integer)", fill}));
        readroad::library_session s;
        ASSERT_EQ(s.connect(d), 0);
        long deleted = 0, updated = 0, missed = 0;
        const int32_t rc = change_rows(s, "upd_large", [&](table_cursor* cursor, long id) {
            if (id % 1000 == 0) guard.alive();
            int32_t r = 0;
            if (id % 4 == 0) {
                r = s.ops()->delete_row(s.vector(), cursor);
                ++deleted;
            } else if (id % 4 == 1) {
                const std::vector<char> row = with_number(cursor, "v", -static_cast<double>(id));
                r = s.ops()->update_row(s.vector(), cursor, row.data());
                ++updated;
            } else {
                return 0;
            }
            if (cursor->ctx->error.native_error == 100) ++missed;
            return r;
        });
        EXPECT_EQ(rc, 0);
        s.disconnect();
        EXPECT_EQ(deleted, 25000);
        EXPECT_EQ(updated, 25000);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(testenv::client_rows(d, "SELECT COUNT(*), SUM(CASE WHEN v < 0 THEN 1 ELSE 0 END), "
                                          "SUM(CASE WHEN id % 4 = 0 THEN 1 ELSE 0 END) FROM upd_large"),
                  (std::vector<std::string>{"75000|25000|0"}));
        testenv::client_run(d, {"DROP TABLE upd_large"});
    });
}

// MariaDB's connector without OPTION=2 counts only the rows an UPDATE
// changed; the engine then looks the key up, and a row removed by another
// session since it was read is still told apart (no row changed) from one
// that held the values already.
TEST(RowChangeReal, AMariadbRowGoneSinceItWasReadChangesNoRow) {
    KST_REQUIRE_DSN(found_rows, source::mariadb);
    testenv::dsn_info d = found_rows;
    const char* changed_only = std::getenv("KESTRION_TEST_MARIA_CHANGED_DSN");
    ASSERT_TRUE(changed_only && *changed_only) << "the test environment has no MariaDB DSN without OPTION=2";
    d.dsn = changed_only;
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS upd_gone_row",
                                        "CREATE TABLE upd_gone_row (id integer PRIMARY KEY, v integer)",
                                        "INSERT INTO upd_gone_row VALUES (1, 1), (2, 2), (3, 3)"}));
    readroad::library_session s;
    ASSERT_EQ(s.connect(d), 0);
    std::vector<int32_t> no_row;
    const int32_t rc = change_rows(s, "upd_gone_row", [&](table_cursor* cursor, long id) {
        // The row after this one goes, in a session of its own.
        if (id == 1) {
            EXPECT_TRUE(testenv::client_run(d, {"DELETE FROM upd_gone_row WHERE id = 2"}));
        }
        const std::vector<char> row = with_number(cursor, "v", 10.0 * static_cast<double>(id));
        const int32_t r = s.ops()->update_row(s.vector(), cursor, row.data());
        no_row.push_back(cursor->ctx->error.native_error);
        return r;
    });
    EXPECT_EQ(rc, 0);
    s.disconnect();
    EXPECT_EQ(no_row, (std::vector<int32_t>{0, 100, 0}));
    EXPECT_EQ(testenv::client_rows(d, "SELECT id, v FROM upd_gone_row ORDER BY id"), (std::vector<std::string>{"1|10", "3|30"}));
    testenv::client_run(d, {"DROP TABLE upd_gone_row"});
}

}  // namespace

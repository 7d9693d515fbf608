// Row update and delete on the real drivers through the stand-in's update
// road: each driver here answers no positioned UPDATE ... WHERE CURRENT OF,
// so the driver takes the set-position form (SQLSetPos on the read cursor).
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/col_desc.h"
#include "host/status_codes.h"
#include "platform/emulate/emulating_vector.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;

const table_column* column_named(const table_cursor* cursor, const char* name) {
    const table_desc* t = cursor->ctx->table;
    for (int32_t i = 0; i < t->visible_count; ++i)
        if (t->columns[i].name && strncasecmp(t->columns[i].name, name, std::strlen(name)) == 0 &&
            t->columns[i].name_length == static_cast<int32_t>(std::strlen(name)))
            return &t->columns[i];
    ADD_FAILURE() << "no column " << name;
    return &t->columns[0];
}

double number_of(const table_cursor* cursor, const char* column) {
    double v;
    std::memcpy(&v, static_cast<const char*>(cursor->row) + column_named(cursor, column)->value_offset, sizeof v);
    return v;
}

// A copy of the row last read with some values changed.
struct new_row {
    std::vector<char> bytes;
    std::deque<std::string> texts;  // kept in place for varying values
    const table_cursor* cursor;
    explicit new_row(const table_cursor* c) : cursor(c) {
        const auto* from = static_cast<const char*>(c->row);
        bytes.assign(from, from + c->row_length);
    }
    void number(const char* column, double v) {
        std::memcpy(bytes.data() + column_named(cursor, column)->value_offset, &v, sizeof v);
    }
    void missing(const char* column) {
        const uint64_t bits = 0xFFFFD10000000000ull;
        std::memcpy(bytes.data() + column_named(cursor, column)->value_offset, &bits, sizeof bits);
    }
    void text(const char* column, const std::string& value) {
        const table_column* t = column_named(cursor, column);
        char* at = bytes.data() + t->value_offset;
        if (t->host_kind == HOST_KIND_VARYING) {
            texts.push_back(value);
            const char* p = texts.back().data();
            const auto n = static_cast<int32_t>(value.size());
            std::memcpy(at, &p, sizeof p);
            std::memcpy(at + 8, &n, sizeof n);
        } else {
            std::memset(at, ' ', static_cast<size_t>(t->value_length));
            std::memcpy(at, value.data(), std::min<size_t>(value.size(), static_cast<size_t>(t->value_length)));
        }
    }
};

std::vector<std::string> table_rows(const testenv::dsn_info& d, const std::string& select) {
    testenv::odbc_link link(d);
    EXPECT_TRUE(link.ok);
    SQLHSTMT s = link.new_stmt();
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select.c_str())), SQL_NTS)))
        << select;
    return testenv::rows_of(s);
}

std::vector<std::string> make_table(const testenv::dsn_info&, const std::string& name) {
    const std::string amount = "double precision";
    return {"DROP TABLE IF EXISTS " + name,
            "CREATE TABLE " + name + " (id integer PRIMARY KEY, name varchar(40), amount " + amount + ", code char(6))",
            "INSERT INTO " + name + " VALUES (1, 'one', 1.5, 'a'), (2, 'two', 2.5, 'b'), (3, 'three', 3.5, 'c')"};
}

// Reads every row of the update open; `change` decides per row by its id.
template <typename Change>
int32_t walk(readroad::library_session& s, const std::string& table, uint32_t flags, Change change) {
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = flags;
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->update_open(s.vector(), s.library(), &request, &cursor);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return rc;
    int32_t changed = 0;
    while ((rc = s.ops()->next_row(s.vector(), cursor)) == 0) {
        changed = change(cursor, static_cast<int>(number_of(cursor, "id")));
        if (changed != 0) {
            ADD_FAILURE() << "change failed: " << std::string(cursor->ctx->error.msg_text, cursor->ctx->error.msg_length);
            break;
        }
    }
    const int32_t closed = s.ops()->close_table(s.vector(), cursor);
    if (changed != 0) return changed;
    EXPECT_EQ(rc, X_WEOF);
    return closed;
}

constexpr auto kSources = {source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb};

TEST(RowUpdateReal, SetPositionUpdateWritesTheNewValuesOfTheCurrentRow) {
    for (const uint32_t flags : {0u, static_cast<uint32_t>(READREQ_VARYING)}) {
        SCOPED_TRACE(flags ? "varying" : "fixed");
        testenv::for_each_source(kSources, [&](const testenv::dsn_info& d) {
            readroad::library_session s;
            s.run_sql(d, make_table(d, "upd_real"));
            ASSERT_EQ(s.connect(d), 0);
            const int32_t rc = walk(s, "upd_real", flags, [&](table_cursor* cursor, int id) {
                new_row row(cursor);
                if (id == 2) {
                    row.number("amount", 20.25);
                    // Longer than the value read: the whole text must reach the table.
                    row.text("name", "two, now a longer text");
                    row.text("code", "zz");
                } else if (id == 3) {
                    row.missing("amount");
                    row.text("name", "");
                }
                return s.ops()->update_row(s.vector(), cursor, row.bytes.data());
            });
            EXPECT_EQ(rc, 0);
            s.disconnect();
            EXPECT_EQ(testenv::client_rows(d, "SELECT id, name, amount, TRIM(code) FROM upd_real ORDER BY id"),
                      (std::vector<std::string>{"1|one|1.5|a",
                                                "2|two, now a longer text|20.25|zz",
                                                // A blank text is missing: NULL, the column takes it.
                                                "3|<null>|<null>|c"}));
            s.run_sql(d, {"DROP TABLE upd_real"});
        });
    }
}

TEST(RowUpdateReal, BlankTextGoesAsNullOnlyUnderTheBlankValuesOption) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    // BLANK_VALUES=ZOR (NULL where the column takes it) is the default.
    for (const char* option : {"BLANK_VALUES=YES", "BLANK_VALUES=ZOR", "BLANK_VALUES=NO BLANK_TEXT=none"}) {
        SCOPED_TRACE(option);
        readroad::library_session s;
        s.run_sql(d, make_table(d, "upd_blank"));
        ASSERT_EQ(s.connect(d), 0);
        const std::string table = "upd_blank", dataset = option;
        read_request request{};
        request.table = table.data();
        request.table_length = static_cast<int32_t>(table.size());
        request.dataset_options = dataset.data();
        request.dataset_length = static_cast<int32_t>(dataset.size());
        table_cursor* cursor = nullptr;
        ASSERT_EQ(s.ops()->update_open(s.vector(), s.library(), &request, &cursor), 0);
        while (s.ops()->next_row(s.vector(), cursor) == 0) {
            if (number_of(cursor, "id") != 1) continue;
            new_row row(cursor);
            row.text("name", "   ");
            EXPECT_EQ(s.ops()->update_row(s.vector(), cursor, row.bytes.data()), 0);
        }
        EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
        s.disconnect();
        EXPECT_EQ(table_rows(d, "SELECT COALESCE(name, '<null>') FROM upd_blank WHERE id = 1"),
                  (std::vector<std::string>{std::string(option).find("BLANK_TEXT") == std::string::npos ? "<null>" : "none"}));
        s.run_sql(d, {"DROP TABLE upd_blank"});
    }
}

TEST(RowDeleteReal, SetPositionDeleteRemovesOnlyTheCurrentRow) {
    testenv::for_each_source(kSources, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        s.run_sql(d, make_table(d, "del_real"));
        ASSERT_EQ(s.connect(d), 0);
        const int32_t rc = walk(s, "del_real", 0, [&](table_cursor* cursor, int id) {
            return id == 2 ? 0 : s.ops()->delete_row(s.vector(), cursor);
        });
        EXPECT_EQ(rc, 0);
        s.disconnect();
        EXPECT_EQ(testenv::client_rows(d, "SELECT id FROM del_real ORDER BY id"), (std::vector<std::string>{"2"}));
        s.run_sql(d, {"DROP TABLE del_real"});
    });
}

TEST(RowUpdateReal, ChangesNeedARowReadFirst) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session s;
    s.run_sql(d, make_table(d, "upd_norow"));
    ASSERT_EQ(s.connect(d), 0);
    const std::string table = "upd_norow";
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    table_cursor* cursor = nullptr;
    ASSERT_EQ(s.ops()->update_open(s.vector(), s.library(), &request, &cursor), 0);
    EXPECT_EQ(s.ops()->delete_row(s.vector(), cursor), HOST_EBADARG);
    EXPECT_EQ(s.ops()->update_row(s.vector(), cursor, cursor->row), HOST_EBADARG);
    EXPECT_EQ(s.ops()->close_table(s.vector(), cursor), 0);
    s.disconnect();
    EXPECT_EQ(table_rows(d, "SELECT COUNT(*) FROM upd_norow"), (std::vector<std::string>{"3"}));
    s.run_sql(d, {"DROP TABLE upd_norow"});
}

// The SQLite driver's own change of a row writes back every column and
// overruns its memory on long names, so the engine names the row itself:
// by its rowid (under the first of SQLite's three names that no column
// takes), by the primary key of a table WITHOUT ROWID, and a table with
// neither is refused at the open, before any row is read, nothing changed.
TEST(RowUpdateReal, SqliteRowsAreNamedByTheirRowidOrKey) {
    KST_REQUIRE_DSN(d, source::sqlite);
    struct table_case {
        const char* create;
        bool changed;
    };
    const table_case cases[] = {
        {"CREATE TABLE upd_named (id integer, name varchar(40))", true},
        {"CREATE TABLE upd_named (id integer, rowid integer, name varchar(40))", true},
        {"CREATE TABLE upd_named (id integer PRIMARY KEY, name varchar(40)) WITHOUT ROWID", true},
        {"CREATE TABLE upd_named (id integer, rowid integer, _rowid_ integer, oid integer, name varchar(40))", false},
    };
    for (const table_case& t : cases) {
        SCOPED_TRACE(t.create);
        readroad::library_session s;
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS upd_named", t.create,
                                            "INSERT INTO upd_named (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')"}));
        ASSERT_EQ(s.connect(d), 0);
        const std::string table = "upd_named";
        read_request request{};
        request.table = table.data();
        request.table_length = static_cast<int32_t>(table.size());
        table_cursor* cursor = nullptr;
        const int32_t opened = s.ops()->update_open(s.vector(), s.library(), &request, &cursor);
        if (t.changed) {
            ASSERT_EQ(opened, 0);
            int32_t rc = 0;
            while (rc == 0 && s.ops()->next_row(s.vector(), cursor) == 0) {
                const int id = static_cast<int>(number_of(cursor, "id"));
                new_row row(cursor);
                row.text("name", "changed");
                if (id == 2) rc = s.ops()->update_row(s.vector(), cursor, row.bytes.data());
                if (id == 3) rc = s.ops()->delete_row(s.vector(), cursor);
            }
            EXPECT_EQ(rc, 0) << std::string(cursor->ctx->error.msg_text, cursor->ctx->error.msg_length);
            (void)s.ops()->close_table(s.vector(), cursor);
        } else {
            EXPECT_EQ(opened, DBU_UPDATERR);
            const std::vector<std::string> texts = standin::message_params();
            EXPECT_TRUE(!texts.empty() && texts.front().find("neither a row id nor a primary key") != std::string::npos);
        }
        s.disconnect();
        const std::vector<std::string> want = t.changed ? std::vector<std::string>{"1|one", "2|changed"}
                                                        : std::vector<std::string>{"1|one", "2|two", "3|three"};
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, name FROM upd_named ORDER BY id"), want);
    }
    testenv::client_run(d, {"DROP TABLE upd_named"});
}

// A row removed since it was read: psqlODBC's SQLSetPos warns of a
// conflict (01001) and its row status says the row was not changed. The
// change then answers success with 100 in the native-error field, as the
// positioned form's SQL_NO_DATA does, and no row is counted as changed.
// (SQLite's driver answers SQL_SUCCESS with the row status SQL_ROW_SUCCESS
// for such a row; no other session can remove it there while the update
// open reads, the reader holding the file's lock.)
TEST(RowUpdateReal, ARowTheDriverDidNotChangeIsMarkedWithNoData) {
    watchdog guard{std::chrono::seconds(120)};
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session s;
        ASSERT_TRUE(testenv::client_run(d, make_table(d, "upd_gone")));
        ASSERT_EQ(s.connect(d), 0);
        int hits = 0, misses = 0;
        const int32_t rc = walk(s, "upd_gone", 0, [&](table_cursor* cursor, int id) {
            // Rows 1 and 2 are removed behind the cursor; row 3 stays.
            const std::string remove = "DELETE FROM upd_gone WHERE id = " + std::to_string(id);
            if (id != 3)
                testenv::client_run(d, d.kind == source::mariadb
                                           ? std::vector<std::string>{"SET innodb_lock_wait_timeout = 5", remove}
                                           : std::vector<std::string>{"SET lock_timeout = 5000", remove});
            new_row row(cursor);
            row.text("name", "changed");
            const int32_t changed = id == 2 ? s.ops()->delete_row(s.vector(), cursor)
                                            : s.ops()->update_row(s.vector(), cursor, row.bytes.data());
            (cursor->ctx->error.native_error == 100 ? misses : hits)++;
            if (id == 3) {
                EXPECT_NE(cursor->ctx->error.native_error, 100);
            }
            return changed;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(misses, 2);
        EXPECT_EQ(hits, 1);
        s.disconnect();
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, name FROM upd_gone ORDER BY id"),
                  (std::vector<std::string>{"3|changed"}));
        testenv::client_run(d, {"DROP TABLE upd_gone"});
    });
}

// A driver that describes fixed and varying text as wide types (SQL_WCHAR,
// SQL_WVARCHAR), as MariaDB's does for ENUM, SET and VARCHAR: psqlODBC's
// Unicode driver answers SQL_C_WCHAR fetches and binds, and the describe
// says the wide types.
int32_t wide_describe(conn_block* conn, void* hstmt, col_list* columns, diag_record* diag) {
    const auto real = reinterpret_cast<ov_describecol_fn>(emulate::real().slot[OV_SQLDESCRIBECOL]);
    const int32_t rc = real(conn, hstmt, columns, diag);
    for (int32_t i = 0; columns && i < columns->count; ++i) {
        col_desc& c = columns->entries[i];
        if (c.sql_type == 1) c.sql_type = -8;
        else if (c.sql_type == 12) c.sql_type = -9;
    }
    return rc;
}

// An update of fixed and varying wide columns writes the new text and
// leaves the others as they were. (A wide column last in the row does not
// fit the stand-in's host row, which it lays out from its own sizes rather
// than the driver's layout: the read itself overflows it.)
TEST(RowUpdateReal, WideColumnsAreUpdatedInPlace) {
    KST_REQUIRE_DSN(d, source::pg_unicode);
    for (const uint32_t flags : {0u, static_cast<uint32_t>(READREQ_VARYING)}) {
        SCOPED_TRACE(flags ? "varying" : "fixed");
        readroad::library_session s;
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS upd_wide",
                "CREATE TABLE upd_wide (id integer PRIMARY KEY, kind char(6), tags varchar(12), mood char(5), n integer)",
                "INSERT INTO upd_wide VALUES (1, 'small', 'a,b', 'sad', 7), (2, 'large', 'c', 'happy', 8)"}));
        emulate::answers wide;
        wide.data_source_name = "wide_describe";
        ASSERT_EQ(emulate::bind(wide), 0);
        emulate::override_slot(OV_SQLDESCRIBECOL, reinterpret_cast<const void*>(&wide_describe));
        ASSERT_EQ(s.connect(d), 0);
        const int32_t rc = walk(s, "upd_wide", flags, [&](table_cursor* cursor, int id) {
            if (id != 1) return 0;
            new_row row(cursor);
            row.text("mood", "\xc3\xa9lan");
            return s.ops()->update_row(s.vector(), cursor, row.bytes.data());
        });
        EXPECT_EQ(rc, 0);
        s.disconnect();
        emulate::unbind();
        EXPECT_EQ(testenv::client_rows(d, "SELECT id, kind, tags, mood, n FROM upd_wide ORDER BY id"),
                  (std::vector<std::string>{"1|small |a,b|\xc3\xa9lan |7", "2|large |c|happy|8"}));
        testenv::client_run(d, {"DROP TABLE upd_wide"});
    }
}

}  // namespace

/*
 * Checks the missing-table tests on diagnostics: sqlstate_table_not_found, sqlstate_probe_absent
 * and sqlstate_drop_retry_as_view on a state alone, and, for the SQLite ODBC driver whose states
 * say nothing, on the first diagnostic's text matched against the table asked for. Each record is
 * built by failure from a state and a message, and a driver record from a library file name. The
 * text is tried both in the record's first entry and joined in a caller's buffer held by pointer.
 */
#include "engine/query/sqlstate_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "odbclayer/odbc_vector.h"
#include "records/driver_records.h"

namespace {

diag_record failure(const char* state, const std::string& message = "") {
    diag_record d{};
    // At most five characters are copied and strncpy pads a shorter state with zeros, so "" leaves
    // an empty state.
    std::strncpy(d.sqlstate, state, 5);
    // Only a non-empty message adds a first entry; its text is copied by length without a
    // terminator.
    if (!message.empty()) {
        std::strncpy(d.entries[0].sqlstate, state, 5);
        std::memcpy(d.entries[0].msg_text, message.data(), message.size());
        d.entries[0].msg_length = static_cast<int32_t>(message.size());
        d.entries[0].native_error = 1;
        d.entries_used = 1;
    }
    return d;
}

std::unique_ptr<dbms_info> driver(const char* file) {
    auto info = std::make_unique<dbms_info>();
    // The driver is told apart by its library file name, copied into the record's driver name.
    std::strcpy(info->driver_name, file);
    return info;
}

}  // namespace

TEST(SqlstateLists, TheStatesOfAMissingTableAndNothingElse) {
    const auto other = driver("libother.so");
    // A driver without special handling, so only the state decides.
    const missing_table_question q{other.get(), "t", 1};
    struct row {
        const char* state;
        bool not_found, probe_absent, drop_as_view;
    } rows[] = {
        {"42P01", true, true, true},     {"42S02", true, true, true},   {"S1000", false, false, true},
        {"HY000", false, false, true},   {"42000", false, true, false}, {"51024", false, false, false},
        {"42S0", false, false, false},   {"", false, false, false},
    };
    // From the rows: 42P01 and 42S02 are missing tables for both tests, 42000 counts only for the
    // probe, and S1000 and HY000 only send a drop round again as a view.
    for (const row& r : rows) {
        const diag_record d = failure(r.state, "no such table: t");
        EXPECT_EQ(sqlstate_table_not_found(d, q), r.not_found) << r.state;
        EXPECT_EQ(sqlstate_probe_absent(d, q), r.probe_absent) << r.state;
        EXPECT_EQ(sqlstate_drop_retry_as_view(r.state), r.drop_as_view) << r.state;
    }
    // A sixth character makes the state unequal to 42P01.
    EXPECT_FALSE(sqlstate_drop_retry_as_view("42P011"));  // a state is five characters, no more
    EXPECT_FALSE(sqlstate_drop_retry_as_view(nullptr));
}

// The SQLite driver reports everything as HY000: only its words with the
// very table asked for say that the table is missing; a view whose table
// is gone names that other table.
TEST(SqlstateLists, AGeneralErrorIsAMissingTableOnlyWhereItsDriverNamesTheTableAskedFor) {
    const auto sqlite = driver("libsqlite3odbc.so");
    struct row {
        const char* state;
        const char* message;
        const char* table;
        bool missing;
    } rows[] = {
        {"HY000", "[SQLite]no such table: road_t (1)", "road_t", true},
        {"HY000", "[SQLite]no such table: ROAD_T (1)", "road_t", true},
        {"S1000", "[SQLite]no such table: road_t (1)", "road_t", true},
        {"HY000", "[SQLite]no such table: aux.t (1)", "aux.t", true},
        {"HY000", "[SQLite]no such table: t (1)", "aux.t", true},
        {"HY000", "[SQLite]no such table: main.road_base (1)", "road_view", false},
        {"HY000", "[SQLite]no such table: road_t2 (1)", "road_t", false},
        // A name may hold blanks and semicolons; a longer name is another.
        {"HY000", "[SQLite]no such table: my table (1)", "my table", true},
        {"HY000", "[SQLite]no such table: t; DROP TABLE g; -- (1)", "t; DROP TABLE g; --", true},
        {"HY000", "[SQLite]no such table: my table (1)", "my", false},
        {"HY000", "[SQLite]near \"x\": syntax error (1)", "road_t", false},
        {"HY000", "", "road_t", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.message) + " / " + r.table);
        const diag_record d = failure(r.state, r.message);
        // Rows show the name compares ignoring case, and "t" matches a question for "aux.t", while
        // a view's question does not match its missing base table.
        const missing_table_question q{sqlite.get(), r.table, static_cast<int32_t>(std::strlen(r.table))};
        EXPECT_EQ(sqlstate_table_not_found(d, q), r.missing);
        EXPECT_EQ(sqlstate_probe_absent(d, q), r.missing);
        // The capture joins the first diagnostic's text into the caller's
        // buffer: the same answer from there.
        diag_record joined{};
        std::strncpy(joined.sqlstate, r.state, 5);
        std::string text = r.message;
        int32_t length = static_cast<int32_t>(text.size());
        joined.msg_text = text.data();
        // The joined record holds text and length by pointer, so both locals must live until the
        // call returns.
        joined.msg_length = &length;
        EXPECT_EQ(sqlstate_table_not_found(joined, q), r.missing) << "joined text";
    }
}

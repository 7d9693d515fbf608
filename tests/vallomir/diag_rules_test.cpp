// The joining rules of the diagnostic capture over diagnostics that no
// driver here produces (a message too long for the buffer, more distinct
// native errors than the table holds, three handles with native errors of
// their own); what the SQLite driver can produce is checked against it in
// diag_capture_test.cpp. The capture reads these from a scripted source that
// answers as SQLGetDiagRec does; everything else is the production routine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbclayer/diag_capture.h"
#include "tests/vallomir/odbc_fixture.h"

namespace {

template <typename Char>
struct scripted {
    std::basic_string<Char> sqlstate;
    int32_t native;
    std::basic_string<Char> message;
};

template <typename Char>
struct scripted_handle {
    std::vector<scripted<Char>> records;
};

struct read_step {
    SQLSMALLINT type;
    SQLSMALLINT record;
    bool operator==(const read_step&) const = default;
};
std::vector<read_step> g_reads;

// Answers like SQLGetDiagRec: SQL_NO_DATA past the last record, and
// SQL_SUCCESS_WITH_INFO with a cut message when it does not fit.
template <typename Unit, typename Char>
SQLRETURN answer(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Unit* state, SQLINTEGER* native, Unit* message,
                 SQLSMALLINT capacity, SQLSMALLINT* length) {
    // Each call is logged before the range check, so a read that returns SQL_NO_DATA also appears
    // in g_reads; the reading-order test depends on seeing that last empty read.
    g_reads.push_back({type, record});
    const auto* h = static_cast<const scripted_handle<Char>*>(handle);
    // Record numbers are 1-based; record 0, a negative number or one past the last scripted record
    // returns SQL_NO_DATA and leaves every output buffer untouched.
    if (record < 1 || static_cast<size_t>(record) > h->records.size()) return SQL_NO_DATA;
    const auto& d = h->records[static_cast<size_t>(record) - 1];
    // Six units are always written: up to five state characters, then zeros, so the state is
    // terminated even when the script gives fewer characters.
    for (size_t i = 0; i < 6; ++i) state[i] = i < d.sqlstate.size() ? static_cast<Unit>(d.sqlstate[i]) : 0;
    *native = d.native;
    *length = static_cast<SQLSMALLINT>(d.message.size());
    // One unit is held back for the terminator, so capacity is taken to be at least 1; a
    // 600-character message with capacity 512 copies 511 units.
    const size_t n = std::min(d.message.size(), static_cast<size_t>(capacity - 1));
    for (size_t i = 0; i < n; ++i) message[i] = static_cast<Unit>(d.message[i]);
    message[n] = 0;
    // A message of capacity - 1 units or fewer fits and gives SQL_SUCCESS; the 600-character
    // message against 512 gives SQL_SUCCESS_WITH_INFO, which the capture treats as too long.
    return d.message.size() < static_cast<size_t>(capacity) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN narrow_source(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                        SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return answer<SQLCHAR, char>(type, handle, record, state, native, message, capacity, length);
}

SQLRETURN wide_source(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state, SQLINTEGER* native,
                      SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
    // The wide script holds char16_t text, copied unit by unit into SQLWCHAR buffers.
    return answer<SQLWCHAR, char16_t>(type, handle, record, state, native, message, capacity, length);
}

using narrow_handle = scripted_handle<char>;
// An empty script is passed as a null handle, so the capture skips that handle instead of reading
// an empty one.
SQLHANDLE handle_of(narrow_handle& h) { return h.records.empty() ? nullptr : &h; }

struct expected_entry {
    int32_t native;
    int32_t count;
    std::string text;  // the kept message; empty for the first entry
};

// Inputs come first (the three scripts, table entries already present, record_limit and the text
// buffer size in limit). The expected results follow: joined text, reported length, native error,
// SQLSTATE and table entries.
struct rule_case {
    const char* name;
    std::vector<scripted<char>> stmt, dbc, env;
    std::vector<int32_t> known_natives;  // entries left by an earlier capture
    uint32_t record_limit;
    int64_t limit;
    std::string text;
    int32_t length;
    int32_t native;
    std::string sqlstate;
    std::vector<expected_entry> entries;
};

// In every case the expected length is one more than the text length. "m1 : m2 : m3 : m4 : m5 :
// m6" is 27 characters and gives 28, and "conn" gives 5. The table holds five entries here, so the
// sixth native error is joined into the text but not entered. With 5 already known and
// record_limit 1, "dup" only raises that entry's count to 2, and "new" becomes the one record
// taken.
std::vector<rule_case> rule_cases() {
    const std::string long600(600, 'x');
    return {
        {"a sixth distinct native error is joined but not entered",
         {{"S0001", 1, "m1"},
          {"S0002", 2, "m2"},
          {"S0003", 3, "m3"},
          {"S0004", 4, "m4"},
          {"S0005", 5, "m5"},
          {"S0006", 6, "m6"}},
         {},
         {},
         {},
         0,
         512,
         "m1 : m2 : m3 : m4 : m5 : m6",
         28,
         1,
         "S0001",
         {{1, 1, ""}, {2, 1, "m2"}, {3, 1, "m3"}, {4, 1, "m4"}, {5, 1, "m5"}}},
        {"handles are read statement, connection, environment",
         {{"42000", 11, "stmt"}},
         {{"08S01", 12, "conn"}},
         {{"HY001", 13, "env"}},
         {},
         0,
         512,
         "stmt : conn : env",
         18,
         11,
         "42000",
         {{11, 1, ""}, {12, 1, "conn"}, {13, 1, "env"}}},
        {"a message too long for the buffer ends its handle",
         {{"42000", 1, long600}, {"42000", 2, "never read"}},
         {{"08S01", 3, "conn"}},
         {},
         {},
         0,
         512,
         "conn",
         5,
         3,
         "08S01",
         {{3, 1, ""}}},
        {"the only diagnostic too long leaves the default text",
         {{"42000", 1, long600}},
         {},
         {},
         {},
         0,
         512,
         DIAG_NO_MESSAGE,
         34,
         0,
         "",
         {}},
        {"record limit 1 takes the first diagnostic that is not a duplicate",
         {{"01000", 5, "dup"}, {"42000", 7, "new"}, {"42000", 8, "later"}},
         {},
         {},
         {5},
         1,
         512,
         "new",
         4,
         7,
         "42000",
         {{5, 2, ""}, {7, 1, "new"}}},
        {"no handle at all", {}, {}, {}, {}, 0, 512, DIAG_NO_MESSAGE, 34, 0, "", {}},
    };
}

TEST(DiagCaptureRules, JoinCutAndDuplicateTable) {
    vt::set_session(ENC_LATIN1, false);
    for (const rule_case& c : rule_cases()) {
        SCOPED_TRACE(c.name);
        narrow_handle stmt{c.stmt}, dbc{c.dbc}, env{c.env};
        // The text buffer is sized to the same limit passed to the capture, so limit and buffer
        // never disagree.
        vt::narrow_diag d(static_cast<size_t>(c.limit));
        d.rec.record_limit = c.record_limit;
        // These entries mimic the table an earlier capture would leave, so a matching native error
        // counts as a duplicate.
        for (size_t i = 0; i < c.known_natives.size(); ++i) {
            d.rec.entries[i].native_error = c.known_natives[i];
            d.rec.entries[i].count = 1;
            ++d.rec.entries_used;
        }
        // Handles are passed environment, connection, statement, but the second case shows they
        // are read in the opposite order.
        ASSERT_EQ(collect_diag_from(&narrow_source, handle_of(env), handle_of(dbc), handle_of(stmt), c.limit, &d.rec),
                  0);
        EXPECT_EQ(d.str(), c.text);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.rec.native_error, c.native);
        EXPECT_EQ(vt::sqlstate_of(d.rec), c.sqlstate);
        EXPECT_EQ(d.rec.entries_used, static_cast<int32_t>(c.entries.size()));
        // Every slot is checked, not just the expected ones, so an entry written past entries_used
        // would fail as a nonzero native error.
        for (size_t i = 0; i < DIAG_MAX_ENTRIES; ++i) {
            const diag_entry& e = d.rec.entries[i];
            if (i >= c.entries.size()) {
                EXPECT_EQ(e.native_error, 0) << "entry " << i;
                continue;
            }
            EXPECT_EQ(e.native_error, c.entries[i].native) << "entry " << i;
            EXPECT_EQ(e.count, c.entries[i].count) << "entry " << i;
            EXPECT_EQ(vt::entry_text(e), c.entries[i].text) << "entry " << i;
        }
    }
}

// The statement read stops at record 1 because that message is too long, and record 2 is never
// asked for. The connection is read from record 1 until record 3 returns SQL_NO_DATA. The null
// environment is never read.
TEST(DiagCaptureRules, TooLongMessageStopsItsHandleAndTheNextStartsAtRecordOne) {
    vt::set_session(ENC_LATIN1, false);
    narrow_handle stmt{{{"42000", 1, std::string(600, 'x')}, {"42000", 2, "unread"}}};
    narrow_handle dbc{{{"08S01", 3, "conn one"}, {"08S01", 4, "conn two"}}};
    vt::narrow_diag d;
    g_reads.clear();
    collect_diag_from(&narrow_source, nullptr, &dbc, &stmt, 512, &d.rec);
    const std::vector<read_step> expected = {
        {SQL_HANDLE_STMT, 1}, {SQL_HANDLE_DBC, 1}, {SQL_HANDLE_DBC, 2}, {SQL_HANDLE_DBC, 3}};
    EXPECT_EQ(g_reads, expected);
    EXPECT_EQ(d.str(), "conn one : conn two");
}

TEST(DiagCaptureRules, RecordWithoutBufferOrLengthGetsNothing) {
    narrow_handle stmt{{{"42000", 1, "boom"}}};
    // With no record to fill the capture still returns 0.
    EXPECT_EQ(collect_diag_from(&narrow_source, nullptr, nullptr, &stmt, 512, nullptr), 0);

    vt::narrow_diag no_text;
    // Without a text buffer nothing is captured at all: no text, no table entry, no native error.
    no_text.rec.msg_text = nullptr;
    EXPECT_EQ(collect_diag_from(&narrow_source, nullptr, nullptr, &stmt, 512, &no_text.rec), 0);
    EXPECT_TRUE(no_text.untouched());
    EXPECT_EQ(no_text.rec.entries_used, 0);
    EXPECT_EQ(no_text.rec.native_error, 0);

    vt::narrow_diag no_length;
    no_length.rec.msg_length = nullptr;
    // A missing length pointer likewise leaves the record untouched, even with all handles null.
    EXPECT_EQ(collect_diag_w_from(&wide_source, nullptr, nullptr, nullptr, 512, &no_length.rec), 0);
    EXPECT_TRUE(no_length.untouched());
}

TEST(DiagCaptureRules, LimitWithoutRoomForTheTerminatorWritesNoText) {
    narrow_handle stmt{{{"42000", 1, "boom"}}};
    // A one-byte buffer with limit 0 leaves no room for a terminator.
    vt::narrow_diag d(1);
    EXPECT_EQ(collect_diag_from(&narrow_source, nullptr, nullptr, &stmt, 0, &d.rec), 0);
    EXPECT_EQ(d.length, 0);
    // The first byte must still hold '#', so not even a terminator was written.
    EXPECT_EQ(d.text[0], '#');
}

using wide_handle = scripted_handle<char16_t>;

TEST(DiagCaptureRules, WideCapture) {
    vt::set_session(ENC_UTF8, false);
    struct wide_case {
        const char* name;
        std::vector<scripted<char16_t>> stmt, dbc;
        std::u16string text;
        int32_t length;
        int32_t native;
        std::string sqlstate;
    };
    const wide_case cases[] = {
        {"native 0 becomes -1, UTF-16 text kept, line breaks replaced",
         {{u"HY000", 0, u"caf\u00e9 \u20ac\r\nend"}},
         {{u"08S01", 9, u"x\ny"}},
         u"caf\u00e9 \u20ac  end : x y",
         18,
         -1,
         "HY000"},
        {"no diagnostic", {}, {}, vt::widen(DIAG_NO_MESSAGE), 34, 0, ""},
    };
    for (const wide_case& c : cases) {
        SCOPED_TRACE(c.name);
        wide_handle stmt{c.stmt}, dbc{c.dbc};
        vt::wide_diag d;
        // Table entries are preset so the checks below show the wide capture neither reads nor
        // changes them; count stays 0 because it was never set.
        d.rec.entries[0].native_error = 77;  // the wide capture keeps no table
        d.rec.entries_used = 1;
        EXPECT_EQ(collect_diag_w_from(&wide_source, nullptr, c.dbc.empty() ? nullptr : &dbc,
                                      c.stmt.empty() ? nullptr : &stmt, 512, &d.rec),
                  0);
        EXPECT_EQ(d.str(), c.text);
        // The terminator must sit right after the joined text.
        EXPECT_EQ(d.text[c.text.size()], 0);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.rec.native_error, c.native);
        EXPECT_EQ(vt::sqlstate_of(d.rec), c.sqlstate);
        EXPECT_EQ(d.rec.entries[0].native_error, 77);
        EXPECT_EQ(d.rec.entries[0].count, 0);
        EXPECT_EQ(d.rec.entries_used, 1);
    }
}

}  // namespace

// The describe's rules for what no driver here answers: warnings on a
// column, names that do not fit in the session encoding, invalid names,
// SQL Server's unbounded types, the XML types, failing attribute queries.
// The describe is given calls that answer as such a data source would and
// record what they were asked.
#include <gtest/gtest.h>

#include <cstring>

#include "host/status_codes.h"
#include "odbclayer/trc_stmt_services.h"
#include "tests/vallomir/stmt_fixture.h"

namespace {

struct scripted_column {
    std::string name{};         // the narrow call's bytes
    std::u16string wide_name{}; // the wide call's units (empty: the name widened)
    SQLRETURN rc = SQL_SUCCESS;
    int reported_length = -1;   // -1: the length of the name given back
    SQLSMALLINT type = SQL_INTEGER;
    SQLULEN size = 10;
    SQLRETURN octet_rc = SQL_SUCCESS;
    SQLLEN octet = 0;
    SQLRETURN fixed_rc = SQL_SUCCESS;
    SQLRETURN money_rc = SQL_SUCCESS;
    SQLLEN money = 0;
    SQLRETURN updatable_rc = SQL_SUCCESS;
    std::string message{};      // the diagnostic the column's failing or warning call leaves
};

// The scripted data source: its columns, the calls it was asked, and the
// diagnostic its latest call left.
struct script {
    static inline std::vector<scripted_column> columns;
    static inline std::vector<std::string> calls;
    static inline std::string diagnostic;

    static const scripted_column& column(SQLUSMALLINT n) { return columns.at(n - 1); }
    static SQLRETURN leave(SQLRETURN rc, const scripted_column& c) {
        diagnostic = rc == SQL_SUCCESS ? "" : c.message;
        return rc;
    }

    template <typename Unit>
    static SQLRETURN answer(SQLUSMALLINT n, const std::basic_string<Unit>& name, Unit* buffer, SQLSMALLINT capacity,
                            SQLSMALLINT* length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                            SQLSMALLINT* nullable) {
        const scripted_column& c = column(n);
        const size_t copied = std::min<size_t>(name.size(), static_cast<size_t>(capacity - 1));
        std::copy_n(name.begin(), copied, buffer);
        buffer[copied] = 0;
        *length = static_cast<SQLSMALLINT>(c.reported_length >= 0 ? c.reported_length : static_cast<int>(name.size()));
        *type = c.type;
        *size = c.size;
        *digits = 0;
        *nullable = SQL_NULLABLE;
        return leave(c.rc, c);
    }

    static SQLRETURN describe(SQLHSTMT, SQLUSMALLINT n, SQLCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length,
                              SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
        calls.push_back("describe " + std::to_string(n));
        const std::string& text = column(n).name;
        return answer<char>(n, text, reinterpret_cast<char*>(name), capacity, length, type, size, digits, nullable);
    }
    static SQLRETURN describe_w(SQLHSTMT, SQLUSMALLINT n, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length,
                                SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
        calls.push_back("describe_w " + std::to_string(n));
        const scripted_column& c = column(n);
        const std::u16string units = c.wide_name.empty() ? vt::utf16_of(c.name) : c.wide_name;
        return answer<char16_t>(n, units, reinterpret_cast<char16_t*>(name), capacity, length, type, size, digits,
                                nullable);
    }
    static SQLRETURN attribute(const char* form, SQLUSMALLINT n, SQLUSMALLINT field, SQLLEN* value) {
        calls.push_back(std::string(form) + " " + std::to_string(n) + " " + std::to_string(field));
        const scripted_column& c = column(n);
        switch (field) {
        case SQL_DESC_OCTET_LENGTH: *value = c.octet; return leave(c.octet_rc, c);
        case SQL_DESC_FIXED_PREC_SCALE: *value = c.money; return leave(c.fixed_rc, c);
        case SQL_DESC_UPDATABLE: *value = SQL_ATTR_READWRITE_UNKNOWN; return leave(c.updatable_rc, c);
        default: return SQL_ERROR;
        }
    }
    static SQLRETURN col_attribute(SQLHSTMT, SQLUSMALLINT n, SQLUSMALLINT field, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                   SQLLEN* value) {
        return attribute("attribute", n, field, value);
    }
    static SQLRETURN col_attributes(SQLHSTMT, SQLUSMALLINT n, SQLUSMALLINT field, SQLPOINTER, SQLSMALLINT,
                                    SQLSMALLINT*, SQLLEN* value) {
        calls.push_back("attributes " + std::to_string(n) + " " + std::to_string(field));
        const scripted_column& c = column(n);
        *value = c.money;
        return leave(c.money_rc, c);
    }
    static SQLRETURN diag_rec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                              SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
        if (record > 1 || diagnostic.empty()) return SQL_NO_DATA;
        std::memcpy(state, "01000", 6);
        *native = 77;
        const size_t n = std::min<size_t>(diagnostic.size(), static_cast<size_t>(capacity - 1));
        std::memcpy(message, diagnostic.data(), n);
        message[n] = 0;
        *length = static_cast<SQLSMALLINT>(diagnostic.size());
        return SQL_SUCCESS;
    }
};

constexpr describe_calls k_scripted = {&script::describe, &script::describe_w, &script::col_attribute,
                                       &script::col_attributes, &script::diag_rec};

auto* const k_stmt = reinterpret_cast<SQLHSTMT>(uintptr_t{0x5157});

class DescribeRules : public st::TracedSession {
protected:
    void SetUp() override {
        st::TracedSession::SetUp();
        script::calls.clear();
        script::diagnostic.clear();
    }
    // Describes the scripted columns; narrow or wide as the session and the
    // DBMS type choose.
    int32_t describe(const std::vector<scripted_column>& columns, st::column_list& out, vt::narrow_diag& d) {
        script::columns = columns;
        return trc_sqldescribecol_with(k_scripted, &conn, k_stmt, &out.list, &d.rec);
    }
    void narrow() { info->dbms_type |= DBMS_NARROW_ONLY; }
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A warning on a column is a described column: the describe goes on and
// answers 0, and the first warning's diagnostics stay in the record.
TEST_F(DescribeRules, AWarningOnAColumnLeavesItDescribedAndTheDescribeGoesOn) {
    for (bool use_narrow : {false, true}) {
        SCOPED_TRACE(use_narrow ? "narrow" : "wide");
        if (use_narrow) narrow();
        st::column_list cols(3);
        vt::narrow_diag d;
        scripted_column second{.name = "second", .rc = SQL_SUCCESS_WITH_INFO, .message = "first warning"};
        scripted_column third{.name = "third", .rc = SQL_SUCCESS_WITH_INFO, .type = SQL_VARCHAR, .size = 30,
                              .message = "second warning"};
        EXPECT_EQ(describe({{.name = "first"}, second, third}, cols, d), 0);
        EXPECT_EQ(cols.name(0), "first");
        EXPECT_EQ(cols.name(1), "second");
        EXPECT_EQ(cols.name(2), "third");
        EXPECT_EQ(cols[2].octet_length, 30);
        EXPECT_EQ(cols[2].updatable, SQL_ATTR_READWRITE_UNKNOWN);
        EXPECT_EQ(d.str(), "first warning");
        EXPECT_EQ(d.rec.native_error, 77);
        EXPECT_EQ(hooks(), bracketed_once());
    }
}

// A wide name the driver cut (and said so) keeps 256 characters; wide names
// that need more bytes than the field holds keep the whole characters that
// fit; a surrogate pair cut in half is dropped.
TEST_F(DescribeRules, WideNamesAreCutToTheFieldAtACharacterBoundary) {
    const struct {
        const char* label;
        std::u16string units;
        SQLRETURN rc;
        int reported;
        std::string expected;
    } rows[] = {
        {"300 units, cut by the driver", std::u16string(300, u'n'), SQL_SUCCESS_WITH_INFO, 300, std::string(256, 'n')},
        {"256 CJK characters", std::u16string(256, u'\u540D'), SQL_SUCCESS, 256, repeat("名", 85)},
        {"127 Greek and a CJK", std::u16string(127, u'\u03B2') + u"\u540D", SQL_SUCCESS, 128, repeat("β", 127)},
        {"a pair cut by the driver", std::u16string(255, u'a') + u"\U0001F600", SQL_SUCCESS_WITH_INFO, 257,
         std::string(255, 'a')},
        {"a pair that fits", u"x\U0001F600", SQL_SUCCESS, 3, "x\xF0\x9F\x98\x80"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        st::column_list cols(2);
        vt::narrow_diag d;
        scripted_column cut{.wide_name = r.units, .rc = r.rc, .reported_length = r.reported};
        EXPECT_EQ(describe({cut, {.name = "next"}}, cols, d), 0);
        EXPECT_EQ(cols.name(0), r.expected);
        EXPECT_EQ(std::strlen(cols[0].name), r.expected.size());
        EXPECT_EQ(cols.name(1), "next");
        EXPECT_EQ(script::calls.front(), "describe_w 1");
        script::calls.clear();
    }
}

// A narrow name cut inside a character keeps the characters before it; a
// name with an invalid character inside ends the describe with the string
// service's status, without diagnostics, the end hook still called.
TEST_F(DescribeRules, NarrowNamesAreCheckedAndCutBackToAWholeCharacter) {
    narrow();
    st::column_list cols(2);
    vt::narrow_diag d;
    const std::string cut = "a" + repeat("β", 127) + "\xCE";  // 256 bytes, the last half a β
    EXPECT_EQ(describe({{.name = cut}, {.name = "next"}}, cols, d), 0);
    EXPECT_EQ(cols.name(0), "a" + repeat("β", 127));
    EXPECT_EQ(cols[0].name[255], '\0');
    EXPECT_EQ(script::calls.front(), "describe 1");
    hooks();

    st::column_list bad(3);
    trace(true);
    EXPECT_EQ(describe({{.name = "fine"}, {.name = "ab\xFF" "cd"}, {.name = "later"}}, bad, d), TC_BADCHAR);
    EXPECT_EQ(bad.name(0), "fine");
    EXPECT_EQ(bad[2].sql_type, 0);  // never described
    EXPECT_TRUE(d.untouched());
    EXPECT_EQ(hooks(), bracketed_once());
    const auto all = lines();
    EXPECT_EQ(all.back(), "****ERROR***** String contains an invalid character");
    // The failing column's describe has its ENTER lines and no EXIT.
    EXPECT_EQ(all[all.size() - 11], "SQLSRV: ENTER SQLDescribeCol");
}

TEST_F(DescribeRules, AWideNameThatCannotBeTranscodedEndsTheDescribeWithTheTranscodersStatus) {
    st::column_list cols(2);
    vt::narrow_diag d;
    trace(true);
    scripted_column broken{.wide_name = u"ab\xDC00" "cd"};  // a second half of a pair alone
    EXPECT_EQ(describe({broken, {.name = "later"}}, cols, d), TC_BADCHAR);
    EXPECT_EQ(lines().back(), "SQLSRV: ****ERROR***** Failed to transcode column name");
    EXPECT_EQ(cols[1].sql_type, 0);
    EXPECT_TRUE(d.untouched());
    EXPECT_EQ(hooks(), bracketed_once());
}

// The SQL type stored and the buffer length it gets.
TEST_F(DescribeRules, TheBufferLengthFollowsTheSqlType) {
    constexpr uint64_t MAX = 2147483647;
    const struct {
        const char* label;
        scripted_column column;
        uint32_t dbms_type;
        int64_t entry_octet;  // what the entry holds before the describe
        int16_t type;
        uint64_t size;
        int64_t octet;
    } rows[] = {
        {"timestamp", {.type = SQL_TIMESTAMP, .size = 23}, 0, 0, SQL_TYPE_TIMESTAMP, 23, 16},
        {"time", {.type = SQL_TIME, .size = 8}, 0, 0, SQL_TYPE_TIME, 8, 6},
        {"date", {.type = SQL_DATE, .size = 10}, 0, 0, SQL_TYPE_DATE, 10, 6},
        {"decimal(10,2)", {.type = SQL_DECIMAL, .size = 10}, 0, 0, SQL_DECIMAL, 10, 12},
        {"double", {.type = SQL_DOUBLE, .size = 15}, 0, 0, SQL_DOUBLE, 15, 8},
        {"real", {.type = SQL_REAL, .size = 7}, 0, 0, SQL_REAL, 7, 4},
        {"smallint", {.type = SQL_SMALLINT, .size = 5}, 0, 0, SQL_SMALLINT, 5, 2},
        {"bigint", {.type = SQL_BIGINT, .size = 19}, 0, 0, SQL_BIGINT, 19, 20},
        {"tinyint", {.type = SQL_TINYINT, .size = 3}, 0, 0, SQL_TINYINT, 3, 1},
        {"varchar(max) on SQL Server", {.type = SQL_VARCHAR, .size = 0}, DBMS_SQLSERVER, 0, SQL_VARCHAR, MAX, MAX},
        {"varbinary(max) on SQL Server", {.type = SQL_VARBINARY, .size = 0}, DBMS_SQLSERVER, 0, SQL_VARBINARY, MAX,
         MAX},
        {"nvarchar(max) on SQL Server", {.type = SQL_WVARCHAR, .size = 0}, DBMS_SQLSERVER, 0, SQL_WVARCHAR, MAX, MAX},
        {"varchar of size 0 elsewhere", {.type = SQL_VARCHAR, .size = 0}, 0, 0, SQL_VARCHAR, 1, 1},
        {"char of size 0 on SQL Server", {.type = SQL_CHAR, .size = 0}, DBMS_SQLSERVER, 0, SQL_CHAR, 1, 1},
        {"bytea: binary of size 0 keeps its 0 for the type mapping", {.type = SQL_LONGVARBINARY, .size = 0}, 0, 0,
         SQL_LONGVARBINARY, 0, 0},
        {"varbinary of size 0 elsewhere", {.type = SQL_VARBINARY, .size = 0}, 0, 0, SQL_VARBINARY, 0, 0},
        {"nvarchar with its octet length", {.type = SQL_WVARCHAR, .size = 20, .octet = 40}, 0, 0, SQL_WVARCHAR, 20,
         40},
        {"nvarchar whose octet length fails",
         {.type = SQL_WVARCHAR, .size = 20, .octet_rc = SQL_ERROR, .octet = 40, .message = "no octet length"}, 0, 0,
         SQL_WVARCHAR, 20, 20},
        {"nchar with no octet length", {.type = SQL_WCHAR, .size = 5, .octet = 0}, 0, 0, SQL_WCHAR, 5, 5},
        {"long text above the cap", {.type = SQL_LONGVARCHAR, .size = 5'000'000'000ull}, 0, 0, SQL_LONGVARCHAR, MAX,
         MAX},
        {"xml without a size", {.type = -152, .size = 0}, 0, 0, -152, MAX, MAX},
        {"xml with a size keeps the entry's length", {.type = -152, .size = 100}, 0, 500, -152, 100, 500},
        {"the other xml type", {.type = -370, .size = 0}, 0, 0, -370, MAX, MAX},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        info->dbms_type = r.dbms_type | DBMS_NARROW_ONLY;
        st::column_list cols(1);
        cols.entries[0].octet_length = r.entry_octet;
        vt::narrow_diag d;
        scripted_column c = r.column;
        c.name = "c";
        EXPECT_EQ(describe({c}, cols, d), 0);
        EXPECT_EQ(cols[0].sql_type, r.type);
        EXPECT_EQ(cols[0].column_size, r.size);
        EXPECT_EQ(cols[0].octet_length, r.octet);
    }
}

// The calls a column gets: the octet length for wide text only, the fixed
// precision for the numbers (through the ODBC 2 call when the first
// fails), the updatable property for all.
TEST_F(DescribeRules, EachColumnGetsTheAttributeQueriesOfItsType) {
    narrow();
    st::column_list cols(4);
    vt::narrow_diag d;
    scripted_column money{.name = "m", .type = SQL_DECIMAL, .size = 19, .fixed_rc = SQL_ERROR, .money = 1};
    EXPECT_EQ(describe({{.name = "ch", .type = SQL_CHAR}, {.name = "w", .type = SQL_WCHAR, .octet = 8}, money,
                        {.name = "ts", .type = SQL_TIMESTAMP}},
                       cols, d),
              0);
    EXPECT_EQ(script::calls, (std::vector<std::string>{
                                 "describe 1", "attribute 1 10",
                                 "describe 2", "attribute 2 1013", "attribute 2 10",
                                 "describe 3", "attribute 3 9", "attributes 3 9", "attribute 3 10",
                                 "describe 4", "attribute 4 10",
                             }));
    EXPECT_EQ(cols[2].money, 1);
}

// A failing call ends the describe at its column with the ODBC code and the
// statement's diagnostics; the columns before keep their description, the
// later ones are not touched.
TEST_F(DescribeRules, AFailureEndsTheDescribeAtItsColumn) {
    const struct {
        const char* label;
        scripted_column failing;
    } rows[] = {
        {"the describe", {.name = "x", .rc = SQL_ERROR, .message = "describe refused"}},
        {"both precision queries",
         {.name = "x", .type = SQL_NUMERIC, .fixed_rc = SQL_ERROR, .money_rc = SQL_ERROR, .message = "no money"}},
        {"the updatable query", {.name = "x", .updatable_rc = SQL_ERROR, .message = "no updatable"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        st::column_list cols(3);
        vt::narrow_diag d;
        EXPECT_EQ(describe({{.name = "first"}, r.failing, {.name = "later"}}, cols, d), SQL_ERROR);
        EXPECT_EQ(cols.name(0), "first");
        EXPECT_EQ(cols[2].sql_type, 0);
        EXPECT_EQ(cols[2].name_length, 0);
        EXPECT_EQ(d.str(), r.failing.message);
        EXPECT_EQ(hooks(), bracketed_once());
    }
}

// With the trace off the describe asks exactly what it asks with the trace
// on, and comes to the same description.
TEST_F(DescribeRules, TheTraceChangesNoCallAndNoResult) {
    const std::vector<scripted_column> columns = {
        {.name = "i"},
        {.name = "w", .rc = SQL_SUCCESS_WITH_INFO, .type = SQL_WVARCHAR, .size = 12, .octet = 24, .message = "w"},
        {.name = "n", .type = SQL_NUMERIC, .size = 8, .fixed_rc = SQL_ERROR},
        {.name = "t", .type = SQL_TIMESTAMP},
    };
    struct outcome {
        int32_t rc;
        std::vector<std::string> calls;
        std::vector<col_desc> entries;
        std::string diag;
    };
    auto run = [&](bool traced) {
        trace(traced);
        script::calls.clear();
        st::column_list cols(4);
        vt::narrow_diag d;
        const int32_t rc = describe(columns, cols, d);
        return outcome{rc, script::calls, cols.entries, d.str()};
    };
    const outcome on = run(true);
    EXPECT_FALSE(lines().empty());
    const outcome off = run(false);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(on.rc, 0);
    EXPECT_EQ(off.rc, on.rc);
    EXPECT_EQ(off.calls, on.calls);
    EXPECT_EQ(off.diag, on.diag);
    ASSERT_EQ(off.entries.size(), on.entries.size());
    for (size_t i = 0; i < on.entries.size(); ++i)
        EXPECT_EQ(std::memcmp(&off.entries[i], &on.entries[i], sizeof(col_desc)), 0) << "column " << i + 1;
}

// A single-byte session always describes with the narrow call, and every
// byte of a name is a character of it.
class DescribeRulesLatin1 : public DescribeRules {
protected:
    int32_t session_encoding() const override { return ENC_LATIN1; }
};

TEST_F(DescribeRulesLatin1, ASingleByteSessionUsesTheNarrowCall) {
    st::column_list cols(1);
    vt::narrow_diag d;
    EXPECT_EQ(describe({{.name = "caf\xE9"}}, cols, d), 0);
    EXPECT_EQ(cols.name(0), "caf\xE9");
    EXPECT_EQ(script::calls.front(), "describe 1");
}

}  // namespace

// The connection-sharing test, the data source name, and the statement-text
// operations with the DB2 read-only clause, on libraries whose options
// DRAVELLO's parser read from LIBNAME text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/small_ops.h"
#include "tests/engine/options_fixture.h"

namespace {

// Wraps the string without copying, so the text must outlive the record; string literals do. An
// empty string gives length 0.
counted_text ct(const char* s) {
    counted_text t{};
    // The record's field is a non-const char pointer, so the literal's const is cast away.
    t.text = const_cast<char*>(s);
    t.length = static_cast<int32_t>(std::strlen(s));
    return t;
}

// The candidate record stands for an open connection; each test parses LIBNAME text into lib_ and
// asks dumatchconn whether that library may share it.
class SharingTest : public options_test::options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        info_.identifier_case = 1;
        cand_.dbms_info = &info_;
        // The password holds a semicolon, so the LIBNAME text must quote it.
        cand_.uid = ct("Bob");
        cand_.pwd = ct("pw;1");
        cand_.dsn = ct("sales");
        // Set here for the first sharing test; SharedConnectionDefaults clears it for its later
        // cases.
        cand_.generic_opts_yes = 1;
    }
    int32_t match(const std::string& text) {
        EXPECT_EQ(library(text), 0) << text;
        dbconstr* c = &cand_;
        // dumatchconn takes the address of a pointer to the candidate and answers 1 to share, 0
        // not to.
        return dumatchconn(lib_, &c);
    }
    // Reads the parsed text of entry n in the library's DRAVELLO option table.
    std::string dravello_text(int n) { return options_test::text_of(lib_->libname_opts.dravello_table[n]); }

    dbms_info info_{};
    dbconstr cand_{};
};

// Each row gives LIBNAME text, an identifier case, the candidate's isolation and connect string,
// and whether they share.
TEST_F(SharingTest, ComparesEachOptionWithTheCandidatesCopy) {
    struct row {
        const char* libname;
        int16_t identifier_case;
        const char* cand_read_isolation;
        const char* cand_connect_string;
        int32_t expected;
    };
    // Trace: "UID=BOB" shares with case 1 and not with case 3, while PWD="PW;1" and DB=SALES never
    // share. The isolation rows show "rc" against "RC" sharing, so that level compares ignoring
    // case.
    const row rows[] = {
        {"DB=sales UID=Bob PWD=\"pw;1\"", 1, "", "", 1},
        // A user id in another case shares unless identifiers are case-sensitive.
        {"DB=sales UID=BOB PWD=\"pw;1\"", 1, "", "", 1},
        {"DB=sales UID=BOB PWD=\"pw;1\"", 3, "", "", 0},
        // Passwords and data source names compare byte for byte.
        {"DB=sales UID=Bob PWD=\"PW;1\"", 1, "", "", 0},
        {"DB=SALES UID=Bob PWD=\"pw;1\"", 1, "", "", 0},
        // An isolation level given on one side only.
        {"DB=sales UID=Bob PWD=\"pw;1\" READ_ISOLATION_LEVEL=RC", 1, "", "", 0},
        {"DB=sales UID=Bob PWD=\"pw;1\"", 1, "RC", "", 0},
        {"DB=sales UID=Bob PWD=\"pw;1\" READ_ISOLATION_LEVEL=rc", 1, "RC", "", 1},
        // A connect string carries a password: never equal ignoring case.
        {"DB=sales UID=Bob PWD=\"pw;1\" NOPROMPT=\"DSN=x;PWD=Secret\"", 1, "", "DSN=x;PWD=secret", 0},
        {"DB=sales UID=Bob PWD=\"pw;1\" NOPROMPT=\"DSN=x;PWD=Secret\"", 1, "", "DSN=x;PWD=Secret", 1},
    };
    for (const row& r : rows) {
        // Each row starts from freshly parsed options, and the candidate's per-row fields are set
        // again before the match.
        release_all();
        info_.identifier_case = r.identifier_case;
        cand_.read_isolation = ct(r.cand_read_isolation);
        cand_.connect_string = ct(r.cand_connect_string);
        EXPECT_EQ(match(r.libname), r.expected) << r.libname << " / case " << r.identifier_case;
    }
}

TEST_F(SharingTest, SharedConnectionDefaultsTheGenericEntriesUnlessTheUserGaveThem) {
    // With generic_opts_yes set, entries 11 and 0 become YES and entry 11 is marked as present and
    // as a default.
    ASSERT_EQ(match("DB=sales UID=Bob PWD=\"pw;1\""), 1);
    EXPECT_EQ(dravello_text(11), "YES");
    EXPECT_EQ(dravello_text(0), "YES");
    EXPECT_EQ(lib_->libname_opts.dravello_table[11].present, 1);
    EXPECT_EQ(lib_->libname_opts.dravello_table[11].default_mark, 1);

    release_all();
    cand_.generic_opts_yes = 0;
    // With generic_opts_yes cleared, entry 11 keeps the user's YES and entry 0 stays NO.
    ASSERT_EQ(match("DB=sales UID=Bob PWD=\"pw;1\" KEEP_TABLE_NAMES=YES"), 1);
    EXPECT_EQ(dravello_text(11), "YES") << "given by the user";
    EXPECT_EQ(dravello_text(0), "NO");

    release_all();
    // Here entry 0 comes out YES while entry 11 keeps its NO.
    ASSERT_EQ(match("DB=sales UID=Bob PWD=\"pw;1\" DEFER_OPEN=YES SESSION_PROFILE=p"), 1);
    EXPECT_EQ(dravello_text(0), "YES");
    EXPECT_EQ(dravello_text(11), "NO") << "entry 11's default stays";
}

TEST_F(SharingTest, DataSourceNameIsTheDbOptionsCopy) {
    ASSERT_EQ(library("DB=my_dsn"), 0);
    const char* text = nullptr;
    // Starts at -1 so a written length shows dugetdsn set it.
    int32_t length = -1;
    EXPECT_EQ(dugetdsn(&lib_->libname_opts, &text, &length), 0);
    // The text is read by length, not up to a terminator, since the answer points into the parsed
    // options.
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "my_dsn");
}

// ---- statement text -----------------------------------------------------

struct recorded_text {
    // The statement text as the scripted build and appends leave it.
    std::string sql;
    int32_t build_answer = 0;
    // With 1, the first append succeeds and the second fails.
    int32_t append_fail_at = -1;  // the append call that fails, 0-based
    int appends = 0;
    void* hook_args[4] = {};
};
// The scripted operations are plain function pointers with no context argument, so they share
// state through this global.
recorded_text g_rec;

int32_t scripted_build(stmt_ctx*, void*, void*, sql_buffer*) {
    // Replaces the whole text on each call, whatever the arguments.
    g_rec.sql = "SELECT * FROM T";
    return g_rec.build_answer;
}
int32_t scripted_append(const char* text, int32_t length, sql_buffer*) {
    // The counter is raised before the check, so the failing call is counted too and its text is
    // not appended.
    if (g_rec.appends++ == g_rec.append_fail_at) return X_ENOMEM;
    g_rec.sql.append(text, static_cast<size_t>(length));
    return 0;
}
int32_t scripted_table_hook(void* a, void* b, void* c, dbms_vector* v) {
    g_rec.hook_args[0] = a;
    g_rec.hook_args[1] = b;
    g_rec.hook_args[2] = c;
    g_rec.hook_args[3] = v;
    // A distinctive answer, so the test can see dutblhook returns the hook's result unchanged.
    return 77;
}

class StatementTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = {};
        // Zeroing the vector leaves every slot not set below null.
        std::memset(vector_.bytes, 0, sizeof vector_.bytes);
        vector_.set_slot(SLOT_ENG_BUILD_STMT, reinterpret_cast<const void*>(&scripted_build));
        vector_.set_slot(SLOT_ENG_SQLBUF_APPEND, reinterpret_cast<const void*>(&scripted_append));
        vector_.set_slot(SLOT_ENG_TABLE_HOOK, reinterpret_cast<const void*>(&scripted_table_hook));
        vector_.set_slot(SLOT_ENG_PRIVATE, &engine_);
        vector_.set_slot(SLOT_ENG_KEYWORDS, &keywords_);
        keywords_.blank = {" ", 1};
        keywords_.for_ = {"FOR ", 4};
        // The clause text has ten characters including its trailing blank, hence the fixed length.
        std::memcpy(engine_.kw_read_only.text, "READ ONLY ", 10);
        engine_.kw_read_only.length = 10;
        record_.dbms_info = &info_;
        conn_.pdbconstr = &record_;
        conn_.vector = &vector_;
        ctx_.conn = &conn_;
    }
    dbms_vector vector_;
    engine_ctx engine_{};
    eng_keyword_pieces keywords_{};
    dbms_info info_{};
    dbconstr record_{};
    conn_block conn_{};
    stmt_ctx ctx_{};
};

// Only a DB2 source with the read-only bit on a read statement gets the clause: blank, "FOR " and
// "READ ONLY " appended after the built text.
TEST_F(StatementTextTest, ReadsOfADb2SourceWithTheReadOnlyBitEndInTheClause) {
    struct row {
        uint32_t dbms_type;
        uint32_t stmt_flags;
        const char* sql;
    };
    const row rows[] = {
        {DBMS_DB2 | DBMS_DB2_READONLY, STMT_FLAG_READ, "SELECT * FROM T FOR READ ONLY "},
        {DBMS_DB2, STMT_FLAG_READ, "SELECT * FROM T"},  // ODBC_DB2_READONLY=OFF
        {DBMS_DB2 | DBMS_DB2_READONLY, 0, "SELECT * FROM T"},
        {DBMS_SQLSERVER, STMT_FLAG_READ, "SELECT * FROM T"},
    };
    for (const row& r : rows) {
        g_rec = {};
        info_.dbms_type = r.dbms_type;
        ctx_.flags = r.stmt_flags;
        EXPECT_EQ(dugensel(&ctx_, nullptr, nullptr), 0);
        EXPECT_EQ(g_rec.sql, r.sql) << std::hex << r.dbms_type;
    }
}

TEST_F(StatementTextTest, TheFirstFailureIsAnsweredAndStopsTheClause) {
    info_.dbms_type = DBMS_DB2 | DBMS_DB2_READONLY;
    ctx_.flags = STMT_FLAG_READ;
    // A build failure is answered as is and no piece of the clause is appended.
    g_rec.build_answer = 5;
    EXPECT_EQ(dugensel(&ctx_, nullptr, nullptr), 5);
    EXPECT_EQ(g_rec.appends, 0);

    g_rec = {};
    // Trace: the blank is appended, the "FOR " append fails and answers X_ENOMEM, so two appends
    // are counted and the text ends after the blank.
    g_rec.append_fail_at = 1;
    EXPECT_EQ(dugensel(&ctx_, nullptr, nullptr), X_ENOMEM);
    EXPECT_EQ(g_rec.appends, 2);
    EXPECT_EQ(g_rec.sql, "SELECT * FROM T ");
}

TEST_F(StatementTextTest, TableHookPassesTheCallOnWithTheVector) {
    int b = 0, c = 0;
    // dutblhook passes its three arguments on and adds the vector from the context's connection.
    EXPECT_EQ(dutblhook(&ctx_, &b, &c), 77);
    EXPECT_EQ(g_rec.hook_args[0], &ctx_);
    EXPECT_EQ(g_rec.hook_args[1], &b);
    EXPECT_EQ(g_rec.hook_args[2], &c);
    EXPECT_EQ(g_rec.hook_args[3], &vector_);
}

}  // namespace

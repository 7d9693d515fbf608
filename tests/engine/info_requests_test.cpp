// The connection string for other host components, the information
// requests by type, the library and member information records, and the
// commit of ducommit, against a scripted odbc_vector that answers as the
// data source named in each test would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "engine/core/info_requests.h"
#include "engine/core/small_ops.h"
#include "host/encodings.h"
#include "host/host_toolkit.h"
#include "odbclayer/odbc_vector.h"
#include "tests/engine/options_fixture.h"

namespace {

// Checks dugetinfo, dulibinfo, yoeinfs/yoeinfr and ducommit against three scripted ODBC functions
// that read g_src for their answers and append to its call log. InfoTest::SetUp resets g_src and
// binds the scripted vector. It also installs an engine context with a UTF-8 to UTF-16 transcoder
// and a connect-string function that always supplies "GENERIC". TearDown undoes these in reverse
// order. export_of drops the previous library, opens a new one connected or not, asks for
// information type 1, and narrows the UTF-16 full and inner texts for string comparison.
struct scripted_source {
    const char* catalog = "SALES";
    int32_t catalog_rc = 0;
    int32_t autocommit = 0;
    int32_t endtran_rc = 0;
    const char* dbms_ver = "16.00.1000";
    int32_t dbms_ver_rc = 0;
    const char* driver_ver = "";
    int32_t driver_ver_rc = -1;
    std::vector<std::string> calls;
    int32_t completion = -1;
};
scripted_source g_src;

// Attribute 109 answers the catalog text with catalog_rc. Any other attribute gets autocommit as
// an int32 and succeeds.
int32_t scripted_getconnectattr(void*, int32_t attribute, void* value, int32_t, diag_record*) {
    g_src.calls.push_back("SQLGetConnectAttr " + std::to_string(attribute));
    if (attribute == 109) {
        std::strcpy(static_cast<char*>(value), g_src.catalog);
        return g_src.catalog_rc;
    }
    *static_cast<int32_t*>(value) = g_src.autocommit;
    return 0;
}
// The completion type is recorded so that the commit rows can check it was 0.
int32_t scripted_endtran(conn_block*, void*, void*, int32_t completion, diag_record*) {
    g_src.calls.push_back("SQLEndTran");
    g_src.completion = completion;
    return g_src.endtran_rc;
}
int32_t scripted_getinfo(conn_block*, int32_t type, void* buffer, int32_t, int16_t* length, diag_record*) {
    g_src.calls.push_back("SQLGetInfo " + std::to_string(type));
    // Type 18 answers dbms_ver. Any other type answers driver_ver, whose default result of -1
    // makes the driver version query fail.
    const char* text = type == 18 ? g_src.dbms_ver : g_src.driver_ver;
    std::strcpy(static_cast<char*>(buffer), text);
    *length = static_cast<int16_t>(std::strlen(text));
    return type == 18 ? g_src.dbms_ver_rc : g_src.driver_ver_rc;
}

int32_t scripted_connect_string(dbms_vector*, optpair*, int32_t, char* block, int32_t capacity, int32_t* length) {
    // Writes "GENERIC" with no terminator, and only when at least 7 bytes of room are given.
    if (capacity < 7) return -1;
    std::memcpy(block, "GENERIC", 7);
    *length = 7;
    return 0;
}

odbc_vector scripted_vector() {
    // Only three slots are filled. Every other entry of the vector stays null.
    odbc_vector v{};
    v.slot[OV_SQLGETCONNECTATTR] = reinterpret_cast<const void*>(&scripted_getconnectattr);
    v.slot[OV_SQLENDTRAN] = reinterpret_cast<const void*>(&scripted_endtran);
    v.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&scripted_getinfo);
    return v;
}

// Keeps the low byte of each unit, which is enough for the ASCII texts these tests compare.
std::string narrow(const char16_t* s, int32_t units) {
    std::string out;
    for (int32_t i = 0; i < units; ++i) out += static_cast<char>(s[i]);
    return out;
}

class InfoTest : public options_test::options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        g_src = {};
        standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &odbc_);
        host_toolkit* tk = standin::host()->toolkit;
        engine_.tc_session_to_utf16 = tk->ops->nls_create_transcoder(tk, ENC_UTF8, ENC_UTF16);
        ASSERT_NE(engine_.tc_session_to_utf16, nullptr);
        vector_->set_slot(SLOT_ENG_PRIVATE, &engine_);
        vector_->set_slot(SLOT_ENG_CONNECT_STRING, reinterpret_cast<const void*>(&scripted_connect_string));
        // The libref is blank-padded to 8 bytes. Connected exports show it trimmed, as in
        // CATALOG=MYLIB.
        std::memcpy(request_.libref, "MYLIB   ", 8);
        record_.dbms_info = &info_;
    }
    void TearDown() override {
        drop_libraries();
        engine_.tc_session_to_utf16->ops->release(engine_.tc_session_to_utf16);
        standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
        options_host::TearDown();
    }
    // A library's pool goes with it: its answer block is freed first.
    void drop_libraries() {
        // The answer block comes from the library's pool, so it is freed here with
        // EXPORT_BLOCK_BYTES while the pool still exists.
        if (answer_.block) pool_free(lib_->pool, answer_.block, EXPORT_BLOCK_BYTES);
        answer_ = {};
        release_all();
    }
    // The full string and the inner text of the export of a library.
    int32_t export_of(const std::string& libname, bool connected, uint32_t dbms_type = DBMS_POSTGRESQL) {
        drop_libraries();
        EXPECT_EQ(library(libname), 0) << libname;
        info_.dbms_type = dbms_type;
        // Only a connected library gets the record, and with it the catalog of its own libref
        // instead of "*".
        lib_->pdbconstr = connected ? &record_ : nullptr;
        request_.conn = lib_;
        const int32_t rc = dugetinfo(vector_.get(), &request_, 1, &answer_);
        if (rc == 0) {
            // The generic part sits at the start of the answer block, with its own length.
            EXPECT_EQ(std::string(answer_.block, static_cast<size_t>(answer_.generic_length)), "GENERIC");
            full_ = narrow(answer_.full_text, answer_.full_length);
            inner_ = narrow(answer_.inner_text, answer_.inner_length);
        }
        return rc;
    }

    odbc_vector odbc_ = scripted_vector();
    engine_ctx engine_{};
    dbms_info info_{};
    dbconstr record_{};
    library_request request_{};
    info_answer answer_{};
    std::string full_, inner_;
};

TEST_F(InfoTest, ExportOfADsnLibraryBracesEveryValue) {
    // Every value is braced and each '}' in it is doubled, so "my}dsn" becomes {my}}dsn}. A ';'
    // inside braces needs no change.
    ASSERT_EQ(export_of("DB=\"my}dsn\" UID=\"a}b\" PWD=\"p;w\"", false), 0);
    EXPECT_EQ(full_,
              "DRIVER=SQL;CONOPTS=(DRIVER=MSSQLSVR;CONOPTS={DSN=my}}dsn};UID={a}}b};PWD={p;w};"
              "ApplicationName={ZOR};CATALOG=*)");
    // The inner text is the full text without "DRIVER=SQL;CONOPTS=(" (20 characters) and the
    // closing ")".
    EXPECT_EQ(inner_, full_.substr(20, full_.size() - 21));

    ASSERT_EQ(export_of("DB=d PROGRAM_NAME=\"my}app\" SCHEMA=dbo", true), 0);
    EXPECT_EQ(full_, "DRIVER=SQL;CONOPTS=(DRIVER=MSSQLSVR;CONOPTS={DSN=d};ApplicationName={my}}app};"
                     "SCHEMA={dbo};CATALOG=MYLIB)");
}

TEST_F(InfoTest, ExportOfAConnectStringRewritesItKeywordByKeyword) {
    struct row {
        const char* libname;
        const char* conopts;
    };
    const row rows[] = {
        // The password's extent comes from the PWD option, not from a ';'.
        {"NOPROMPT=\"DSN=x;UID=u;PWD=a;b;APP=z\" PWD=\"a;b\"", "DSN=x;UID=u;PWD={a;b};APP=z"},
        {"NOPROMPT=\"DSN=x;PWD={a;b}\" PWD=\"{a;b}\"", "DSN=x;PWD={a;b}"},
        // "pwd=" in another value is no password.
        {"NOPROMPT=\"DSN=x;Desc=pwd=q;PWD=s}t\"", "DSN=x;Desc={pwd=q};PWD={s}}t}"},
        {"NOPROMPT=\"DSN=plain;UID=u\"", "DSN=plain;UID=u"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(export_of(r.libname, false), 0) << r.libname;
        EXPECT_EQ(full_, std::string("DRIVER=SQL;CONOPTS=(DRIVER=MSSQLSVR;CONOPTS=(") + r.conopts + ");CATALOG=*)")
            << r.libname;
    }
}

TEST_F(InfoTest, SqlServerCarriesTheCurrentCatalogAndTheInnerTextEndsInAStar) {
    ASSERT_EQ(export_of("DB=d", true, DBMS_SQLSERVER), 0);
    // Connected to SQL Server, the full text names the current catalog from the one attribute
    // query. The inner text still ends in "*".
    EXPECT_EQ(full_.substr(full_.size() - 22), "CATALOG=(MYLIB=SALES))");
    EXPECT_EQ(inner_.substr(inner_.size() - 9), "CATALOG=*");
    EXPECT_EQ(g_src.calls, std::vector<std::string>{"SQLGetConnectAttr 109"});

    g_src.catalog_rc = -1;
    // With the catalog query failing and the DBMS set to Netezza, the full text ends in
    // "CATALOG=*".
    ASSERT_EQ(export_of("DB=d", true, DBMS_NETEZZA), 0);
    EXPECT_EQ(full_.substr(full_.size() - 10), "CATALOG=*)");
}

TEST_F(InfoTest, ExportTooLongForItsBufferIsRefusedAndFreed) {
    const int64_t blocks = standin::blocks_outstanding();
    ASSERT_EQ(export_of("DB=d UID=u", false), 0);
    // A 1000-character DSN gives TC_TOOSMALL, leaves the block and texts null, and leaks no block
    // once the library is dropped.
    const std::string dsn(1000, 'x');
    EXPECT_EQ(export_of("DB=" + dsn, false), TC_TOOSMALL);
    EXPECT_EQ(answer_.block, nullptr);
    EXPECT_EQ(answer_.full_text, nullptr);
    drop_libraries();
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

TEST_F(InfoTest, ExportWithoutDravellosGenericPartAnswers2059AndFreesItsBlock) {
    const int64_t blocks = standin::blocks_outstanding();
    // With no connect-string slot the export answers 2059 and frees what it had taken.
    vector_->set_slot(SLOT_ENG_CONNECT_STRING, nullptr);
    EXPECT_EQ(export_of("DB=d", false), 2059);
    EXPECT_EQ(answer_.block, nullptr);
    EXPECT_EQ(answer_.inner_text, nullptr);
    drop_libraries();
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

TEST_F(InfoTest, TypesWithFixedAnswers) {
    ASSERT_EQ(library("DB=d"), 0);
    request_.conn = lib_;
    info_answer a{};
    // Type 12 answers an inner length of 123, and type 3 answers X_ENOSUP.
    EXPECT_EQ(dugetinfo(vector_.get(), &request_, 12, &a), 0);
    EXPECT_EQ(a.inner_length, 123);
    EXPECT_EQ(dugetinfo(vector_.get(), &request_, 3, &a), X_ENOSUP);
}

TEST_F(InfoTest, LibraryRecordShowsItsOwnDriverAndIsCompleteDespiteAFailedQuery) {
    ASSERT_EQ(library("DB=d UID=scott SCHEMA=sales"), 0);
    // Another library's newer record at the head of the engine's list.
    dbms_info other{};
    std::strcpy(other.driver_name, "other.so");
    other.driver_name_length = 8;
    // The engine's list heads with another library's record, yet the display shows psqlodbcw.so,
    // taken through record_.dbms_info.
    engine_.dbms_info_list = &other;
    std::strcpy(info_.driver_name, "psqlodbcw.so");
    info_.driver_name_length = 12;
    lib_->pdbconstr = &record_;
    request_.conn = lib_;
    // The record is allocated from the library's pool, which is handed over through this slot.
    vector_->set_slot(SLOT_ENG_POOL, lib_->pool);

    libinfo* r = nullptr;
    // The scripted driver version query fails by default, yet the call returns 0 with all three
    // pairs.
    EXPECT_EQ(dulibinfo(vector_.get(), &request_, &r), 0) << "the driver version query failed on the way";
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(libinfo_display(r),
              "SQLSRV ZORLINK ENGINE LIB INFO\n"
              "  Schema/Owner sales\n"
              "  Server version: 16.00.1000\n"
              "  ODBC Driver name: psqlodbcw.so\n");
    EXPECT_EQ(r->pair_count, 3);
    EXPECT_EQ(r->pair_count_again, 3);
    EXPECT_EQ(dufreeinfo(vector_.get(), r), 0);
}

TEST_F(InfoTest, MemberRecordIsTitledByTheMemberAndReleasedThroughItsRequest) {
    ASSERT_EQ(library("DB=d UID=scott"), 0);
    // The name is its length's bytes of a longer text: nothing past them shows.
    member_request m{lib_, lib_->pool, "CARSXYZ_MORE_TEXT", 4};
    libinfo* r = nullptr;
    ASSERT_EQ(yoeinfs(&m, &r), 0);
    EXPECT_EQ(libinfo_display(r), "CARS MEMBER INFO\n  Schema/Owner scott\n");
    // Without its request the record is not released, and the call answers 0x80003815.
    EXPECT_EQ(yoeinfr(nullptr, r), static_cast<int32_t>(0x80003815u));
    EXPECT_EQ(yoeinfr(&m, r), 0);
}

// ---- ducommit -----------------------------------------------------------

TEST_F(InfoTest, CommitOnlyWhenAutocommitWasAskedForAndIsOff) {
    ASSERT_EQ(library("DB=d"), 0);
    lib_->pdbconstr = &record_;
    // ducommit is given only lib_, so the record and the vector are set on it.
    lib_->vector = vector_.get();
    struct row {
        uint32_t flags;
        int32_t autocommit;
        int32_t endtran_rc;
        int32_t expected;
        std::vector<std::string> calls;
    };
    const row rows[] = {
        {0, 0, 0, 0, {}},
        {CONN_FLAG_AUTOCOMMIT, 1, 0, 0, {"SQLGetConnectAttr 102"}},
        {CONN_FLAG_AUTOCOMMIT, 0, 0, 0, {"SQLGetConnectAttr 102", "SQLEndTran"}},
        {CONN_FLAG_AUTOCOMMIT, 0, -1, -1, {"SQLGetConnectAttr 102", "SQLEndTran"}},
    };
    for (const row& r : rows) {
        // g_src is reset per row, so the log holds only that row's calls.
        g_src = {};
        lib_->flags = r.flags;
        g_src.autocommit = r.autocommit;
        g_src.endtran_rc = r.endtran_rc;
        // Without CONN_FLAG_AUTOCOMMIT nothing is asked. With it, the autocommit attribute is
        // read, and SQLEndTran runs only when autocommit is off. A failing SQLEndTran result is
        // returned as it is.
        EXPECT_EQ(ducommit(lib_), r.expected);
        EXPECT_EQ(g_src.calls, r.calls);
        if (r.calls.size() == 2) {
            EXPECT_EQ(g_src.completion, 0) << "SQL_COMMIT";
        }
    }
}

}  // namespace

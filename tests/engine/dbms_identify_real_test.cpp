// DBMS identification of the real data sources here, through vallomir's
// traced services: PostgreSQL through both psqlODBC drivers and SQLite,
// each record built once per source and shared by later connections.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dbms_identify.h"
#include "host/host_services.h"
#include "host/module_form.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/support/maria_client.h"
#include "tests/support/test_dsn.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// One real ODBC connection with its utility statement, as the connect leaves it.
struct real_connection {
    conn_block block{};
    dbconstr dc{};
    SQLHENV env = SQL_NULL_HENV;
    std::string error;

    // Allocates an ODBC 3 environment and connects without prompting. On failure the first
    // diagnostic record's text goes into error and only the connection handle is freed; the
    // environment stays for the destructor. On success one statement handle serves as both the
    // utility and the main statement, and block is pointed at dc so the engine sees these handles.
    bool open(const std::string& connect_string) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = connect_string;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr,
                                              0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            SQLCHAR state[6] = {}, text[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT n = 0;
            SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &n);
            // Holds the driver's message text; an empty string if SQLGetDiagRec found no record,
            // since text starts zeroed.
            error = reinterpret_cast<char*>(text);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            return false;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // The utility and main handles alias the same objects, so the destructor frees each handle
        // only once, through hstmt_util and hdbc.
        dc.hdbc = dc.hdbc_util = dbc;
        dc.hstmt_util = dc.hstmt_main = stmt;
        block.pdbconstr = &dc;
        return true;
    }
    // Teardown runs in ODBC order: statement, then disconnect and free the connection, then the
    // environment. A failed open leaves dc empty, so only env is freed.
    ~real_connection() {
        if (dc.hstmt_util) SQLFreeHandle(SQL_HANDLE_STMT, dc.hstmt_util);
        if (dc.hdbc) {
            SQLDisconnect(dc.hdbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dc.hdbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Where the utility statement's first column is bound; nullopt from a
    // driver without descriptors (SQLite).
    std::optional<void*> first_column_target() const {
        // Reads the application row descriptor, then record 1's data pointer; a failure at either
        // step gives nullopt rather than a pointer.
        SQLHDESC ard = SQL_NULL_HDESC;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(dc.hstmt_util, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr))) return std::nullopt;
        SQLPOINTER target = nullptr;
        if (!SQL_SUCCEEDED(SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &target, 0, nullptr))) return std::nullopt;
        return target;
    }
};

// A value of the private odbc.ini, for connect strings without a DSN.
std::string ini_value(const std::string& section, const std::string& key) {
    // With ODBCINI unset the stream opens "" and fails, so every key reads as empty. Each "[...]"
    // line toggles whether the wanted section is current, and lines without '=' are skipped.
    const char* path = std::getenv("ODBCINI");
    std::ifstream in(path ? path : "");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        // Blanks around '=' are trimmed from the key's end and the value's start, so "Port = 5432"
        // gives key "Port" and value "5432". The first match in the section wins.
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        if (k == key) return v;
    }
    return {};
}

class IdentifyReal : public testing::Test {
protected:
    // Order matters: the host must run and the module be installed before VALLOMIR is loaded and
    // bound as the ODBC interface. Only after that do the connections' ODBC calls go through its
    // traced services. The vector is zeroed before the pool and the private engine context are
    // placed in its slots.
    void SetUp() override {
        hv_ = standin::host_start();
        mcn_main(hv_, nullptr);
        ASSERT_EQ(host_call<svc::load_module>(hv_, &vallomir_, "VALLOMIR", 256, 1, 0, hv_->module_load_ctx), 0);
        ASSERT_EQ(host_call<svc::bind_vector>(hv_, ODBC_INTERFACE_NUMBER, "VALLOMIR", 1), 0);
        vector_ = std::make_unique<dbms_vector>();
        std::memset(vector_->bytes, 0, sizeof vector_->bytes);
        ASSERT_EQ(host_call<svc::pool_create>(hv_, &pool_, 4096, 4096, 2, hv_->task), 0);
        ctx_ = std::make_unique<engine_ctx>();
        vector_->set_slot(SLOT_ENG_POOL, pool_);
        vector_->set_slot(SLOT_ENG_PRIVATE, ctx_.get());
    }
    void TearDown() override {
        // Connections are freed first, while VALLOMIR is still loaded. The cached records are
        // released from the context before the pool they may live in is destroyed.
        connections_.clear();
        release_dbms_info_list(vector_.get(), ctx_.get());
        host_call<svc::pool_destroy>(hv_, pool_);
        if (vallomir_) host_call<svc::unload_module>(hv_, vallomir_, 0);
        standin::host_stop();
        mcn_main(nullptr, nullptr);
    }

    // block.vector is set before open so the record lookup can reach the engine slots. A failed
    // connect is reported as a test failure, returns nullptr and is destroyed at once. A
    // successful one is owned by connections_ until TearDown.
    real_connection* connect(const std::string& connect_string) {
        auto c = std::make_unique<real_connection>();
        c->block.vector = vector_.get();
        if (!c->open(connect_string)) {
            ADD_FAILURE() << "cannot connect: " << c->error;
            return nullptr;
        }
        connections_.push_back(std::move(c));
        return connections_.back().get();
    }
    dbms_info* identify(real_connection* c) {
        // diag_text is read with a bound of 512 because it may not be terminated.
        dbms_info* info = get_dbms_info(&c->block);
        EXPECT_NE(info, nullptr) << std::string(c->block.error.diag_text, strnlen(c->block.error.diag_text, 512));
        // Stores only the first record a connection receives, so a later identify on the same
        // connection leaves dc.dbms_info unchanged.
        if (info && !c->dc.dbms_info) c->dc.dbms_info = info;  // as the connect stores a cached record
        return info;
    }
    // Counts the records cached in the engine context by walking its next chain.
    int cached_records() const {
        int n = 0;
        for (dbms_info* i = ctx_->dbms_info_list; i; i = i->next) ++n;
        return n;
    }
    static int lines_with(const std::vector<std::string>& lines, const std::string& text) {
        int n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }

    host_vector* hv_ = nullptr;
    void* vallomir_ = nullptr;
    host_pool* pool_ = nullptr;
    std::unique_ptr<dbms_vector> vector_;
    std::unique_ptr<engine_ctx> ctx_;
    std::vector<std::unique_ptr<real_connection>> connections_;
};

TEST_F(IdentifyReal, EachDriverIsIdentifiedOnceAndShared) {
    // Each listed source runs the lambda in turn, with a fresh pair of connections per source but
    // one shared cache across all of them.
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode, testenv::source::sqlite,
                              testenv::source::mariadb},
                             [&](const testenv::dsn_info& source) {
        const bool sqlite = source.kind == testenv::source::sqlite;
        const bool maria = source.kind == testenv::source::mariadb;
        real_connection* first = connect(source.connect_string());
        ASSERT_NE(first, nullptr);
        dbms_info* info = identify(first);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(first->dc.dbms_info, info);
        EXPECT_STREQ(info->cache_key, source.dsn.c_str());
        EXPECT_STREQ(info->dbms_name, testenv::dbms_name(source.kind));
        // MariaDB has no row of its own: a data source of the general kind.
        // The drivers without wide entry points are narrow only; the SQLite
        // driver's and psqlODBC's describes ask the type names of text
        // columns, and the SQLite driver's make the names it cuts whole.
        const uint32_t narrow = sqlite || source.kind == testenv::source::pg_ansi ? DBMS_NARROW_ONLY : 0u;
        // The expected type bits are built up per driver: PostgreSQL drivers read type names,
        // SQLite adds made-whole names, and MariaDB sets neither.
        const uint32_t names = sqlite ? DBMS_TYPE_NAMES_READ | DBMS_NAMES_MADE_WHOLE : maria ? 0u : DBMS_TYPE_NAMES_READ;
        EXPECT_EQ(info->dbms_type, (sqlite || maria ? 0u : DBMS_POSTGRESQL) | narrow | names);
        const char* driver = source.kind == testenv::source::pg_ansi     ? "psqlodbca.so"
                             : source.kind == testenv::source::pg_unicode ? "psqlodbcw.so"
                             : maria                                      ? "libmaodbc.so"
                                                                          : "sqlite3odbc.so";
        EXPECT_STREQ(info->driver_name, driver);
        EXPECT_EQ(info->driver_name_length, static_cast<int16_t>(std::strlen(driver)));
        if (maria) {
            // The server's version as its client reads it: "10.11.19-MariaDB..." is 10.11.
            const std::vector<testenv::client_row> version = testenv::maria_query("SELECT VERSION()");
            ASSERT_EQ(version.size(), 1u);
            const std::string text = version[0][0].value_or("");
            // For "10.11.19-MariaDB" the first '.' is at 2 and the second at 5, so substr(0, 5) is
            // "10.11", read as 10.11.
            const size_t second_dot = text.find('.', text.find('.') + 1);
            EXPECT_DOUBLE_EQ(info->dbms_version, std::stod(text.substr(0, second_dot))) << text;
            EXPECT_GT(info->driver_version, 0.0);
            EXPECT_NE(info->function_bits & FUNC_PREPARE, 0u);
            EXPECT_NE(info->function_bits & FUNC_PRIMARYKEYS, 0u);
            EXPECT_STRNE(info->type_table[SQL_TYPE_TIMESTAMP].type_name, "");
            EXPECT_STRNE(info->type_table[SQL_INTEGER].type_name, "");
        } else if (!sqlite) {
            // The server's "15.0.18" form reads as 15.0, never 14.98.
            EXPECT_GE(info->dbms_version, 15.0);
            // The version must be a whole number, so a minor part of 0 was not lost to a rounding
            // such as 14.98.
            EXPECT_EQ(info->dbms_version, static_cast<int>(info->dbms_version));
            EXPECT_EQ(info->identifier_case, SQL_IC_LOWER);
            EXPECT_GT(info->driver_version, 0.0);
            EXPECT_NE(info->function_bits & FUNC_PREPARE, 0u);
            EXPECT_NE(info->function_bits & FUNC_PRIMARYKEYS, 0u);
            EXPECT_NE(info->txn_isolation_option, -1);
            EXPECT_STRNE(info->type_table[SQL_TYPE_TIMESTAMP].type_name, "");
            EXPECT_STRNE(info->type_table[SQL_INTEGER].type_name, "");
        } else {
            EXPECT_EQ(info->dbms_version, -1.0);  // "3.x.y" is not of the NN.NN form
            EXPECT_EQ(info->identifier_case, SQL_IC_SENSITIVE);
            EXPECT_EQ(info->numeric_functions, 0u);
            EXPECT_EQ(info->string_functions, 0u);
        }
        EXPECT_STREQ(info->identifier_quote_char, maria ? "`" : "\"");
        EXPECT_EQ(info->max_concurrent_activities, -1);  // 0: no limit known
        EXPECT_EQ(info->odbc_version, 3);
        EXPECT_STRNE(info->type_table[SQL_VARCHAR].type_name, "");
        // The utility statement keeps no binding into the identification's buffers.
        if (auto target = first->first_column_target()) {
            EXPECT_EQ(*target, nullptr);
        }

        // A second connection to the data source receives the record after the key calls alone.
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        // Draining the trace here drops the earlier lines, so the counts below cover only the
        // second connect and its identify.
        standin::trace_take();
        real_connection* second = connect(source.connect_string());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(identify(second), info);
        const auto lines = standin::trace_take();
        standin::trace_switch(TRACE_ODBC_CALLS, false);
        // A cache hit costs one SQLGetInfo and one SQLSetConnectAttr for the key, and no type-info
        // query.
        EXPECT_EQ(lines_with(lines, "ENTER SQLGetInfo"), 1);
        EXPECT_EQ(lines_with(lines, "ENTER SQLSetConnectAttr"), 1);
        EXPECT_EQ(lines_with(lines, "ENTER SQLGetTypeInfo"), 0);
    });
}

TEST_F(IdentifyReal, WithoutADataSourceNameTheDriverAndServerKeyTheRecord) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    // The DSN-less strings reuse the PostgreSQL DSN's server, port and database from odbc.ini, so
    // both drivers reach the same server.
    const std::string server = ini_value(pg.dsn, "Servername"), port = ini_value(pg.dsn, "Port"),
                      database = ini_value(pg.dsn, "Database");
    ASSERT_FALSE(port.empty());
    auto dsnless = [&](const char* driver) {
        return std::string("DRIVER={") + driver + "};Servername=" + server + ";Port=" + port + ";Database=" +
               database + ";UID=" + pg.uid + ";PWD=" + testenv::connect_value(pg.pwd) + ";";
    };
    real_connection* a1 = connect(dsnless("PostgreSQL ANSI"));
    real_connection* a2 = connect(dsnless("PostgreSQL ANSI"));
    real_connection* w = connect(dsnless("PostgreSQL Unicode"));
    ASSERT_TRUE(a1 && a2 && w);
    dbms_info* ansi = identify(a1);
    ASSERT_NE(ansi, nullptr);
    // rfind at position 0 tests that the key starts with the driver's file name.
    EXPECT_EQ(std::string(ansi->cache_key).rfind("psqlodbca.so|", 0), 0u) << ansi->cache_key;
    // The key must also carry the server's segment; both checks print the whole key when they
    // fail.
    EXPECT_NE(std::string(ansi->cache_key).find("|10:PostgreSQL|"), std::string::npos) << ansi->cache_key;
    // The second ANSI connection hits the first one's record. The Unicode driver gets its own, so
    // the cache holds exactly two records.
    EXPECT_EQ(identify(a2), ansi);
    dbms_info* wide = identify(w);
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide, ansi);
    EXPECT_EQ(cached_records(), 2);

    // Two SQLite databases behind one driver are two sources.
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    const char* lite_db = std::getenv("KESTRION_TEST_SQLITE_DB");
    ASSERT_NE(lite_db, nullptr) << lite.name;
    const std::string db = lite_db;
    // A second database file beside the first, created by the driver on connect and removed once
    // the check is done.
    const std::string other_db = db + ".other";
    real_connection* s1 = connect("DRIVER={SQLite3};Database=" + db + ";");
    real_connection* s2 = connect("DRIVER={SQLite3};Database=" + other_db + ";");
    real_connection* s3 = connect("DRIVER={SQLite3};Database=" + db + ";");
    ASSERT_TRUE(s1 && s2 && s3);
    dbms_info* first_db = identify(s1);
    dbms_info* second_db = identify(s2);
    ASSERT_NE(first_db, nullptr);
    ASSERT_NE(second_db, nullptr);
    EXPECT_NE(first_db, second_db);
    EXPECT_EQ(identify(s3), first_db);
    std::remove(other_db.c_str());

    // MariaDB without a DSN: its driver and server key one record.
    KST_REQUIRE_DSN(maria, testenv::source::mariadb);
    const std::string maria_dsnless = "DRIVER={MariaDB};Server=" + ini_value(maria.dsn, "Server") + ";Port=" +
                                      ini_value(maria.dsn, "Port") + ";Database=" + ini_value(maria.dsn, "Database") +
                                      ";UID=" + maria.uid + ";PWD=" + testenv::connect_value(maria.pwd) + ";";
    real_connection* m1 = connect(maria_dsnless);
    real_connection* m2 = connect(maria_dsnless);
    ASSERT_TRUE(m1 && m2);
    dbms_info* maria_info = identify(m1);
    ASSERT_NE(maria_info, nullptr);
    EXPECT_EQ(std::string(maria_info->cache_key).rfind("libmaodbc.so|", 0), 0u) << maria_info->cache_key;
    EXPECT_EQ(identify(m2), maria_info);
    // The count is cumulative over the test: two PostgreSQL records, two SQLite records and one
    // MariaDB record.
    EXPECT_EQ(cached_records(), 5);
}

}  // namespace

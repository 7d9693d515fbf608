// DBMS identification against data sources no driver here reaches: a
// scripted odbc_vector answers as SQL Server, Azure, the DB2 family,
// Oracle, Teradata, Netezza, Sybase, Access, Excel and the others would.
// The cache: one record per source, shared, never a failed one handed on.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dbms_identify.h"
#include "host/host_services.h"
#include "host/module_form.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/scripted_odbc.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// Holds one connection's block and its constr record together; block.pdbconstr points at dc inside
// the same object, so each connection lives behind a unique_ptr in connections_ and never moves
// when the vector grows.
struct connection {
    conn_block block{};
    dbconstr dc{};
};

class Identify : public testing::Test {
protected:
    // The order matters: the host must be started and mcn_main given its vector before the pool
    // can be created, and the pool and ctx must sit in the vector's slots before get_dbms_info
    // runs, because it finds both only through the vector.
    void SetUp() override {
        hv_ = standin::host_start();
        mcn_main(hv_, nullptr);
        vector_ = std::make_unique<dbms_vector>();
        std::memset(vector_->bytes, 0, sizeof vector_->bytes);
        ASSERT_EQ(host_call<svc::pool_create>(hv_, &pool_, 4096, 4096, 2, hv_->task), 0);
        ctx_ = std::make_unique<engine_ctx>();
        std::memcpy(ctx_->kw_timestamp.text, "TIMESTAMP", 9);
        ctx_->kw_timestamp.length = 9;
        vector_->set_slot(SLOT_ENG_POOL, pool_);
        vector_->set_slot(SLOT_ENG_PRIVATE, ctx_.get());
        // Taken after the pool exists, so TearDown's comparison counts only blocks that
        // identifications took and did not return.
        blocks_at_start_ = standin::blocks_outstanding();
    }
    // The list is released before the block count is checked and before the pool is destroyed, so
    // any record still held by the cache or lost by a failed identification shows up as a count
    // mismatch.
    void TearDown() override {
        scripted::unbind();
        release_dbms_info_list(vector_.get(), ctx_.get());
        EXPECT_EQ(standin::blocks_outstanding(), blocks_at_start_);
        host_call<svc::pool_destroy>(hv_, pool_);
        standin::host_stop();
        mcn_main(nullptr, nullptr);
    }

    // The handles are fixed fake values that only the scripted layer sees; without a utility
    // statement both hstmt_util and hstmt_main are null, because hstmt_main copies hstmt_util.
    void new_connection(bool utility_statement = true) {
        auto c = std::make_unique<connection>();
        c->block.vector = vector_.get();
        c->block.pdbconstr = &c->dc;
        c->dc.hdbc = reinterpret_cast<void*>(uintptr_t{0x1000});
        c->dc.hstmt_util = utility_statement ? reinterpret_cast<void*>(uintptr_t{0x2000}) : nullptr;
        c->dc.hdbc_util = c->dc.hdbc;
        c->dc.hstmt_main = c->dc.hstmt_util;
        connections_.push_back(std::move(c));
    }
    // Always the connection made by the most recent identify call, so tests read the error block
    // and the stored record of that call.
    connection& last() { return *connections_.back(); }

    // A new connection to the scripted source, identified.
    dbms_info* identify(const scripted::dbms_script& script, bool utility_statement = true) {
        new_connection(utility_statement);
        scripted::bind(script);
        return get_dbms_info(&last().block);
    }
    // Counts the records on the cache list by following next from the head; 0 means nothing was
    // cached.
    int cached_records() const {
        int n = 0;
        for (dbms_info* i = ctx_->dbms_info_list; i; i = i->next) ++n;
        return n;
    }

    host_vector* hv_ = nullptr;
    host_pool* pool_ = nullptr;
    std::unique_ptr<dbms_vector> vector_;
    std::unique_ptr<engine_ctx> ctx_;
    // Kept for the whole test so every conn_block handed to get_dbms_info stays valid until
    // TearDown.
    std::vector<std::unique_ptr<connection>> connections_;
    int64_t blocks_at_start_ = 0;
};

// ---- the type word and the versions ----------------------------------------

TEST_F(Identify, TypeWordFromTheDbmsNameTheDriverFileAndTheSettings) {
    // One row of the table below: the DBMS name and driver file the script answers with, the
    // expected type word, and the optional ODBC_DB2_READONLY, EASYSOFT_UNICODE and engine-edition
    // values that change it.
    struct name_case {
        const char* dbms_name;
        const char* driver;
        uint32_t type;
        const char* db2_readonly = nullptr;  // ODBC_DB2_READONLY
        const char* easysoft = nullptr;      // EASYSOFT_UNICODE
        int32_t edition = 0;
    } cases[] = {
        {"Microsoft SQL Server", "msodbcsql17.so", 0x40},
        {"Microsoft SQL Server", "SQLSRV32.DLL", 0x80040},
        {"Microsoft SQL Server", "sqlsrv32.dll", 0x80040},
        {"microsoft sql server 2019", "msodbcsql18.so", 0x40},
        {"Microsoft SQL Server", "msodbcsql17.so", 0x100040, nullptr, nullptr, 6},  // Azure Synapse by its edition
        {"Microsoft SQL Server", "msodbcsql17.so", 0x40, nullptr, nullptr, 5},
        {"SQL Server Azure Data Warehouse", "msodbcsql17.so", 0x100040},
        {"SQL Server", "msodbcsql17.so", 0x200},  // row 1 needs all of "Microsoft SQL Server"
        {"Sybase SQL Server", "libsybdrvodb.so", 0x200},
        {"DB2", "db2cli.dll", 0x15},
        {"DB2/NT", "db2cli.dll", 0x13},
        {"db2/linuxx8664", "libdb2.so", 0x13},
        {"UDB DB2 for AIX", "libdb2.so", 0x13},
        {"AS/400", "cwbodbc.dll", 0x200011},
        {"SQLDS/VM", "db2cli.dll", 0x9},
        {"DB2 for z/OS", "db2cli.dll", 0x0},  // "DB2" must end the name
        {"DB2", "db2cli.dll", 0x5, "off"},
        {"DB2/NT", "db2cli.dll", 0x3, "OFFLINE"},
        {"AS/400", "cwbodbc.dll", 0x200001, "Off"},
        {"SQLDS/VM", "db2cli.dll", 0x9, "off"},
        {"DB2/NT", "db2cli.dll", 0x13, "ON"},
        {"Oracle", "SQORA32.DLL", 0x400020},
        {"Oracle", "libsqora.so.19.1", 0x20},
        {"ACCESS", "ODBCJT32.DLL", 0x80},
        {"EXCEL", "aceodbc.dll", 0x100},
        {"TEXT", "ODBCJT32.DLL", 0x400},
        {"Ingres", "libiiodbcdriver.so", 0x800},
        {"Teradata", "tdata.so", 0x1000},
        {"MySQL", "libmyodbc8w.so", 0x4000},
        {"MariaDB", "libmaodbc.so", 0x0},
        {"Netezza", "libnzodbc.so", 0x8000},
        {"HP Neoview Database", "libhpodbc.so", 0x10000},
        {"PostgreSQL", "psqlodbcw.so", 0x2020000},
        {"SQL Anywhere", "libdbodbc17.so", 0x40000},
        {"Dremio", "libdrillodbc.so", 0x1000000},
        // Drivers without wide entry points are narrow only, whatever the setting says;
        // the SQLite driver's and psqlODBC's describes ask the type names of text
        // columns, and the SQLite driver's make the names it cuts whole.
        {"SQLite", "libsqlite3odbc.so", 0x6800000},
        {"PostgreSQL", "psqlodbca.so", 0x2820000},
        {"PostgreSQL", "psqlodbcw.so", 0x2820000, nullptr, "yes"},
        {"PostgreSQL", "psqlodbcw.so", 0x2020000, nullptr, "YESS"},
    };
    // Each case gets its own data source name (dsn0, dsn1, ...), so every identification misses
    // the cache and computes the type word anew instead of returning an earlier case's record.
    int n = 0;
    for (const name_case& c : cases) {
        // Both variables are set or unset on every case, so a setting from one row never carries
        // into the next.
        if (c.db2_readonly) standin::env_set("ODBC_DB2_READONLY", c.db2_readonly);
        else standin::env_unset("ODBC_DB2_READONLY");
        if (c.easysoft) standin::env_set("EASYSOFT_UNICODE", c.easysoft);
        else standin::env_unset("EASYSOFT_UNICODE");
        // The version is the same on every row, so only the name, driver, settings and edition can
        // change the type word.
        auto script = scripted::source(c.dbms_name, "11.05.0000", c.driver, "dsn" + std::to_string(n++));
        script.engine_edition = c.edition;
        dbms_info* info = identify(script);
        ASSERT_NE(info, nullptr) << c.dbms_name;
        EXPECT_EQ(info->dbms_type, c.type) << c.dbms_name << " / " << c.driver;
        EXPECT_STREQ(info->dbms_name, c.dbms_name);
        EXPECT_EQ(info->dbms_name_length, static_cast<int16_t>(std::strlen(c.dbms_name)));
        EXPECT_STREQ(info->driver_name, c.driver);
        // Only "Microsoft SQL Server" asks for the engine edition.
        const auto calls = scripted::calls_take();
        // The recorded "du_gssv" call marks the edition query; "SQL Server Azure Data Warehouse"
        // gets its word from the name alone and makes no such call.
        const bool asked = std::find(calls.begin(), calls.end(), "du_gssv") != calls.end();
        EXPECT_EQ(asked, std::strncmp(c.dbms_name, "Microsoft", 9) == 0 || std::strncmp(c.dbms_name, "microsoft", 9) == 0)
            << c.dbms_name;
    }
}

// Checks how the three version strings are turned into numbers, including the values left when a
// string is empty or the call fails.
TEST_F(Identify, ServerDriverAndOdbcVersions) {
    struct version_case {
        const char* dbms_ver;
        const char* driver_ver;
        const char* odbc_ver;
        double dbms, driver;
        int16_t odbc;
    } cases[] = {
        {"15.00.2000", "17.10.0001", "03.80", 15.0, 17.10, 3},
        {"15.0.18", "13.02.0000", "03.51", 15.0, 13.02, 3},  // PostgreSQL's form: never 14.98
        {"09.07.0000", "09.07.0000", "02.50", 9.07, 9.07, 2},
        {"10.11.000019", "3.1.15", "3.51", 10.11, -1.0, 3},
        {"9.7", "", "", -1.0, -1.0, 3},
    };
    // Distinct source names again keep each row from hitting the previous row's cached record.
    int n = 0;
    for (const version_case& c : cases) {
        auto script = scripted::source("DB2/NT", c.dbms_ver, "db2cli.dll", "v" + std::to_string(n++));
        script.info[SQL_DRIVER_VER] = scripted::text(c.driver_ver);
        script.info[SQL_DRIVER_ODBC_VER] = scripted::text(c.odbc_ver);
        dbms_info* info = identify(script);
        ASSERT_NE(info, nullptr);
        // Exact double comparison, so the parse must produce the same value as the literal, e.g.
        // 9.07 from "09.07.0000".
        EXPECT_EQ(info->dbms_version, c.dbms) << c.dbms_ver;
        EXPECT_EQ(info->driver_version, c.driver) << c.driver_ver;
        EXPECT_EQ(info->odbc_version, c.odbc) << c.odbc_ver;
    }
    // Failed version calls leave -1.0 and 3.
    auto script = scripted::source("DB2/NT", "10.05", "db2cli.dll", "failing-versions");
    // All three version calls fail at once on a source of their own.
    for (int32_t t : {SQL_DBMS_VER, SQL_DRIVER_VER, SQL_DRIVER_ODBC_VER}) script.info[t] = scripted::failing();
    dbms_info* info = identify(script);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dbms_version, -1.0);
    EXPECT_EQ(info->driver_version, -1.0);
    EXPECT_EQ(info->odbc_version, 3);
}

// ---- values, functions and the type list -------------------------------------

TEST_F(Identify, RecordHoldsTheDriversAnswers) {
    auto script = scripted::source("Teradata", "16.20.0012", "tdata.so");
    script.info[SQL_IDENTIFIER_QUOTE_CHAR] = scripted::text("`");
    script.info[SQL_DATA_SOURCE_READ_ONLY] = scripted::text("Y");
    script.info[SQL_MAX_CONCURRENT_ACTIVITIES] = scripted::u16(1);
    // Only these two functions are reported missing; the function_bits check below shows which
    // flags the rest produce.
    script.functions[SQL_API_SQLSETPOS] = false;
    script.functions[SQL_API_SQLFOREIGNKEYS] = false;
    dbms_info* info = identify(script);
    ASSERT_NE(info, nullptr);
    // On a miss the new record is stored on the connection's constr block, unlike a cache hit (see
    // the cache test).
    EXPECT_EQ(last().dc.dbms_info, info);
    EXPECT_STREQ(info->cache_key, "scripted_dsn");
    EXPECT_STREQ(info->data_source_read_only, "Y");
    EXPECT_STREQ(info->identifier_quote_char, "`");
    EXPECT_EQ(info->max_driver_connections, -1);  // 0 means not known
    EXPECT_EQ(info->max_concurrent_activities, 1);
    // These values are not set in this test, so they come from the script's defaults and show each
    // field takes the driver's answer unchanged.
    EXPECT_EQ(info->cursor_commit_behavior, SQL_CB_CLOSE);
    EXPECT_EQ(info->cursor_rollback_behavior, SQL_CB_CLOSE);
    EXPECT_EQ(info->default_txn_isolation, SQL_TXN_READ_COMMITTED);
    EXPECT_EQ(info->identifier_case, SQL_IC_MIXED);
    EXPECT_EQ(info->lock_types, SQL_LCK_NO_CHANGE);
    EXPECT_EQ(info->max_columns_in_table, 1024);
    EXPECT_EQ(info->max_column_name_len, 128);
    EXPECT_EQ(info->max_table_name_len, 128);
    EXPECT_EQ(info->schema_usage, 0x1F);
    EXPECT_EQ(info->catalog_usage, 0x1F);
    EXPECT_EQ(info->positioned_statements, 0x7);
    EXPECT_EQ(info->pos_operations, 0x1F);
    EXPECT_EQ(info->txn_capable, SQL_TC_ALL);
    EXPECT_EQ(info->txn_isolation_option, 0xF);
    EXPECT_EQ(info->numeric_functions, 0xFFFFFFu);
    EXPECT_EQ(info->string_functions, 0xFFFFFFu);
    EXPECT_EQ(info->timedate_functions, 0x1FFFFFu);
    EXPECT_EQ(info->convert_timestamp, 0x1u);
    EXPECT_EQ(info->convert_decimal, 0x3u);
    EXPECT_EQ(info->convert_double, 0x7u);
    EXPECT_EQ(info->convert_float, 0xFu);
    EXPECT_EQ(info->convert_numeric, 0x1Fu);
    EXPECT_EQ(info->convert_real, 0x3Fu);
    EXPECT_EQ(info->function_bits, FUNC_EXTENDEDFETCH | FUNC_PRIMARYKEYS | FUNC_STATISTICS | FUNC_PREPARE);
    EXPECT_STREQ(info->type_table[SQL_CHAR].type_name, "char");
    EXPECT_EQ(info->type_table[SQL_CHAR].params_kind, 1);
    EXPECT_STREQ(info->type_table[SQL_VARCHAR].literal_prefix, "'");
    EXPECT_STREQ(info->type_table[SQL_VARCHAR].literal_suffix, "'");
    EXPECT_EQ(info->type_table[SQL_TYPE_TIMESTAMP].max_scale, 6);
}

// Every value call fails, so each field shows the value identification leaves when its call fails.
TEST_F(Identify, FailedValueCallsLeaveTheirFailureValues) {
    auto script = scripted::source("Netezza", "07.02.0000", "libnzodbc.so");
    for (int32_t t : {SQL_DATA_SOURCE_READ_ONLY, SQL_IDENTIFIER_QUOTE_CHAR, SQL_MAX_DRIVER_CONNECTIONS,
                      SQL_MAX_CONCURRENT_ACTIVITIES, SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CURSOR_ROLLBACK_BEHAVIOR,
                      SQL_DEFAULT_TXN_ISOLATION, SQL_IDENTIFIER_CASE, SQL_LOCK_TYPES, SQL_MAX_COLUMNS_IN_TABLE,
                      SQL_SCHEMA_USAGE, SQL_CATALOG_USAGE, SQL_POSITIONED_STATEMENTS, SQL_POS_OPERATIONS,
                      SQL_TXN_CAPABLE, SQL_TXN_ISOLATION_OPTION, SQL_NUMERIC_FUNCTIONS, SQL_STRING_FUNCTIONS,
                      SQL_TIMEDATE_FUNCTIONS, SQL_CONVERT_TIMESTAMP, SQL_CONVERT_DECIMAL, SQL_CONVERT_DOUBLE,
                      SQL_CONVERT_FLOAT, SQL_CONVERT_NUMERIC, SQL_CONVERT_REAL})
        script.info[t] = scripted::failing();
    // A reported length of 0 is turned into -1, the same as a failed call.
    script.info[SQL_MAX_COLUMN_NAME_LEN] = scripted::u16(0);
    script.info[SQL_MAX_TABLE_NAME_LEN] = scripted::u16(0);
    // With no functions reported, function_bits ends as 0.
    script.functions.clear();
    dbms_info* info = identify(script);
    ASSERT_NE(info, nullptr);
    // Failed text calls leave the defaults "N" and a double quote rather than empty strings.
    EXPECT_STREQ(info->data_source_read_only, "N");
    EXPECT_STREQ(info->identifier_quote_char, "\"");
    for (int32_t v : {int32_t{info->max_driver_connections}, int32_t{info->max_concurrent_activities},
                      int32_t{info->cursor_commit_behavior}, int32_t{info->cursor_rollback_behavior},
                      info->default_txn_isolation, int32_t{info->identifier_case}, info->lock_types,
                      int32_t{info->max_column_name_len}, int32_t{info->max_table_name_len}, info->schema_usage,
                      info->catalog_usage, info->positioned_statements, info->pos_operations,
                      int32_t{info->txn_capable}, info->txn_isolation_option})
        EXPECT_EQ(v, -1);
    // The one failed value that stays 0 instead of -1.
    EXPECT_EQ(info->max_columns_in_table, 0);
    for (uint32_t v : {info->numeric_functions, info->string_functions, info->timedate_functions,
                       info->convert_timestamp, info->convert_decimal, info->convert_double, info->convert_float,
                       info->convert_numeric, info->convert_real, info->function_bits})
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(info->dbms_type, DBMS_NETEZZA);  // the name still identifies it

    // A failed DBMS name leaves it empty and the type word 0.
    script = scripted::source("Netezza", "07.02.0000", "libnzodbc.so", "nameless");
    script.info[SQL_DBMS_NAME] = scripted::failing();
    info = identify(script);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->dbms_name, "");
    EXPECT_EQ(info->dbms_name_length, 0);
    // Unlike a desktop driver, a failed name here still yields a record, only with type word 0.
    EXPECT_EQ(info->dbms_type, 0u);
}

// The MySQL record's schema_usage is forced to 0 whatever the driver says.
TEST_F(Identify, MySqlHasNoSchemas) {
    dbms_info* info = identify(scripted::source("MySQL", "08.00.0033", "libmyodbc8w.so"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->schema_usage, 0);
    // The exact word only: with another bit the driver's answer stands.
    standin::env_set("EASYSOFT_UNICODE", "YES");
    info = identify(scripted::source("MySQL", "08.00.0033", "libmyodbc8w.so", "other"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->schema_usage, 0x1F);
}

// Feeds a type list through SQLGetTypeInfo and checks which rows land in the type table, how long
// texts are cut and null columns are read.
TEST_F(Identify, TypeListThroughTheDriversRowsWithNullsAndLongTexts) {
    auto script = scripted::source("Microsoft SQL Server", "15.00.2000", "msodbcsql17.so");
    script.types = {scripted::type("datetime", SQL_TYPE_TIMESTAMP, 23, 3),
                    scripted::type("smalldatetime", SQL_TYPE_TIMESTAMP, 16, 0),
                    scripted::type("datetime2", SQL_TYPE_TIMESTAMP, 27, 7),
                    scripted::type(std::string(200, 'n'), SQL_VARCHAR, 8000),
                    scripted::type("money", SQL_DECIMAL, 19, 4),
                    scripted::type("nullsize", SQL_BIGINT),
                    scripted::type("sql_variant", -150, 8000)};
    // Oversized values: the 200-character name and 300-character create params are cut to 127
    // characters, the 40-character prefix to 32.
    script.types[3].create_params = std::string(300, 'p');
    script.types[3].literal_prefix = std::string(40, '\'');
    script.types[4].fixed_prec_scale = 1;
    script.types[4].create_params = "precision,scale";
    // The row with null TYPE_NAME and DATA_TYPE is still fetched but leaves no entry.
    script.types.push_back(scripted::type_row{});  // TYPE_NAME and DATA_TYPE null: skipped
    dbms_info* info = identify(script);
    ASSERT_NE(info, nullptr);
    // 93 is the ODBC SQL_TYPE_TIMESTAMP code; of the three timestamp rows the first, "datetime",
    // takes that slot and "datetime2" takes DBMS_TYPE_ALT_TIMESTAMP.
    EXPECT_STREQ(info->type_table[93].type_name, "datetime");
    EXPECT_STREQ(info->type_table[DBMS_TYPE_ALT_TIMESTAMP].type_name, "datetime2");
    EXPECT_EQ(std::string(info->type_table[SQL_VARCHAR].type_name), std::string(127, 'n'));
    EXPECT_EQ(std::string(info->type_table[SQL_VARCHAR].create_params), std::string(127, 'p'));
    EXPECT_EQ(std::string(info->type_table[SQL_VARCHAR].literal_prefix), std::string(32, '\''));
    EXPECT_STREQ(info->type_table[SQL_DECIMAL].type_name, "money");
    EXPECT_EQ(info->type_table[SQL_DECIMAL].params_kind, 2);
    EXPECT_STREQ(info->currency_types[0].entry.type_name, "money");
    // SQL_BIGINT is a negative ODBC code, so its slot is found through dbms_type_index; a null
    // COLUMN_SIZE reads as 0.
    EXPECT_EQ(info->type_table[dbms_type_index(SQL_BIGINT)].column_size, 0);

    // SQL_ALL_TYPES on the utility statement, eight columns bound, fetched to the end, then
    // closed and unbound, so the statement keeps no pointer into the identification's frame.
    const auto calls = scripted::calls_take();
    std::vector<std::string> statement_calls;
    for (const auto& c : calls)
        if (c.rfind("SQLGetInfo", 0) != 0 && c.rfind("SQLGetFunctions", 0) != 0) statement_calls.push_back(c);
    // The connection attribute and the edition query come before the type list; du_gssv appears
    // because the name is "Microsoft SQL Server".
    std::vector<std::string> expected = {"SQLSetConnectAttr 102=1", "du_gssv", "SQLGetTypeInfo 0"};
    // Columns 1 to 6, 11 and 15 of the ODBC type-info result set: name, data type, size, literal
    // prefix and suffix, create params, fixed precision-scale and maximum scale.
    for (int col : {1, 2, 3, 4, 5, 6, 11, 15}) expected.push_back("SQLBindCol " + std::to_string(col));
    // One fetch per row plus a last one that ends the loop: eight rows after the push_back give
    // nine fetches.
    for (size_t i = 0; i <= script.types.size(); ++i) expected.push_back("SQLFetch");
    expected.push_back("SQLFreeStmt 0");
    expected.push_back("SQLFreeStmt 2");
    EXPECT_EQ(statement_calls, expected);
}

// Pins the exact sequence of info and function queries, so adding, dropping or moving a query in
// get_dbms_info fails this test.
TEST_F(Identify, InformationIsAskedInItsOrder) {
    identify(scripted::source("Oracle", "19.00.0000", "libsqora.so"));
    std::vector<std::string> info_calls;
    for (const auto& c : scripted::calls_take())
        if (c.rfind("SQLGetInfo ", 0) == 0 || c.rfind("SQLGetFunctions ", 0) == 0) info_calls.push_back(c);
    std::vector<std::string> expected;
    for (int t : {2, 25, 17, 18, 6, 0, 1, 23, 24, 26, 28, 29, 78, 101, 30, 35, 91, 92, 80, 79, 46, 72, 49, 50, 52, 67,
                  58, 59, 60, 63, 64,
                  32,                // the longest schema name the identifier writer sends
                  48, 61, 65, 53,    // the conversions MOD's CONVERT needs
                  89})               // the keywords the identifier writer quotes
        expected.push_back("SQLGetInfo " + std::to_string(t));
    // The function queries come between the info queries; types 7 and 77 are asked only after
    // them.
    for (int f : {59, 68, 65, 60, 53, 19}) expected.push_back("SQLGetFunctions " + std::to_string(f));
    for (int t : {7, 77}) expected.push_back("SQLGetInfo " + std::to_string(t));
    EXPECT_EQ(info_calls, expected);
}

// ---- the cache --------------------------------------------------------------------

TEST_F(Identify, ConnectionsToOneDataSourceShareOneRecord) {
    const auto script = scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", "sales");
    dbms_info* first = identify(script);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(last().dc.dbms_info, first);
    // Clears the log so the next check sees only the calls a cache hit makes.
    scripted::calls_take();

    dbms_info* second = identify(script);
    EXPECT_EQ(second, first);
    // A hit only returns the record: the caller stores it.
    EXPECT_EQ(last().dc.dbms_info, nullptr);
    // A hit sets the attribute and asks only the source name, then returns without any other
    // query.
    EXPECT_EQ(scripted::calls_take(), (std::vector<std::string>{"SQLSetConnectAttr 102=1", "SQLGetInfo 2"}));

    // Trailing blanks do not make another source; case does.
    EXPECT_EQ(identify(scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", "sales   ")), first);
    dbms_info* other = identify(scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", "Sales"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    // A new record is pushed on the front of the list.
    EXPECT_EQ(ctx_->dbms_info_list, other);  // the newest stands first
    // Two records: "sales" (also matched by "sales   ") and "Sales".
    EXPECT_EQ(cached_records(), 2);
}

// Both names start with 200 'd's, so both stored keys are 127 'd's and equal, yet the records stay
// apart; the match therefore does not rest on the stored cache_key alone.
TEST_F(Identify, LongDataSourceNamesThatShareTheirStartStayApart) {
    const std::string stem(200, 'd');
    dbms_info* a = identify(scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", stem + "a"));
    dbms_info* b = identify(scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", stem + "b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::strlen(a->cache_key), 127u);
    // The same long name finds its own record again.
    EXPECT_EQ(identify(scripted::source("PostgreSQL", "15.0.18", "psqlodbcw.so", stem + "a")), a);
}

// With an empty source name the key begins with the driver name and also depends on the server
// name and the DBMS version.
TEST_F(Identify, WithoutADataSourceNameTheServerAndDbmsTellSourcesApart) {
    auto on = [](const char* server, const char* dbms_ver) {
        auto s = scripted::source("PostgreSQL", dbms_ver, "psqlodbcw.so", "");
        s.info[SQL_SERVER_NAME] = scripted::text(server);
        return s;
    };
    dbms_info* a = identify(on("db1.example", "15.0.18"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(identify(on("db1.example", "15.0.18")), a);
    dbms_info* b = identify(on("db2.example", "15.0.18"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // Same server name but a different DBMS version gives a separate record.
    dbms_info* c = identify(on("db1.example", "16.0.2"));  // the same host name, another server
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(std::string(a->cache_key).rfind("psqlodbcw.so", 0), 0u);

    // A source whose server cannot be asked is not shared at all.
    auto unnamed = on("", "15.0.18");
    unnamed.info[SQL_SERVER_NAME] = scripted::failing();
    dbms_info* d = identify(unnamed);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->cache_key, "");
    dbms_info* e = identify(unnamed);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, d);
}

// For desktop drivers the key begins with the DBMS name and a bar, so the driver file does not
// separate sources.
TEST_F(Identify, DesktopDriversAreKnownByTheirDbmsName) {
    auto desktop = [](const char* dbms, const char* driver) { return scripted::source(dbms, "04.00.0000", driver, ""); };
    dbms_info* access = identify(desktop("ACCESS", "ODBCJT32.DLL"));
    // A lower-case driver file with trailing blanks, still told apart from ACCESS by the DBMS
    // name.
    dbms_info* excel = identify(desktop("EXCEL", "odbcjt32.dll  "));
    ASSERT_NE(access, nullptr);
    ASSERT_NE(excel, nullptr);
    EXPECT_NE(access, excel);
    EXPECT_EQ(std::string(access->cache_key).rfind("ACCESS|", 0), 0u);
    // A different driver file with the same DBMS name returns the existing ACCESS record.
    EXPECT_EQ(identify(desktop("ACCESS", "AceOdbc.dll")), access);  // the other desktop driver, same source

    // The DBMS name is part of a desktop driver's key: without it there is no identification.
    auto nameless = desktop("ACCESS", "ODBCJT32.DLL");
    nameless.info[SQL_DBMS_NAME] = scripted::failing();
    // Unlike other drivers, a failed DBMS name here fails the identification, and the driver's
    // error reaches the block.
    EXPECT_EQ(identify(nameless), nullptr);
    EXPECT_EQ(last().block.error.native_error, scripted::SCRIPTED_NATIVE_ERROR);
}

// The source name and driver name are both needed for the key; failing either returns null with
// the driver's diagnostics copied into the error block.
TEST_F(Identify, FailedKeyCallsFailTheIdentification) {
    for (int32_t failing_type : {SQL_DATA_SOURCE_NAME, SQL_DRIVER_NAME}) {
        auto script = scripted::source("Oracle", "19.00.0000", "libsqora.so", "");
        script.info[failing_type] = scripted::failing();
        EXPECT_EQ(identify(script), nullptr) << failing_type;
        const dbms_error_block& e = last().block.error;
        EXPECT_EQ(e.native_error, scripted::SCRIPTED_NATIVE_ERROR);
        EXPECT_STREQ(e.sqlstate, scripted::SCRIPTED_SQLSTATE);
        EXPECT_EQ(e.kind, ERRKIND_ODBC);
        EXPECT_EQ(std::string(e.diag_text), scripted::SCRIPTED_MESSAGE);
    }
    // Neither failed attempt left a record in the cache.
    EXPECT_EQ(cached_records(), 0);
}

// A fetch failure partway through the type list fails the identification; the record is neither
// cached, stored on the connection, nor kept from the pool.
TEST_F(Identify, ARecordWhoseIdentificationFailedIsNeverHandedOn) {
    auto script = scripted::source("Sybase", "16.00.0003", "libsybdrvodb.so", "sybase");
    script.fail_fetch_at = 2;
    const int64_t blocks = standin::blocks_outstanding();
    EXPECT_EQ(identify(script), nullptr);
    EXPECT_EQ(last().block.error.native_error, scripted::SCRIPTED_NATIVE_ERROR);
    EXPECT_EQ(last().block.error.kind, ERRKIND_ODBC);
    EXPECT_EQ(last().dc.dbms_info, nullptr);
    EXPECT_EQ(cached_records(), 0);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);  // the record went back to the pool
    // The statement is left closed and unbound.
    const auto calls = scripted::calls_take();
    ASSERT_GE(calls.size(), 2u);
    // Even after the failed fetch the statement is closed and then unbound as the last two calls.
    EXPECT_EQ(calls[calls.size() - 2], "SQLFreeStmt 0");
    EXPECT_EQ(calls.back(), "SQLFreeStmt 2");

    // A failed close of the utility statement fails too.
    script.fail_fetch_at = -1;
    script.close_rc = SQL_ERROR;
    EXPECT_EQ(identify(script), nullptr);
    EXPECT_EQ(last().block.error.native_error, scripted::SCRIPTED_NATIVE_ERROR);
    EXPECT_EQ(cached_records(), 0);

    // The next connection identifies the source anew.
    script.close_rc = 0;
    dbms_info* info = identify(script);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->cache_key, "sybase");
    EXPECT_EQ(cached_records(), 1);
}

// Three ways to get no type list: SQLGetTypeInfo fails, binding column 11 fails, or there is no
// utility statement; each still yields a record.
TEST_F(Identify, ADriverWithoutATypeListStillConnectsAndIsAskedAgain) {
    for (int variant = 0; variant < 3; ++variant) {
        auto script = scripted::source("Ingres", "11.00.0000", "libiiodbcdriver.so", "ingres" + std::to_string(variant));
        if (variant == 0) script.gettypeinfo_rc = SQL_ERROR;
        if (variant == 1) script.fail_bind_column = 11;
        const bool utility_statement = variant != 2;
        dbms_info* first = identify(script, utility_statement);
        ASSERT_NE(first, nullptr) << variant;
        for (const dbms_type_entry& e : first->type_table) EXPECT_STREQ(e.type_name, "") << variant;
        // Such a record gets an empty key, so it is never shared and the next connection asks
        // again.
        EXPECT_STREQ(first->cache_key, "") << variant;
        EXPECT_EQ(first->dbms_type, DBMS_INGRES);
        EXPECT_EQ(first->max_column_name_len, 128);
        dbms_info* second = identify(script, utility_statement);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first) << variant;
    }
}

// The first pool allocation fails: identification returns null with X_ENOMEM, caches nothing, and
// the next attempt succeeds.
TEST_F(Identify, NoRecordWhenThePoolIsExhausted) {
    auto script = scripted::source("Dremio", "24.01.0000", "libdrillodbc.so");
    standin::fail_allocation(1);
    EXPECT_EQ(identify(script), nullptr);
    EXPECT_EQ(last().block.error.native_error, X_ENOMEM);
    EXPECT_EQ(cached_records(), 0);
    EXPECT_NE(identify(script), nullptr);
}

// Each cached record holds one pool block; releasing the list empties it and returns all three.
TEST_F(Identify, EngineStopGivesEveryRecordBack) {
    const int64_t blocks = standin::blocks_outstanding();
    for (const char* dsn : {"a", "b", "c"}) ASSERT_NE(identify(scripted::source("Oracle", "19.00", "x.so", dsn)), nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), blocks + 3);
    release_dbms_info_list(vector_.get(), ctx_.get());
    EXPECT_EQ(ctx_->dbms_info_list, nullptr);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

}  // namespace

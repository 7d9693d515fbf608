// The table list, the "ODBC::" calls and the key queries on scripted data
// sources no driver here reaches (SQL Server, DB2, Access): the catalog and
// schema each list asks for, the DB2 index query, the read-only toggle of
// Access, and what DRAVELLO's error service decides after a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/query/catalog_ops.h"
#include "engine/query/describe_flags.h"
#include "platform/dravello/read_road.h"
#include "tests/engine/write_fixture.h"

namespace {

using strings = std::vector<std::string>;
using write_test::current;

struct catalog_script {
    int32_t alloc_rc = 0;
    int32_t call_rc = 0;       // the catalog call's answer
    int32_t error_answer = 0;  // DRAVELLO's error service
    int handles[8] = {};
    int next_handle = 0;
    // "alloc <n>", "tables <catalog>|<schema>|<table>|<type>",
    // "statistics <catalog>|<schema>|<table> <unique> <reserved>",
    // "special <id> <catalog>|<schema>|<table> <scope> <nullable>".
    strings calls;
};
catalog_script g;

std::string arg(const char* text, int32_t length) { return text ? std::string(text, static_cast<size_t>(length)) : "-"; }

int32_t s_alloc(void*, void** hstmt, int32_t, diag_record*) {
    if (g.alloc_rc != 0) return g.alloc_rc;
    *hstmt = &g.handles[g.next_handle];
    g.calls.push_back("alloc " + std::to_string(g.next_handle++));
    return 0;
}
int32_t s_tables(stmt_ctx*, void*, const char* c, int32_t cl, const char* s, int32_t sl, const char* t, int32_t tl,
                 const char* ty, int32_t tyl, diag_record*) {
    g.calls.push_back("tables " + arg(c, cl) + "|" + arg(s, sl) + "|" + arg(t, tl) + "|" + arg(ty, tyl));
    return g.call_rc;
}
int32_t s_statistics(stmt_ctx*, void*, const char* c, int32_t cl, const char* s, int32_t sl, const char* t,
                     int32_t tl, uint32_t unique, uint32_t reserved, diag_record*) {
    g.calls.push_back("statistics " + arg(c, cl) + "|" + arg(s, sl) + "|" + arg(t, tl) + " " + std::to_string(unique) +
                      " " + std::to_string(reserved));
    return g.call_rc;
}
int32_t s_special(stmt_ctx*, void*, uint32_t id, const char* c, int32_t cl, const char* s, int32_t sl, const char* t,
                  int32_t tl, uint32_t scope, uint32_t nullable, diag_record*) {
    g.calls.push_back("special " + std::to_string(id) + " " + arg(c, cl) + "|" + arg(s, sl) + "|" + arg(t, tl) + " " +
                      std::to_string(scope) + " " + std::to_string(nullable));
    return g.call_rc;
}
int32_t s_getinfo(conn_block*, int32_t, void* buffer, int32_t, int16_t* length, diag_record*) {
    std::memcpy(buffer, "\\", 2);
    *length = 1;
    return 0;
}
int32_t s_setstmtattr(conn_block*, void*, int32_t, void*, int32_t, diag_record*) { return 0; }
int32_t s_format_error(dbms_vector*, dbms_error_block*) { return g.error_answer; }

class CatalogScripted : public write_test::write_host {
protected:
    void SetUp() override {
        write_host::SetUp();
        g = catalog_script{};
        odbc_vector& v = write_test::scripted_vector();
        v.slot[OV_SQLALLOCHANDLE_STMT] = reinterpret_cast<const void*>(&s_alloc);
        v.slot[OV_SQLTABLES] = reinterpret_cast<const void*>(&s_tables);
        v.slot[OV_SQLSTATISTICS] = reinterpret_cast<const void*>(&s_statistics);
        v.slot[OV_SQLSPECIALCOLUMNS] = reinterpret_cast<const void*>(&s_special);
        v.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&s_getinfo);
        v.slot[OV_SQLSETSTMTATTR] = reinterpret_cast<const void*>(&s_setstmtattr);
        format_error_ = vector_->slot(SLOT_ENG_FORMAT_ERROR);
    }
    void TearDown() override {
        vector_->set_slot(SLOT_ENG_FORMAT_ERROR, format_error_);
        write_host::TearDown();
    }
    void answer_errors_with(int32_t answer) {
        g.error_answer = answer;
        vector_->set_slot(SLOT_ENG_FORMAT_ERROR, reinterpret_cast<const void*>(&s_format_error));
    }
    // The calls of the catalog script and the attribute sets of the write script.
    strings calls() {
        strings out;
        for (const std::string& c : current().calls)
            if (c.rfind("set ", 0) == 0 || c.rfind("free ", 0) == 0) out.push_back(c);
        out.insert(out.end(), g.calls.begin(), g.calls.end());
        current().calls.clear();
        g.calls.clear();
        return out;
    }
    const void* format_error_ = nullptr;
};

TEST_F(CatalogScripted, TableListAsksForTheLibrarysCatalogAndSchema) {
    struct row {
        uint32_t dbms;
        const char* libname;
        const char* dataset;
        const char* uid;  // the connection's user name; null: none
        int32_t catalog_usage, schema_usage;
        strings calls;
    } const rows[] = {
        // The schema is a pattern argument: the library's name is escaped.
        {DBMS_SQLSERVER, "DB=x QUALIFIER=DB1 SCHEMA=my_s", "", "bob", 0x4, 0x4, {"alloc 0", "tables DB1|my\\_s|-|-"}},
        // The data-set level wins.
        {DBMS_SQLSERVER, "DB=x QUALIFIER=DB1 SCHEMA=a", "QUALIFIER=DB2 SCHEMA=b", nullptr, 0x4, 0x4,
         {"alloc 0", "tables DB2|b|-|-"}},
        // Each part only where the data source uses it for table definitions.
        {DBMS_SQLSERVER, "DB=x QUALIFIER=DB1 SCHEMA=dbo", "", nullptr, 0x8, 0x4, {"alloc 0", "tables -|dbo|-|-"}},
        {DBMS_DB2, "DB=x QUALIFIER=DB1 SCHEMA=dbo", "", nullptr, 0x4, 0x8, {"alloc 0", "tables DB1|-|-|-"}},
        // No SCHEMA: the user name.
        {DBMS_DB2, "DB=x", "", "bob", 0, 0x4, {"alloc 0", "tables -|bob|-|-"}},
        // Access: the connection made read-only and back before the list.
        {DBMS_ACCESS, "DB=x", "", nullptr, 0, 0, {"set 101=1", "set 101=0", "alloc 0", "tables -|-|-|-"}},
    };
    for (const row& r : rows) {
        release_all();
        open_on(r.dbms, r.libname, r.dataset);
        info->catalog_usage = r.catalog_usage;
        info->schema_usage = r.schema_usage;
        record.uid.text = const_cast<char*>(r.uid);
        record.uid.length = r.uid ? static_cast<int32_t>(std::strlen(r.uid)) : 0;
        g.next_handle = 0;
        (void)calls();
        EXPECT_EQ(duqmem(ctx), 0) << r.libname << " " << r.dataset;
        strings got = calls();
        // Only the list's own calls; the connection settings of Access may add more.
        strings kept;
        for (const std::string& c : got)
            if (c.rfind("set 101=", 0) == 0 || c.rfind("alloc", 0) == 0 || c.rfind("tables", 0) == 0) kept.push_back(c);
        EXPECT_EQ(kept, r.calls) << r.libname << " " << r.dataset;
        EXPECT_TRUE(first.flags & READ_TABLE_LIST);
        first.hstmt = nullptr;
    }
    record.uid = {};
}

// A second list on the same open drops the handle it replaces; a failed
// list leaves no handle, and the error service may let the failure pass
// as an empty list.
TEST_F(CatalogScripted, SecondListFreesTheHandleAndFailuresEndCleanly) {
    open_on(DBMS_SQLSERVER);
    ASSERT_EQ(duqmem(ctx), 0);
    EXPECT_EQ(first.hstmt, &g.handles[0]);
    (void)calls();
    ASSERT_EQ(duqmem(ctx), 0);
    EXPECT_EQ(calls(), (strings{"free 0", "free 1", "alloc 1", "tables -|-|-|-"}));
    EXPECT_EQ(first.hstmt, &g.handles[1]);

    g.call_rc = -1;
    EXPECT_EQ(duqmem(ctx), DBU_TABLE_LIST);
    EXPECT_EQ(first.hstmt, nullptr);
    EXPECT_FALSE(first.flags & READ_EMPTY_RESULT);

    answer_errors_with(1);
    EXPECT_EQ(duqmem(ctx), 0);
    EXPECT_EQ(first.hstmt, nullptr);
    EXPECT_TRUE(first.flags & READ_EMPTY_RESULT) << "the list is read as empty, never from no handle";
    g.alloc_rc = -1;
    EXPECT_EQ(duqmem(ctx), 0);
    EXPECT_TRUE(first.flags & READ_EMPTY_RESULT);

    // duodbccat the same: no handle and an answer 1 is an empty result.
    first.flags = 0;
    const std::string text = "ODBC::SQLTables('','','%','')";
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), 0);
    EXPECT_EQ(first.hstmt, nullptr);
    EXPECT_TRUE(first.flags & READ_EMPTY_RESULT);
    g.alloc_rc = 0;
    first.flags = 0;
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), 0);
    EXPECT_EQ(first.hstmt, nullptr) << "the failed call's statement is dropped";
    EXPECT_TRUE(first.flags & READ_EMPTY_RESULT);
    answer_errors_with(0);
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), DBU_CATALOG_CALL);
    EXPECT_EQ(first.hstmt, nullptr);
}

TEST_F(CatalogScripted, SpecialColumnsKeywordsAndUnknownFunctions) {
    open_on(DBMS_SQLSERVER);
    std::string text = "ODBC::SQLSpecialColumns('ROWVER','','dbo','t','SESSION','NO_NULLS')";
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), 0);
    EXPECT_EQ(g.calls.back(), "special 2 -|dbo|t 2 0");
    text = "ODBC::SQLSpecialColumns('BEST','','dbo','t','X','NULLABLE')";
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), DBU_CATALOG_KEYWORD);
    text = "ODBC::SQLFoo";
    EXPECT_EQ(duodbccat(ctx, text.data(), static_cast<int32_t>(text.size())), DBU_CATALOG_NAME);
    EXPECT_EQ(first.hstmt, nullptr);
}

// Index information on DB2 comes from its own catalog, the names written
// as literals with their quotes doubled; the query is run as it stands.
TEST_F(CatalogScripted, Db2IndexQueryIsRunAsWritten) {
    open_on(DBMS_DB2 | DBMS_DB2_UDB);
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &first.sql, 64), 0);
    const char* names[] = {"", "O'NEIL", "T'1"};
    const int32_t lengths[] = {0, 6, 3};
    ASSERT_EQ(dugtkey(ctx, 3, 3, names, lengths), 0);
    const std::string sql(first.sql.text, static_cast<size_t>(first.sql.length));
    EXPECT_EQ(sql.rfind("SELECT CAST( NULL AS VARCHAR(128) ) as TABLE_QUALIFIER,", 0), 0u) << sql;
    EXPECT_NE(sql.find("'XVIP' AND I.TBCREATOR  = 'O''NEIL' AND I.TBNAME  = 'T''1'"), std::string::npos) << sql;
    EXPECT_EQ(sql.back(), '\'');
    EXPECT_FALSE(first.flags & 0x811) << "described as an ordinary query";

    // Elsewhere: SQLStatistics with every index, the names as values.
    release_all();
    open_on(DBMS_SQLSERVER);
    ASSERT_EQ(dugtkey(ctx, 3, 3, names, lengths), 0);
    EXPECT_EQ(g.calls.back(), "statistics -|O'NEIL|T'1 1 1");
    EXPECT_EQ(first.flags & 0x811u, 0x811u);
}

// Key column names in the keyed WHERE clause go through the identifier
// writer: a quote inside a name is doubled, never closes the name.
TEST_F(CatalogScripted, KeyedWhereQuotesItsColumnNames) {
    open_on(DBMS_SQLSERVER);
    info->identifier_quote_char[0] = '"';
    info->identifier_quote_char[1] = '\0';
    table_column column{};
    column.host_kind = HOST_KIND_CHAR;
    column.value_length = 4;
    key_part part{};
    part.column_name.text = const_cast<char*>("a\"b");
    part.column_name.length = 3;
    part.column = &column;
    key_list keys{1, &part};
    index_record index{&keys};
    sql_buffer where{};
    ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &where, 16), 0);
    keyed_request request{};
    request.where = &where;
    request.index = &index;
    ASSERT_EQ(dudxset(ctx, &request), 0);
    const std::string clause(where.text, static_cast<size_t>(where.length));
    EXPECT_NE(clause.find("\"a\"\"b\""), std::string::npos) << clause;
    vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&where);
}

// DRAVELLO's statement for a table name, and for a text that is a query.
TEST_F(CatalogScripted, TableStatementOfANameAndOfAQuery) {
    struct row {
        const char* text;
        const char* statement;
    } const rows[] = {
        {"T1", "SELECT * FROM T1"},
        {"select_log", "SELECT * FROM select_log"},
        {"SELECT a FROM t", "SELECT a FROM t"},
        {"  with x as (select 1) select * from x", "  with x as (select 1) select * from x"},
        {"WITHDRAWALS", "SELECT * FROM WITHDRAWALS"},
    };
    for (const row& r : rows) {
        sql_buffer buf{};
        ASSERT_EQ(vector_->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(pool, &buf, 8), 0);
        ASSERT_EQ(eng_table_stmt(&buf, r.text, static_cast<int32_t>(std::strlen(r.text))), 0);
        EXPECT_EQ(std::string(buf.text, static_cast<size_t>(buf.length)), r.statement);
        vector_->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&buf);
    }
}

}  // namespace

// The traced catalog services over the real drivers, called through their
// odbc_vector slots as the engine calls them: each call answers its rows
// over a small schema (where a driver cannot answer, the test says so and
// checks what it does answer), the trace and statement-log lines, the
// catalog timer and DRAVELLO's hooks, and the rule that with the trace off a
// service does exactly what it does with the trace on.
#include "odbclayer/trc_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/module_form.h"
#include "odbclayer/odbc_vector_table.h"
#include "odbclayer/trace_frame.h"
#include "platform/host/standin.h"
#include "tests/vallomir/odbc_fixture.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

using testenv::source;

template <typename Fn>
Fn slot(int s) {
    return reinterpret_cast<Fn>(k_odbc_vector.slot[s]);
}

// ---- DRAVELLO's hooks, recorded with the statement's clock readings -------------

struct hook_call {
    bool begin;
    int32_t kind;
    const dbms_vector* vector;
    const host_lock* lock;
    uint64_t timer_start;
    uint64_t timer_end;
    bool operator==(const hook_call&) const = default;
};

std::vector<hook_call> g_hooks;
const stmt_ctx* g_watched = nullptr;

int32_t record_hook(bool begin, int32_t kind, dbms_vector* vector, host_lock* lock) {
    g_hooks.push_back({begin, kind, vector, lock, g_watched ? g_watched->timer_start : 0,
                       g_watched ? g_watched->timer_end : 0});
    return 0;
}
int32_t hook_begin(int32_t kind, dbms_vector* vector, host_lock* lock) { return record_hook(true, kind, vector, lock); }
int32_t hook_end(int32_t kind, dbms_vector* vector, host_lock* lock) { return record_hook(false, kind, vector, lock); }

// ---- the schema the calls look at ------------------------------------------------

// A table with a primary key, a second one with a foreign key to it and an
// index, a view, and on PostgreSQL and MariaDB a function and a procedure.
// The names carry the process id and no pattern character, so a name is also
// an exact pattern and parallel tests never see each other's objects.
struct catalog_schema {
    vt::connection& conn;
    const bool pg, maria;
    const std::string prefix = "kc" + std::to_string(getpid());
    const std::string parent = prefix + "parent", child = prefix + "child", view = prefix + "view",
                      index = prefix + "idx", function = prefix + "fn", procedure = prefix + "proc";

    explicit catalog_schema(vt::connection& c)
        : conn(c),
          pg(c.kind() == source::pg_ansi || c.kind() == source::pg_unicode),
          maria(c.kind() == source::mariadb) {
        drop();
        conn.exec("CREATE TABLE " + parent + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
        // MariaDB keeps a foreign key only when it is written as a table constraint.
        conn.exec("CREATE TABLE " + child + " (id INTEGER PRIMARY KEY, parent_id INTEGER, note VARCHAR(30), " +
                  "FOREIGN KEY (parent_id) REFERENCES " + parent + " (id))");
        conn.exec("CREATE INDEX " + index + " ON " + child + " (parent_id)");
        conn.exec("CREATE VIEW " + view + " AS SELECT id, name FROM " + parent);
        if (pg) {
            conn.exec("CREATE FUNCTION " + function +
                      " (a integer, b integer) RETURNS integer AS 'SELECT a + b' LANGUAGE SQL");
            conn.exec("CREATE PROCEDURE " + procedure +
                      " (INOUT x integer) LANGUAGE plpgsql AS $$ BEGIN x := x + 1; END $$");
        } else if (maria) {
            conn.exec("CREATE FUNCTION " + function +
                      " (a integer, b integer) RETURNS integer DETERMINISTIC RETURN a + b");
            conn.exec("CREATE PROCEDURE " + procedure + " (INOUT x integer) SET x = x + 1");
        }
    }
    ~catalog_schema() { drop(); }
    catalog_schema(const catalog_schema&) = delete;
    catalog_schema& operator=(const catalog_schema&) = delete;

    void drop() {
        conn.exec("DROP VIEW IF EXISTS " + view);
        conn.exec("DROP TABLE IF EXISTS " + child);
        conn.exec("DROP TABLE IF EXISTS " + parent);
        if (pg || maria) {
            conn.exec("DROP FUNCTION IF EXISTS " + function);
            conn.exec("DROP PROCEDURE IF EXISTS " + procedure);
        }
    }
};

// The rows of the statement's result set, each the given columns joined by
// '|' (a null as "~"), sorted; the cursor is closed.
std::vector<std::string> rows_of(SQLHSTMT s, const std::vector<int>& columns) {
    std::vector<std::string> rows;
    while (SQL_SUCCEEDED(SQLFetch(s))) {
        std::string row;
        for (size_t i = 0; i < columns.size(); ++i) {
            char value[256] = {};
            SQLLEN indicator = 0;
            SQLGetData(s, static_cast<SQLUSMALLINT>(columns[i]), SQL_C_CHAR, value, sizeof value, &indicator);
            if (i) row += '|';
            row += indicator == SQL_NULL_DATA ? "~" : value;
        }
        rows.push_back(row);
    }
    SQLFreeStmt(s, SQL_CLOSE);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- the calls and what each driver answers ---------------------------------------

using catalog_fn = std::function<int32_t(stmt_ctx*, SQLHSTMT, diag_record*)>;

struct catalog_case {
    const char* function;  // as the trace names it
    catalog_fn call;
    int32_t rc;
    const char* sqlstate;              // of a failing call
    std::vector<int> columns;          // read from each row
    std::vector<std::string> rows;     // sorted
    bool includes = false;             // the driver adds rows of its own: `rows` is a subset
};

std::vector<catalog_case> catalog_cases(const catalog_schema& s, const testenv::dsn_info& d) {
    const bool pg = s.pg, maria = s.maria, routines = s.pg || s.maria;
    // PostgreSQL gets its schema with an explicit length; SQLite has none.
    const char* schema = pg ? "public" : nullptr;
    const int32_t schema_len = pg ? 6 : 0;
    const char* parent = s.parent.c_str();
    const char* child = s.child.c_str();
    const std::string pattern = s.prefix + "%";
    const std::string function = s.function;
    // A name longer than its length: only the length decides what ODBC sees.
    const std::string parent_padded = s.parent + "XYZ";
    const auto parent_len = static_cast<int32_t>(s.parent.size());
    using strs = std::vector<std::string>;

    return {
        {"SQLGetTypeInfo",
         [](stmt_ctx*, SQLHSTMT h, diag_record* r) { return slot<ov_gettypeinfo_fn>(OV_SQLGETTYPEINFO)(h, 0, r); },
         SQL_SUCCESS, "", {2}, strs{"12", "4"}, true},
        {"SQLTables",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_tables_fn>(OV_SQLTABLES)(c, h, nullptr, 0, schema, schema_len, parent, SQL_NTS, nullptr, 0,
                                                     r);
         },
         SQL_SUCCESS, "", {3, 4}, strs{s.parent + "|TABLE"}},
        {"SQLTables",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_tables_fn>(OV_SQLTABLES)(c, h, nullptr, 0, schema, schema_len, pattern.c_str(), SQL_NTS,
                                                     "VIEW", 4, r);
         },
         SQL_SUCCESS, "", {3, 4}, strs{s.view + "|VIEW"}},
        {"SQLTablePrivileges",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_tableprivileges_fn>(OV_SQLTABLEPRIVILEGES)(c, h, nullptr, 0, schema, schema_len, parent,
                                                                       SQL_NTS, r);
         },
         SQL_SUCCESS, "", {5, 6},
         // psqlODBC names the grantees (the owner among them) and adds
         // privileges of its own; SQLite names no grantee; MariaDB's user
         // holds its grants on the database, none on the table.
         pg      ? strs{d.uid + "|INSERT", d.uid + "|SELECT"}
         : maria ? strs{}
                 : strs{"|DELETE", "|INSERT", "|REFERENCES", "|SELECT", "|UPDATE"},
         pg},
        // psqlODBC has no best row identifier (no rows) and answers the row
        // version with xmin; SQLite answers the row id and no row version;
        // MariaDB the primary key and no row version.
        {"SQLSpecialColumns",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_specialcolumns_fn>(OV_SQLSPECIALCOLUMNS)(c, h, SQL_BEST_ROWID, nullptr, 0, schema,
                                                                     schema_len, parent, SQL_NTS, SQL_SCOPE_SESSION,
                                                                     SQL_NULLABLE, r);
         },
         SQL_SUCCESS, "", {2}, pg ? strs{} : maria ? strs{"id"} : strs{"_ROWID_"}},
        {"SQLSpecialColumns",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_specialcolumns_fn>(OV_SQLSPECIALCOLUMNS)(c, h, SQL_ROWVER, nullptr, 0, schema, schema_len,
                                                                     parent, SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS,
                                                                     r);
         },
         SQL_SUCCESS, "", {2}, pg ? strs{"xmin"} : strs{}},
        {"SQLColumns",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_columns_fn>(OV_SQLCOLUMNS)(c, h, nullptr, 0, schema, schema_len, parent, SQL_NTS, nullptr,
                                                       0, r);
         },
         // MariaDB describes VARCHAR as SQL_WVARCHAR.
         SQL_SUCCESS, "", {4, 5}, strs{"id|4", maria ? "name|-9" : "name|12"}},
        // Only MariaDB has column privileges (none granted here); for the
        // others the driver manager refuses.
        {"SQLColumnPrivileges",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_columnprivileges_fn>(OV_SQLCOLUMNPRIVILEGES)(c, h, nullptr, 0, schema, schema_len, parent,
                                                                         SQL_NTS, "%", 1, r);
         },
         maria ? SQL_SUCCESS : SQL_ERROR, maria ? "" : "IM001", {7}, {}},
        // SQLite has no procedures: an empty result.
        {"SQLProcedures",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_procedures_fn>(OV_SQLPROCEDURES)(c, h, nullptr, 0, schema, schema_len, pattern.c_str(),
                                                             SQL_NTS, r);
         },
         SQL_SUCCESS, "", {3}, routines ? strs{s.function, s.procedure} : strs{}},
        {"SQLProcedureColumns",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_procedurecolumns_fn>(OV_SQLPROCEDURECOLUMNS)(c, h, nullptr, 0, schema, schema_len,
                                                                         function.c_str(), SQL_NTS, nullptr, 0, r);
         },
         SQL_SUCCESS, "", {4, 5}, routines ? strs{"a|1", "b|1", "|5"} : strs{}},
        {"SQLPrimaryKeys",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_primarykeys_fn>(OV_SQLPRIMARYKEYS)(c, h, nullptr, 0, schema, schema_len,
                                                               parent_padded.c_str(), parent_len, r);
         },
         SQL_SUCCESS, "", {3, 4}, strs{s.parent + "|id"}},
        {"SQLForeignKeys",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_foreignkeys_fn>(OV_SQLFOREIGNKEYS)(c, h, nullptr, 0, schema, schema_len, parent, SQL_NTS,
                                                               nullptr, 0, schema, schema_len, child, SQL_NTS, r);
         },
         SQL_SUCCESS, "", {3, 4, 7, 8}, strs{s.parent + "|id|" + s.child + "|parent_id"}},
        {"SQLStatistics",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_statistics_fn>(OV_SQLSTATISTICS)(c, h, nullptr, 0, schema, schema_len, child, SQL_NTS,
                                                             SQL_INDEX_ALL, SQL_QUICK, r);
         },
         SQL_SUCCESS, "", {6, 9}, strs{s.index + "|parent_id"}, true},
        // Out-of-range codes reach the driver manager, which refuses them.
        {"SQLSpecialColumns",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_specialcolumns_fn>(OV_SQLSPECIALCOLUMNS)(c, h, SQL_BEST_ROWID, nullptr, 0, schema,
                                                                     schema_len, parent, SQL_NTS, 5, SQL_NULLABLE, r);
         },
         SQL_ERROR, "HY098", {}, {}},
        {"SQLStatistics",
         [=](stmt_ctx* c, SQLHSTMT h, diag_record* r) {
             return slot<ov_statistics_fn>(OV_SQLSTATISTICS)(c, h, nullptr, 0, schema, schema_len, child, SQL_NTS,
                                                             SQL_INDEX_ALL, 7, r);
         },
         SQL_ERROR, "HY101", {}, {}},
    };
}

// What one call did, as far as a test can see: its code and diagnostics,
// the rows it answered, the hooks and the statement's clock readings and
// catalog timer.
struct call_outcome {
    int32_t rc;
    std::string sqlstate;
    std::string diag_text;
    std::vector<std::string> rows;
    std::vector<hook_call> hooks;
    uint64_t timer_start, timer_end;
    double catalog_total, catalog_last;
    bool operator==(const call_outcome&) const = default;
};

class CatalogCalls : public testing::Test {
protected:
    void SetUp() override {
        hv_ = standin::host_start();
        ASSERT_NE(hv_, nullptr);
        mcn_main(hv_, nullptr);
        vector_->set_slot(SLOT_ENG_DBMS_CALL_BEGIN, reinterpret_cast<const void*>(&hook_begin));
        vector_->set_slot(SLOT_ENG_DBMS_CALL_END, reinterpret_cast<const void*>(&hook_end));
        conn_.vector = vector_.get();
        ctx_.conn = &conn_;
        g_watched = &ctx_;
        g_hooks.clear();
    }
    void TearDown() override {
        g_watched = nullptr;
        standin::host_stop();
    }

    // Runs the case on a fresh statement with the statement timer on and a
    // clock that advances 0.25 s per reading.
    call_outcome run(vt::connection& conn, const catalog_case& c) {
        ctx_.timer_on = 1;
        ctx_.timer_start = ctx_.timer_end = 0;
        ctx_.catalog_timer = {};
        standin::clock_manual(1'000'000'000, 250'000'000);
        g_hooks.clear();
        SQLHSTMT s = conn.new_stmt();
        vt::narrow_diag d;
        call_outcome out{};
        out.rc = c.call(&ctx_, s, &d.rec);
        out.sqlstate = vt::sqlstate_of(d.rec);
        out.diag_text = d.untouched() ? "" : d.str();
        if (SQL_SUCCEEDED(out.rc)) out.rows = rows_of(s, c.columns);
        out.hooks = g_hooks;
        out.timer_start = ctx_.timer_start;
        out.timer_end = ctx_.timer_end;
        out.catalog_total = ctx_.catalog_timer.total;
        out.catalog_last = ctx_.catalog_timer.last;
        return out;
    }

    host_vector* hv_ = nullptr;
    std::unique_ptr<dbms_vector> vector_ = std::make_unique<dbms_vector>();
    conn_block conn_{};
    stmt_ctx ctx_{};
};

bool is_subset(const std::vector<std::string>& want, const std::vector<std::string>& have) {
    return std::includes(have.begin(), have.end(), want.begin(), want.end());
}

// Every call answers its rows (or its refusal) on every driver, bracketed
// by one pair of hooks with (8, the connection's vector, no lock) around
// the ODBC call, the timer started before the begin hook and stopped after
// the end hook; SQLGetTypeInfo takes neither hooks nor timer.
TEST_F(CatalogCalls, EachCallAnswersItsRowsOverTheSchema) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        VT_CONNECT_TO(conn, d);
        catalog_schema schema(conn);
        for (const catalog_case& c : catalog_cases(schema, d)) {
            SCOPED_TRACE(c.function);
            const call_outcome out = run(conn, c);
            EXPECT_EQ(out.rc, c.rc) << out.diag_text;
            if (c.rc == SQL_SUCCESS) {
                EXPECT_EQ(out.diag_text, "");
                if (c.includes)
                    EXPECT_TRUE(is_subset(c.rows, out.rows)) << testing::PrintToString(out.rows);
                else
                    EXPECT_EQ(out.rows, c.rows);
            } else {
                EXPECT_EQ(out.sqlstate, c.sqlstate);
                EXPECT_NE(out.diag_text.find("[unixODBC][Driver Manager]"), std::string::npos) << out.diag_text;
            }
            if (std::string(c.function) == "SQLGetTypeInfo") {
                EXPECT_TRUE(out.hooks.empty());
                EXPECT_EQ(out.timer_start, 0u);
                EXPECT_EQ(out.catalog_total, 0.0);
                continue;
            }
            // The clock was read at 1.0 s (start) and 1.25 s (stop).
            const std::vector<hook_call> hooks = {
                {true, DBMS_CALL_HOOK_KIND, vector_.get(), nullptr, 1'000'000'000, 0},
                {false, DBMS_CALL_HOOK_KIND, vector_.get(), nullptr, 1'000'000'000, 0},
            };
            EXPECT_EQ(out.hooks, hooks);
            EXPECT_EQ(out.timer_end, 1'250'000'000u);
            EXPECT_DOUBLE_EQ(out.catalog_last, 0.25);
            EXPECT_DOUBLE_EQ(out.catalog_total, 0.25);
        }
    });
}

// The ENTER and EXIT lines of a call, and the argument lines on each side.
struct call_trace {
    std::string enter, exit;
    std::vector<std::string> enter_args, exit_args;
};

call_trace split_trace(const std::vector<std::string>& lines) {
    call_trace t;
    bool after_exit = false;
    for (const std::string& line : lines) {
        if (line.rfind("SQLSRV: ENTER ", 0) == 0) t.enter = line;
        else if (line.rfind("SQLSRV: EXIT ", 0) == 0) {
            t.exit = line;
            after_exit = true;
        } else {
            (after_exit ? t.exit_args : t.enter_args).push_back(line);
        }
    }
    return t;
}

// With the trace off each service makes exactly the calls of the trace-on
// case (hooks, clock, ODBC) and returns the same code with the same
// diagnostics and rows, and prints nothing; with it on, the EXIT side
// repeats the ENTER side's argument lines.
TEST_F(CatalogCalls, TraceOffMakesTheSameCallsAndReturnsTheSameCode) {
    testenv::for_each_source({source::sqlite, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        VT_CONNECT_TO(conn, d);
        catalog_schema schema(conn);
        for (const catalog_case& c : catalog_cases(schema, d)) {
            SCOPED_TRACE(c.function);
            standin::trace_switch(TRACE_ODBC_CALLS, true);
            const call_outcome on = run(conn, c);
            const call_trace t = split_trace(standin::trace_take());
            standin::trace_switch(TRACE_ODBC_CALLS, false);
            const call_outcome off = run(conn, c);
            EXPECT_TRUE(standin::trace_take().empty());

            EXPECT_EQ(on, off);
            EXPECT_EQ(t.enter, std::string("SQLSRV: ENTER ") + c.function);
            EXPECT_EQ(t.exit, std::string("SQLSRV: EXIT ") + c.function + " with return code " +
                                  std::to_string(on.rc) + " (" + sql_rc_name(on.rc) + ")");
            EXPECT_FALSE(t.enter_args.empty());
            EXPECT_EQ(t.exit_args, t.enter_args);
        }
    });
}

// A handle or text address is masked; a null address stays, as it says
// that no text was passed.
std::vector<std::string> masked(std::vector<std::string> lines) {
    static const std::regex address("0x(?!0{16})[0-9a-f]{16}");
    for (std::string& line : lines) line = std::regex_replace(line, address, "0x################");
    return lines;
}

// One catalog call under every switch that adds a line: the trace lines in
// their exact forms (a null name, an explicit length, SQL_NTS, the coded
// values by name), the timer's snapshot and the statement-log line.
TEST_F(CatalogCalls, GoldenTraceOfAStatisticsCall) {
    KST_REQUIRE_DSN(d, source::sqlite);
    vt::connection conn(d);
    ASSERT_TRUE(conn.ok());
    const std::string table = "kstv_golden_stat";
    conn.exec("DROP TABLE IF EXISTS " + table);
    conn.exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v INTEGER)");
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    standin::clock_manual(0, 2'500'000'000);
    ctx_.timer_on = 1;
    ctx_.timer_snapshots = 1;
    SQLHSTMT s = conn.new_stmt();
    vt::narrow_diag diag;
    // SQLite takes any schema name and ignores it.
    EXPECT_EQ(slot<ov_statistics_fn>(OV_SQLSTATISTICS)(&ctx_, s, nullptr, 0, "main", 4, table.c_str(), SQL_NTS,
                                                       SQL_INDEX_ALL, SQL_ENSURE, &diag.rec),
              SQL_SUCCESS);
    const std::vector<std::string> args = {
        "             0x################",
        "             0x0000000000000000 [       0] NULL",
        "                              0",
        "             0x################ [       4] \"main\"",
        "                              4",
        "             0x################ [      -3] \"kstv_golden_stat\"",
        "                             -3",
        "                              1 <SQL_INDEX_ALL>",
        "                              1 <SQL_ENSURE>",
    };
    std::vector<std::string> expected = {"SQLSRV: ENTER SQLStatistics"};
    expected.insert(expected.end(), args.begin(), args.end());
    expected.push_back("DBMS_TIMER snapshot: 2 seconds.");
    expected.push_back("SQLSRV: EXIT SQLStatistics with return code 0 (SQL_SUCCESS)");
    expected.insert(expected.end(), args.begin(), args.end());
    expected.push_back("SQLSRV: Called SQLStatistics with schema of main for table kstv_golden_stat");
    EXPECT_EQ(masked(standin::trace_take()), expected);
    EXPECT_DOUBLE_EQ(ctx_.catalog_timer.total, 2.5);
    EXPECT_EQ(rows_of(s, {9}), (std::vector<std::string>{"id"}));
    conn.exec("DROP TABLE " + table);
}

// The coded arguments' names, and the text each gives a value outside its
// table.
TEST_F(CatalogCalls, CodedArgumentNames) {
    struct row {
        const char* (*table)(uint32_t);
        uint32_t value;
        const char* name;
    } rows[] = {
        {special_id_type_name, 1, "SQL_BEST_ROWID"},     {special_id_type_name, 2, "SQL_ROWVER"},
        {special_id_type_name, 0, "UNKNOWN ID TYPE"},    {special_id_type_name, 3, "UNKNOWN ID TYPE"},
        {special_scope_name, 0, "SQL_SCOPE_CURROW"},     {special_scope_name, 1, "SQL_SCOPE_TRANSACTION"},
        {special_scope_name, 2, "SQL_SCOPE_SESSION"},    {special_scope_name, 5, "UNKNOWN SCOPE"},
        {special_nullable_name, 0, "SQL_NO_NULLS"},      {special_nullable_name, 1, "SQL_NULLABLE"},
        {special_nullable_name, 2, "UNKNOWN NULLABLE"},  {index_unique_name, 0, "SQL_INDEX_UNIQUE"},
        {index_unique_name, 1, "SQL_INDEX_ALL"},         {index_unique_name, 2, "UNKNOWN TYPE"},
        {index_accuracy_name, 0, "SQL_QUICK"},           {index_accuracy_name, 1, "SQL_ENSURE"},
        {index_accuracy_name, 7, "UNKNOWN ACCURACY"},    {index_accuracy_name, 0xFFFFFFFFu, "UNKNOWN ACCURACY"},
    };
    for (const row& r : rows) EXPECT_STREQ(r.table(r.value), r.name) << r.value;
}

// Out-of-table codes and type codes are printed by number with their
// fall-through names; SQLGetTypeInfo names every data type SQL_ALL_TYPES.
TEST_F(CatalogCalls, OutOfTableCodesInTheTrace) {
    KST_REQUIRE_DSN(d, source::sqlite);
    vt::connection conn(d);
    ASSERT_TRUE(conn.ok());
    standin::trace_switch(TRACE_ODBC_CALLS, true);
    struct trace_case {
        std::function<int32_t(SQLHSTMT, diag_record*)> call;
        std::vector<std::string> coded_lines;
    };
    const trace_case cases[] = {
        {[&](SQLHSTMT h, diag_record* r) {
             return slot<ov_specialcolumns_fn>(OV_SQLSPECIALCOLUMNS)(&ctx_, h, 3, nullptr, 0, nullptr, 0, "t", 1, 5, 2,
                                                                     r);
         },
         {"                              3 <UNKNOWN ID TYPE>", "                              5 <UNKNOWN SCOPE>",
          "                              2 <UNKNOWN NULLABLE>"}},
        {[&](SQLHSTMT h, diag_record* r) {
             return slot<ov_statistics_fn>(OV_SQLSTATISTICS)(&ctx_, h, nullptr, 0, nullptr, 0, "t", 1, 9, 7, r);
         },
         {"                              9 <UNKNOWN TYPE>", "                              7 <UNKNOWN ACCURACY>"}},
        {[&](SQLHSTMT h, diag_record* r) { return slot<ov_gettypeinfo_fn>(OV_SQLGETTYPEINFO)(h, 4, r); },
         {"                              4 <SQL_ALL_TYPES>"}},
    };
    for (const trace_case& c : cases) {
        vt::narrow_diag diag;
        c.call(conn.new_stmt(), &diag.rec);
        std::vector<std::string> coded;
        for (const std::string& line : split_trace(standin::trace_take()).enter_args)
            if (line.find('<') != std::string::npos) coded.push_back(line);
        EXPECT_EQ(coded, c.coded_lines);
    }
}

// The statement-log lines stand alone (the ODBC trace off) and come for
// failed calls too: a null or empty name is "NULL", an explicit length
// shows what was passed, SQL_NTS the whole text.
TEST_F(CatalogCalls, StatementLogLines) {
    KST_REQUIRE_DSN(d, source::sqlite);
    vt::connection conn(d);
    ASSERT_TRUE(conn.ok());
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    ctx_.timer_on = 1;  // no snapshot without timer_snapshots
    struct log_case {
        const char* schema;
        int32_t schema_len;
        const char* table;
        int32_t table_len;
        uint32_t unique;  // 5 makes SQLStatistics fail
        const char* tables_line;
        const char* statistics_line;
    };
    const log_case cases[] = {
        {"main", 0, "t", SQL_NTS, SQL_INDEX_ALL, "SQLSRV: Called SQLTables with schema of NULL",
         "SQLSRV: Called SQLStatistics with schema of NULL for table t"},
        {nullptr, 4, "tXYZ", 1, SQL_INDEX_ALL, "SQLSRV: Called SQLTables with schema of NULL",
         "SQLSRV: Called SQLStatistics with schema of NULL for table t"},
        {"mainXYZ", 4, "tab", SQL_NTS, 5, "SQLSRV: Called SQLTables with schema of main",
         "SQLSRV: Called SQLStatistics with schema of main for table tab"},
        {"main", SQL_NTS, nullptr, 0, 5, "SQLSRV: Called SQLTables with schema of main",
         "SQLSRV: Called SQLStatistics with schema of main for table NULL"},
    };
    for (const log_case& c : cases) {
        SCOPED_TRACE(c.statistics_line);
        vt::narrow_diag tables_diag, statistics_diag;
        EXPECT_EQ(slot<ov_tables_fn>(OV_SQLTABLES)(&ctx_, conn.new_stmt(), nullptr, 0, c.schema, c.schema_len, c.table,
                                                   c.table_len, nullptr, 0, &tables_diag.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(standin::trace_take(), std::vector<std::string>{c.tables_line});
        const int32_t rc = slot<ov_statistics_fn>(OV_SQLSTATISTICS)(&ctx_, conn.new_stmt(), nullptr, 0, c.schema,
                                                                    c.schema_len, c.table, c.table_len, c.unique,
                                                                    SQL_QUICK, &statistics_diag.rec);
        // A null table is refused by the driver manager (HY009) as an
        // unknown uniqueness option is (HY100).
        EXPECT_EQ(rc, c.unique == 5 ? SQL_ERROR : SQL_SUCCESS);
        EXPECT_EQ(standin::trace_take(), std::vector<std::string>{c.statistics_line});
    }
}

}  // namespace

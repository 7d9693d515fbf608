// The untraced catalog, information and attribute calls against the real
// drivers, and the isolation-level check of the connection attribute set.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "tests/vallomir/odbc_fixture.h"

namespace {

using testenv::source;

class RawCatalog : public ::testing::Test {
protected:
    // Each test starts from a Latin-1, single-byte session set before any raw_ call runs.
    void SetUp() override { vt::set_session(ENC_LATIN1, false); }
};

// Counts rows by fetching to the end, then closes the cursor so the statement can run again.
int count_rows(SQLHSTMT s) {
    int n = 0;
    while (SQL_SUCCEEDED(SQLFetch(s))) ++n;
    SQLFreeStmt(s, SQL_CLOSE);
    return n;
}

// Each catalog call over a parent and a child table (primary and foreign
// key, one index): its code and how many rows it gives at least. Only
// MariaDB has SQLColumnPrivileges: for the others the driver manager's
// refusal is captured. MariaDB's user holds its grants on the database:
// no table privileges.
TEST_F(RawCatalog, CatalogCallsAnswerOverRealTables) {
    // Runs the body once per listed source; an assert inside returns only from the current
    // source's lambda, so the next source still runs.
    testenv::for_each_source({source::pg_ansi, source::sqlite, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        // Both names are recorded before creation, so the connection drops child before parent,
        // child being newer.
        std::string parent = conn.new_table("parent"), child = conn.new_table("child");
        conn.exec("CREATE TABLE " + parent + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
        // MariaDB keeps a foreign key only when it is written as a table constraint.
        conn.exec("CREATE TABLE " + child + " (id INTEGER PRIMARY KEY, parent_id INTEGER, FOREIGN KEY (parent_id) "
                  "REFERENCES " + parent + "(id))");
        // pct matches any name; on pg_ansi SQLProcedureColumns asks for the function abs instead,
        // where at least one column row is expected.
        std::string pct = "%", proc = src.kind == source::pg_ansi ? "abs" : "%";
        const bool pg = src.kind == source::pg_ansi;
        const bool maria = src.kind == source::mariadb;
        // p and c point into parent's and child's buffers; those strings outlive the lambdas,
        // which capture by reference.
        auto p = vt::sqlc(parent);
        auto c = vt::sqlc(child);
        // One case: the call, the return code it must give and the fewest rows its result set must
        // hold.
        struct catalog_case {
            const char* name;
            std::function<int32_t(SQLHSTMT, diag_record*)> call;
            int32_t rc;
            int min_rows;
        };
        const catalog_case cases[] = {
            {"SQLTables",
             [&](SQLHSTMT s, diag_record* r) {
                 return raw_sqltables(s, nullptr, 0, nullptr, 0, p, SQL_NTS, nullptr, 0, r);
             },
             SQL_SUCCESS, 1},
            {"SQLColumns",
             [&](SQLHSTMT s, diag_record* r) {
                 return raw_sqlcolumns(s, nullptr, 0, nullptr, 0, p, SQL_NTS, nullptr, 0, r);
             },
             SQL_SUCCESS, 2},
            {"SQLTablePrivileges",
             [&](SQLHSTMT s, diag_record* r) {
                 return raw_sqltableprivileges(s, nullptr, 0, nullptr, 0, p, SQL_NTS, r);
             },
             SQL_SUCCESS, maria ? 0 : 1},
            {"SQLColumnPrivileges",
             [&](SQLHSTMT s, diag_record* r) {
                 // SQL_ERROR is expected except on MariaDB; failing cases are checked below for
                 // the driver manager's text and IM001.
                 return raw_sqlcolumnprivileges(s, nullptr, 0, nullptr, 0, p, SQL_NTS, vt::sqlc(pct), SQL_NTS, r);
             },
             maria ? SQL_SUCCESS : SQL_ERROR, 0},
            {"SQLSpecialColumns",
             [&](SQLHSTMT s, diag_record* r) {
                 // pg_ansi is asked for row-version columns, the others for the best row
                 // identifier; each must give at least one row.
                 return raw_sqlspecialcolumns(s, pg ? SQL_ROWVER : SQL_BEST_ROWID, nullptr, 0, nullptr, 0, p, SQL_NTS,
                                              SQL_SCOPE_SESSION, SQL_NULLABLE, r);
             },
             SQL_SUCCESS, 1},
            {"SQLProcedures",
             [&](SQLHSTMT s, diag_record* r) {
                 return raw_sqlprocedures(s, nullptr, 0, nullptr, 0, vt::sqlc(pct), SQL_NTS, r);
             },
             SQL_SUCCESS, 0},
            {"SQLProcedureColumns",
             [&](SQLHSTMT s, diag_record* r) {
                 return raw_sqlprocedurecolumns(s, nullptr, 0, nullptr, 0, vt::sqlc(proc), SQL_NTS, nullptr, 0, r);
             },
             SQL_SUCCESS, pg ? 1 : 0},
            {"SQLPrimaryKeys",
             [&](SQLHSTMT s, diag_record* r) { return raw_sqlprimarykeys(s, nullptr, 0, nullptr, 0, p, SQL_NTS, r); },
             SQL_SUCCESS, 1},
            {"SQLForeignKeys",
             [&](SQLHSTMT s, diag_record* r) {
                 // Parent is the primary-key table and child the foreign-key table, so the one
                 // constraint gives a row.
                 return raw_sqlforeignkeys(s, nullptr, 0, nullptr, 0, p, SQL_NTS, nullptr, 0, nullptr, 0, c, SQL_NTS,
                                           r);
             },
             SQL_SUCCESS, 1},
            {"SQLStatistics",
             [&](SQLHSTMT s, diag_record* r) {
                 // All indexes, with SQL_QUICK so cardinality and pages may be left out; the
                 // primary key's index supplies the row.
                 return raw_sqlstatistics(s, nullptr, 0, nullptr, 0, p, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK, r);
             },
             SQL_SUCCESS, 1},
            {"SQLGetTypeInfo", [&](SQLHSTMT s, diag_record* r) { return raw_sqlgettypeinfo(s, SQL_ALL_TYPES, r); },
             SQL_SUCCESS, 10},
        };
        for (const catalog_case& k : cases) {
            // Tags each failure with the case's name.
            SCOPED_TRACE(k.name);
            // A fresh statement per case, freed when conn ends.
            SQLHSTMT s = conn.new_stmt();
            vt::narrow_diag d;
            EXPECT_EQ(k.call(s, &d.rec), k.rc) << d.str();
            if (k.rc == SQL_SUCCESS) {
                // A successful call must leave the record untouched: length still -7 and text
                // still '#'-filled.
                EXPECT_TRUE(d.untouched()) << d.str();
                EXPECT_GE(count_rows(s), k.min_rows);
            } else {
                // A refused call is captured in the caller's record with the driver manager's text
                // and SQLSTATE.
                EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Driver does not support this function");
                EXPECT_EQ(vt::sqlstate_of(d.rec), "IM001");
            }
        }
    });
}

// The data sources of the private ini file, first then next to the end;
// the end is no failure. A bad direction is captured over the environment.
TEST_F(RawCatalog, DataSourcesListsTheConfiguredNames) {
    // Skips, or fails in CI, when no sqlite data source is configured.
    KST_REQUIRE_DSN(dsn, source::sqlite);
    vt::environment env;
    vt::narrow_diag d;
    std::set<std::string> names;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], description[256];
    SQLSMALLINT name_length = 0, description_length = 0;
    int32_t rc = raw_sqldatasources(env.env, SQL_FETCH_FIRST, name, sizeof name, &name_length, description,
                                    sizeof description, &description_length, &d.rec);
    // Fetches onward while each call returns SQL_SUCCESS; any other code ends the loop and must be
    // SQL_NO_DATA.
    while (rc == SQL_SUCCESS) {
        names.insert(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(name_length)));
        rc = raw_sqldatasources(env.env, SQL_FETCH_NEXT, name, sizeof name, &name_length, description,
                                sizeof description, &description_length, &d.rec);
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    // Running to the end of the list writes nothing to the record.
    EXPECT_TRUE(d.untouched());
    EXPECT_TRUE(names.count(dsn.dsn)) << dsn.dsn;

    // 99 is no fetch direction; the error is captured with the same text SQLGetDiagRec reads from
    // the environment, and HY103.
    EXPECT_EQ(raw_sqldatasources(env.env, 99, name, sizeof name, &name_length, description, sizeof description,
                                 &description_length, &d.rec),
              SQL_ERROR);
    EXPECT_EQ(d.str(), vt::first_message(SQL_HANDLE_ENV, env.env));
    EXPECT_EQ(vt::sqlstate_of(d.rec), "HY103");
}

TEST_F(RawCatalog, InformationAndFunctions) {
    testenv::for_each_source({source::pg_ansi, source::sqlite, source::mariadb}, [&](const testenv::dsn_info& src) {
        // The DBMS name the driver must report for this source's kind.
        const char* dbms_name = testenv::dbms_name(src.kind);
        VT_CONNECT_TO(conn, src);
        vt::narrow_diag d;
        char name[64] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(raw_sqlgetinfo(conn.dbc(), SQL_DBMS_NAME, name, sizeof name, &length, &d.rec), SQL_SUCCESS);
        // length is the byte count reported, so the name is compared without relying on a
        // terminator.
        EXPECT_EQ(std::string(name, static_cast<size_t>(length)), dbms_name);
        // 7 is neither SQL_TRUE nor SQL_FALSE, so the check below passes only if the call wrote
        // the flag.
        SQLUSMALLINT supported = 7;
        EXPECT_EQ(raw_sqlgetfunctions(conn.dbc(), SQL_API_SQLFETCHSCROLL, &supported, &d.rec), SQL_SUCCESS);
        EXPECT_EQ(supported, SQL_TRUE);
        EXPECT_TRUE(d.untouched());
    });

    vt::environment env;
    // Allocated but never connected, so info and function queries on it fail.
    SQLHDBC unconnected = env.new_dbc();
    char name[64];
    SQLSMALLINT length = 0;
    vt::narrow_diag info;
    EXPECT_EQ(raw_sqlgetinfo(unconnected, SQL_DBMS_NAME, name, sizeof name, &length, &info.rec), SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(info.rec), "08003");
    SQLUSMALLINT supported = 0;
    vt::narrow_diag functions;
    EXPECT_EQ(raw_sqlgetfunctions(unconnected, SQL_API_SQLFETCHSCROLL, &supported, &functions.rec), SQL_ERROR);
    // The captured text equals the first record the driver manager holds on the handle.
    EXPECT_EQ(functions.str(), vt::first_message(SQL_HANDLE_DBC, unconnected));
    // Freed before env leaves scope, since an environment with a connection handle left cannot be
    // freed.
    SQLFreeHandle(SQL_HANDLE_DBC, unconnected);
}

class RawAttributes : public ::testing::Test {
protected:
    // Same Latin-1 single-byte session as RawCatalog.
    void SetUp() override { vt::set_session(ENC_LATIN1, false); }
};

TEST_F(RawAttributes, ConnectionAttributesAreReadAndSet) {
    testenv::for_each_source({source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        vt::narrow_diag d;
        // 99 is no autocommit value, so the check shows the read wrote it.
        SQLUINTEGER autocommit = 99;
        EXPECT_EQ(raw_sqlgetconnectattr(conn.dbc(), SQL_ATTR_AUTOCOMMIT, &autocommit, SQL_IS_UINTEGER, &d.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
        // Autocommit off; the connection's destructor rolls back and turns it on again.
        EXPECT_EQ(raw_sqlsetconnectattr(conn.dbc(), SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                        SQL_IS_UINTEGER, &d.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(raw_sqlgetconnectattr(conn.dbc(), SQL_ATTR_AUTOCOMMIT, &autocommit, SQL_IS_UINTEGER, &d.rec),
                  SQL_SUCCESS);
        EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_OFF);
        EXPECT_TRUE(d.untouched());

        // A record of its own, so d stays untouched for the check above.
        vt::narrow_diag refused;
        // The value 16 is refused with HY024, an invalid attribute value.
        EXPECT_EQ(
            raw_sqlsetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(16), 0,
                                  &refused.rec),
            SQL_ERROR);
        EXPECT_EQ(vt::sqlstate_of(refused.rec), "HY024");
    });
}

// psqlODBC refuses any isolation change while a transaction is open: the
// level already in force is not set again (no failure), another one is.
TEST_F(RawAttributes, IsolationLevelInForceIsNotSetAgain) {
    VT_CONNECT(conn, source::pg_ansi);
    const std::string t = conn.new_table("isolation");
    conn.exec("CREATE TABLE " + t + " (id INTEGER)");
    SQLUINTEGER level = 0;
    // A null record: only the level is wanted here.
    ASSERT_EQ(raw_sqlgetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION, &level, 0, nullptr), SQL_SUCCESS);
    // The later set of the same level inside the transaction depends on READ COMMITTED being the
    // level in force here.
    ASSERT_EQ(level, static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
    // With autocommit off the INSERT leaves a transaction open.
    SQLSetConnectAttr(conn.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    conn.exec("INSERT INTO " + t + " VALUES (1)");

    vt::narrow_diag same;
    EXPECT_EQ(raw_sqlsetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION,
                                    reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0, &same.rec),
              SQL_SUCCESS);
    EXPECT_TRUE(same.untouched());

    vt::narrow_diag other;
    // A different level inside the open transaction is refused with HY011, an attribute that
    // cannot be set now, and that error is captured.
    EXPECT_EQ(raw_sqlsetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION,
                                    reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0, &other.rec),
              SQL_ERROR);
    EXPECT_EQ(vt::sqlstate_of(other.rec), "HY011");

    // Outside a transaction the new level takes.
    SQLEndTran(SQL_HANDLE_DBC, conn.dbc(), SQL_ROLLBACK);
    vt::narrow_diag d;
    // After the rollback no transaction is open, so SERIALIZABLE is accepted and read back.
    EXPECT_EQ(raw_sqlsetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION,
                                    reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0, &d.rec),
              SQL_SUCCESS);
    EXPECT_EQ(raw_sqlgetconnectattr(conn.dbc(), SQL_ATTR_TXN_ISOLATION, &level, 0, &d.rec), SQL_SUCCESS);
    EXPECT_EQ(level, static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
}

// On a connection not yet open the level cannot be read (08003) but can be
// set (the driver manager keeps it for the connect): the set's success is
// returned with the failed read's diagnostics in the record.
TEST_F(RawAttributes, IsolationReadFailureIsCapturedAndTheSetStillMade) {
    vt::environment env;
    // new_dbc hands back the handle unconnected, so the level read inside the set fails.
    SQLHDBC dbc = env.new_dbc();
    vt::narrow_diag d;
    EXPECT_EQ(raw_sqlsetconnectattr(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0,
                                    &d.rec),
              SQL_SUCCESS);
    EXPECT_EQ(d.str(), "[unixODBC][Driver Manager]Connection not open");
    EXPECT_EQ(vt::sqlstate_of(d.rec), "08003");
    // Freed before env's destructor frees the environment.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Statement attributes; every driver answers a keyset cursor with "option
// value changed" (01S02), which is captured although the call succeeded.
TEST_F(RawAttributes, StatementAttributesAreReadAndSet) {
    // Three sources, each on its own connection and statement.
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::mariadb}, [&](const testenv::dsn_info& src) {
        VT_CONNECT_TO(conn, src);
        SQLHSTMT s = conn.new_stmt();
        vt::narrow_diag d;
        // A static cursor is accepted as asked on every source, so nothing is captured.
        EXPECT_EQ(
            raw_sqlsetstmtattr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0, &d.rec),
            SQL_SUCCESS);
        SQLULEN cursor = 0;
        EXPECT_EQ(raw_sqlgetstmtattr(s, SQL_ATTR_CURSOR_TYPE, &cursor, 0, &d.rec), SQL_SUCCESS);
        EXPECT_EQ(cursor, static_cast<SQLULEN>(SQL_CURSOR_STATIC));
        EXPECT_TRUE(d.untouched());

        vt::narrow_diag changed;
        // The success-with-info code passes back unchanged, and the warning's text matches the
        // statement's first diagnostic record.
        EXPECT_EQ(raw_sqlsetstmtattr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0,
                                     &changed.rec),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(changed.str(), vt::first_message(SQL_HANDLE_STMT, s));
        EXPECT_EQ(vt::sqlstate_of(changed.rec), "01S02");

        // MariaDB Connector/ODBC answers an unknown attribute with success.
        if (src.kind == source::mariadb) return;
        vt::narrow_diag unknown;
        // 123456 is no statement attribute; the driver's error is captured with the statement's
        // first message.
        EXPECT_EQ(raw_sqlgetstmtattr(s, 123456, &cursor, 0, &unknown.rec), SQL_ERROR);
        EXPECT_EQ(unknown.str(), vt::first_message(SQL_HANDLE_STMT, s));
    });
}

}  // namespace

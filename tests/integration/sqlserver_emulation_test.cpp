// The SQL Server emulation over the real PostgreSQL connection: the driver
// identifies a SQL Server, keeps its capabilities apart from the plain
// connection's, and its reads and statements run on PostgreSQL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "host/option_records.h"
#include "host/status_codes.h"
#include "platform/emulate/sqlserver_emulation.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;

// Bound for the life of the object; declared after the session, so it is
// unbound before the session disconnects and stops the engine.
struct emulated_sqlserver {
    // Default options give the plain SQL Server case; bind_sqlserver returns 0 when it binds and
    // -1 while another emulation is bound.
    explicit emulated_sqlserver(const emulate::sqlserver_options& o = {}) {
        EXPECT_EQ(emulate::bind_sqlserver(o), 0);
    }
    ~emulated_sqlserver() { emulate::unbind(); }
};

// A linear scan of the type table with an exact, case-sensitive match; an empty table gives false.
bool has_type(const dbms_info* info, const char* name) {
    for (const dbms_type_entry& e : info->type_table)
        if (std::strcmp(e.type_name, name) == 0) return true;
    return false;
}

std::string default_schema(conn_block* library) {
    // Entry 28 of the driver's option table; an absent entry or one without text gives an empty
    // string, so the comparison with "public" fails instead of reading a null.
    const optentry& e = library->libname_opts.driver_table[28];
    if (!e.present || !e.value || !e.value->value.text) return "";
    return e.value->value.text;
}

TEST(SqlServerEmulation, IdentifiesAsSqlServerWithItsOwnCapabilityRecord) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        dbms_info* plain = nullptr;
        ASSERT_EQ(session.connect(d), 0);
        // The plain record is kept only as a pointer, compared after reconnecting to show the
        // emulated connection builds its own record.
        plain = static_cast<dbconstr*>(session.library()->pdbconstr)->dbms_info;
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(plain->dbms_type & DBMS_POSTGRESQL);
        session.disconnect();

        // The emulation takes effect on the next connect, which is why the session disconnects and
        // connects again after binding.
        emulated_sqlserver sqlserver;
        ASSERT_EQ(session.connect(d), 0);
        const dbms_info* info = static_cast<dbconstr*>(session.library()->pdbconstr)->dbms_info;
        ASSERT_NE(info, nullptr);
        EXPECT_NE(info, plain) << "the emulated source has a record of its own";
        EXPECT_STREQ(info->dbms_name, "Microsoft SQL Server");
        EXPECT_TRUE(info->dbms_type & DBMS_SQLSERVER);
        // With default options neither the PostgreSQL bit nor the Azure bit is set; edition 6 in
        // the next test adds the Azure bit.
        EXPECT_FALSE(info->dbms_type & (DBMS_POSTGRESQL | DBMS_AZURE));
        EXPECT_DOUBLE_EQ(info->dbms_version, 15.0);
        EXPECT_TRUE(has_type(info, "datetime2"));
        EXPECT_TRUE(has_type(info, "nvarchar"));
        // bytea is a real PostgreSQL type; its absence shows the type list is the emulation's own.
        EXPECT_FALSE(has_type(info, "bytea")) << "the real type list is not read";
        EXPECT_TRUE(info->function_bits != 0);
        // The default schema is the real connection's, so unqualified names resolve.
        EXPECT_EQ(default_schema(session.library()), "public");
        session.disconnect();
    });
}

TEST(SqlServerEmulation, EngineEditionSixIsAzureSynapse) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session session;
    emulate::sqlserver_options o;
    // Engine edition 6 gives a record with both the SQL Server and Azure bits set.
    o.engine_edition = 6;
    o.data_source_name = "emulated_synapse";
    emulated_sqlserver synapse(o);
    ASSERT_EQ(session.connect(d), 0);
    const dbms_info* info = static_cast<dbconstr*>(session.library()->pdbconstr)->dbms_info;
    EXPECT_TRUE(info->dbms_type & DBMS_SQLSERVER);
    EXPECT_TRUE(info->dbms_type & DBMS_AZURE);
    session.disconnect();
}

TEST(SqlServerEmulation, ReadsARealTableThroughTheEmulation) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    readroad::library_session session;
    // The table is made before binding, so its SQL runs without the emulation.
    session.run_sql(d, {"DROP TABLE IF EXISTS emu_read", "CREATE TABLE emu_read (id integer, name varchar(10))",
                        "INSERT INTO emu_read VALUES (1, 'a'), (2, 'b'), (3, 'c')"});
    {
        emulated_sqlserver sqlserver;
        ASSERT_EQ(session.connect(d), 0);
        table_cursor* cursor = nullptr;
        ASSERT_EQ(session.open("emu_read", "", {}, 0, &cursor), 0);
        int rows = 0;
        int32_t rc = 0;
        while ((rc = session.ops()->next_row(session.vector(), cursor)) == 0) ++rows;
        EXPECT_EQ(rc, X_WEOF);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(session.ops()->close_table(session.vector(), cursor), 0);
        session.disconnect();
    }
    // The emulated_sqlserver went out of scope and unbound, so the cleanup SQL below also runs
    // without the emulation.
    EXPECT_FALSE(emulate::bound());
    session.run_sql(d, {"DROP TABLE IF EXISTS emu_read"});
}

TEST(SqlServerEmulation, BindRefusesASecondEmulation) {
    readroad::library_session session;
    emulated_sqlserver first;
    // With first still bound, a second bind returns -1; first is unbound by its destructor at the
    // end of the test.
    EXPECT_EQ(emulate::bind_sqlserver(), -1);
}

TEST(SqlServerEmulationRewrite, SqlServerTypeWordsBecomePostgresqlOnesOutsideQuotes) {
    const struct {
        const char* in;
        const char* out;  // null: unchanged
    } cases[] = {
        {"CREATE TABLE t (a nvarchar(20), b datetime2(7), c int)",
         "CREATE TABLE t (a varchar(20), b timestamp(6), c int)"},
        {"CREATE TABLE t (a VARBINARY(16), b varchar(max), c TinyInt, d bit)",
         "CREATE TABLE t (a bytea, b varchar, c smallint, d smallint)"},
        {"CREATE TABLE t (a time(7), b time(3), g uniqueidentifier)",
         "CREATE TABLE t (a time(6), b time(3), g uuid)"},
        {"SELECT * FROM t WITH (TABLOCK)  WHERE 0=1 ", "SELECT * FROM t   WHERE 0=1 "},
        {"SELECT a FROM t with (NoLock) ", "SELECT a FROM t  "},
        {"SELECT \"nvarchar\", 'datetime2', x /* bit */ FROM t -- tinyint", nullptr},
        {"SELECT nchar2, bits, v2datetime FROM t", nullptr},
        {"INSERT INTO t VALUES ('it''s nchar')", nullptr},
        // The driver's rename, plain, schema-qualified, kept as given.
        {"SP_RENAME t_zor1, t", "ALTER TABLE t_zor1 RENAME TO t"},
        {"SP_RENAME dbo.a, b", "ALTER TABLE dbo.a RENAME TO b"},
        {"SP_RENAME \"dbo.My\"\"T_zor2\", \"My\"\"T\"", "ALTER TABLE \"dbo\".\"My\"\"T_zor2\" RENAME TO \"My\"\"T\""},
        // A column list after FOR UPDATE OF: PostgreSQL locks the rows.
        {"SELECT  \"id\", \"name\" FROM t WHERE \"id\" > 1 FOR UPDATE OF  \"id\", \"name\"",
         "SELECT  \"id\", \"name\" FROM t WHERE \"id\" > 1 FOR UPDATE"},
        {"SELECT a, b FROM t FOR UPDATE OF a", "SELECT a, b FROM t FOR UPDATE"},
        {"SELECT d FROM t WITH (NOLOCK) for update of \"a b\", c", "SELECT d FROM t  FOR UPDATE"},
        {"SELECT 'FOR UPDATE OF a' FROM t", nullptr},
        {"SELECT a FROM t FOR UPDATE OF a WHERE 1=1", nullptr},
    };
    // A null out means sqlserver_to_postgresql returns no value. Traced from the cases:
    // datetime2(7) and time(7) become precision 6 while time(3) is kept; a WITH hint is cut out
    // and its surrounding spaces stay; words inside quotes, comments or longer words such as
    // nchar2 are left alone; the column list after FOR UPDATE OF is dropped, but not when a WHERE
    // follows or the words are inside a string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto got = emulate::sqlserver_to_postgresql(c.in);
        if (!c.out) {
            EXPECT_FALSE(got.has_value()) << *got;
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.out);
        }
    }
}

}  // namespace

// Names that are no regular identifier, reserved words and names that hold
// SQL, given to zor as table names, in CSV headers and in options: every
// road reads or writes exactly the table and column named, and no name adds
// SQL of its own (the guard table stays). The data source's own client makes
// the tables and reads what the roads wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/hostile_names.h"
#include "tests/support/test_dsn.h"

namespace {

using hostile::name_case;
using hostile::zor;
using rows = std::vector<std::string>;

// Runs the body for each hostile name on every data source there is.
void each_source(const std::function<void(const testenv::dsn_info&)>& body) {
    for (testenv::source kind : testenv::all_sources()) testenv::for_each_source({kind}, body);
}

std::string table_of(const testenv::dsn_info& d, const name_case& c, bool case_keeping = false) {
    return hostile::client_quote(d, hostile::stored(c, d, case_keeping));
}

// The case's table as its client makes it: the key id and one column of
// the same hostile name.
void seed(const testenv::dsn_info& d, const name_case& c, const std::string& values) {
    const std::string t = table_of(d, c);
    hostile::client_exec(d, "DROP TABLE IF EXISTS " + t + "; CREATE TABLE " + t + " (id integer PRIMARY KEY, " + t +
                                " varchar(20)); INSERT INTO " + t + " VALUES " + values);
}

rows table_rows(const testenv::dsn_info& d, const name_case& c, bool case_keeping = false) {
    const std::string t = table_of(d, c, case_keeping);
    return hostile::client_rows(d, "SELECT id, " + t + " FROM " + t + " ORDER BY id");
}

void drop(const testenv::dsn_info& d, const name_case& c, bool case_keeping = false) {
    hostile::client_exec(d, "DROP TABLE IF EXISTS " + table_of(d, c, case_keeping));
}

// zor read --csv output without its header line.
rows body_of(const std::string& csv) {
    rows out;
    size_t at = csv.find('\n');
    while (at != std::string::npos && at + 1 < csv.size()) {
        const size_t end = csv.find('\n', at + 1);
        out.push_back(csv.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    return out;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char ch : text) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + "\"";
}

std::string csv_file(const std::string& tag, const name_case& c, const std::string& lines) {
    const std::string path = testing::TempDir() + "hostile_" + tag + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << "id," << csv_field(c.name) << "\n" << lines;
    return path;
}

TEST(HostileNames, ReadRoadsReadTheTableNamed) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        // The table a name cut at its first blank or semicolon would read.
        hostile::client_exec(d, "DROP TABLE IF EXISTS hn_t; CREATE TABLE hn_t (id integer, v varchar(20)); "
                                "INSERT INTO hn_t VALUES (7, 'decoy')");
        const std::string lib = hostile::libname(d);
        for (const name_case& c : hostile::names()) {
            SCOPED_TRACE(c.label);
            seed(d, c, "(1, 'one'), (2, 'two'), (3, NULL)");
            const rows expected = table_rows(d, c);
            ASSERT_EQ(expected, (rows{"1,one", "2,two", "3,<null>"}));

            auto r = zor({"read", lib, c.name, "--csv"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(body_of(r.out), (rows{"1,one", "2,two", "3,"}));

            r = zor({"read", lib, c.name, "--csv", "--where", "id >= 2 and id < 3"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(body_of(r.out), (rows{"2,two"}));

            r = zor({"read", lib, c.name, "--csv", "--threads", "2"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            rows threaded = body_of(r.out);
            std::sort(threaded.begin(), threaded.end());
            EXPECT_EQ(threaded, (rows{"1,one", "2,two", "3,"}));

            r = zor({"describe", lib, c.name});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find(hostile::stored(c, d)), std::string::npos) << r.out;

            r = zor({"tables", lib, "--csv"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find(csv_field(hostile::stored(c, d))), std::string::npos) << r.out;

            EXPECT_TRUE(hostile::guard_present(d));
            drop(d, c);
        }
        hostile::client_exec(d, "DROP TABLE hn_t");
    });
}

TEST(HostileNames, WriteRoadsWriteTheTableAndColumnNamed) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        const std::string lib = hostile::libname(d);
        for (const name_case& c : hostile::names()) {
            SCOPED_TRACE(c.label);
            drop(d, c);
            auto r = zor({"write", lib, c.name, csv_file("w", c, "1,one\n2,\n")});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c), (rows{"1,one", "2,<null>"}));

            // The replace drops and makes the table named, not another.
            r = zor({"write", lib, c.name, csv_file("w", c, "3,three\n"), "--replace"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c), (rows{"3,three"}));
            EXPECT_TRUE(hostile::guard_present(d));

            // Update and delete by the key, on a table with a primary key.
            seed(d, c, "(1, 'one'), (2, 'two')");
            r = zor({"update", lib, c.name, "--key", "id", csv_file("u", c, "2,zwei\n")});
            EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(table_rows(d, c), (rows{"1,one", "2,zwei"}));
            r = zor({"delete", lib, c.name, "--where", "id = 1"});
            EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(table_rows(d, c), (rows{"2,zwei"}));

            EXPECT_TRUE(hostile::guard_present(d));
            drop(d, c);
        }
    });
}

TEST(HostileNames, CopyCarriesTheTableNamedBothWays) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        // The other end: SQLite for the servers, a server for SQLite.
        const auto other = testenv::find(d.kind == testenv::source::sqlite ? testenv::source::pg_ansi
                                                                            : testenv::source::sqlite);
        if (!other) GTEST_SKIP() << "no second data source to copy to";
        ASSERT_TRUE(hostile::make_guard(d));
        ASSERT_TRUE(hostile::make_guard(*other));
        for (const name_case& c : hostile::names()) {
            SCOPED_TRACE(c.label);
            seed(d, c, "(1, 'one'), (2, NULL)");
            drop(*other, c);
            auto r = zor({"copy", hostile::libname(d), c.name, hostile::libname(*other), c.name});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(*other, c), (rows{"1,one", "2,<null>"}));

            hostile::client_exec(*other, "DELETE FROM " + table_of(*other, c) + " WHERE id = 1");
            r = zor({"copy", hostile::libname(*other), c.name, hostile::libname(d), c.name, "--replace"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c), (rows{"2,<null>"}));

            EXPECT_TRUE(hostile::guard_present(d));
            EXPECT_TRUE(hostile::guard_present(*other));
            drop(d, c);
            drop(*other, c);
        }
    });
}

// The loaders of the emulated DBMSs over PostgreSQL: the external-table
// loader's pipe (Netezza), the host's bulk copy (Microsoft SQL Server) and
// the staged load with COPY INTO (Azure Synapse).
TEST(HostileNames, EmulatedLoadsWriteTheTableAndColumnNamed) {
    const hostile::turn turn;
    namespace fs = std::filesystem;
    const fs::path home = fs::path(testing::TempDir()) / ("hostile_home_" + std::to_string(getpid()));
    fs::create_directories(home);
    const char* saved_home = std::getenv("HOME");
    const std::string old_home = saved_home ? saved_home : "";
    setenv("HOME", home.c_str(), 1);
    setenv("ZOR_ADLS_ROOT", (home / "adls").c_str(), 1);
    setenv("AZUREAUTHCACHELOC", home.c_str(), 1);
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        setenv("ZOR_SYNAPSE_DSN", d.dsn.c_str(), 1);
        setenv("ZOR_SYNAPSE_UID", d.uid.c_str(), 1);
        setenv("ZOR_SYNAPSE_PWD", d.pwd.c_str(), 1);
        const std::string lib = hostile::libname(d);
        const std::string staged = lib + " BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net "
                                         "BL_FILESYSTEM=fs1";
        // The first staged load asks for the sign-in; the later ones load.
        const name_case& first = hostile::names().front();
        drop(d, first, true);
        auto r = zor({"--emulate", "synapse", "write", staged, first.name, csv_file("s", first, "1,one\n")});
        const size_t at = r.err.find("zor signin ");
        if (at != std::string::npos) {
            const std::string code = r.err.substr(at + 11, r.err.find('"', at) - at - 11);
            ASSERT_EQ(zor({"signin", code}).exit_code, 0) << code;
        }
        for (const name_case& c : hostile::names()) {
            SCOPED_TRACE(c.label);
            drop(d, c);
            r = zor({"--emulate", "netezza", "write", lib, c.name, csv_file("n", c, "1,one\n2,\n"), "BULKLOAD=YES"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c), (rows{"1,one", "2,<null>"}));
            drop(d, c);

            drop(d, c, true);
            r = zor({"--emulate", "sqlserver", "write", "--bulk-copy", lib, c.name, csv_file("b", c, "1,one\n2,\n")});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c, true), (rows{"1,one", "2,<null>"}));
            drop(d, c, true);

            r = zor({"--emulate", "synapse", "write", staged, c.name, csv_file("s", c, "1,one\n2,\n")});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(table_rows(d, c, true), (rows{"1,one", "2,<null>"}));
            drop(d, c, true);
            EXPECT_TRUE(hostile::guard_present(d));
        }
    });
    for (const char* name : {"ZOR_ADLS_ROOT", "AZUREAUTHCACHELOC", "ZOR_SYNAPSE_DSN", "ZOR_SYNAPSE_UID", "ZOR_SYNAPSE_PWD"})
        unsetenv(name);
    if (saved_home) setenv("HOME", old_home.c_str(), 1);
    std::error_code ec;
    fs::remove_all(home, ec);
}

// SCHEMA= names one schema, whatever it holds; a CSV header the data
// source cannot take whole is refused, not cut.
TEST(HostileNames, SchemaIsOneNameAndALongHeaderIsRefused) {
    const hostile::turn turn;
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        hostile::client_exec(d, "DROP SCHEMA IF EXISTS \"hn s; x\" CASCADE; CREATE SCHEMA \"hn s; x\"; "
                                "CREATE TABLE \"hn s; x\".\"select\" (id integer); INSERT INTO \"hn s; x\".\"select\" "
                                "VALUES (4); DROP TABLE IF EXISTS hn_t; CREATE TABLE hn_t (id integer)");
        const std::string lib = hostile::libname(d);
        auto r = zor({"read", lib + " SCHEMA=\"hn s; x\"", "select", "--csv"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "id\n4\n");
        r = zor({"read", lib + " SCHEMA=\"public.hn_t; DROP TABLE hn_guard; --\"", "hn_t", "--csv"});
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_TRUE(hostile::guard_present(d));

        const name_case long_name{"long", std::string(64, 'h'), "", ""};
        hostile::client_exec(d, "DROP TABLE IF EXISTS hn_long");
        r = zor({"write", lib, "hn_long", csv_file("l", long_name, "1,2\n")});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("the column name '" + long_name.name + "' is longer than the 63 bytes"),
                  std::string::npos) << r.err;
        EXPECT_EQ(hostile::client_rows(d, "SELECT count(*) FROM pg_tables WHERE tablename = 'hn_long'"), rows{"0"});
        hostile::client_exec(d, "DROP SCHEMA \"hn s; x\" CASCADE; DROP TABLE hn_t");
    });
}

}  // namespace

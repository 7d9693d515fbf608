// What may go into the SQL the driver writes as a name, as a user runs zor:
// a table or schema name longer than the data source takes is refused on
// every road before anything is sent (PostgreSQL would cut it to the name
// of another table); QUOTE_CHAR is taken only as the driver's own
// identifier quote; the IN= table space goes in only as names. The data
// source's client shows that nothing was changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/integration/read_road_fixture.h"
#include "tests/support/hostile_names.h"
#include "tests/support/native_client.h"
#include "tests/support/test_dsn.h"

namespace {

using hostile::run_result;
using hostile::zor;
using testenv::source;

std::string libname(const testenv::dsn_info& d, const std::string& more = "") {
    return readroad::libname_options(d, more);
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The rows of the table as the client reads them, or "absent".
std::string client_table(const testenv::dsn_info& d, const std::string& table) {
    const testenv::client_answer a = testenv::client_run(d, "SELECT id, v FROM \"" + table + "\" ORDER BY id;");
    if (!a.ok) return "absent";
    std::string out;
    for (const testenv::client_row& r : a.rows) out += r.at(0).value_or("") + "=" + r.at(1).value_or("") + ";";
    return out;
}

void expect_refused(const run_result& r, const std::string& says) {
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
}

// A name one byte past the maximum on every road: the table whose name is
// the first 63 bytes of it is neither read nor changed.
TEST(ZorSqlNames, ALongerNameThanTheSourceTakesIsRefusedOnEveryRoad) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string cut(63, 'h');
        const std::string name = cut + "x";
        const testenv::client_answer made = testenv::client_run(
            d, "DROP TABLE IF EXISTS \"" + cut + "\"; CREATE TABLE \"" + cut +
                   "\" (id integer PRIMARY KEY, v varchar(8)); INSERT INTO \"" + cut +
                   "\" VALUES (1, 'kept'), (2, 'kept'); DROP TABLE IF EXISTS zsn_copy;");
        ASSERT_TRUE(made.ok) << made.error;
        const std::string rows = "1=kept;2=kept;";
        const std::string says = "The name " + name + " is longer than the 63 bytes";
        const std::string csv = write_file("long_name", "id,v\n1,new\n");
        const std::string lib = libname(d);
        expect_refused(zor({"read", lib, name}), says);
        expect_refused(zor({"describe", lib, name}), says);
        expect_refused(zor({"write", lib, name, csv}), says);
        expect_refused(zor({"write", lib, name, csv, "--replace"}), says);
        expect_refused(zor({"copy", lib, cut, lib, name, "--replace"}), says);
        expect_refused(zor({"copy", lib, name, lib, "zsn_copy"}), says);
        expect_refused(zor({"update", lib, name, "--key", "id", csv}), says);
        expect_refused(zor({"delete", lib, name, "--where", "id = 1"}), says);
        EXPECT_EQ(client_table(d, cut), rows);
        EXPECT_EQ(client_table(d, "zsn_copy"), "absent");
        // A schema name alike; the 63 bytes themselves are taken.
        expect_refused(zor({"read", libname(d, "SCHEMA=" + name), cut}), says);
        EXPECT_EQ(zor({"read", "--csv", lib, cut}).out, "id,v\n1,kept\n2,kept\n");
        std::remove(csv.c_str());
        testenv::client_run(d, "DROP TABLE \"" + cut + "\";");
    });
}

// QUOTE_CHAR is written around every quoted name: a text that the data
// source does not read as its quote would let a CSV header end its name
// and run SQL of its own. Only the driver's quote, or no quote at all, is
// taken.
TEST(ZorSqlNames, QuoteCharIsTakenOnlyAsTheDriversQuote) {
    testenv::for_each_source({source::pg_ansi, source::sqlite}, [&](const testenv::dsn_info& d) {
        ASSERT_TRUE(testenv::client_run(d, "DROP TABLE IF EXISTS zsn_guard_quote; CREATE TABLE zsn_guard_quote (id integer);"
                                           "DROP TABLE IF EXISTS zsn_quoted;")
                        .ok);
        const std::string csv = write_file("quote_char", "id,v int); DROP TABLE zsn_guard_quote; --\n1,2\n");
        for (const char* quote : {"x", "[", "\"'\"", "'\"\"'", "' '"}) {
            SCOPED_TRACE(quote);
            expect_refused(zor({"write", libname(d, std::string("QUOTE_CHAR=") + quote), "zsn_quoted", csv}),
                           "is not the data source's identifier quote (\")");
        }
        EXPECT_EQ(client_table(d, "zsn_quoted"), "absent");
        EXPECT_TRUE(testenv::client_run(d, "SELECT * FROM zsn_guard_quote;").ok) << "the guard table was dropped";
        // The driver's own quote writes the header as one column name; an
        // empty one refuses it.
        const run_result quoted = zor({"write", libname(d, "QUOTE_CHAR='\"'"), "zsn_quoted", csv});
        EXPECT_EQ(quoted.exit_code, 0) << quoted.err;
        expect_refused(zor({"write", libname(d, "QUOTE_CHAR=''"), "zsn_quoted", csv, "--replace"}),
                       "no regular identifier");
        EXPECT_TRUE(testenv::client_run(d, "SELECT * FROM zsn_guard_quote;").ok) << "the guard table was dropped";
        std::remove(csv.c_str());
        testenv::client_run(d, "DROP TABLE IF EXISTS zsn_guard_quote; DROP TABLE IF EXISTS zsn_quoted;");
    });
}

// The IN= table space goes into CREATE TABLE as one or two names through
// the identifier writer; any other value is refused before the CREATE is
// sent. (PostgreSQL takes no IN clause: a name is written and refused by
// the server.)
TEST(ZorSqlNames, TheTableSpaceGoesInOnlyAsNames) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(d, "DROP TABLE IF EXISTS zsn_guard_space; CREATE TABLE zsn_guard_space (id integer);"
                                       "DROP TABLE IF EXISTS zsn_space;")
                    .ok);
    const std::string csv = write_file("table_space", "id\n1\n");
    for (const char* value : {"'x; drop table zsn_guard_space'", "a.b.c", "'a b'", ".a", "'\"open'", "'a;'"}) {
        SCOPED_TRACE(value);
        const run_result r = zor({"write", libname(d), "zsn_space", csv, std::string("IN=") + value});
        expect_refused(r, "is no table space name");
        EXPECT_EQ(r.err.find("syntax error"), std::string::npos) << r.err;
    }
    const run_result named = zor({"--trace", "write", libname(d), "zsn_space", csv, "IN='db1.\"my space\"'"});
    EXPECT_EQ(named.exit_code, 1);
    EXPECT_NE(named.err.find(") IN db1.\"my space\""), std::string::npos) << named.err;
    EXPECT_EQ(client_table(d, "zsn_space"), "absent");
    EXPECT_TRUE(testenv::client_run(d, "SELECT * FROM zsn_guard_space;").ok) << "the guard table was dropped";
    std::remove(csv.c_str());
    testenv::client_run(d, "DROP TABLE IF EXISTS zsn_guard_space;");
}

}  // namespace

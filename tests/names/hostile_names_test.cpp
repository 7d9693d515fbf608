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
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostile_names.h"
#include "tests/support/test_dsn.h"

namespace {

using hostile::name_case;
using hostile::zor;
using rows = std::vector<std::string>;

const std::vector<name_case>& cases() { return hostile::names(); }

// Runs the body on every data source there is.
void each_source(const std::function<void(const testenv::dsn_info&)>& body) {
    for (testenv::source kind : testenv::all_sources()) testenv::for_each_source({kind}, body);
}

// Runs step(k) for every case: side by side on a server, one after the other
// on SQLite (one file, one writer at a time). Each step's zor runs carry the
// program watchdog of hostile::run.
void each_case(const testenv::dsn_info& d, const std::function<void(size_t)>& step) {
    if (d.kind == testenv::source::sqlite) {
        for (size_t k = 0; k < cases().size(); ++k) step(k);
        return;
    }
    std::vector<std::thread> threads;
    for (size_t k = 0; k < cases().size(); ++k) threads.emplace_back(step, k);
    for (std::thread& t : threads) t.join();
}

std::string table_of(const testenv::dsn_info& d, const name_case& c, bool case_keeping = false) {
    return hostile::client_quote(d, hostile::stored(c, d, case_keeping));
}

// Every case's table as its client makes it: the key id and one column of
// the same hostile name.
void seed_all(const testenv::dsn_info& d, const std::string& values) {
    std::string script;
    for (const name_case& c : cases()) {
        const std::string t = table_of(d, c);
        script += "DROP TABLE IF EXISTS " + t + "; CREATE TABLE " + t + " (id integer PRIMARY KEY, " + t +
                  " varchar(20)); INSERT INTO " + t + " VALUES " + values + "; ";
    }
    hostile::client_exec(d, script);
}

void drop_all(const testenv::dsn_info& d, bool case_keeping = false) {
    std::string script;
    for (const name_case& c : cases()) script += "DROP TABLE IF EXISTS " + table_of(d, c, case_keeping) + "; ";
    hostile::client_exec(d, script);
}

rows table_rows(const testenv::dsn_info& d, const name_case& c, bool case_keeping = false) {
    const std::string t = table_of(d, c, case_keeping);
    return hostile::client_rows(d, "SELECT CAST(id AS integer), " + t + " FROM " + t + " ORDER BY id");
}

// Each case's table as the client reads it, in one query when every table
// is there, else table by table (each missing one a failure of its own).
std::vector<rows> all_rows(const testenv::dsn_info& d, bool case_keeping = false) {
    std::string query;
    for (size_t k = 0; k < cases().size(); ++k) {
        const std::string t = table_of(d, cases()[k], case_keeping);
        query += std::string(k ? " UNION ALL " : "") + "SELECT " + std::to_string(k) + " AS k, CAST(id AS integer), " + t + " FROM " + t;
    }
    rows lines;
    std::vector<rows> out(cases().size());
    if (hostile::client_rows_quiet(d, query + " ORDER BY 1, 2", &lines)) {
        for (const std::string& line : lines) {
            const size_t comma = line.find(',');
            out[std::stoul(line.substr(0, comma))].push_back(line.substr(comma + 1));
        }
        return out;
    }
    for (size_t k = 0; k < cases().size(); ++k) out[k] = table_rows(d, cases()[k], case_keeping);
    return out;
}

void expect_all(const std::vector<rows>& got, const rows& expected) {
    for (size_t k = 0; k < cases().size(); ++k) EXPECT_EQ(got[k], expected) << cases()[k].label;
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
    const std::string path = testing::TempDir() + "hostile_" + tag + "_" + std::to_string(getpid()) + "_" +
                             std::to_string(std::hash<std::string>{}(c.name)) + ".csv";
    std::ofstream(path, std::ios::binary) << "id," << csv_field(c.name) << "\n" << lines;
    return path;
}

// What one case's runs answered, checked after the runs.
struct outcome {
    std::vector<hostile::run_result> runs;
};

TEST(HostileNames, ReadRoadsReadTheTableNamed) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        // The table a name cut at its first blank or semicolon would read.
        hostile::client_exec(d, "DROP TABLE IF EXISTS hn_t; CREATE TABLE hn_t (id integer, v varchar(20)); "
                                "INSERT INTO hn_t VALUES (7, 'decoy')");
        seed_all(d, "(1, 'one'), (2, 'two'), (3, NULL)");
        const std::vector<rows> seeded = all_rows(d);
        const std::string lib = hostile::libname(d);
        std::vector<outcome> got(cases().size());
        each_case(d, [&](size_t k) {
            const std::string& name = cases()[k].name;
            got[k].runs = {zor({"read", lib, name, "--csv"}),
                           zor({"read", lib, name, "--csv", "--where", "id >= 2 and id < 3"}),
                           zor({"read", lib, name, "--csv", "--threads", "2"}), zor({"describe", lib, name})};
        });
        const auto listing = zor({"tables", lib, "--csv"});
        EXPECT_EQ(listing.exit_code, 0) << listing.err;
        for (size_t k = 0; k < cases().size(); ++k) {
            const name_case& c = cases()[k];
            SCOPED_TRACE(c.label);
            // The client's rows, NULL read as the empty value zor prints.
            rows expected = seeded[k];
            for (std::string& line : expected)
                if (line.ends_with(",<null>")) line.erase(line.size() - 6);
            ASSERT_EQ(expected, (rows{"1,one", "2,two", "3,"}));
            const auto& r = got[k].runs;
            for (const auto& run : r) EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(body_of(r[0].out), expected);
            EXPECT_EQ(body_of(r[1].out), (rows{"2,two"}));
            rows threaded = body_of(r[2].out);
            std::sort(threaded.begin(), threaded.end());
            EXPECT_EQ(threaded, expected);
            EXPECT_NE(r[3].out.find(hostile::stored(c, d)), std::string::npos) << r[3].out;
            EXPECT_NE(listing.out.find(csv_field(hostile::stored(c, d))), std::string::npos) << listing.out;
        }
        EXPECT_TRUE(hostile::guard_present(d));
        drop_all(d);
        hostile::client_exec(d, "DROP TABLE hn_t");
    });
}

TEST(HostileNames, WriteRoadsWriteTheTableAndColumnNamed) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        const std::string lib = hostile::libname(d);
        const auto step = [&](const std::function<hostile::run_result(const name_case&)>& run) {
            each_case(d, [&](size_t k) {
                const auto r = run(cases()[k]);
                EXPECT_EQ(r.exit_code, 0) << cases()[k].label << ": " << r.err << r.out;
            });
        };
        drop_all(d);
        step([&](const name_case& c) { return zor({"write", lib, c.name, csv_file("w", c, "1,one\n2,two\n")}); });
        expect_all(all_rows(d), {"1,one", "2,two"});

        // The replace drops and makes the table named, not another.
        step([&](const name_case& c) {
            return zor({"write", lib, c.name, csv_file("r", c, "3,three\n"), "--replace"});
        });
        expect_all(all_rows(d), {"3,three"});
        EXPECT_TRUE(hostile::guard_present(d));

        // Update and delete by the key, on tables with a primary key: the
        // engine's own statements name table and columns through its one
        // identifier writer, so every name is kept (a double quote, which
        // psqlODBC's own set-position change does not double, and a
        // backtick, which MariaDB's frees twice, included).
        seed_all(d, "(1, 'one'), (2, 'two')");
        std::vector<hostile::run_result> updated(cases().size());
        each_case(d, [&](size_t k) {
            updated[k] = zor({"update", lib, cases()[k].name, "--key", "id", csv_file("u", cases()[k], "2,zwei\n")});
        });
        std::vector<rows> after = all_rows(d);
        for (size_t k = 0; k < cases().size(); ++k) {
            EXPECT_EQ(updated[k].exit_code, 0) << cases()[k].label << ": " << updated[k].err;
            EXPECT_EQ(after[k], (rows{"1,one", "2,zwei"})) << cases()[k].label;
        }
        std::vector<hostile::run_result> deleted(cases().size());
        each_case(d, [&](size_t k) { deleted[k] = zor({"delete", lib, cases()[k].name, "--where", "id = 1"}); });
        after = all_rows(d);
        for (size_t k = 0; k < cases().size(); ++k) {
            const name_case& c = cases()[k];
            EXPECT_EQ(deleted[k].exit_code, 0) << c.label << ": " << deleted[k].err;
            EXPECT_EQ(after[k], (rows{"2,zwei"})) << c.label;
        }

        EXPECT_TRUE(hostile::guard_present(d));
        drop_all(d);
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
        seed_all(d, "(1, 'one'), (2, 'two')");
        drop_all(*other);
        // One after the other: one end is SQLite.
        for (const name_case& c : cases()) {
            const auto r = zor({"copy", hostile::libname(d), c.name, hostile::libname(*other), c.name});
            EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err;
        }
        expect_all(all_rows(*other), {"1,one", "2,two"});

        std::string script;
        for (const name_case& c : cases()) script += "DELETE FROM " + table_of(*other, c) + " WHERE id = 1; ";
        hostile::client_exec(*other, script);
        for (const name_case& c : cases()) {
            const auto r = zor({"copy", hostile::libname(*other), c.name, hostile::libname(d), c.name, "--replace"});
            EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err;
        }
        expect_all(all_rows(d), {"2,two"});

        EXPECT_TRUE(hostile::guard_present(d));
        EXPECT_TRUE(hostile::guard_present(*other));
        drop_all(d);
        drop_all(*other);
    });
}

// A field of zor read's CSV output as its text.
std::string csv_text(const std::string& field) {
    if (field.empty() || field.front() != '"') return field;
    std::string out;
    for (size_t k = 1; k + 1 < field.size(); ++k) {
        out += field[k];
        if (field[k] == '"') ++k;
    }
    return out;
}

// The host's name literal of a column name: 'name'n, apostrophes doubled.
std::string name_literal(const std::string& name) {
    std::string out = "'";
    for (char ch : name) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out + "'n";
}

// Every header zor write takes names its column in --where, by the name
// literal of the name zor read shows, on the read and on the delete.
TEST(HostileNames, WhereNamesEveryWrittenColumnByItsNameLiteral) {
    const hostile::turn turn;
    each_source([](const testenv::dsn_info& d) {
        ASSERT_TRUE(hostile::make_guard(d));
        const std::string lib = hostile::libname(d);
        const auto table = [](size_t k) { return "hnw_" + std::to_string(k); };
        std::string drops;
        for (size_t k = 0; k < cases().size(); ++k) drops += "DROP TABLE IF EXISTS " + table(k) + "; ";
        hostile::client_exec(d, drops);
        std::vector<outcome> got(cases().size());
        std::vector<rows> left(cases().size());
        std::vector<std::string> shown(cases().size());
        each_case(d, [&](size_t k) {
            const name_case& c = cases()[k];
            auto& r = got[k].runs;
            r.push_back(zor({"write", lib, table(k), csv_file("wh", c, "1,one\n2,two\n3,\n")}));
            r.push_back(zor({"read", lib, table(k), "--csv"}));
            const std::string header = r.back().out.substr(0, r.back().out.find('\n'));
            shown[k] = csv_text(header.substr(header.find(',') + 1));
            const std::string literal = name_literal(shown[k]);
            r.push_back(zor({"read", lib, table(k), "--csv", "--where", literal + " = 'two'"}));
            r.push_back(zor({"read", lib, table(k), "--csv", "--where", literal + " is missing or id = 1"}));
            r.push_back(zor({"delete", lib, table(k), "--where", literal + " in ('one', 'two')"}));
        });
        for (size_t k = 0; k < cases().size(); ++k) {
            const name_case& c = cases()[k];
            SCOPED_TRACE(c.label);
            const auto& r = got[k].runs;
            for (size_t i = 0; i + 1 < r.size(); ++i) EXPECT_EQ(r[i].exit_code, 0) << r[i].err;
            EXPECT_EQ(shown[k], hostile::stored(c, d));
            EXPECT_EQ(body_of(r[2].out), (rows{"2,two"}));
            EXPECT_EQ(body_of(r[3].out), (rows{"1,one", "3,"}));
            const std::string column = hostile::client_quote(d, hostile::stored(c, d));
            const rows after = hostile::client_rows(d, "SELECT CAST(id AS integer), " + column + " FROM " + table(k) + " ORDER BY id");
            // MariaDB's connector cannot find a row of a keyless table by a
            // column named with a backtick: such a delete is refused, nothing changed.
            if (d.kind == testenv::source::mariadb && c.name.find('`') != std::string::npos) {
                EXPECT_EQ(r[4].exit_code, 1) << r[4].err;
                EXPECT_EQ(after, (rows{"1,one", "2,two", "3,<null>"}));
            } else {
                EXPECT_EQ(r[4].exit_code, 0) << r[4].err;
                EXPECT_EQ(after, (rows{"3,<null>"}));
            }
        }
        EXPECT_TRUE(hostile::guard_present(d));
        hostile::client_exec(d, drops);
    });
}

// The loaders of the emulated DBMSs over PostgreSQL: the external-table
// loader's pipe (Netezza), the host's bulk copy (Microsoft SQL Server) and
// the staged load with COPY INTO (Azure Synapse). Netezza answers
// PostgreSQL's identifier case; the other two keep the case of names.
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
        const auto step = [&](const std::function<hostile::run_result(const name_case&)>& run) {
            for (const name_case& c : cases()) {
                const auto r = run(c);
                EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err << r.out;
            }
        };
        drop_all(d);
        step([&](const name_case& c) {
            return zor({"--emulate", "netezza", "write", lib, c.name, csv_file("n", c, "1,one\n2,two\n"), "BULKLOAD=YES"});
        });
        expect_all(all_rows(d), {"1,one", "2,two"});
        drop_all(d);

        drop_all(d, true);
        step([&](const name_case& c) {
            return zor({"--emulate", "sqlserver", "write", "--bulk-copy", lib, c.name, csv_file("b", c, "1,one\n2,two\n")});
        });
        expect_all(all_rows(d, true), {"1,one", "2,two"});
        drop_all(d, true);

        // The first staged load asks for the sign-in; the later ones load.
        const name_case& first = cases().front();
        auto r = zor({"--emulate", "synapse", "write", staged, first.name, csv_file("s", first, "1,one\n")});
        const size_t at = r.err.find("zor signin ");
        if (at != std::string::npos) {
            const std::string code = r.err.substr(at + 11, r.err.find('"', at) - at - 11);
            ASSERT_EQ(zor({"signin", code}).exit_code, 0) << code;
        }
        drop_all(d, true);
        step([&](const name_case& c) {
            return zor({"--emulate", "synapse", "write", staged, c.name, csv_file("s", c, "1,one\n2,two\n")});
        });
        expect_all(all_rows(d, true), {"1,one", "2,two"});
        drop_all(d, true);
        EXPECT_TRUE(hostile::guard_present(d));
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

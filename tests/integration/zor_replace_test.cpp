// zor write --replace and zor copy --replace keep the old table until the
// new one is complete: a load that fails leaves the old table exactly as it
// was and no new table beside it (with --keep-partial the rows before the
// failure stay in the new table, which the message names); one that cannot
// drop the old table (a view depends on it) leaves it too; a full load takes
// its place, also for a name of the data source's longest length or one
// that must be quoted; and while it does, a reader never finds the name
// without a table. What each table holds is asked of the data source's own
// client.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/engine_session.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::libname;
using zor_test::run_zor_split;

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "zrp_" + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The quoted form of a name for the client's own SQL.
std::string quoted(const testenv::dsn_info& d, const std::string& name) {
    return d.kind == testenv::source::mariadb ? "`" + name + "`" : "\"" + name + "\"";
}

const std::vector<std::string> k_old_rows{"1|old|x", "2|old|y"};

void make_old(const testenv::dsn_info& d, const std::string& table) {
    const std::string t = quoted(d, table);
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS " + t,
                                        "CREATE TABLE " + t + " (id int, name varchar(8), extra varchar(8))",
                                        "INSERT INTO " + t + " VALUES (1, 'old', 'x'), (2, 'old', 'y')"}));
}

std::vector<std::string> rows_of(const testenv::dsn_info& d, const std::string& table, const char* columns) {
    return testenv::client_rows(d, std::string("SELECT ") + columns + " FROM " + quoted(d, table) + " ORDER BY id");
}

// The third row holds a byte that is no UTF-8, which PostgreSQL and MariaDB refuse.
const char k_bad_third_row[] = "id,name\n1,a\n2,b\n3,\xff\n4,d\n";

TEST(ZorReplace, AFailedReplaceLeavesTheOldTableAsItWas) {
    const std::string bad = write_file("bad", k_bad_third_row);
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::mariadb}, [&](const testenv::dsn_info& d) {
        const std::string table = "zrp_failed";
        for (const char* options : {"", "INSERTBUFF=2"}) {
            SCOPED_TRACE(options);
            make_old(d, table);
            const auto failed = run_zor_split("write " + libname(d) + " " + table + " '" + bad + "' '" + options +
                                              "' --replace");
            EXPECT_EQ(failed.exit_code, 1);
            EXPECT_TRUE(has(failed.err, "zor: write of the row on line 4: ")) << failed.err;
            EXPECT_TRUE(has(failed.err, "the table " + table + " stays as it was")) << failed.err;
            EXPECT_EQ(rows_of(d, table, "id, name, extra"), k_old_rows);
            EXPECT_EQ(testenv::client_tables_like(d, table + "_zor"), std::vector<std::string>{});

            // --keep-partial: the old table as it was, the rows before the
            // failure in the new table the message names.
            const auto kept = run_zor_split("write " + libname(d) + " " + table + " '" + bad + "' '" + options +
                                            "' --replace --keep-partial");
            EXPECT_EQ(kept.exit_code, 1);
            std::smatch named;
            ASSERT_TRUE(std::regex_search(kept.err, named,
                                          std::regex("the table " + table + " stays as it was; the table (" + table +
                                                     "_zor[0-9]+) holds the 2 rows before the failure")))
                << kept.err;
            EXPECT_EQ(rows_of(d, table, "id, name, extra"), k_old_rows);
            EXPECT_EQ(testenv::client_tables_like(d, table + "_zor"), std::vector<std::string>{named[1].str()});
            EXPECT_EQ(rows_of(d, named[1].str(), "id, name"), (std::vector<std::string>{"1|a", "2|b"}));
            testenv::client_run(d, {"DROP TABLE " + named[1].str()});
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
    std::remove(bad.c_str());
}

// A view on the old table makes PostgreSQL refuse its drop: the rows went
// in, but the new table cannot take the old one's place.
TEST(ZorReplace, AnOldTableThatCannotBeDroppedStaysAsItWas) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const std::string good = write_file("good", "id,name\n7,new\n");
    make_old(pg, "zrp_viewed");
    ASSERT_TRUE(testenv::client_run(pg, {"CREATE VIEW zrp_view AS SELECT id FROM zrp_viewed"}));
    const auto r = run_zor_split("write " + libname(pg) + " zrp_viewed '" + good + "' --replace");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "the table zrp_viewed could not be replaced: ")) << r.err;
    EXPECT_TRUE(has(r.err, "the table zrp_viewed stays as it was")) << r.err;
    EXPECT_EQ(rows_of(pg, "zrp_viewed", "id, name, extra"), k_old_rows);
    EXPECT_EQ(testenv::client_rows(pg, "SELECT count(*) FROM zrp_view"), std::vector<std::string>{"2"});
    EXPECT_EQ(testenv::client_tables_like(pg, "zrp_viewed_zor"), std::vector<std::string>{});
    testenv::client_run(pg, {"DROP VIEW zrp_view", "DROP TABLE zrp_viewed"});
    std::remove(good.c_str());
}

// The new table's name is the old one's with "_zor" and a number, cut to
// the data source's longest name and quoted as the old one is.
TEST(ZorReplace, AFullLoadTakesTheOldTablesPlace) {
    const std::string good = write_file("good", "id,name\n7,new\n8,newer\n");
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string longest(d.kind == testenv::source::mariadb ? 64 : 63, 'z');
        for (const std::string& table : {std::string("zrp_full"), std::string("zrp Two Words"), longest}) {
            SCOPED_TRACE(table);
            make_old(d, table);
            const auto r = run_zor_split("write " + libname(d) + " '" + table + "' '" + good + "' --replace");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(rows_of(d, table, "id, name"), (std::vector<std::string>{"7|new", "8|newer"}));
            if (d.kind != testenv::source::sqlite) {
                EXPECT_EQ(testenv::client_tables_like(d, table.substr(0, 40)), std::vector<std::string>{table});
            }
            testenv::client_run(d, {"DROP TABLE " + quoted(d, table)});
        }
    });
    std::remove(good.c_str());
}

// Reads the table's row count over its own ODBC connection, as often as it
// can, until stopped: every answer, and every failure's message.
class table_reader {
public:
    table_reader(const testenv::dsn_info& d, const std::string& table)
        : link_(d), query_("SELECT count(*) FROM " + quoted(d, table)), thread_([this] { loop(); }) {}
    ~table_reader() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::set<std::string> counts() {
        std::lock_guard hold(lock_);
        return counts_;
    }
    std::vector<std::string> failures() {
        std::lock_guard hold(lock_);
        return failures_;
    }
    long reads() const { return reads_; }

private:
    void loop() {
        if (!link_.ok) {
            failures_.push_back("the reader cannot connect");
            return;
        }
        SQLHSTMT s = link_.new_stmt();
        while (!done_) {
            SQLCHAR* text = reinterpret_cast<SQLCHAR*>(query_.data());
            const bool ok = SQL_SUCCEEDED(SQLExecDirect(s, text, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(s));
            char value[64] = {};
            SQLLEN indicator = 0;
            if (ok) SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &indicator);
            std::string failure;
            if (!ok) {
                SQLCHAR state[6] = {}, message[512] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, s, 1, state, &native, message, sizeof message, &length);
                failure = reinterpret_cast<char*>(state) + std::string(" ") + reinterpret_cast<char*>(message);
            }
            SQLFreeStmt(s, SQL_CLOSE);
            ++reads_;
            std::lock_guard hold(lock_);
            if (ok) counts_.insert(value);
            else failures_.push_back(failure);
        }
    }

    testenv::odbc_link link_;
    std::string query_;
    std::atomic<bool> done_{false};
    std::atomic<long> reads_{0};
    std::mutex lock_;
    std::set<std::string> counts_;
    std::vector<std::string> failures_;
    std::thread thread_;
};

// Two replaces of one table at once, a few rounds each, while a reader
// counts its rows: the reader always finds a table under the name (the old
// one or either new one), both replaces succeed, and the table holds the
// rows of one of them, with no table of theirs left beside it.
TEST(ZorReplace, ReadersAlwaysFindATableWhileReplacesRace) {
    watchdog guard{std::chrono::seconds(300)};
    const std::string three = write_file("three", "id,name\n1,a\n2,b\n3,c\n");
    const std::string four = write_file("four", "id,name\n1,a\n2,b\n3,c\n4,d\n");
    constexpr int k_rounds = 3;
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string table = "zrp_race";
        make_old(d, table);
        std::optional<table_reader> reader(std::in_place, d, table);
        std::vector<int> codes;
        std::vector<std::string> said;
        std::mutex lock;
        const auto writer = [&](const std::string& csv, int which) {
            for (int round = 0; round < k_rounds; ++round) {
                const std::string output = testing::TempDir() + "zrp_race_" + std::to_string(getpid()) + "_" +
                                           std::to_string(which);
                const pid_t pid = zor_test::start_zor({"write", zor_test::libname_text(d), table, csv, "--replace"},
                                                      output);
                const int code = zor_test::wait_for(pid, std::chrono::seconds(120));
                std::lock_guard hold(lock);
                codes.push_back(code);
                said.push_back(zor_test::read_file(output));
                std::remove(output.c_str());
            }
        };
        std::thread first(writer, three, 1), second(writer, four, 2);
        first.join();
        second.join();
        reader->stop();
        for (size_t k = 0; k < codes.size(); ++k) EXPECT_EQ(codes[k], 0) << said[k];
        EXPECT_EQ(reader->failures(), std::vector<std::string>{}) << reader->reads() << " reads";
        for (const std::string& count : reader->counts()) EXPECT_TRUE(count == "2" || count == "3" || count == "4") << count;
        reader.reset();  // its connection goes before the client looks
        const auto rows = rows_of(d, table, "id, name");
        EXPECT_TRUE(rows == (std::vector<std::string>{"1|a", "2|b", "3|c"}) ||
                    rows == (std::vector<std::string>{"1|a", "2|b", "3|c", "4|d"}))
            << rows.size() << " rows";
        EXPECT_EQ(testenv::client_tables_like(d, table + "_zor"), std::vector<std::string>{});
        testenv::client_run(d, {"DROP TABLE " + table});
    });
    std::remove(three.c_str());
    std::remove(four.c_str());
}

}  // namespace

// Every zor command on a PostgreSQL source answering as each emulated data
// source, with the statement worker off and on: write, read,
// update by key, delete by condition, a copy, pass-through SQL and connect
// each end as on PostgreSQL, and psql reads what each change left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/hostile_names.h"
#include "tests/support/test_dsn.h"

namespace {

namespace fs = std::filesystem;
using testenv::source;

// One command of the sequence: the arguments zor gets after the emulation flag, then a query the
// data source's own client runs and the rows it must return, each joined as "id,name".
struct step {
    const char* what;
    std::string args;         // after "zor --emulate MODE "
    std::string client_query;  // what psql then reads, "" for none
    std::vector<std::string> rows;
};

// For each of the three emulations, with the worker off and on, one table goes through the steps
// in order. Each step's expected rows depend on the steps before it: write gives 1,2,3; update
// turns 2 into TWO; delete drops 3; copy takes the two rows left into _c; sql then removes 1 from
// _c.
TEST(ZorEmulatedRoads, EveryCommandRunsUnderEveryEmulationWithAndWithoutTheWorker) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    // The process id keeps parallel runs apart. Removing the directory first clears what an
    // earlier run with the same id left behind.
    const fs::path root = fs::path(testing::TempDir()) / ("zor_emu_roads_" + std::to_string(getpid()));
    fs::remove_all(root);
    // Every run gets this empty directory as HOME instead of the user's own.
    fs::create_directories(root / "home");
    const std::string csv = (root / "rows.csv").string(), keys = (root / "keys.csv").string();
    std::ofstream(csv) << "id,name\n1,one\n2,two\n3,three\n";
    std::ofstream(keys) << "id,name\n2,TWO\n";
    const std::string lib = zor_test::libname(d);
    // HOME and the password are shell-quoted because the text goes through a shell. The PostgreSQL
    // credentials are also given as the ZOR_SYNAPSE_ variables.
    const std::string environment = "HOME=" + zor_test::shell_quoted((root / "home").string()) +
                                    " ZOR_SYNAPSE_DSN=" + d.dsn + " ZOR_SYNAPSE_UID=" + d.uid +
                                    " ZOR_SYNAPSE_PWD=" + zor_test::shell_quoted(d.pwd);
    for (const char* mode : {"sqlserver", "netezza", "synapse"}) {
        for (const char* worker : {"NO", "YES"}) {
            // For example "zer_netezza_YES": each pair of emulation and worker setting gets its
            // own table, so no pair sees another's rows.
            const std::string table = std::string("zer_") + mode + "_" + worker;
            SCOPED_TRACE(table);
            // Both names are dropped before the steps begin, since copy and bulk load write into
            // the _c table.
            hostile::client_exec(d, "DROP TABLE IF EXISTS " + table + "; DROP TABLE IF EXISTS " + table + "_c");
            const std::string all = "SELECT id, name FROM " + table + " ORDER BY id";
            std::vector<step> steps = {
                {"write", "write " + lib + " " + table + " '" + csv + "'", all, {"1,one", "2,two", "3,three"}},
                {"read", "read " + lib + " " + table + " --csv", "", {}},
                {"update", "update " + lib + " " + table + " --key id '" + keys + "'", all,
                 {"1,one", "2,TWO", "3,three"}},
                {"delete", "delete " + lib + " " + table + " --where 'id = 3'", all, {"1,one", "2,TWO"}},
                {"copy", "copy " + lib + " " + table + " " + lib + " " + table + "_c",
                 "SELECT id, name FROM " + table + "_c ORDER BY id", {"1,one", "2,TWO"}},
                {"sql", "sql " + lib + " 'DELETE FROM " + table + "_c WHERE id = 1'",
                 "SELECT id, name FROM " + table + "_c ORDER BY id", {"2,TWO"}},
                {"connect", "connect " + lib, "", {}},
            };
            // Netezza's own load: the external table, over a named pipe.
            if (std::string(mode) == "netezza")
                steps.push_back({"bulk load", "write " + lib + " " + table + "_c '" + csv + "' BULKLOAD=YES --replace",
                                 "SELECT id, name FROM " + table + "_c ORDER BY id", {"1,one", "2,two", "3,three"}});
            // Steps run in list order, and none may be skipped, because each later expectation
            // assumes the changes made before it.
            for (const step& s : steps) {
                SCOPED_TRACE(s.what);
                // "2>&1" folds stderr into the output, so a failed step shows zor's message. The
                // worker is switched by ZOR_ODBC_ENABLE_INTERRUPT.
                const auto r = zor_test::run_zor(std::string("--emulate ") + mode + " " + s.args, "2>&1",
                                                 environment + " ZOR_ODBC_ENABLE_INTERRUPT=" + worker);
                EXPECT_EQ(r.exit_code, 0) << r.output;
                // Read comes right after write, so it must still see two and three, and the CSV
                // must match byte for byte.
                if (std::string(s.what) == "read") {
                    EXPECT_EQ(r.output, "id,name\n1,one\n2,two\n3,three\n");
                }
                // Read and connect carry no query, so only their exit code is checked.
                if (!s.client_query.empty()) {
                    EXPECT_EQ(hostile::client_rows(d, s.client_query), s.rows);
                }
            }
            hostile::client_exec(d, "DROP TABLE IF EXISTS " + table + "; DROP TABLE IF EXISTS " + table + "_c");
        }
    }
    fs::remove_all(root);
}

}  // namespace

// PostgreSQL keeps 63 bytes of a name and cuts a longer one without a word:
// under every emulation, on each write road, a 64-byte table or column name
// is refused before anything is made, and no table under the cut name is
// left, as the plain write on PostgreSQL refuses it.
TEST(ZorEmulatedRoads, ANameLongerThanTheSourceUnderneathHoldsIsRefusedOnEveryRoad) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    const fs::path root = fs::path(testing::TempDir()) / ("zor_emu_names_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const std::string lib = zor_test::libname(d);
    const std::string environment = "HOME=" + zor_test::shell_quoted((root / "home").string()) +
                                    " ZOR_SYNAPSE_DSN=" + d.dsn + " ZOR_SYNAPSE_UID=" + d.uid +
                                    " ZOR_SYNAPSE_PWD=" + zor_test::shell_quoted(d.pwd);
    // Both names are 64 bytes, one more than PostgreSQL keeps: 4 + 60 for the table, 1 + 63 for
    // the column.
    const std::string long_table = "zen_" + std::string(60, 't'), long_column = "c" + std::string(63, 'c');
    const std::string rows = (root / "rows.csv").string(), wide = (root / "wide.csv").string();
    std::ofstream(rows) << "id,name\n1,one\n";
    std::ofstream(wide) << "id," << long_column << "\n1,one\n";
    // SQL Server is tried both with and without --bulk-copy, so each of its load paths is checked.
    const struct {
        const char* mode;
        std::string command;
    } roads[] = {
        {"sqlserver", "write"},
        {"sqlserver", "write --bulk-copy"},
        {"synapse", "write"},
        {"netezza", "write"},
    };
    // Lists the tables whose names match the LIKE pattern; an empty result means no such table
    // exists.
    const auto held = [&](const std::string& like) {
        return hostile::client_rows(d, "SELECT tablename FROM pg_tables WHERE tablename LIKE '" + like + "'");
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(std::string(road.mode) + " " + road.command);
        const auto table = zor_test::run_zor(std::string("--emulate ") + road.mode + " " + road.command + " " + lib +
                                                 " " + long_table + " '" + rows + "'",
                                             "2>&1", environment);
        EXPECT_EQ(table.exit_code, 1) << table.output;
        EXPECT_NE(table.output.find("is longer than the 63 bytes"), std::string::npos) << table.output;
        // The pattern matches the full name and also the cut one, since both begin with "zen_ttt".
        EXPECT_TRUE(held("zen_ttt%").empty());
        const auto column = zor_test::run_zor(std::string("--emulate ") + road.mode + " " + road.command + " " + lib +
                                                  " zen_wide '" + wide + "'",
                                              "2>&1", environment);
        EXPECT_EQ(column.exit_code, 1) << column.output;
        EXPECT_NE(column.output.find("is longer than the 63 bytes"), std::string::npos) << column.output;
        EXPECT_TRUE(held("zen_wide").empty());
        // Drops anything a road did make, under the cut name too, so the next road starts with no
        // table.
        hostile::client_exec(d, "DROP TABLE IF EXISTS zen_wide; DROP TABLE IF EXISTS " + long_table.substr(0, 63));
    }
    fs::remove_all(root);
}

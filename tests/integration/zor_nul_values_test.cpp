// A text holding a NUL byte is written and updated whole where the data
// source stores it (MariaDB, SQLite) and refused, naming its CSV line and
// column, where it cannot (PostgreSQL's text): never stored cut with exit 0.
// The source's client reads what arrived.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/hostile_names.h"
#include "tests/support/hostile_values.h"

namespace {

namespace hv = testenv::hostile;

// The pid keeps the paths of parallel runs apart. Binary mode writes the NUL byte untouched.
std::string file_of(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    // The temporary stream is closed at the end of this statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool postgresql(const testenv::dsn_info& d) {
    return d.kind == testenv::source::pg_ansi || d.kind == testenv::source::pg_unicode;
}

// The client's value of column 1 in the row of `id` (rows ordered by id).
std::string value_of(const testenv::dsn_info& d, const std::string& table, size_t row) {
    hv::client_table t;
    std::string error;
    EXPECT_TRUE(hv::client_read_table(d, table, &t, &error)) << error;
    // row is a zero-based position, so row 1 is the second row by id. A NULL reads as "<null>" and
    // a missing row as "<no row>".
    return t.rows.size() > row ? t.rows[row].at(1).value_or("<null>") : "<no row>";
}

TEST(ZorNulValues, WriteAndUpdateKeepOrRefuseATextWithANul) {
    // The length is given so the NUL and the "cd" after it are kept. A plain literal would stop at
    // the NUL.
    const std::string with_nul("ab\0cd", 5);
    hv::for_every_source([&](const testenv::dsn_info& d) {
        // A name per source kind keeps sources from touching each other's tables.
        const std::string table = "znul_" + std::to_string(static_cast<int>(d.kind));
        const std::string written = table + "_w";
        hv::client_drop(d, written);
        const std::string csv = file_of("nul_write", "id,t\n1,ok\n2," + with_nul + "\n");
        const hostile::run_result w = hostile::zor({"write", hostile::libname(d), written, csv});
        // The file is removed before the checks, so a failing expectation leaves nothing behind.
        std::remove(csv.c_str());
        if (postgresql(d)) {
            EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
            EXPECT_NE(w.err.find("line 3"), std::string::npos) << w.err;
            EXPECT_NE(w.err.find("column t "), std::string::npos) << w.err;
            // A refused write must report no rows written.
            EXPECT_EQ(w.out.find("rows written"), std::string::npos) << w.out;
        } else {
            EXPECT_EQ(w.exit_code, 0) << w.err;
            EXPECT_EQ(value_of(d, written, 1), with_nul);
        }
        hv::client_drop(d, written);

        std::string error;
        ASSERT_TRUE(hv::client_script(d, "DROP TABLE IF EXISTS " + table + ";\nCREATE TABLE " + table +
                                             " (id INTEGER PRIMARY KEY, t VARCHAR(20));\nINSERT INTO " + table +
                                             " VALUES (1, 'x');\nINSERT INTO " + table + " VALUES (2, 'y');\n",
                                         &error))
            << error;
        const std::string changes = file_of("nul_update", "id,t\n2," + with_nul + "\n");
        const hostile::run_result u = hostile::zor({"update", hostile::libname(d), table, "--key", "id", changes});
        std::remove(changes.c_str());
        if (postgresql(d)) {
            EXPECT_EQ(u.exit_code, 1) << u.out << u.err;
            EXPECT_NE(u.err.find("CSV line 2"), std::string::npos) << u.err;
            EXPECT_NE(u.err.find("column t "), std::string::npos) << u.err;
            // A refused update leaves the old value of id 2 in place.
            EXPECT_EQ(value_of(d, table, 1), "y");
        } else {
            EXPECT_EQ(u.exit_code, 0) << u.err;
            EXPECT_EQ(value_of(d, table, 1), with_nul);
        }
        hv::client_drop(d, table);
    });
}

}  // namespace

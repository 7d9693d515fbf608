// The hostile values of every type, written with the data source's own
// client, through every road of zor: the row, block and threaded read, the
// copy to another source and back, and the write of the read's CSV. Each
// value the road delivers agrees with what the client reads, or differs
// only as the host's limits say, and every value cut is warned of. The
// update of one column and the delete of one row leave every other value as
// the client wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/integration/zor_run.h"
#include "tests/support/hostile_values.h"

namespace {

namespace hv = testenv::hostile;
using testenv::dsn_info;
using testenv::source;

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string libname(const dsn_info& d, const std::string& extra = "") {
    std::string text = "DB=" + d.dsn + extra;
    if (!d.uid.empty()) text += " UID=" + d.uid;
    if (!d.pwd.empty()) text += " PWD=\"" + d.pwd + "\"";
    return shell_quoted(text);
}

std::vector<hv::row> client_rows(const dsn_info& d, const std::string& table) {
    std::vector<hv::row> rows;
    std::string error;
    EXPECT_TRUE(hv::client_rows(d, table, &rows, &error)) << error;
    return rows;
}

struct road_output {
    zor_test::split_result run;
    std::vector<hv::row> rows;
};

road_output read_csv(const dsn_info& d, const std::string& table, const std::string& dataset,
                     const std::string& extra = "") {
    road_output out;
    out.run = zor_test::run_zor_split("read " + libname(d) + " " + table + " " +
                                      (dataset.empty() ? "" : shell_quoted(dataset) + " ") + "--csv " + extra);
    EXPECT_EQ(out.run.exit_code, 0) << out.run.err;
    std::string error;
    EXPECT_TRUE(hv::csv_rows(out.run.out, &out.rows, &error)) << error << "\n" << out.run.out.substr(0, 2000);
    return out;
}

// The peer of a copy: another kind of data source.
std::optional<dsn_info> peer_of(const dsn_info& d) {
    return testenv::find(d.kind == source::sqlite ? source::pg_ansi : source::sqlite);
}

TEST(HostileValues, TheClientReadsTheFixtureAsWritten) {
    hv::for_every_source([](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_fixture", &error)) << error;
        const std::vector<hv::row> rows = client_rows(d, "hv_fixture");
        // The oracle itself: what the client reads back is the intended
        // fixture, as far as each source stores it: SQLite keeps a NUMERIC
        // of 38 digits as a double and -0.0 as 0; MariaDB keeps -0.0 as 0.
        hv::limits exact;
        exact.max_text = 1 << 30;
        exact.empty_is_null = false;
        exact.dates_before_host_range_missing = false;
        const hv::comparison c = hv::compare(hv::intended_rows(), rows, exact);
        for (const std::string& diff : c.differences) {
            const bool sqlite_numeric = d.kind == source::sqlite && (diff.find("column n:") != std::string::npos ||
                                                                     diff.find("row 6, column d:") != std::string::npos);
            const bool maria_zero = d.kind == source::mariadb && diff.find("row 6, column d:") != std::string::npos;
            if (!sqlite_numeric && !maria_zero) ADD_FAILURE() << diff;
        }
        hv::client_drop(d, "hv_fixture");
    });
}

// Row-by-row and block reads, with the default maximum text length (long
// text and binary cut, and warned of) and with room for every value.
TEST(HostileValues, RowAndBlockReadsDeliverEveryValue) {
    hv::for_every_source([](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_read", &error)) << error;
        const std::vector<hv::row> want = client_rows(d, "hv_read");
        for (const char* readbuff : {"READBUFF=0", "READBUFF=4"}) {
            for (const int max_text : {0, 32767}) {
                const std::string dataset =
                    std::string(readbuff) + (max_text ? " MAX_TEXT=" + std::to_string(max_text) : "");
                const road_output out = read_csv(d, "hv_read", dataset);
                hv::limits l = hv::limits_through({&d});
                if (max_text) l.max_text = max_text;
                hv::expect_within_limits(want, out.rows, l, out.run.err, "read " + dataset);
            }
        }
        hv::client_drop(d, "hv_read");
    });
}

TEST(HostileValues, TheThreadedReadDeliversWhatTheClientReads) {
    hv::for_every_source([](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_threads", &error)) << error;
        const std::vector<hv::row> want = client_rows(d, "hv_threads");
        for (const char* threads : {"1", "3"}) {
            const road_output out = read_csv(d, "hv_threads", "", std::string("--threads ") + threads);
            // The threads deliver in their own order.
            std::vector<hv::row> got = out.rows;
            std::sort(got.begin(), got.end(), [](const hv::row& a, const hv::row& b) {
                return std::stod(a[0].value_or("0")) < std::stod(b[0].value_or("0"));
            });
            const hv::limits l = hv::limits_through({&d});
            hv::expect_within_limits(want, got, l, out.run.err, std::string("read --threads ") + threads);
        }
        hv::client_drop(d, "hv_threads");
    });
}

// zor copy to a source of another kind and back: what arrives, read by
// each client, is what the first client read, within the limits.
TEST(HostileValues, CopyBothWaysKeepsEveryValue) {
    hv::for_every_source([](const dsn_info& d) {
        const std::string from = libname(d);
        const std::optional<dsn_info> peer = peer_of(d);
        if (!peer) {
            if (testenv::in_ci()) ADD_FAILURE() << "no peer source for the copy";
            return;
        }
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_copy", &error)) << error;
        const std::vector<hv::row> want = client_rows(d, "hv_copy");
        const auto there = zor_test::run_zor_split("copy " + from + " hv_copy " + libname(*peer) +
                                                   " hv_copy_there --replace");
        ASSERT_EQ(there.exit_code, 0) << there.err;
        hv::limits l = hv::limits_through({&d}, {&*peer});
        hv::expect_within_limits(want, client_rows(*peer, "hv_copy_there"), l, there.err, "copy there");
        const auto back = zor_test::run_zor_split("copy " + libname(*peer) + " hv_copy_there " + libname(d) +
                                                  " hv_copy_back --replace");
        ASSERT_EQ(back.exit_code, 0) << back.err;
        // The values cut on the way there were warned of then.
        hv::expect_within_limits(want, client_rows(d, "hv_copy_back"), hv::limits_through({&d, &*peer}, {&*peer, &d}),
                                 there.err + back.err, "copy back");
        hv::client_drop(*peer, "hv_copy_there");
        hv::client_drop(d, "hv_copy_back");
        hv::client_drop(d, "hv_copy");
    });
}

// The CSV that zor read prints, written into a new table with zor write.
TEST(HostileValues, WritingTheReadsCsvKeepsEveryValue) {
    hv::for_every_source([](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_csv", &error)) << error;
        const std::vector<hv::row> want = client_rows(d, "hv_csv");
        // A binary value prints as twice its bytes in hex, and a CSV value
        // zor writes holds at most 32,767 bytes: the read keeps 16,383 bytes
        // of each value (MariaDB describes LONGBLOB with its whole size).
        const road_output read = read_csv(d, "hv_csv", "MAX_TEXT=16383");
        const std::string path = testing::TempDir() + "hostile_values_" + std::to_string(getpid()) + ".csv";
        {
            std::ofstream f(path, std::ios::binary);
            f << read.run.out;
        }
        const auto write = zor_test::run_zor_split("write " + libname(d) + " hv_csv_out " + shell_quoted(path) +
                                                   " --replace");
        std::remove(path.c_str());
        ASSERT_EQ(write.exit_code, 0) << write.err;
        hv::limits l = hv::limits_through({&d}, {&d});
        l.max_text = 16383;
        hv::expect_within_limits(want, client_rows(d, "hv_csv_out"), l, read.run.err + write.err, "write of the CSV");
        hv::client_drop(d, "hv_csv_out");
        hv::client_drop(d, "hv_csv");
    });
}

// The client's rows exactly: no host limit applies to values a road did
// not write.
hv::limits exact_limits() {
    hv::limits exact;
    exact.max_text = 1 << 30;
    exact.empty_is_null = false;
    exact.dates_before_host_range_missing = false;
    return exact;
}

std::string temp_csv(const std::string& text) {
    const std::string path = testing::TempDir() + "hostile_update_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

size_t column_of(const std::string& name) {
    for (size_t k = 0; k < hv::columns().size(); ++k)
        if (name == hv::columns()[k].name) return k;
    return 0;
}

// zor update of one column of one row: the client reads that value as
// given and every other value as before, on every source: only the column
// the CSV names goes to the data source (the SQLite driver's own change of
// a row would write back every column, so the row is changed by its id),
// so values the read cut, numbers of 17 digits, 0001-01-01 and -0 stay as
// they are.
TEST(HostileValues, AnUpdateOfOneColumnChangesThatValueAlone) {
    struct update_case {
        int id;
        const char* column;
        const char* value;
        const char* libname_extra;
    };
    const update_case cases[] = {
        {1, "t", "new \u00e9\U0001F600", ""},         // every other value NULL
        {2, "i", "42", ""},                           // the empty text and binary
        {3, "d", "2.5", ""},                          // a text the read cut
        {4, "n", "1.5", " MAX_TEXT=32767"},           // a binary past SQLite's BLOB of 255
        {5, "n", "3", " MAX_TEXT=32767"},             // a timestamp with seconds
        {6, "i", "7", " MAX_TEXT=32767"},             // a number of 18 digits
        {6, "n", "2.25", " MAX_TEXT=32767"},          // 0001-01-01 and -0 unchanged
    };
    hv::for_every_source([&](const dsn_info& d) {
        // The cases change distinct values: one fixture serves them all.
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_update", &error)) << error;
        std::vector<hv::row> want = client_rows(d, "hv_update");
        for (const update_case& u : cases) {
            SCOPED_TRACE("row " + std::to_string(u.id) + ", column " + u.column);
            ASSERT_GE(want.size(), static_cast<size_t>(u.id));
            const std::string path = temp_csv(std::string("id,") + u.column + "\n" + std::to_string(u.id) + "," +
                                              u.value + "\n");
            // MariaDB's connector fails the read of a UTF-8 text longer than
            // MAX_TEXT (README): its reads take the text whole.
            std::string lib = "DB=" + d.dsn + (d.kind == source::mariadb ? " MAX_TEXT=32767" : u.libname_extra);
            if (!d.uid.empty()) lib += " UID=" + d.uid;
            if (!d.pwd.empty()) lib += " PWD=\"" + d.pwd + "\"";
            const auto run = zor_test::run_zor_split("update " + shell_quoted(lib) + " hv_update --key id " +
                                                     shell_quoted(path));
            std::remove(path.c_str());
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(run.out, "1 row updated\n") << run.err;
            want[static_cast<size_t>(u.id - 1)][column_of(u.column)] = u.value;
            hv::expect_within_limits(want, client_rows(d, "hv_update"), exact_limits(), run.err, "update");
        }
        hv::client_drop(d, "hv_update");
    });
}

// zor delete of one row: the row is gone and every other row as written.
TEST(HostileValues, ADeleteOfOneRowLeavesTheOthersAsWritten) {
    hv::for_every_source([&](const dsn_info& d) {
        // Row 6 holds a date the host cannot hold and the longest text, row
        // 4 a binary value the read cuts (one fixture for both: 6 goes first).
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, "hv_delete", &error)) << error;
        std::vector<hv::row> want = client_rows(d, "hv_delete");
        for (const int id : {6, 4}) {
            SCOPED_TRACE("row " + std::to_string(id));
            ASSERT_GE(want.size(), static_cast<size_t>(id));
            want.erase(want.begin() + (id - 1));
            const auto run = zor_test::run_zor_split("delete " +
                                                     libname(d, d.kind == source::mariadb ? " MAX_TEXT=32767" : "") +
                                                     " hv_delete --where " +
                                                     shell_quoted("id = " + std::to_string(id)));
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(run.out, "1 row deleted\n") << run.err;
            hv::expect_within_limits(want, client_rows(d, "hv_delete"), exact_limits(), run.err, "delete");
        }
        hv::client_drop(d, "hv_delete");
    });
}

}  // namespace

namespace {

// A timestamp as the client prints it, without the zone a created
// timestamptz shows: the roads create their columns with or without one.
hv::value without_zone(hv::value v) {
    if (v && v->size() > 3 && v->compare(v->size() - 3, 3, "+00") == 0) v->resize(v->size() - 3);
    return v;
}

// A loader road of zor write: its arguments before the LIBNAME and its
// data-set options.
struct load_road {
    const char* name;
    const char* before;    // emulation and road options
    const char* options;   // data-set options
};

// The shared hostile values' CSV, and the values that once changed on the
// way (a NUMERIC printed with 17 digits, a fraction of nine digits), loaded
// through every road into PostgreSQL: the psql client reads the same value
// from each loader's table as from the plain write's.
TEST(HostileValues, EveryLoaderStoresWhatThePlainWriteStores) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("hv_loads_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "work");
    const std::string environment = "HOME=" + shell_quoted((dir / "home").string()) +
                                    " ZOR_ADLS_ROOT=" + shell_quoted((dir / "adls").string()) +
                                    " AZUREAUTHCACHELOC=" + shell_quoted((dir / "home").string()) +
                                    " ZOR_SYNAPSE_DSN=" + d.dsn + " ZOR_SYNAPSE_UID=" + d.uid +
                                    " ZOR_SYNAPSE_PWD=" + shell_quoted(d.pwd);
    const std::string staged = "BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 "
                               "BL_DEFAULT_DIR=" + (dir / "work").string() + "/";
    std::string error;
    ASSERT_TRUE(hv::write_fixture(d, "hv_loads", &error)) << error;
    const road_output read = read_csv(d, "hv_loads", "MAX_TEXT=16383");
    const std::string hostile_csv = (dir / "hostile.csv").string();
    std::ofstream(hostile_csv, std::ios::binary) << read.run.out;
    // The values: a NUMERIC whose double printed with 17 digits is
    // another number, microseconds, times of day.
    const std::string measured_csv = (dir / "measured.csv").string();
    std::ofstream(measured_csv, std::ios::binary)
        << "id,i,n,ts,t\n1,9007199254740991,12345678901.2345,1582-10-15T00:00:00.000001,10:11:12.5\n"
           "2,4503599627370497,0.1,2021-03-04T10:11:12.123456,23:59:59.999999\n"
           "3,-9007199254740991,-0.000001,9999-12-31T23:59:59.999999,00:00:00.000001\n"
           "4,,1e-6,2021-03-04T00:00:00.5,\n";
    const load_road roads[] = {
        {"plain", "", ""},
        {"SQL Server insert", "--emulate sqlserver", ""},
        {"bulk copy", "--emulate sqlserver --bulk-copy", ""},
        {"Netezza pipe", "--emulate netezza", "BULKLOAD=YES BL_USE_PIPE=YES"},
        {"Netezza file", "--emulate netezza", "BULKLOAD=YES BL_USE_PIPE=NO"},
        {"Synapse", "--emulate synapse", ""},
    };
    const auto write = [&](const load_road& road, const std::string& table, const std::string& csv) {
        const bool synapse = std::string(road.before) == "--emulate synapse";
        std::string emulation = road.before, bulk_copy;
        if (const size_t at = emulation.find(" --bulk-copy"); at != std::string::npos) {
            bulk_copy = " --bulk-copy";
            emulation.erase(at);
        }
        return zor_test::run_zor(emulation + " write" + bulk_copy + " " + libname(d, synapse ? " " + staged : "") +
                                     " " + table + " " + shell_quoted(csv) + " " + shell_quoted(road.options) +
                                     " --replace",
                                 "2>&1", environment);
    };
    // The staged load asks for its sign-in once.
    const auto pending = write(roads[5], "hv_load_signin", measured_csv);
    const size_t code_at = pending.output.find("zor signin ");
    ASSERT_NE(code_at, std::string::npos) << pending.output;
    const std::string code = pending.output.substr(code_at + 11, pending.output.find('"', code_at) - code_at - 11);
    ASSERT_EQ(zor_test::run_zor("signin " + code, "2>&1", environment).exit_code, 0);

    for (const std::string& csv : {hostile_csv, measured_csv}) {
        SCOPED_TRACE(csv);
        std::vector<hv::row> plain;
        for (const load_road& road : roads) {
            SCOPED_TRACE(road.name);
            const std::string table = "hv_load_" + std::to_string(&road - roads);
            const auto run = write(road, table, csv);
            ASSERT_EQ(run.exit_code, 0) << run.output;
            std::vector<hv::row> stored;
            ASSERT_TRUE(hv::client_rows(d, table, &stored, &error)) << error;
            if (&road == roads) {
                plain = stored;
            } else {
                // The very text the client reads: a comparison of the values
                // as doubles would take 12345678901.234501 for 12345678901.2345.
                ASSERT_EQ(stored.size(), plain.size());
                for (size_t r = 0; r < stored.size(); ++r)
                    for (size_t k = 0; k < stored[r].size(); ++k)
                        EXPECT_EQ(without_zone(stored[r][k]), without_zone(plain[r][k]))
                            << "row " << r + 1 << ", column " << hv::columns()[k].name;
            }
            hv::client_drop(d, table);
        }
    }
    hv::client_drop(d, "hv_loads");
    fs::remove_all(dir);
}

}  // namespace

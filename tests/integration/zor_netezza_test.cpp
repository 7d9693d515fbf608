// zor --emulate netezza write with BULKLOAD=YES as a user runs it: the CSV
// rows reach PostgreSQL through the external-table loader, over a named
// pipe or a data file, and the command leaves no pipe, pipe folder or data
// file behind (unless it was asked to keep the data file).
#include <gtest/gtest.h>
#include <sql.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/engine_session.h"

namespace {

namespace fs = std::filesystem;
using testenv::source;

// Values that need the external table's escapes: the default delimiter, a
// line feed, a carriage return, the escape character, and missing values.
const char k_csv[] =
    "id,amount,name,day\n"
    "1,2.5,plain,2024-02-29\n"
    "2,-0.125,\"a|b\",1960-01-01\n"
    "3,,\"two\nlines\r\",\n"
    "4,3000000000,back\\slash,1959-12-31\n";
const std::vector<std::string> k_rows = {
    "1|2.5|plain|2024-02-29",
    "2|-0.125|a\\|b|1960-01-01",  // the | of the value, doubled by the query's escape below
    "3|NULL|two\nlines\r|NULL",
    "4|3000000000|back\\slash|1959-12-31",
};

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

struct mode_case {
    const char* options;
    bool keeps_data_file;
};

TEST(ZorNetezza, BulkWriteLoadsPostgresThroughThePipeOrADataFileLeavingNothing) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    const mode_case cases[] = {
        {"BULKLOAD=YES BL_USE_PIPE=YES", false},
        {"BULKLOAD=YES BL_USE_PIPE=NO", false},
        {"BULKLOAD=YES BL_USE_PIPE=NO BL_DELETE_DATAFILE=NO", true},
    };
    // A current directory of its own, where no data file may go, and a
    // TMPDIR of its own for the pipe folder and DRAVELLO's work folder, so
    // what is left can be seen.
    const fs::path root = fs::path(testing::TempDir()) / ("zor_nz_" + std::to_string(getpid()));
    const fs::path work = root / "work", temp = root / "tmp";
    fs::create_directories(work);
    fs::create_directories(temp);
    const fs::path csv = root / "rows.csv";
    std::ofstream(csv, std::ios::binary) << k_csv;
    const fs::path trace = root / "trace.txt";
    const std::string table = "zor_nz_rows";
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.options);
        readroad::library_session side;
        side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
        const std::string args = "--trace-file '" + trace.string() + "' --emulate netezza write '" +
                                 readroad::libname_options(d) + "' " + table + " '" + csv.string() + "' '" +
                                 c.options + "'";
        const auto r = zor_test::run_zor(args, "2>&1", "cd '" + work.string() + "' && TMPDIR='" + temp.string() + "'");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // A data file that stays is named; nothing else is said.
        std::string said = r.output;
        const size_t note = said.find("NOTE: The data file ");
        EXPECT_EQ(note != std::string::npos, c.keeps_data_file) << said;
        if (note != std::string::npos) said.erase(note, said.find('\n', note) + 1 - note);
        EXPECT_EQ(said, "4 rows written to " + table + "\n");
        // The loader's statements are the emulation's own and never reach the
        // traced ODBC layer; the row-by-row road would prepare its INSERT there.
        const std::string traced = zor_test::read_file(trace.string());
        EXPECT_NE(traced.find("CREATE TABLE " + table), std::string::npos);
        EXPECT_EQ(traced.find("INSERT INTO"), std::string::npos) << "the rows did not go through the loader";

        testenv::odbc_link link(d);
        ASSERT_TRUE(link.ok);
        SQLHSTMT s = link.new_stmt();
        const std::string rows_sql = "SELECT id::text || '|' || coalesce(trim_scale(amount)::text, 'NULL') || '|' || "
                                     "replace(coalesce(name, 'NULL'), '|', '\\|') || '|' || "
                                     "coalesce(day::date::text, 'NULL') FROM " + table + " ORDER BY id";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(rows_sql.c_str())),
                                                SQL_NTS)));
        EXPECT_EQ(testenv::rows_of(s), k_rows);

        EXPECT_TRUE(folder_entries(work).empty()) << "a file in the current directory: " << folder_entries(work)[0];
        const std::vector<std::string> left = folder_entries(temp);
        if (c.keeps_data_file) {
            // In the work folder, which only the user may enter, readable by the user alone.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].rfind("dravello-work-", 0), 0u) << left[0];
            const fs::path folder = temp / left[0];
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
            // The data file, and the mark that the folder was left on purpose.
            std::vector<std::string> kept = folder_entries(folder);
            std::sort(kept.begin(), kept.end());
            ASSERT_EQ(kept.size(), 2u);
            EXPECT_EQ(kept[0], ".kept");
            kept.erase(kept.begin());
            EXPECT_EQ(kept[0].rfind("BL_" + table + "_", 0), 0u) << kept[0];
            EXPECT_EQ(fs::status(folder / kept[0]).permissions() & fs::perms::mask,
                      fs::perms::owner_read | fs::perms::owner_write);
            fs::remove_all(folder);
        } else {
            EXPECT_TRUE(left.empty()) << "a pipe, a data file or their folder is left: " << left[0];
        }
        side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
    }
    fs::remove_all(root);
}

TEST(ZorNetezza, EmulateNamesOnlyTheKnownEmulations) {
    const auto r = zor_test::run_zor_split("--emulate db2 --help");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--emulate takes sqlserver, netezza or synapse"), std::string::npos) << r.err;
    const auto help = zor_test::run_zor_split("--help");
    EXPECT_NE(help.out.find("--emulate netezza"), std::string::npos);
    EXPECT_NE(help.out.find("--emulate synapse"), std::string::npos);
}

}  // namespace

// zor in daily work: write and copy send arrays unless INSERTBUFF is given
// (executes counted in the trace, whose file is the owner's alone), a dotted table name that names no table
// points at SCHEMA=, the --threads note names the real reason, and the
// aligned table escapes control characters and keeps its widths from the
// first block of rows. Data is written with the data source's own client.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::libname;
using zor_test::read_file;
using zor_test::run_zor_split;

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "zor_daily_" + std::to_string(getpid()) + "_" + name;
}

long count_of(const std::string& text, const std::string& piece) {
    long n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Without INSERTBUFF, zor sends arrays of at least 100 rows: 2,500 rows in
// a few executes (250 with INSERTBUFF=10, which shows that the count is
// that of the rows' executes).
TEST(ZorDaily, WriteAndCopySendArraysUnlessInsertbuffIsGiven) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    constexpr long k_rows = 2500;
    const std::string csv = temp_path("rows.csv");
    {
        std::ofstream out(csv);
        out << "id,name\n";
        for (long i = 0; i < k_rows; ++i) out << i << ",name " << i << "\n";
    }
    // The trace holds statements and values: readable by its owner only,
    // also when the file was there before with a wider mode.
    const std::string trace = temp_path("trace.txt");
    std::ofstream(trace) << "an old trace\n";
    chmod(trace.c_str(), 0644);
    struct {
        std::string args;
        long most, least;
    } cases[] = {
        {"write " + libname(lite) + " zor_daily_w '" + csv + "' --replace", k_rows / 100 + 3, 1},
        {"copy " + libname(lite) + " zor_daily_w " + libname(lite) + " zor_daily_c --replace", k_rows / 100 + 3, 1},
        {"write " + libname(lite) + " zor_daily_w '" + csv + "' INSERTBUFF=10 --replace", k_rows / 10 + 3, k_rows / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run_zor_split("--trace-file '" + trace + "' " + c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(trace.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const long executes = count_of(read_file(trace), "ENTER SQLExecute\n");
        EXPECT_LE(executes, c.most);
        EXPECT_GE(executes, c.least);
    }
    EXPECT_EQ(testenv::client_rows(lite, "SELECT count(*) FROM zor_daily_c"), (std::vector<std::string>{"2500"}));
    testenv::client_run(lite, {"DROP TABLE zor_daily_w", "DROP TABLE zor_daily_c"});
    std::remove(csv.c_str());
    std::remove(trace.c_str());
}

TEST(ZorDaily, ADottedNameThatNamesNoTablePointsAtSchema) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(pg, {"DROP SCHEMA IF EXISTS zor_daily_s CASCADE", "CREATE SCHEMA zor_daily_s",
                                         "CREATE TABLE zor_daily_s.products (id int)"}));
    const auto dotted = run_zor_split("read " + libname(pg) + " zor_daily_s.products");
    EXPECT_EQ(dotted.exit_code, 1);
    EXPECT_NE(dotted.err.find("a schema goes in the LIBNAME option SCHEMA= (for example 'DB=... SCHEMA=zor_daily_s' "
                              "products)"),
              std::string::npos)
        << dotted.err;
    // The hint's way reads the table; a missing name without a dot gets no hint.
    const std::string in_schema = "'DB=" + pg.dsn + " UID=" + pg.uid + " PWD=\"" + pg.pwd + "\" SCHEMA=zor_daily_s'";
    EXPECT_EQ(run_zor_split("read " + in_schema + " products").exit_code, 0);
    const auto plain = run_zor_split("read " + libname(pg) + " zor_daily_none");
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(plain.err.find("SCHEMA="), std::string::npos) << plain.err;
    testenv::client_run(pg, {"DROP SCHEMA zor_daily_s CASCADE"});
}

// A read that is not threaded says why: the data source lacks MOD and ABS
// (SQLite), the table has no column of a type the partitions take, its one
// integer column is the one the WHERE passes down, or its whole numbers
// are BIGINT (a bigserial key).
TEST(ZorDaily, TheThreadsNoteGivesTheRealReason) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    struct reason_case {
        const testenv::dsn_info& d;
        const char* columns;
        const char* more;
        const char* says;
    };
    const reason_case cases[] = {
        {lite, "(id INTEGER)", "", "read unthreaded: the data source reports no MOD and ABS functions"},
        {pg, "(s text)", "",
         "read unthreaded: a partition column is a BIT, TINYINT, SMALLINT or INTEGER column, or a NUMERIC or DECIMAL "
         "of fewer than 10 digits before the point, and the table has none"},
        {pg, "(id int, s text)", " --where 'id > 0'",
         "read unthreaded: its only integer column, id, is the one the WHERE passes down"},
        {pg, "(b bigserial, s text)", "",
         "read unthreaded: its only whole-number column, b, is BIGINT; a partition column is a BIT, TINYINT, "
         "SMALLINT or INTEGER column"},
    };
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.columns);
        ASSERT_TRUE(testenv::client_run(c.d, {"DROP TABLE IF EXISTS zor_daily_t",
                                              std::string("CREATE TABLE zor_daily_t ") + c.columns}));
        const auto r = run_zor_split("read " + libname(c.d) + " zor_daily_t --csv --threads 2" + c.more);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        testenv::client_run(c.d, {"DROP TABLE zor_daily_t"});
    }
}

// A TAB, CR or ESC in a value could break the alignment or rewrite the
// terminal: the aligned table shows them escaped, CSV keeps them exact.
TEST(ZorDaily, TheAlignedTableEscapesControlCharacters) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    // The values as sqlite3 stores them: char() gives the code points.
    ASSERT_TRUE(testenv::client_run(
        lite, {"DROP TABLE IF EXISTS zor_daily_esc", "CREATE TABLE zor_daily_esc (k INTEGER, v TEXT)",
               "INSERT INTO zor_daily_esc VALUES (1, 'a' || char(9) || 'b'), (2, 'c' || char(13) || 'd'), "
               "(3, char(27) || '[2J'), (4, 'e' || char(127) || char(1)), (5, 'f' || char(155) || 'g'), "
               "(6, CAST(x'68ff69' AS TEXT)), (7, 'line' || char(10) || 'next'), (8, 'crlf' || char(13, 10) || 'x'), "
               "(9, 'Zürich \\')"}));
    const auto aligned = run_zor_split("read " + libname(lite) + " zor_daily_esc");
    ASSERT_EQ(aligned.exit_code, 0) << aligned.err;
    for (const char* shown : {"\n1  a\\tb\n", "\n2  c\\rd\n", "\n3  \\x1b[2J\n", "\n4  e\\x7f\\x01\n",
                              "\n5  f\\u009bg\n", "\n6  h\\xffi\n", "\n9  Zürich \\\n"})
        EXPECT_NE(aligned.out.find(shown), std::string::npos) << shown << "\n" << aligned.out;
    // Line ends (LF, CR LF) still go on in the next line, marked with +.
    EXPECT_TRUE(std::regex_search(aligned.out, std::regex("\n7  line +\\+\n   next\n"))) << aligned.out;
    EXPECT_TRUE(std::regex_search(aligned.out, std::regex("\n8  crlf +\\+\n   x\n"))) << aligned.out;
    for (const char raw : {'\t', '\r', '\x1b', '\x7f', '\x01'})
        EXPECT_EQ(aligned.out.find(raw), std::string::npos) << static_cast<int>(raw);
    // CSV: the bytes as sqlite3 reads them.
    const auto csv = run_zor_split("read " + libname(lite) + " zor_daily_esc --csv");
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_NE(csv.out.find("\n1,a\tb\n"), std::string::npos);
    EXPECT_NE(csv.out.find("\n3,\x1b[2J\n"), std::string::npos);
    EXPECT_NE(csv.out.find("\n5,f\xc2\x9bg\n"), std::string::npos);
    testenv::client_run(lite, {"DROP TABLE zor_daily_esc"});
}

// Widths come from the header and the first 1,000 rows; the table then
// prints as it reads, and a later wider value widens its column from its
// own row on.
TEST(ZorDaily, TheAlignedTableTakesItsWidthsFromTheFirstBlock) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    ASSERT_TRUE(testenv::client_run(
        lite, {"DROP TABLE IF EXISTS zor_daily_wide", "CREATE TABLE zor_daily_wide (k INTEGER, v TEXT, w TEXT)",
               "WITH RECURSIVE g(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM g WHERE k < 1003) "
               "INSERT INTO zor_daily_wide SELECT k, CASE k WHEN 1002 THEN 'a much wider value' ELSE 'v' END, 'w' "
               "FROM g"}));
    const auto r = run_zor_split("read " + libname(lite) + " zor_daily_wide");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    const auto row = [&](const std::string& k) {
        for (const std::string& l : lines)
            if (l.rfind(k + " ", 0) == 0) return l;
        return std::string();
    };
    EXPECT_EQ(row("1000"), "1000  v  w");
    EXPECT_EQ(row("1001"), "1001  v  w");
    EXPECT_EQ(row("1002"), "1002  a much wider value  w");
    // The column of v is now as wide as that value (18), for the rows below it.
    EXPECT_EQ(row("1003"), "1003  v" + std::string(18 - 1, ' ') + "  w");
    EXPECT_NE(r.out.find("\n(1003 rows)\n"), std::string::npos);
    testenv::client_run(lite, {"DROP TABLE zor_daily_wide"});
}

}  // namespace

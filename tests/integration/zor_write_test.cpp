// zor sql, zor write and zor copy as a user runs them, on every real driver
// here: statements and queries passed through, a CSV file written into a new
// table and read back with the column types the data source created, the
// replace, and a copy from SQLite to PostgreSQL or MariaDB and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/hostile_names.h"
#include "tests/support/hostile_values.h"
#include "tests/support/maria_client.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

using zor_test::run_zor;
using zor_test::run_zor_split;

// The options of a library of the source, single-quoted for the shell.
std::string libname(const testenv::dsn_info& d) {
    // Builds the library options as one shell word: "DB=" and the DSN, then UID and PWD only when
    // a user name is set, with the password in double quotes so a blank in it stays inside the PWD
    // value. For example dsn "x", uid "u", pwd "p" gives 'DB=x UID=u PWD="p"', and an empty uid
    // gives just 'DB=x'.
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return "'" + text + "'";
}

std::string source_tag(const testenv::dsn_info& d) {
    // A short suffix per kind of source, so the same test writes a differently named table on each
    // source; any kind not named here, such as pg_unicode, takes "pu".
    switch (d.kind) {
        case testenv::source::sqlite: return "sl";
        case testenv::source::pg_ansi: return "pa";
        case testenv::source::mariadb: return "ma";
        default: return "pu";
    }
}

// A table name of this test and source, so tests run side by side.
std::string table_for(const testenv::dsn_info& d, const char* what) {
    // For example what "cars" on the SQLite source gives "zw_cars_sl".
    return std::string("zw_") + what + "_" + source_tag(d);
}

void drop(const testenv::dsn_info& d, const std::string& table) {
    // The DROP goes through a session of its own, and IF EXISTS lets it run before a test whether
    // or not an earlier run left the table.
    readroad::library_session side;
    side.run_sql(d, {"DROP TABLE IF EXISTS " + table});
}

std::string write_file(const std::string& name, const std::string& text) {
    // The process id in the name keeps test processes that run at the same time from writing one
    // file; for example name "cars" in process 1234 gives TempDir() followed by "cars_1234.csv".
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    // Binary mode writes the "\r\n" inside a quoted field unchanged; the temporary stream is
    // flushed and closed at the end of this statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Numbers, dates, datetimes with a fraction, text with a comma, doubled
// quotes, a line end and non-ASCII characters, missing values in each kind,
// and a column with no value at all.
const char k_cars[] =
    "id,price,sold,at,name,note,empty\n"
    "1,52000.5,2021-03-04,2021-03-04T10:11:12.5,Volvo,\"a,b\",\n"
    "2,-0.25,,2021-03-04 00:00:00,K\xC3\xB6ln \xE2\x82\xAC,\"say \"\"hi\"\"\",\n"
    "3,,1959-12-31,,,\"two\r\nlines\",\n";
// As zor read --csv prints the table.
const char k_cars_read[] =
    "id,price,sold,at,name,note,empty\n"
    "1,52000.5,2021-03-04,2021-03-04T10:11:12.5,Volvo,\"a,b\",\n"
    "2,-0.25,,2021-03-04T00:00:00,K\xC3\xB6ln \xE2\x82\xAC,\"say \"\"hi\"\"\",\n"
    "3,,1959-12-31,,,\"two\r\nlines\",\n";

// MariaDB's DATETIME is created without fraction digits for now: there the
// datetime of the files is whole seconds.
std::string whole_seconds(std::string text) {
    // Only the first "T10:11:12.5" is cut to whole seconds, which is row 1 in both k_cars and
    // k_cars_read; row 2's "00:00:00" is left as it is. The text must contain the fraction: when
    // find returns npos, std::string::replace throws std::out_of_range.
    const std::string fraction = "T10:11:12.5";
    text.replace(text.find(fraction), fraction.size(), "T10:11:12");
    return text;
}

TEST(ZorWrite, CsvRoundTripsWithTheCreatedColumnTypes) {
    // Two copies of the same data: MariaDB is given the whole-second one and every other source
    // the one with the fraction.
    const std::string file = write_file("cars", k_cars);
    const std::string whole_file = write_file("cars_whole", whole_seconds(k_cars));
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode,
                              testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const bool maria = d.kind == testenv::source::mariadb;
        const std::string table = table_for(d, "cars");
        drop(d, table);
        // The file path is single-quoted for the shell, and the dataset options follow as their
        // own quoted word.
        const auto w = run_zor_split("write " + libname(d) + " " + table + " '" + (maria ? whole_file : file) +
                                     "' 'INSERTBUFF=2'");
        ASSERT_EQ(w.exit_code, 0) << w.err;
        // Standard output is compared exactly, with the count of the three data rows.
        EXPECT_EQ(w.out, "3 rows written to " + table + "\n");
        const auto r = run_zor_split("read " + libname(d) + " " + table + " --csv");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The read differs from the file written only in row 2, where the datetime written with a
        // blank comes back with a 'T'.
        EXPECT_EQ(r.out, maria ? whole_seconds(k_cars_read) : k_cars_read);

        // The types the data source created, as its catalog describes them.
        const auto types = run_zor_split("describe " + libname(d) + " " + table);
        ASSERT_EQ(types.exit_code, 0) << types.err;
        // The expected lines are matched at the start of a line of the describe output below;
        // "sold    DATE " keeps its trailing blank, so a line whose type only begins with DATE
        // does not match.
        const bool sqlite = d.kind == testenv::source::sqlite;
        std::vector<std::string> lines = {
            std::string("id      SMALLINT"),
            std::string(sqlite ? "price   DOUBLE" : maria ? "price   DECIMAL(8,2)" : "price   NUMERIC(8,2)"),
            std::string("sold    DATE "),
            std::string(sqlite ? "at      TIMESTAMP" : "at      TIMESTAMP(6)"),
            // Created in bytes (the widest value is 9); read back, the driver
            // counts characters: four bytes of UTF-8 room each.
            std::string("name    VARCHAR(9)    char       $36."),
            std::string("note    VARCHAR(10)   char       $40."),
            std::string("empty   VARCHAR(1)    char       $4."),
        };
        if (maria) {
            // Its connector describes VARCHAR as a wide type, counted in characters.
            lines.erase(lines.begin() + 3, lines.end());
            lines.insert(lines.end(), {"name    WVARCHAR(9)   char       $36.", "note    WVARCHAR(10)  char       $40.",
                                       "empty   WVARCHAR(1)   char       $4."});
            // And its own client names the columns' types.
            std::vector<std::string> created;
            // Column types in table order, as the MariaDB client reads them from
            // information_schema; a NULL type is recorded as "<null>", which no expected entry
            // equals.
            for (const testenv::client_row& row : testenv::maria_query(
                     "SELECT column_type FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                     "table_name = '" + table + "' ORDER BY ordinal_position"))
                created.push_back(row.at(0).value_or("<null>"));
            // The VARCHAR widths here are the byte widths that describe reports as 9, 10 and 1
            // before they are counted as characters.
            EXPECT_EQ(created, (std::vector<std::string>{"smallint(6)", "decimal(8,2)", "date", "datetime", "varchar(9)",
                                                         "varchar(10)", "varchar(1)"}));
        }
        for (const std::string& line : lines)
            EXPECT_NE(types.out.find("\n" + line), std::string::npos) << line << "\n" << types.out;
        drop(d, table);
    });
    // The files are removed only after every source has run, since each source reads the same
    // ones.
    std::remove(file.c_str());
    std::remove(whole_file.c_str());
}

// Codes with a sign or leading zeros (ZIP codes, bit strings) keep their
// text through zor read --csv and zor write: their column is created as
// character, and the source's client reads the codes back as written.
TEST(ZorWrite, CodesKeepTheirTextThroughReadAndWrite) {
    namespace hv = testenv::hostile;
    // The codes and numbers are paired by index, so row i+1 holds codes[i] as zip and numbers[i]
    // as n.
    const std::vector<std::string> codes = {"00501", "007", "-01", "+5", "00000000", "12345"};
    const std::vector<std::string> numbers = {"0", "0.5", "-0.25", "1.5", "100000", "-0"};
    hv::for_every_source([&](const testenv::dsn_info& d) {
        const std::string from = table_for(d, "codes"), to = table_for(d, "codes_w");
        // The script runs through the source's own client, not through zor; SQLite is given REAL
        // for n and the other sources DOUBLE PRECISION.
        std::string script = "DROP TABLE IF EXISTS " + from + ";\nCREATE TABLE " + from + " (id INTEGER, zip VARCHAR(8), n " +
                             (d.kind == testenv::source::sqlite ? "REAL" : "DOUBLE PRECISION") + ");\n";
        for (size_t i = 0; i < codes.size(); ++i)
            script += "INSERT INTO " + from + " VALUES (" + std::to_string(i + 1) + ", '" + codes[i] + "', " + numbers[i] +
                      ");\n";
        std::string error;
        ASSERT_TRUE(hv::client_script(d, script, &error)) << error;
        // The CSV that zor read prints becomes the file written back, so a code that lost its
        // zeros or sign on the read would show up in both comparisons below.
        const hostile::run_result first = hostile::zor({"read", hostile::libname(d), from, "--csv"});
        ASSERT_EQ(first.exit_code, 0) << first.err;
        const std::string path = write_file("codes", first.out);
        // --replace lets the write succeed when the target table is still there from an earlier
        // run, since it is not dropped beforehand.
        const hostile::run_result w = hostile::zor({"write", hostile::libname(d), to, path, "--replace"});
        // The file is removed before the ASSERT, so a failed write does not leave it behind.
        std::remove(path.c_str());
        ASSERT_EQ(w.exit_code, 0) << w.err;
        const hostile::run_result again = hostile::zor({"read", hostile::libname(d), to, "--csv"});
        ASSERT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(again.out, first.out);
        hv::client_table written;
        ASSERT_TRUE(hv::client_read_table(d, to, &written, &error)) << error;
        ASSERT_EQ(written.rows.size(), codes.size());
        // Column 1 is zip; each must come back through the source's client as the exact text
        // inserted, for example "00501" and "+5", not a number.
        for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(written.rows[i].at(1).value_or("<null>"), codes[i]);
        hv::client_drop(d, from);
        hv::client_drop(d, to);
    });
}

TEST(ZorWrite, AnExistingTableIsReplacedOnlyWhenAsked) {
    // The second file has a different column and a date, so reading it back shows clearly which
    // table is in place.
    const std::string first = write_file("first", "a,b\n1,x\n2,y\n");
    const std::string second = write_file("second", "c\n2021-01-02\n");
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string table = table_for(d, "replace");
        drop(d, table);
        ASSERT_EQ(run_zor("write " + libname(d) + " " + table + " '" + first + "'").exit_code, 0);
        // A write onto an existing table without --replace must exit 1, and the next read shows
        // the first table's rows still there.
        const auto refused = run_zor_split("write " + libname(d) + " " + table + " '" + second + "'");
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err, "zor: write: the table " + table + " exists already; add --replace to replace it\n");
        EXPECT_EQ(run_zor_split("read " + libname(d) + " " + table + " --csv").out, "a,b\n1,x\n2,y\n");
        const auto replaced = run_zor_split("write " + libname(d) + " " + table + " '" + second + "' --replace");
        EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
        // With --replace the table holds only the second file's column and row.
        EXPECT_EQ(run_zor_split("read " + libname(d) + " " + table + " --csv").out, "c\n2021-01-02\n");
        drop(d, table);
    });
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// A GUID written without its braces takes 36 bytes, more than the host
// column of the file gives it: its slot holds them, whether the value is
// missing, short or braced, one row an execute or many.
TEST(ZorWrite, GuidsWithoutBracesFitTheirSlot) {
    // Four rows: a missing GUID, a braced one, one without braces, and a second missing one.
    const std::string csv = write_file("guids", "id,g\n1,\n2,{6f9619ff-8b86-d011-b42d-00c04fc964ff}\n"
                                                "3,6f9619ff-8b86-d011-b42d-00c04fc964fe\n4,\n");
    testenv::for_each_source({testenv::source::pg_ansi, testenv::source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const std::string table = table_for(d, "guid");
        // Two passes, the first with INSERTBUFF=1 and the second with no buffer option; the string
        // is put in front of COLUMN_TYPES inside one double-quoted dataset option, so the first
        // pass passes "INSERTBUFF=1 COLUMN_TYPES=(g='uuid')".
        for (const char* buffer : {"INSERTBUFF=1 ", ""}) {
            SCOPED_TRACE(buffer);
            // The library options are built here rather than with libname so that PRESERVE_GUID=NO
            // can be added after the password; --replace lets the second pass write over the table
            // of the first.
            const auto r = run_zor_split("write --replace 'DB=" + d.dsn + " UID=" + d.uid + " PWD=\"" + d.pwd +
                                         "\" PRESERVE_GUID=NO' " + table + " '" + csv + "' \"" + buffer +
                                         "COLUMN_TYPES=(g='uuid')\"");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            // The client joins columns with "|" and shows NULL as "<null>"; the braced value is
            // expected back without its braces, and both missing values as NULL.
            EXPECT_EQ(testenv::client_rows(d, "SELECT id, g FROM " + table + " ORDER BY id"),
                      (std::vector<std::string>{"1|<null>", "2|6f9619ff-8b86-d011-b42d-00c04fc964ff",
                                                "3|6f9619ff-8b86-d011-b42d-00c04fc964fe", "4|<null>"}));
        }
        drop(d, table);
    });
    std::remove(csv.c_str());
}

// The insert cursor (INSERT_SQL=NO) stores what INSERT stores: the SQLite
// driver's cursor keeps a datetime only to the minute, so its rows go by
// INSERT there.
TEST(ZorWrite, TheInsertCursorStoresWhatTheInsertStores) {
    // Row 1 carries a datetime with milliseconds, and row 2 a missing datetime beside a date.
    const std::string csv = write_file("cursor_dt", "id,t,d\n1,2021-03-04T05:06:07.123,2021-03-04\n2,,1999-12-31\n");
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi}, [&](const testenv::dsn_info& d) {
        std::vector<std::vector<std::string>> stored;
        // stored[0] comes from INSERT_SQL=YES and stored[1] from INSERT_SQL=NO, each in its own
        // table, dropped once its rows are read.
        for (const char* insert_sql : {"YES", "NO"}) {
            SCOPED_TRACE(insert_sql);
            const std::string table = table_for(d, insert_sql[0] == 'Y' ? "ins_y" : "ins_n");
            const auto r = run_zor_split("write --replace " + libname(d) + " " + table + " '" + csv +
                                         "' INSERT_SQL=" + insert_sql);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            stored.push_back(testenv::client_rows(d, "SELECT id, t, d FROM " + table + " ORDER BY id"));
            drop(d, table);
        }
        ASSERT_EQ(stored.size(), 2u);
        // Both ways of inserting must store the same rows, as the client reads them.
        EXPECT_EQ(stored[1], stored[0]);
        ASSERT_FALSE(stored[0].empty());
        // The first row written with INSERT keeps the milliseconds, so the equality above cannot
        // be met by both losing them.
        EXPECT_NE(stored[0][0].find("05:06:07.123"), std::string::npos) << stored[0][0];
    });
    std::remove(csv.c_str());
}

TEST(ZorWrite, BadInputIsRefusedBeforeAnythingIsCreated) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    const std::string table = table_for(d, "bad");
    drop(d, table);
    const std::string ragged = write_file("ragged", "a,b\n1,2\n3\n");
    const auto r = run_zor_split("write " + libname(d) + " " + table + " '" + ragged + "'");
    EXPECT_EQ(r.exit_code, 1);
    // The message gives the file, the line number, both counts and the option that would accept
    // the file.
    EXPECT_EQ(r.err, "zor: write: " + ragged + ": line 3: 1 field, but the header names 2 columns "
                     "(--pad-short-rows fills a short row's last fields with missing values)\n");
    // A file that does not exist is refused with exit code 1, and the message quotes the path.
    const auto gone = run_zor_split("write " + libname(d) + " " + table + " /no/such/file.csv");
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("cannot read the file '/no/such/file.csv'"), std::string::npos) << gone.err;
    // Files of another kind, each told apart with its hint.
    const struct {
        const char* label;
        const char* text;
        const char* message;
    } other_kinds[] = {
        {"tab-separated", "id\trate\n1\t2.5\n", "line 1: the header holds tabs and no comma: the file looks "
                                                   "tab-separated; zor reads comma-separated values; "
                                                   "--delimiter '\\t' loads it\n"},
        {"JSON array", "[{\"id\": 1, \"rate\": 2.5}]\n", "the file begins with '[': it looks like JSON; zor reads "
                                                         "comma-separated values (a first column name that begins "
                                                         "with '[' is written in quotes)\n"},
        {"JSON lines", "{\"id\": 1}\n{\"id\": 2}\n", "the file begins with '{': it looks like JSON"},
    };
    for (const auto& kind : other_kinds) {
        SCOPED_TRACE(kind.label);
        const std::string file = write_file("kind", kind.text);
        const auto refused = run_zor_split("write " + libname(d) + " " + table + " '" + file + "'");
        EXPECT_EQ(refused.exit_code, 1);
        // rfind with position 0 is 0 only when standard error begins with the prefix and message,
        // so the JSON lines message only needs to match its beginning.
        EXPECT_EQ(refused.err.rfind("zor: write: " + file + ": " + kind.message, 0), 0u) << refused.err;
        std::remove(file.c_str());
    }
    // Nothing was created by any of them.
    EXPECT_TRUE(hostile::client_rows(d, "SELECT name FROM sqlite_master WHERE name = '" + table + "'").empty());
    // Reading the table that was never created exits 1; a write without a file exits 2.
    EXPECT_EQ(run_zor("read " + libname(d) + " " + table).exit_code, 1);
    EXPECT_EQ(run_zor("write " + libname(d) + " " + table).exit_code, 2);
    const auto help = run_zor_split("write --help");
    EXPECT_EQ(help.exit_code, 0);
    // The help text is checked only for its first usage line.
    EXPECT_EQ(help.out.rfind("usage: zor [--trace] [--emulate sqlserver|netezza|synapse] write", 0), 0u);
    std::remove(ragged.c_str());
}

// The files users have beside CSV: UnicodeData.txt (semicolons, no header,
// trailing empty fields), a tab-separated file, one separated by blanks, and
// a distro-info table whose short rows leave out their empty last fields.
// Each is written with the options that load it and read back with the data
// source's client; a field left out of a short row is NULL, as an empty one.
// Without the option each is refused by a message that names it, and nothing
// is created.
TEST(ZorWrite, FilesOfAnotherSeparatorNoHeaderOrShortRowsLoadWithTheirOption) {
    namespace hv = testenv::hostile;
    // N stands wherever the client is expected to read NULL: for an empty field and for a field
    // left out of a short row.
    const hv::value N;
    using rows = std::vector<hv::row>;
    // refused is the error after the file path when the file is written without its options, and
    // want lists the client's rows sorted by the first column as text.
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> options;
        std::string refused;  // without the options
        std::vector<std::string> names;
        rows want;            // ordered by the first column
        std::string note = {};  // on standard error, PATH for the file
    } files[] = {
        {"UnicodeData",
         "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
         "00C5;LATIN CAPITAL LETTER A WITH RING ABOVE;Lu;0;L;0041 030A;;;;N;LATIN CAPITAL LETTER A RING;;;00E5;\n"
         "0042;\"B; quoted\";Lu;0;L;;;;;N;;;;0062;\n",
         {"--delimiter", ";", "--no-header"},
         "line 1: the header holds semicolons and no comma: the file looks semicolon-separated; zor reads "
         "comma-separated values (a one-column file whose name holds semicolons quotes it); --delimiter ';' loads it",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"},
         {{"0041", "LATIN CAPITAL LETTER A", "Lu", "0", "L", N, N, N, N, "N", N, N, N, "0061", N},
          {"0042", "B; quoted", "Lu", "0", "L", N, N, N, N, "N", N, N, N, "0062", N},
          {"00C5", "LATIN CAPITAL LETTER A WITH RING ABOVE", "Lu", "0", "L", "0041 030A", N, N, N, "N",
           "LATIN CAPITAL LETTER A RING", N, N, "00E5", N}}},
        {"tab-separated", "code\tname\tnote\n1\t\"tab\there\"\tx, y\n2\tplain\t\n", {"--delimiter", "\\t"},
         "line 1: the header holds tabs and no comma: the file looks tab-separated; zor reads comma-separated values; "
         "--delimiter '\\t' loads it",
         {"code", "name", "note"},
         {{"1", "tab\there", "x, y"}, {"2", "plain", N}}},
        {"separated by blanks", "word count\nzebra 3\napple 12\n", {"--delimiter", " "},
         "line 1: the header holds blanks and no comma: the file looks separated by blanks; zor reads comma-separated "
         "values (a one-column file whose name holds blanks quotes it); --delimiter ' ' loads it where one blank ends "
         "each field",
         {"word", "count"},
         {{"apple", "12"}, {"zebra", "3"}}},
        {"short rows",
         "version,codename,series,created,release,eol,eol_server,eol_esm\n"
         "4.10,Warty Warthog,warty,2004-03-05,2004-10-20,2006-04-30\n"
         "6.06 LTS,Dapper Drake,dapper,2005-10-12,2006-06-01,2009-07-14,2011-06-01\n"
         "14.04 LTS,Trusty Tahr,trusty,2013-10-17,2014-04-17,2019-04-25,2019-04-25,2024-04-25\n",
         {"--pad-short-rows"},
         "line 2: 6 fields, but the header names 8 columns (--pad-short-rows fills a short row's last fields with "
         "missing values)",
         {"version", "codename", "series", "created", "release", "eol", "eol_server", "eol_esm"},
         {{"14.04 LTS", "Trusty Tahr", "trusty", "2013-10-17", "2014-04-17", "2019-04-25", "2019-04-25", "2024-04-25"},
          {"4.10", "Warty Warthog", "warty", "2004-03-05", "2004-10-20", "2006-04-30", N, N},
          {"6.06 LTS", "Dapper Drake", "dapper", "2005-10-12", "2006-06-01", "2009-07-14", "2011-06-01", N}},
         "zor: write: NOTE: 2 rows of PATH had fewer fields than the header names: the fields left out are missing "
         "values (the first such row on line 2)\n"},
    };
    hv::for_every_source([&](const testenv::dsn_info& d) {
        // n numbers the tables sep0, sep1 and so on, one per file, on each source.
        int n = 0;
        for (const auto& f : files) {
            SCOPED_TRACE(f.label);
            const std::string table = table_for(d, ("sep" + std::to_string(n++)).c_str());
            const std::string path = write_file("sep", f.text);
            hv::client_drop(d, table);
            // The same write without the file's options must be refused with exactly that file's
            // message.
            const hostile::run_result refused = hostile::zor({"write", hostile::libname(d), table, path});
            EXPECT_EQ(refused.exit_code, 1);
            EXPECT_EQ(refused.err, "zor: write: " + path + ": " + f.refused + "\n");
            hv::client_table none;
            std::string error;
            // Reading the table through the client must fail, which shows that the refused write
            // created nothing.
            EXPECT_FALSE(hv::client_read_table(d, table, &none, &error)) << "the refused write created " << table;

            // Arrays of a few rows: the SQLite driver's binds of a full array
            // of 15 columns take minutes under the sanitizers.
            std::vector<std::string> args = {"write", hostile::libname(d), table, path, "INSERTBUFF=4"};
            // The options that load the file follow INSERTBUFF=4 on the command line.
            args.insert(args.end(), f.options.begin(), f.options.end());
            const hostile::run_result w = hostile::zor(args);
            std::remove(path.c_str());
            ASSERT_EQ(w.exit_code, 0) << w.err;
            EXPECT_EQ(w.out, std::to_string(f.want.size()) + " rows written to " + table + "\n");
            if (!f.note.empty()) {
                std::string note = f.note;
                // The note names the file, so PATH is replaced with the real path before it is
                // looked for on standard error.
                note.replace(note.find("PATH"), 4, path);
                EXPECT_NE(w.err.find(note), std::string::npos) << w.err;
            }
            hv::client_table got;
            ASSERT_TRUE(hv::client_read_table(d, table, &got, &error)) << error;
            // Both the column names and the rows are checked, and the rows are compared in the
            // order the client returns them.
            EXPECT_EQ(got.names, f.names);
            EXPECT_EQ(got.rows, f.want);
            hv::client_drop(d, table);
        }
    });
}

// PostgreSQL folds a header that is a regular identifier to lower case;
// KEEP_COLUMN_NAMES=YES and KEEP_TABLE_NAMES=YES keep the names as written,
// as psql finds them.
TEST(ZorWrite, PostgresqlFoldsPlainNamesUnlessTheyAreKept) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    // "Title" is a regular identifier and "US Gross", with its blank, is not, so only the first
    // can be folded.
    const std::string file = write_file("fold", "Title,US Gross\nAlien,100\n");
    const struct {
        const char* table;
        std::string libname_options, dataset_options;
        const char* stored_table;
        std::vector<std::string> columns;
    } cases[] = {
        {"zw_Fold", "", "", "zw_fold", {"US Gross", "title"}},
        {"zw_FoldKept", "", "KEEP_COLUMN_NAMES=YES", "zw_foldkept", {"Title", "US Gross"}},
        {"zw_FoldTable", " KEEP_TABLE_NAMES=YES", "", "zw_FoldTable", {"US Gross", "title"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The DROP uses the quoted stored name, because an unquoted zw_FoldTable would be folded
        // and not found.
        const std::string quoted = "\"" + std::string(c.stored_table) + "\"";
        hostile::client_exec(d, "DROP TABLE IF EXISTS " + quoted);
        // libname_options begins with a blank and is added after the password, inside the same
        // quoted word.
        const std::string lib = "'DB=" + d.dsn + " UID=" + d.uid + " PWD=\"" + d.pwd + "\"" + c.libname_options + "'";
        // The dataset options are passed even when empty, as the word ''.
        const auto w = run_zor_split("write " + lib + " " + c.table + " '" + file + "' '" + c.dataset_options + "'");
        EXPECT_EQ(w.exit_code, 0) << w.err;
        EXPECT_EQ(hostile::client_rows(d, "SELECT column_name FROM information_schema.columns WHERE table_name = '" +
                                              std::string(c.stored_table) + "' ORDER BY column_name COLLATE \"C\""),
                  c.columns);
        hostile::client_exec(d, "DROP TABLE IF EXISTS " + quoted);
    }
    std::remove(file.c_str());
}

TEST(ZorCopy, SqliteToPostgresqlOrMariadbAndBackIsByteEqual) {
    // The variable pg holds either the PostgreSQL source or the MariaDB one.
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    testenv::for_each_source({testenv::source::pg_unicode, testenv::source::mariadb}, [&](const testenv::dsn_info& pg) {
        const bool maria = pg.kind == testenv::source::mariadb;
        // MariaDB gets the whole-second data, so the round trip through it can be byte-equal.
        const std::string file = write_file("copy", maria ? whole_seconds(k_cars) : std::string(k_cars));
        const std::string original = "zw_copy_orig", there = "zw_copy_there", back = "zw_copy_back";
        drop(lite, original);
        drop(lite, back);
        drop(pg, there);
        ASSERT_EQ(run_zor("write " + libname(lite) + " " + original + " '" + file + "'").exit_code, 0);
        // The first copy goes from SQLite to the other source; the second copy, into back, returns
        // the table to SQLite.
        const auto out = run_zor_split("copy " + libname(lite) + " " + original + " " + libname(pg) + " " + there +
                                       " 'INSERTBUFF=2'");
        ASSERT_EQ(out.exit_code, 0) << out.err;
        EXPECT_EQ(out.out, "3 rows copied from " + original + " to " + there + "\n");
        const auto home = run_zor_split("copy " + libname(pg) + " " + there + " " + libname(lite) + " " + back);
        ASSERT_EQ(home.exit_code, 0) << home.err;
        const auto a = run_zor_split("read " + libname(lite) + " " + original + " --csv");
        const auto b = run_zor_split("read " + libname(lite) + " " + back + " --csv");
        // Both tables are read from SQLite, so the copy is compared with the table it came from
        // byte for byte.
        EXPECT_EQ(a.out, maria ? whole_seconds(k_cars_read) : k_cars_read);
        EXPECT_EQ(b.out, a.out);
        // The formats went along: the copy's dates and datetimes read back as such.
        const auto types = run_zor_split("describe " + libname(pg) + " " + there);
        EXPECT_NE(types.out.find("sold    DATE "), std::string::npos) << types.out;
        EXPECT_NE(types.out.find("at      TIMESTAMP"), std::string::npos) << types.out;

        // back exists now, so the same copy is refused with exit code 1.
        const auto again = run_zor_split("copy " + libname(pg) + " " + there + " " + libname(lite) + " " + back);
        EXPECT_EQ(again.exit_code, 1);
        EXPECT_EQ(again.err, "zor: copy: the table " + back + " exists already; add --replace to replace it\n");
        // Copying a table onto itself exits 2.
        EXPECT_EQ(run_zor("copy " + libname(lite) + " " + original + " " + libname(lite) + " " + original).exit_code, 2);
        // A missing source table is reported with the driver's message, which must name the table
        // and leave out the password.
        const auto missing = run_zor_split("copy " + libname(lite) + " zw_no_such " + libname(pg) + " zw_never");
        EXPECT_EQ(missing.exit_code, 1);
        EXPECT_NE(missing.err.find("no such table: zw_no_such"), std::string::npos) << missing.err;
        EXPECT_EQ(missing.err.find(pg.pwd), std::string::npos);
        drop(lite, original);
        drop(lite, back);
        drop(pg, there);
        std::remove(file.c_str());
    });
}

TEST(ZorSql, StatementsAndQueriesPassedThrough) {
    testenv::for_each_source({testenv::source::sqlite, testenv::source::pg_ansi, testenv::source::pg_unicode,
                              testenv::source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::string table = table_for(d, "sql");
        drop(d, table);
        const std::string lib = libname(d);
        // CREATE is passed through as written, with no result rows.
        const auto create = run_zor_split("sql " + lib + " 'CREATE TABLE " + table + " (n INTEGER, s VARCHAR(8))'");
        EXPECT_EQ(create.exit_code, 0) << create.err;
        // The statement holds single quotes, so it is double-quoted for the shell; it inserts a
        // value with a comma, a NULL and UTF-8 text.
        const auto insert =
            run_zor_split("sql " + lib + " \"INSERT INTO " + table + " VALUES (1, 'a,b'), (2, NULL), (3, 'K\xC3\xB6ln')\"");
        EXPECT_EQ(insert.exit_code, 0) << insert.err;
        EXPECT_NE(insert.out.find("3 row(s) affected by INSERT/UPDATE/DELETE or other statement.\n"), std::string::npos)
            << insert.out;
        // Only rows 2 and 3 have n greater than 1, so two rows change and n becomes 12 and 13.
        const auto update = run_zor_split("sql " + lib + " 'UPDATE " + table + " SET n = n + 10 WHERE n > 1'");
        EXPECT_NE(update.out.find("2 row(s) affected"), std::string::npos) << update.out;

        // A query prints as zor read prints the table.
        const auto query = run_zor_split("sql " + lib + " '  select n, s from " + table + " order by n' --csv");
        EXPECT_EQ(query.exit_code, 0) << query.err;
        EXPECT_EQ(query.out, "n,s\n1,\"a,b\"\n12,\n13,K\xC3\xB6ln\n");
        // After the update only n = 1 is below 5, so the WITH query prints one row, and its output
        // is searched for the header n, the value 1 and "(1 row)".
        const auto aligned = run_zor_split("sql " + lib + " 'WITH t AS (SELECT n FROM " + table +
                                           " WHERE n < 5) SELECT n FROM t' --obs 1");
        EXPECT_EQ(aligned.exit_code, 0) << aligned.err;
        EXPECT_NE(aligned.out.find("\nn\n1\n(1 row)\n"), std::string::npos) << aligned.out;

        // A failing statement: the data source's message, exit code 1.
        const auto bad = run_zor_split("sql " + lib + " 'INSERT INTO zw_no_such_table VALUES (1)'");
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_NE(bad.err.find("zor: sql: "), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("zw_no_such_table"), std::string::npos) << bad.err;
        const auto bad_query = run_zor_split("sql " + lib + " 'SELECT nope FROM " + table + "'");
        EXPECT_EQ(bad_query.exit_code, 1);
        EXPECT_NE(bad_query.err.find("nope"), std::string::npos) << bad_query.err;
        // The password is looked for in the output only when one is set.
        if (!d.pwd.empty()) {
            EXPECT_EQ((bad.out + bad.err + bad_query.err).find(d.pwd), std::string::npos);
        }

        EXPECT_EQ(run_zor_split("sql " + lib + " 'DROP TABLE " + table + "'").exit_code, 0);
        // Once the table has been dropped through sql, reading it exits 1.
        EXPECT_EQ(run_zor("read " + lib + " " + table).exit_code, 1);
    });
}

TEST(ZorSql, CommandLine) {
    EXPECT_EQ(run_zor_split("sql --help").exit_code, 0);
    // A missing statement, --obs without its number, and a statement of blanks are each usage
    // errors with exit code 2.
    EXPECT_EQ(run_zor("sql 'DB=x'").exit_code, 2);
    EXPECT_EQ(run_zor("sql 'DB=x' 'SELECT 1' --obs").exit_code, 2);
    const auto empty = run_zor_split("sql 'DB=x' '   '");
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_NE(empty.err.find("the statement is empty"), std::string::npos) << empty.err;
}

}  // namespace

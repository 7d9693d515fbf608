// Reads arrive whole, or cut and warned of, as a user runs zor: every value
// is the one the data source's own client reads (cut at a whole character
// to the host's length, each cut counted), never another row's value; dates
// the drivers cannot hand over read as missing with the dates-outside
// warning; multi-byte text fits the characters its column declares; and
// statements with characters outside the BMP reach every driver whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/maria_client.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

// Under the sanitizers each road runs once per source, a smaller subset:
// every zor process is several times slower there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

using testenv::dsn_info;
using testenv::source;
using zor_test::split_result;

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string libname(const dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid;
    if (!d.pwd.empty()) text += " PWD=\"" + d.pwd + "\"";
    return shell_quoted(text);
}

// The three read roads, as zor's arguments after the table.
struct road {
    const char* name;
    std::string dataset;  // data-set options, READBUFF among them
    const char* more;
};
std::vector<road> roads(const std::string& dataset = "") {
    const std::string space = dataset.empty() ? "" : " ";
    if (SANITIZED) return {{"block", "READBUFF=3" + space + dataset, ""}};
    return {{"row", dataset, ""}, {"block", "READBUFF=3" + space + dataset, ""}, {"threads", dataset, " --threads 2"}};
}

split_result read_csv(const dsn_info& d, const std::string& table, const road& r) {
    return zor_test::run_zor_split("read " + libname(d) + " " + table + " " +
                                   (r.dataset.empty() ? "" : shell_quoted(r.dataset) + " ") + "--csv" + r.more);
}

// The lines of a CSV output after its header, sorted by their key field
// (the threaded read delivers rows in the order its threads do).
std::vector<std::string> data_lines(const std::string& csv) {
    std::vector<std::string> lines;
    size_t at = csv.find('\n');
    while (at != std::string::npos && at + 1 < csv.size()) {
        const size_t end = csv.find('\n', at + 1);
        lines.push_back(csv.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stol(a.substr(0, a.find(','))) < std::stol(b.substr(0, b.find(',')));
    });
    return lines;
}

// A UTF-8 text cut to at most `bytes` bytes at its last whole character.
std::string cut_whole(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string cut_warning(const std::string& column, int64_t count) {
    return "WARNING: " + std::to_string(count) + " value(s) of the column " + column +
           " were cut to fit the column's length in the host.";
}

std::string dates_warning(const std::string& column, int64_t count) {
    return "WARNING: Column " + column + ": " + std::to_string(count) + " value" + (count == 1 ? "" : "s") +
           " outside the dates the host can hold (1582-01-01 to 20000-12-31) read as missing.";
}

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string repeated(const std::string& piece, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += piece;
    return out;
}

// ---- MariaDB's text -------------------------------------------------------

// A long text with a character outside the BMP, between short ones: the
// connector wrote nothing for it through its wide fetch and the read handed
// out the row before. Each value is the client's, cut at a whole character
// to MAX_TEXT with the cut warned of, on every road and at every MAX_TEXT.
TEST(ReadsWhole, MariadbTextIsItsOwnRowsValueAtEveryLength) {
    KST_REQUIRE_DSN(d, source::mariadb);
    const std::string smile = "\xF0\x9F\x98\x80";
    const std::string long_text = smile + repeated("a", 1024);
    const std::string umlauts = repeated("\xC3\xBC", 10);
    ASSERT_TRUE(testenv::maria_exec(
        "SET NAMES utf8mb4; DROP TABLE IF EXISTS kst_rw_maria;"
        "CREATE TABLE kst_rw_maria (k INT PRIMARY KEY, t LONGTEXT) CHARSET utf8mb4;"
        "INSERT INTO kst_rw_maria VALUES (1, 'first'), (2, CONCAT(X'F09F9880', REPEAT('a', 1024))), (3, 'third'),"
        "(4, CONCAT(X'F09F9880', REPEAT('a', 1024))), (5, REPEAT(X'C3BC', 10)), (6, NULL),"
        "(7, CONCAT(X'F09F9880', REPEAT('a', 1024))), (8, REPEAT('b', 3001));"));
    const std::vector<testenv::client_row> held =
        testenv::maria_query("SET NAMES utf8mb4; SELECT k, t FROM kst_rw_maria ORDER BY k");
    ASSERT_EQ(held.size(), 8u);
    ASSERT_EQ(held[1][1].value_or(""), long_text);
    ASSERT_EQ(held[4][1].value_or(""), umlauts);
    const std::vector<int> max_texts =
        SANITIZED ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3, 4, 5, 7, 9, 19};
    for (const int max_text : max_texts) {
        const size_t limit = max_text ? static_cast<size_t>(max_text) : 1024;
        // Every length on the row road, the ends of a character on the others.
        std::vector<road> these = roads(max_text ? "MAX_TEXT=" + std::to_string(max_text) : "");
        if (!SANITIZED && max_text != 0 && max_text != 2 && max_text != 5) these.erase(these.begin() + 1, these.end());
        for (const road& r : these) {
            SCOPED_TRACE(std::string(r.name) + " MAX_TEXT=" + std::to_string(limit));
            const split_result run = read_csv(d, "kst_rw_maria", r);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            std::vector<std::string> want;
            int64_t cut = 0;
            for (const testenv::client_row& row : held) {
                const std::string text = row[1].value_or("");
                cut += text.size() > limit;
                want.push_back(*row[0] + "," + cut_whole(text, limit));
            }
            EXPECT_EQ(data_lines(run.out), want);
            EXPECT_TRUE(mentions(run.err, cut_warning("t", cut))) << run.err;
        }
    }
    ASSERT_TRUE(testenv::maria_exec("DROP TABLE kst_rw_maria"));
}

// ---- the cut count ----------------------------------------------------------

// An ASCII long text of 3,001 bytes, and one of 32,768 bytes read with the
// largest MAX_TEXT: cut, and counted, on every source and every road.
TEST(ReadsWhole, EveryCutIsCountedOnEverySourceAndRoad) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [](const dsn_info& d) {
        const char* text_type = d.kind == source::mariadb ? "LONGTEXT" : "TEXT";
        std::vector<std::string> fill;
        if (d.kind == source::sqlite) {
            fill = {"INSERT INTO kst_rw_cut VALUES (1, 'x'), (2, printf('%.3001c', 'a')), (3, printf('%.32768c', 'b'))"};
        } else {
            fill = {"INSERT INTO kst_rw_cut VALUES (1, 'x'), (2, REPEAT('a', 3001)), (3, REPEAT('b', 32768))"};
        }
        std::vector<std::string> setup = {"DROP TABLE IF EXISTS kst_rw_cut",
                                          std::string("CREATE TABLE kst_rw_cut (k INT PRIMARY KEY, t ") + text_type + ")"};
        setup.insert(setup.end(), fill.begin(), fill.end());
        ASSERT_TRUE(testenv::client_run(d, setup));
        ASSERT_EQ(testenv::client_rows(d, "SELECT k, LENGTH(t) FROM kst_rw_cut ORDER BY k"),
                  (std::vector<std::string>{"1|1", "2|3001", "3|32768"}));
        // psqlODBC describes a text as 8,190 characters: 32,760 bytes of UTF-8.
        const bool pg = d.kind == source::pg_ansi || d.kind == source::pg_unicode;
        for (const int max_text : SANITIZED ? std::vector<int>{0} : std::vector<int>{0, 32767}) {
            const size_t limit = std::min<size_t>(max_text ? static_cast<size_t>(max_text) : 1024, pg ? 4 * 8190 : 32767);
            for (const road& r : roads(max_text ? "MAX_TEXT=32767" : "")) {
                SCOPED_TRACE(std::string(r.name) + " MAX_TEXT=" + std::to_string(limit));
                const split_result run = read_csv(d, "kst_rw_cut", r);
                ASSERT_EQ(run.exit_code, 0) << run.err;
                // Each line as its key, its length and its first character.
                std::vector<std::string> shapes;
                for (const std::string& line : data_lines(run.out)) {
                    const std::string value = line.substr(line.find(',') + 1);
                    shapes.push_back(line.substr(0, line.find(',')) + ":" + std::to_string(value.size()) + ":" +
                                     value.substr(0, 1) + (value.find_first_not_of(value.substr(0, 1)) == std::string::npos ? "" : "+"));
                }
                EXPECT_EQ(shapes, (std::vector<std::string>{"1:1:x", "2:" + std::to_string(std::min<size_t>(3001, limit)) + ":a",
                                                            "3:" + std::to_string(limit) + ":b"}));
                EXPECT_TRUE(mentions(run.err, cut_warning("t", max_text ? 1 : 2))) << run.err;
            }
        }
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_cut"}));
    });
}

// ---- SQLite's integer columns ---------------------------------------------------

// SQLite keeps a REAL in an integer column as it was given; the driver's
// integer fetch cut it to its first digit. Read as the driver's double: the
// REAL as its value (with the driver's 15 digits), every integer as its
// nearest double.
TEST(ReadsWhole, SqliteIntegerColumnsHoldingRealsReadAsTheirValues) {
    KST_REQUIRE_DSN(d, source::sqlite);
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS kst_rw_reals",
                                        "CREATE TABLE kst_rw_reals (k INTEGER PRIMARY KEY, b BIGINT, i INTEGER)",
                                        "INSERT INTO kst_rw_reals VALUES (1, 1e300, 1e300), (2, 9223372036854775808, 2.5),"
                                        "(3, 9007199254740993, 12345)"}));
    EXPECT_EQ(testenv::client_rows(d, "SELECT k, typeof(b), typeof(i) FROM kst_rw_reals ORDER BY k"),
              (std::vector<std::string>{"1|real|real", "2|real|real", "3|integer|integer"}));
    for (const road& r : roads()) {
        SCOPED_TRACE(r.name);
        const split_result run = read_csv(d, "kst_rw_reals", r);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(data_lines(run.out), (std::vector<std::string>{"1,1e+300,1e+300", "2,9223372036854779904,2.5",
                                                                 "3,9007199254740992,12345"}));
    }
    ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_reals"}));
}

// ---- psqlODBC's dates ----------------------------------------------------------

// psqlODBC hands dates past year 9999 and the infinities over as other dates
// in its structures; read as text, they read as missing with the
// dates-outside warning, and every other date as the client prints it. A
// timestamp 'infinity' it hands over as 9999-12-31 23:59:59, a value that
// may be real: read as itself, and counted in a warning that says so.
TEST(ReadsWhole, PostgresqlDatesTheDriverCannotHandOverReadAsMissingWithTheWarning) {
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [](const dsn_info& d) {
        ASSERT_TRUE(testenv::client_run(
            d, {"DROP TABLE IF EXISTS kst_rw_dates",
                "CREATE TABLE kst_rw_dates (k INT PRIMARY KEY, d DATE, t TIMESTAMP(6))",
                "INSERT INTO kst_rw_dates VALUES (1, '2024-02-29', '2024-02-29 13:45:30.123456'),"
                "(2, '20000-12-31', '20000-12-31 00:00:00'), (3, '10000-01-01', '10000-01-01 00:00:00.000001'),"
                "(4, 'infinity', 'infinity'), (5, '-infinity', '-infinity'),"
                "(6, '1582-01-01', '1582-01-01 00:00:00'), (7, '9999-12-31', '9999-12-31 23:59:58'),"
                "(8, NULL, NULL), (9, '1581-12-31', '1500-06-01 12:00:00 BC'), (10, NULL, '9999-12-31 23:59:59')"}));
        // What the client holds: the rows that read as dates, as zor prints them.
        EXPECT_EQ(testenv::client_rows(d, "SELECT k, to_char(d, 'YYYY-MM-DD'), "
                                          "to_char(t, 'YYYY-MM-DD\"T\"HH24:MI:SS.US') FROM kst_rw_dates "
                                          "WHERE k IN (1, 6, 7) ORDER BY k"),
                  (std::vector<std::string>{"1|2024-02-29|2024-02-29T13:45:30.123456",
                                            "6|1582-01-01|1582-01-01T00:00:00.000000",
                                            "7|9999-12-31|9999-12-31T23:59:58.000000"}));
        for (const road& r : roads()) {
            SCOPED_TRACE(r.name);
            const split_result run = read_csv(d, "kst_rw_dates", r);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(data_lines(run.out),
                      (std::vector<std::string>{"1,2024-02-29,2024-02-29T13:45:30.123456", "2,,", "3,,",
                                                "4,,9999-12-31T23:59:59", "5,,", "6,1582-01-01,1582-01-01T00:00:00",
                                                "7,9999-12-31,9999-12-31T23:59:58", "8,,", "9,,",
                                                "10,,9999-12-31T23:59:59"}));
            EXPECT_TRUE(mentions(run.err, dates_warning("d", 5))) << run.err;
            EXPECT_TRUE(mentions(run.err, dates_warning("t", 4))) << run.err;
            EXPECT_TRUE(mentions(run.err, "WARNING: Column t: 2 values of 9999-12-31 23:59:59 read as such; the driver "
                                          "hands a timestamp 'infinity' over as the same value."))
                << run.err;
        }
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_dates"}));
    });
}

// ---- characters of CHAR(n) and VARCHAR(n) -------------------------------------------

// Drivers that count the characters of a VARCHAR(n) for its octet length:
// the host column holds n characters, on every source and road, and a copy
// creates a column that holds them too.
TEST(ReadsWhole, MultibyteTextFitsTheCharactersItsColumnDeclares) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [](const dsn_info& d) {
        const std::string charset = d.kind == source::mariadb ? " CHARSET utf8mb4" : "";
        std::vector<std::string> setup;
        if (d.kind == source::mariadb) setup.push_back("SET NAMES utf8mb4");
        setup.push_back("DROP TABLE IF EXISTS kst_rw_chars");
        setup.push_back("CREATE TABLE kst_rw_chars (k INT PRIMARY KEY, v VARCHAR(6), w VARCHAR(5), c CHAR(2))" + charset);
        setup.push_back("INSERT INTO kst_rw_chars VALUES (1, 'Zürich', '寿司セット', '😀😀'), (2, 'abc', 'x', 'ü')");
        ASSERT_TRUE(testenv::client_run(d, setup));
        const std::vector<std::string> want = {"1,Zürich,寿司セット,😀😀", "2,abc,x,ü"};
        for (const road& r : roads()) {
            SCOPED_TRACE(r.name);
            const split_result run = read_csv(d, "kst_rw_chars", r);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(data_lines(run.out), want);
            EXPECT_FALSE(mentions(run.err, "were cut")) << run.err;
        }
        // The copy's column holds what it is given, and reads back whole.
        if (SANITIZED) {
            ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_chars"}));
            return;
        }
        KST_REQUIRE_DSN(target, d.kind == source::sqlite ? source::pg_ansi : source::sqlite);
        const split_result copy =
            zor_test::run_zor_split("copy " + libname(d) + " kst_rw_chars " + libname(target) + " kst_rw_chars_copy --replace");
        ASSERT_EQ(copy.exit_code, 0) << copy.err;
        EXPECT_FALSE(mentions(copy.err, "were cut")) << copy.err;
        const split_result back = read_csv(target, "kst_rw_chars_copy", roads()[0]);
        EXPECT_EQ(data_lines(back.out), want) << back.err;
        ASSERT_TRUE(testenv::client_run(target, {"DROP TABLE kst_rw_chars_copy"}));
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_chars"}));
    });
}

// A CSV line's fields by their characters (UTF-8) and first character.
std::string field_shapes(const std::string& line) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t end = std::min(line.find(',', at), line.size());
        const std::string field = line.substr(at, end - at);
        size_t characters = 0;
        for (unsigned char ch : field) characters += (ch & 0xC0) != 0x80;
        size_t first = field.empty() ? 0 : 1;
        while (first < field.size() && (static_cast<unsigned char>(field[first]) & 0xC0) == 0x80) ++first;
        out += (out.empty() ? "" : " ") + std::to_string(characters) + "×" + field.substr(0, first);
        if (end >= line.size()) return out;
        at = end + 1;
    }
}

// Declared lengths on both sides of the length past which a driver
// describes a character column by its long type (psqlODBC's varchar past
// 255 is LONGVARCHAR), each filled to its length with 2-, 3- and 4-byte
// characters: every value arrives whole, as the client reads it.
TEST(ReadsWhole, FullColumnsOfMultibyteCharactersArriveWholeAtEveryDeclaredLength) {
    const std::vector<int> lengths = {255, 256, 300};
    const std::vector<std::string> characters = {"é", "€", "😀"};
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const dsn_info& d) {
        std::vector<std::string> setup;
        if (d.kind == source::mariadb) setup.push_back("SET NAMES utf8mb4");
        setup.push_back("DROP TABLE IF EXISTS kst_rw_full");
        std::string create = "CREATE TABLE kst_rw_full (k INT PRIMARY KEY";
        for (int n : lengths) create += ", v" + std::to_string(n) + " VARCHAR(" + std::to_string(n) + ")";
        setup.push_back(create + ")" + (d.kind == source::mariadb ? " CHARSET utf8mb4" : ""));
        std::vector<std::string> want;
        for (size_t k = 0; k < characters.size(); ++k) {
            std::string insert = "INSERT INTO kst_rw_full VALUES (" + std::to_string(k + 1);
            std::string line = std::to_string(k + 1);
            for (int n : lengths) {
                const std::string& ch = characters[k];
                insert += d.kind == source::sqlite
                              ? ", replace(printf('%." + std::to_string(n) + "c', 'x'), 'x', '" + ch + "')"
                              : ", REPEAT('" + ch + "', " + std::to_string(n) + ")";
                line += "," + repeated(ch, n);
            }
            setup.push_back(insert + ")");
            want.push_back(line);
        }
        ASSERT_TRUE(testenv::client_run(d, setup));
        const std::string characters_of = d.kind == source::sqlite ? "LENGTH" : "CHAR_LENGTH";
        ASSERT_EQ(testenv::client_rows(d, "SELECT k, " + characters_of + "(v300) FROM kst_rw_full ORDER BY k"),
                  (std::vector<std::string>{"1|300", "2|300", "3|300"}));
        for (const road& r : roads()) {
            SCOPED_TRACE(r.name);
            const split_result run = read_csv(d, "kst_rw_full", r);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            const std::vector<std::string> got = data_lines(run.out);
            ASSERT_EQ(got.size(), want.size()) << run.out;
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_TRUE(got[k] == want[k]) << "row " << k + 1 << ": " << field_shapes(got[k]) << " where the client has "
                                               << field_shapes(want[k]);
            EXPECT_FALSE(mentions(run.err, "were cut")) << run.err;
        }
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_full"}));
    });
}

// STRINGDATES=YES reads a datetime as its text, as long as the column's own
// size where that is more than the type list's: MariaDB's datetime(6) keeps
// its six fraction digits.
TEST(ReadsWhole, StringDatesKeepEveryFractionDigitTheColumnHolds) {
    testenv::for_each_source({source::mariadb, source::pg_ansi}, [](const dsn_info& d) {
        const std::string type = d.kind == source::mariadb ? "DATETIME(6)" : "TIMESTAMP(6)";
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE IF EXISTS kst_rw_sd",
                                            "CREATE TABLE kst_rw_sd (k INT PRIMARY KEY, t " + type + ")",
                                            "INSERT INTO kst_rw_sd VALUES (1, '2021-03-04 10:11:12.123456')"}));
        const std::vector<std::string> held = testenv::client_rows(d, "SELECT k, t FROM kst_rw_sd");
        ASSERT_EQ(held, std::vector<std::string>{"1|2021-03-04 10:11:12.123456"});
        const split_result run = zor_test::run_zor_split(
            "read " + shell_quoted(libname(d).substr(1, libname(d).size() - 2) + " STRINGDATES=YES") +
            " kst_rw_sd --csv");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "k,t\n1,2021-03-04 10:11:12.123456\n");
        EXPECT_FALSE(mentions(run.err, "were cut")) << run.err;
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_sd"}));
    });
}

// ---- statements outside the BMP ----------------------------------------------------

// A character outside the BMP in a pass-through query, a statement executed
// directly and a WHERE passed down: every driver gets the statement whole.
TEST(ReadsWhole, StatementsWithCharactersOutsideTheBmpReachEveryDriverWhole) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [](const dsn_info& d) {
        const std::string charset = d.kind == source::mariadb ? " CHARSET utf8mb4" : "";
        std::vector<std::string> setup;
        if (d.kind == source::mariadb) setup.push_back("SET NAMES utf8mb4");
        setup.push_back("DROP TABLE IF EXISTS kst_rw_sql");
        setup.push_back("CREATE TABLE kst_rw_sql (k INT PRIMARY KEY, s VARCHAR(20))" + charset);
        setup.push_back("INSERT INTO kst_rw_sql VALUES (1, 'plain')");
        ASSERT_TRUE(testenv::client_run(d, setup));

        const split_result query = zor_test::run_zor_split("sql " + libname(d) + " " +
                                                           shell_quoted("SELECT '😀 𝄞' AS x") + " --csv");
        EXPECT_EQ(query.exit_code, 0) << query.err;
        EXPECT_EQ(query.out, "x\n😀 𝄞\n") << query.err;

        const split_result insert = zor_test::run_zor_split(
            "sql " + libname(d) + " " + shell_quoted("INSERT INTO kst_rw_sql VALUES (2, '𝄞😀ü')"));
        EXPECT_EQ(insert.exit_code, 0) << insert.out << insert.err;
        const std::string select = d.kind == source::mariadb ? "SELECT HEX(s) FROM kst_rw_sql WHERE k = 2"
                                   : d.kind == source::sqlite ? "SELECT hex(s) FROM kst_rw_sql WHERE k = 2"
                                                              : "SELECT upper(encode(convert_to(s, 'UTF8'), 'hex')) "
                                                                "FROM kst_rw_sql WHERE k = 2";
        EXPECT_EQ(testenv::client_rows(d, select), std::vector<std::string>{"F09D849EF09F9880C3BC"});

        const split_result where = zor_test::run_zor_split("read " + libname(d) + " kst_rw_sql --csv --where " +
                                                           shell_quoted("s = '𝄞😀ü'"));
        EXPECT_EQ(where.exit_code, 0) << where.err;
        EXPECT_EQ(where.out, "k,s\n2,𝄞😀ü\n") << where.err;
        ASSERT_TRUE(testenv::client_run(d, {"DROP TABLE kst_rw_sql"}));
    });
}

}  // namespace

// The rows and columns a key or a name reaches: every road of zor (update
// --key, read --keys, --where, delete) finds the same rows for the same
// value and the column spelled as named, and an update's values reach the
// data source as the write sends them. The data source's client is the
// oracle: it writes the tables and reads them back whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/native_client.h"
#include "tests/support/test_dsn.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

std::string libname(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return "'" + text + "'";
}

std::string write_csv(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(::getpid()) + ".csv";
    std::ofstream(path) << text;
    return path;
}

// The rows of the query as the client prints them: values joined by '|',
// NULL as <null>.
std::string client_rows(const testenv::dsn_info& d, const std::string& query) {
    const testenv::client_answer a = testenv::client_run(d, query);
    EXPECT_TRUE(a.ok) << a.error;
    std::string out;
    for (const testenv::client_row& row : a.rows) {
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].value_or("<null>");
        out += "\n";
    }
    return out;
}

void make(const testenv::dsn_info& d, const std::string& sql) {
    const testenv::client_answer a = testenv::client_run(d, sql);
    ASSERT_TRUE(a.ok) << a.error;
}

// PostgreSQL's "A" and "a": each road reaches the column spelled as named,
// and a name that matches two columns only ignoring case is refused before
// anything changes.
TEST(ZorKeyEquality, ANameReachesTheColumnSpelledSo) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    make(d, "DROP TABLE IF EXISTS kst_l6n; CREATE TABLE kst_l6n (id int, \"A\" int, \"a\" int, \"Ab\" int, \"aB\" int);"
            "INSERT INTO kst_l6n VALUES (1, 100, 200, 0, 0), (2, 101, 201, 0, 0);");
    const std::string table = " kst_l6n ";
    const std::string all = "SELECT id, \"A\", \"a\" FROM kst_l6n ORDER BY id";
    auto r = run_zor_split("update " + libname(d) + table + "--key id " + write_csv("l6n", "id,a\n2,999\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(client_rows(d, all), "1|100|200\n2|101|999\n");
    r = run_zor_split("read --csv " + libname(d) + table + "--where \"a = 999\"");
    EXPECT_EQ(r.out, "id,A,a,Ab,aB\n2,101,999,0,0\n") << r.err;
    r = run_zor_split("read --csv " + libname(d) + table + "--keys " + write_csv("l6n_keys", "a\n200\n"));
    EXPECT_EQ(r.out, "id,A,a,Ab,aB\n1,100,200,0,0\n") << r.err;
    r = run_zor_split("delete " + libname(d) + table + "--where \"a = 999\"");
    EXPECT_EQ(r.out, "1 row deleted\n") << r.err;
    EXPECT_EQ(client_rows(d, all), "1|100|200\n");

    // "Ab" and "aB": ab names neither.
    r = run_zor_split("update " + libname(d) + table + "--key id " + write_csv("l6n_amb", "id,ab\n1,5\n"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("the name ab matches several columns"), std::string::npos) << r.err;
    r = run_zor_split("delete " + libname(d) + table + "--where \"ab = 0\"");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("names more than one column"), std::string::npos) << r.err;
    EXPECT_EQ(client_rows(d, "SELECT id, \"Ab\", \"aB\" FROM kst_l6n"), "1|0|0\n");
    make(d, "DROP TABLE kst_l6n;");
}

// Near-duplicates under a collation that finds them equal: read --keys
// keeps only the rows holding the key's bytes, as --where and update do; a
// key file's header "x " reaches the column "x ", not "x".
TEST(ZorKeyEquality, KeyedReadFindsWhatWhereAndUpdateFind) {
    struct collated {
        source kind;
        const char* column;  // the type of word, with its collation
    };
    const collated cases[] = {
        {source::mariadb, "VARCHAR(20) COLLATE utf8mb4_general_ci"},
        {source::pg_ansi, "citext"},
        {source::sqlite, "VARCHAR(20) COLLATE NOCASE"},
    };
    for (const collated& c : cases) {
        testenv::for_each_source({c.kind}, [&](const testenv::dsn_info& d) {
            SCOPED_TRACE(c.column);
            if (d.kind == source::pg_ansi) make(d, "CREATE EXTENSION IF NOT EXISTS citext;");
            // MariaDB takes no name that ends in a blank.
            const bool blank_name = d.kind != source::mariadb;
            const std::string head = blank_name ? "word,n,x,x \n" : "word,n,x,y\n";
            make(d, std::string("DROP TABLE IF EXISTS kst_keq; CREATE TABLE kst_keq (word ") + c.column +
                        ", n int, x varchar(4), " + (blank_name ? "\"x \"" : "y") + " varchar(4));"
                        "INSERT INTO kst_keq VALUES ('Apple', 1, 'p1', 'q1'), ('apple', 2, 'p2', 'q2'),"
                        " ('\xC3\x89tude', 3, 'p2', 'p1'), ('\xC3\xA9tude', 4, 'q2', 'p2');");
            const std::string lib = libname(d);
            auto r = run_zor_split("read --csv " + lib + " kst_keq --keys " +
                                   write_csv("keq", "word\napple\n\xC3\xA9tude\n"));
            const std::string keyed = r.out;
            EXPECT_EQ(keyed, head + "apple,2,p2,q2\n\xC3\xA9tude,4,q2,p2\n") << r.err;
            r = run_zor_split("read --csv " + lib + " kst_keq --where \"word in ('apple', '\xC3\xA9tude')\"");
            EXPECT_EQ(r.out, keyed) << r.err;
            if (blank_name) {
                r = run_zor_split("read --csv " + lib + " kst_keq --keys " + write_csv("keq_x", "x \np1\n"));
                EXPECT_EQ(r.out, head + "\xC3\x89tude,3,p2,p1\n") << r.err;
            }

            r = run_zor_split("update " + lib + " kst_keq --key word " +
                              write_csv("keq_upd", "word,n\napple,20\n\xC3\xA9tude,40\n"));
            EXPECT_EQ(r.out, "2 rows updated\n") << r.err;
            r = run_zor_split("delete " + lib + " kst_keq --where \"word = 'Apple'\"");
            EXPECT_EQ(r.out, "1 row deleted\n") << r.err;
            EXPECT_EQ(client_rows(d, "SELECT n FROM kst_keq ORDER BY n"), "3\n20\n40\n");
            make(d, "DROP TABLE kst_keq;");
        });
    }
}

// A key of a PostgreSQL numeric goes as its text: bound as a double, the
// server would cast every value of the column to one, which fails past a
// double's range.
TEST(ZorKeyEquality, ANumericKeyFindsItsRowBesideValuesPastADouble) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    make(d, "DROP TABLE IF EXISTS kst_knum; CREATE TABLE kst_knum (id int, n numeric);"
            "INSERT INTO kst_knum VALUES (1, 0.5), (2, 1e400), (3, 2.25);");
    const auto r = run_zor_split("read --csv " + libname(d) + " kst_knum --keys " +
                                 write_csv("knum", "n\n0.5\n2.25\n"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "id,n\n1,0.5\n3,2.25\n") << r.err;
    make(d, "DROP TABLE kst_knum;");
}

// A PostgreSQL uuid reads as psql prints it (psqlODBC writes it in upper
// case), row by row and in blocks, so the client's text finds it on every road.
TEST(ZorKeyEquality, AUuidReadsAsTheClientPrintsIt) {
    KST_REQUIRE_DSN(d, source::pg_ansi);
    make(d, "DROP TABLE IF EXISTS kst_kuu; CREATE TABLE kst_kuu (id int, u uuid);"
            "INSERT INTO kst_kuu VALUES (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'), (2, NULL);");
    const std::string printed = client_rows(d, "SELECT u FROM kst_kuu WHERE id = 1");
    ASSERT_EQ(printed, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\n");
    const std::string u = printed.substr(0, printed.size() - 1);
    const std::string row = "id,u\n1," + u + "\n";
    for (const char* options : {"", " READBUFF=1", " READBUFF=100"}) {
        SCOPED_TRACE(options);
        const std::string lib = "'DB=" + d.dsn + (d.uid.empty() ? "" : " UID=" + d.uid + " PWD=\"" + d.pwd + "\"") +
                                options + "'";
        auto r = run_zor_split("read --csv " + lib + " kst_kuu --where \"u = '" + u + "'\"");
        EXPECT_EQ(r.out, row) << r.err;
        r = run_zor_split("read --csv " + lib + " kst_kuu --keys " + write_csv("kuu", "u\n" + u + "\n"));
        EXPECT_EQ(r.out, row) << r.err;
    }
    const auto r = run_zor_split("update " + libname(d) + " kst_kuu --key u " + write_csv("kuu_upd", "u,id\n" + u + ",5\n"));
    EXPECT_EQ(r.out, "1 row updated\n") << r.err;
    EXPECT_EQ(client_rows(d, "SELECT id FROM kst_kuu ORDER BY id"), "2\n5\n");
    make(d, "DROP TABLE kst_kuu;");
}

// The update's values as the write sends them: a fraction into an integer
// column rounded half away from zero (and counted), a binary value of its
// own length, an unsigned BIGINT's whole range, a date past what the
// driver writes refused naming its column.
TEST(ZorKeyEquality, AnUpdateConvertsValuesAsTheWriteDoes) {
    struct source_types {
        source kind;
        const char* binary;
        const char* read_back;  // the query of n and the binary value's length and hex
    };
    const source_types sources[] = {
        {source::sqlite, "BLOB", "SELECT id, n, length(b), hex(b) FROM kst_conv ORDER BY id"},
        {source::pg_ansi, "bytea", "SELECT id, n, length(b), upper(encode(b, 'hex')) FROM kst_conv ORDER BY id"},
        {source::mariadb, "VARBINARY(8)", "SELECT id, n, length(b), hex(b) FROM kst_conv ORDER BY id"},
    };
    for (const source_types& s : sources) {
        testenv::for_each_source({s.kind}, [&](const testenv::dsn_info& d) {
            // The engine's own statement changes the row, found by its row
            // id or key, or (a MariaDB MyISAM table without a key) by every
            // value as read.
            const std::vector<std::string> tails =
                d.kind == source::mariadb ? std::vector<std::string>{"PRIMARY KEY", " ENGINE=MyISAM"}
                                          : std::vector<std::string>{"PRIMARY KEY"};
            for (const std::string& tail : tails) {
                SCOPED_TRACE(tail);
                const bool keyed = tail == "PRIMARY KEY";
                make(d, "DROP TABLE IF EXISTS kst_conv; CREATE TABLE kst_conv (id int" + (keyed ? " " + tail : "") +
                            ", n int, b " + s.binary + ")" + (keyed ? "" : tail) +
                            "; INSERT INTO kst_conv VALUES (1, 0, NULL), (2, 0, NULL);");
                const auto r = run_zor_split("update " + libname(d) + " kst_conv --key id " +
                                             write_csv("conv", "id,n,b\n1,2.5,0102\n2,-2.5,00ff20\n"));
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_NE(r.err.find("2 values of column n rounded to whole numbers"), std::string::npos) << r.err;
                // The host holds a binary value padded with blanks: a last 0x20 byte is one of them.
                EXPECT_EQ(client_rows(d, s.read_back), "1|3|2|0102\n2|-3|2|00FF\n");
            }
            make(d, "DROP TABLE kst_conv;");
        });
    }

    KST_REQUIRE_DSN(m, source::mariadb);
    for (const char* tail : {" PRIMARY KEY", ""}) {
        SCOPED_TRACE(tail);
        make(m, std::string("DROP TABLE IF EXISTS kst_conv; CREATE TABLE kst_conv (id int") + tail +
                    ", u bigint unsigned, d date, t datetime(6)) ENGINE=MyISAM;"
                    "INSERT INTO kst_conv VALUES (1, 1, '2020-01-01', '2020-01-01 00:00:00'),"
                    " (2, 2, '2020-01-01', '2020-01-01 00:00:00');");
        auto r = run_zor_split("update " + libname(m) + " kst_conv --key id " +
                               write_csv("conv_u", "id,u\n1,1e19\n2,9223372036854775808\n"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        for (const char* past : {"id,d\n2,12000-06-01\n", "id,t\n2,15000-01-01T00:00:00\n"}) {
            r = run_zor_split("update " + libname(m) + " kst_conv --key id " + write_csv("conv_d", past));
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("lies outside the range of its type"), std::string::npos) << r.err;
        }
        EXPECT_EQ(client_rows(m, "SELECT id, u, d, t FROM kst_conv ORDER BY id"),
                  "1|10000000000000000000|2020-01-01|2020-01-01 00:00:00.000000\n"
                  "2|9223372036854775808|2020-01-01|2020-01-01 00:00:00.000000\n");
    }
    make(m, "DROP TABLE kst_conv;");
}

// A field its column cannot take is refused before the first change: a
// MyISAM table, which cannot roll back, keeps every row as it was.
TEST(ZorKeyEquality, EveryFieldIsJudgedBeforeTheFirstChange) {
    KST_REQUIRE_DSN(d, source::mariadb);
    const char* const bad[] = {"d\n3,notadate", "n\n3,0x10", "s\n3,sixteen bytes..."};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        make(d, "DROP TABLE IF EXISTS kst_judge; CREATE TABLE kst_judge (id int, d date, n int, s varchar(3))"
                " ENGINE=MyISAM; INSERT INTO kst_judge VALUES (1, '2020-01-01', 1, 'a'), (3, '2020-01-03', 3, 'c');");
        const std::string text(line);
        const std::string column = text.substr(0, 1);
        const std::string good = column == "d" ? "1,2021-01-01" : column == "n" ? "1,7" : "1,b";
        const auto r = run_zor_split("update " + libname(d) + " kst_judge --key id " +
                                     write_csv("judge", "id," + column + "\n" + good + "\n" + text.substr(2) + "\n"));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("CSV line 3 (id 3)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
        EXPECT_EQ(client_rows(d, "SELECT id, d, n, s FROM kst_judge ORDER BY id"), "1|2020-01-01|1|a\n3|2020-01-03|3|c\n");
    }
    make(d, "DROP TABLE kst_judge;");
}

}  // namespace

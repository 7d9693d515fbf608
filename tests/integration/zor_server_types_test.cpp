// Types whose driver describes them as something else are read, copied,
// compared and partitioned as their server holds them, checked with the
// server's own client: PostgreSQL's bit(n) and varbit as their text of 0s and
// 1s (psqlODBC describes bit(5) as SQL_BIT), oid as an unsigned number past
// 2^31 that no threaded read partitions by; integers written to SQLite as
// integers; a CSV column of decimals created as a numeric of its scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;
using zor_test::run_zor_split;

std::string lib(const testenv::dsn_info& d) { return "'" + readroad::libname_options(d) + "'"; }

std::string csv_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

// The CSV rows zor read prints after its header.
std::vector<std::string> csv_rows(const std::string& out) {
    std::vector<std::string> rows;
    size_t at = out.find('\n');
    while (at != std::string::npos && at + 1 < out.size()) {
        const size_t end = out.find('\n', at + 1);
        rows.push_back(out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    return rows;
}

constexpr const char* k_bits_table = "zst_bits";

void make_bits_table(const testenv::dsn_info& pg) {
    ASSERT_TRUE(testenv::client_run(
        pg, {std::string("DROP TABLE IF EXISTS ") + k_bits_table,
             std::string("CREATE TABLE ") + k_bits_table +
                 " (id int not null, b1 bit(1), b5 bit(5), b6 bit(6), b300 bit(300), v5 varbit(5), v varbit, "
                 "o oid not null)",
             std::string("INSERT INTO ") + k_bits_table + " VALUES " +
                 "(1, B'1', B'00000', B'100000', repeat('1', 300)::bit(300), B'11111', B'1010101010', 4000000000), "
                 "(2, B'0', B'10000', B'000001', repeat('0', 300)::bit(300), B'0', B'', 7), "
                 "(3, B'1', B'01111', B'111111', repeat('01', 150)::bit(300), B'101', B'1', 2147483648)"}));
}

// Each bit string and oid column as psql shows it.
std::vector<std::string> client_bits(const testenv::dsn_info& d, const std::string& table) {
    return testenv::client_rows(d, "SELECT id || ',' || b1 || ',' || b5 || ',' || b6 || ',' || b300 || ',' || v5 || ',' || "
                                   "v || ',' || o FROM " + table + " ORDER BY id");
}

TEST(ZorServerTypes, PostgresqlBitStringsAndOidsReadAsPsqlShowsThem) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    make_bits_table(pg);
    const std::vector<std::string> want = client_bits(pg, k_bits_table);
    ASSERT_EQ(want.size(), 3u);
    testenv::for_each_source({source::pg_ansi, source::pg_unicode}, [&](const testenv::dsn_info& d) {
        const auto out =
            run_zor_split("read " + lib(d) + " " + k_bits_table + " --csv --where 'id > 0'");
        ASSERT_EQ(out.exit_code, 0) << out.err;
        EXPECT_EQ(out.err, "");  // nothing cut
        EXPECT_EQ(csv_rows(out.out), want);
        // A statement's own bit string, described alike.
        const auto sql = run_zor_split("sql " + lib(d) + " \"select B'10101'::bit(5) as b, 4294967295::oid as o\" --csv");
        ASSERT_EQ(sql.exit_code, 0) << sql.err;
        EXPECT_EQ(sql.out, "b,o\n10101,4294967295\n");
    });
}

TEST(ZorServerTypes, PostgresqlBitStringsAndOidsCopyAsPsqlShowsThem) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    make_bits_table(pg);
    const std::vector<std::string> want = client_bits(pg, k_bits_table);
    testenv::for_each_source({source::pg_unicode, source::mariadb, source::sqlite}, [&](const testenv::dsn_info& d) {
        const std::string to = "zst_bits_to";
        testenv::client_run(d, {"DROP TABLE IF EXISTS " + to});
        const auto out = run_zor_split("copy " + lib(pg) + " " + k_bits_table + " " + lib(d) + " " + to);
        ASSERT_EQ(out.exit_code, 0) << out.err;
        const std::string cat = d.kind == source::mariadb ? "CONCAT_WS(',', id, b1, b5, b6, b300, v5, COALESCE(v, ''), o)"
                                                          : "id || ',' || b1 || ',' || b5 || ',' || b6 || ',' || b300 || "
                                                            "',' || v5 || ',' || coalesce(v, '') || ',' || o";
        EXPECT_EQ(testenv::client_rows(d, "SELECT " + cat + " FROM " + to + " ORDER BY id"), want);
        testenv::client_run(d, {"DROP TABLE " + to});
    });
}

// A comparison the server's type answers otherwise than the host, or not at
// all (money > integer, xml = unknown, a bit or inet or uuid refusing the
// text), stays with the host and selects what the host selects.
TEST(ZorServerTypes, PostgresqlComparisonsOfTypesTheServerComparesApartStayWithTheHost) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(
        pg, {"DROP TABLE IF EXISTS zst_cmp", "DROP TYPE IF EXISTS zst_mood",
             "CREATE TYPE zst_mood AS ENUM ('ok', 'meh')",
             "CREATE TABLE zst_cmp (id int, b5 bit(5), b6 bit(6), v varbit, u uuid, i inet, x xml, m money, "
             "e zst_mood, j jsonb, r int4range)",
             "INSERT INTO zst_cmp VALUES "
             "(1, B'00000', B'100000', B'1010', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '10.0.0.1', '<a>b</a>', 12.34, "
             "'ok', '{\"a\": 1}', '[1,2)'), "
             "(2, B'10000', B'000001', B'', NULL, '::1', '<c/>', -0.01, 'meh', '[]', 'empty'), "
             "(3, B'01111', B'111111', B'1', NULL, '192.168.0.0/16', NULL, 0, NULL, NULL, NULL)"}));
    struct where_case {
        const char* where;
        std::vector<std::string> ids;
    };
    const where_case cases[] = {
        {"m > 0", {"1"}},
        {"m = 12.34 or m in (1, 2)", {"1"}},
        {"m between -1 and 0", {"2", "3"}},
        {"b5 = '10000'", {"2"}},
        {"b5 = 'abc' or v = 'x'", {}},
        {"i = '10.0.0.1'", {"1"}},
        {"i = 'abc'", {}},
        {"x = '<a>b</a>'", {"1"}},
        {"u = 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", {"1"}},
        {"u = 'abc'", {}},
        {"not (b6 = '000001')", {"1", "3"}},
        {"e in ('ok', 'bad')", {"1"}},
        {"j = '[]' or r = 'empty'", {"2"}},
        {"j = 'x' or r = 'x'", {}},
    };
    for (const where_case& k : cases) {
        const auto out = run_zor_split("read " + lib(pg) + " zst_cmp --csv --where " + zor_test::shell_quoted(k.where));
        ASSERT_EQ(out.exit_code, 0) << k.where << ": " << out.err;
        std::vector<std::string> ids;
        for (const std::string& row : csv_rows(out.out)) ids.push_back(row.substr(0, row.find(',')));
        EXPECT_EQ(ids, k.ids) << k.where;
    }
}

// psqlODBC describes oid as INTEGER: the partition of a threaded read is
// never mod(oid, n), which the server does not have.
TEST(ZorServerTypes, PostgresqlThreadedReadOfAnOidTableReadsEveryRow) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(pg, {"DROP TABLE IF EXISTS zst_po", "CREATE TABLE zst_po (o oid not null, v int)",
                                         "INSERT INTO zst_po SELECT g, g FROM generate_series(1, 10) g"}));
    const auto out = run_zor_split("read " + lib(pg) + " zst_po --csv --threads 2");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(csv_rows(out.out).size(), 10u);
}

// SQLite keeps a double bound to an INTEGER column a REAL past what it
// converts: 64-bit integers go as integers, and one past 64 bits fails its
// row as on the other sources.
TEST(ZorServerTypes, SqliteIntegersAreWrittenAndCopiedAsIntegers) {
    KST_REQUIRE_DSN(lite, source::sqlite);
    const std::string file = csv_file("zst_big.csv", "id,a\n1,-9223372036854775808\n2,4611686018427387904\n3,-4611686018427387904\n");
    testenv::client_run(lite, {"DROP TABLE IF EXISTS zst_big"});
    auto out = run_zor_split("write " + lib(lite) + " zst_big '" + file + "'");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(testenv::client_rows(lite, "SELECT a || ' ' || typeof(a) FROM zst_big ORDER BY id"),
              (std::vector<std::string>{"-9223372036854775808 integer", "4611686018427387904 integer",
                                        "-4611686018427387904 integer"}));

    KST_REQUIRE_DSN(pg, source::pg_ansi);
    ASSERT_TRUE(testenv::client_run(pg, {"DROP TABLE IF EXISTS zst_pgbig", "CREATE TABLE zst_pgbig (id int, a bigint)",
                                         "INSERT INTO zst_pgbig VALUES (1, -9223372036854775808), (2, 9007199254740993)"}));
    testenv::client_run(lite, {"DROP TABLE IF EXISTS zst_pgbig"});
    out = run_zor_split("copy " + lib(pg) + " zst_pgbig " + lib(lite) + " zst_pgbig");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(testenv::client_rows(lite, "SELECT a || ' ' || typeof(a) FROM zst_pgbig ORDER BY id"),
              (std::vector<std::string>{"-9223372036854775808 integer", "9007199254740992 integer"}));

    // 2^63 - 1, read as its nearest double 2^63, arrives whole; BIGINT
    // UNSIGNED 2^64 - 1 is past what a 64-bit integer holds.
    ASSERT_TRUE(testenv::client_run(pg, {"INSERT INTO zst_pgbig VALUES (3, 9223372036854775807)"}));
    testenv::client_run(lite, {"DROP TABLE IF EXISTS zst_pgbig"});
    out = run_zor_split("copy " + lib(pg) + " zst_pgbig " + lib(lite) + " zst_pgbig");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(testenv::client_rows(lite, "SELECT a || ' ' || typeof(a) FROM zst_pgbig WHERE id = 3"),
              (std::vector<std::string>{"9223372036854775807 integer"}));
    KST_REQUIRE_DSN(maria, source::mariadb);
    ASSERT_TRUE(testenv::client_run(maria, {"DROP TABLE IF EXISTS zst_ubig", "CREATE TABLE zst_ubig (u BIGINT UNSIGNED)",
                                            "INSERT INTO zst_ubig VALUES (5), (18446744073709551615)"}));
    testenv::client_run(lite, {"DROP TABLE IF EXISTS zst_ubig"});
    out = run_zor_split("copy " + lib(maria) + " zst_ubig " + lib(lite) + " zst_ubig");
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_NE(out.err.find("The value of column u lies outside the range of its type."), std::string::npos) << out.err;
    testenv::client_run(lite, {"DROP TABLE IF EXISTS zst_big", "DROP TABLE IF EXISTS zst_pgbig", "DROP TABLE IF EXISTS zst_ubig"});
}

// A column of decimals becomes a numeric of its precision and scale on
// PostgreSQL as on MariaDB, however many decimals it has.
TEST(ZorServerTypes, CsvDecimalsBecomeNumericsOfTheirScale) {
    KST_REQUIRE_DSN(pg, source::pg_ansi);
    const std::string file = csv_file("zst_dec.csv", "a,b\n0.1234567,-11.123456789012\n1.5,2\n");
    testenv::client_run(pg, {"DROP TABLE IF EXISTS zst_dec"});
    const auto out = run_zor_split("write " + lib(pg) + " zst_dec '" + file + "'");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(testenv::client_rows(pg, "SELECT data_type || ' ' || numeric_scale FROM information_schema.columns "
                                       "WHERE table_name = 'zst_dec' ORDER BY column_name"),
              (std::vector<std::string>{"numeric 7", "numeric 12"}));
    EXPECT_EQ(testenv::client_rows(pg, "SELECT a::text || ' ' || b::text FROM zst_dec ORDER BY a"),
              (std::vector<std::string>{"0.1234567 -11.123456789012", "1.5000000 2.000000000000"}));
    testenv::client_run(pg, {"DROP TABLE zst_dec"});
}

}  // namespace

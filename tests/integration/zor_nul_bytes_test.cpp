// A NUL byte inside a text is one of its bytes: a MariaDB VARCHAR, TEXT or
// CHAR holding one reads whole, to the length the driver gives, on every
// road, as the mariadb client holds it. The texts come from a seeded
// generator (its seed is printed on failure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tools/zor/csv.h"

namespace {

using testenv::dsn_info;
using testenv::source;

// Turns each byte into two uppercase hex digits, high nibble first, so byte 44 becomes "2C" and a
// NUL becomes "00". Uppercase is what the client's HEX() returns, so the two can be compared as
// strings.
std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

// Up to `most` characters, NULs among them, in UTF-8.
std::string text_with_nuls(std::mt19937_64& rng, int most) {
    static const char* pieces[] = {"a", "", "\xc3\xa9", "\xe5\xaf\xbf", " ", "\t", ","};
    std::string out;
    // n falls in 1..most: with most = 10, rng() % 10 gives 0..9, so n is 1..10. Since the "" piece
    // adds nothing, n caps the characters, which keeps each text within VARCHAR(10) and CHAR(5).
    const int n = 1 + static_cast<int>(rng() % static_cast<uint64_t>(most));
    for (int k = 0; k < n; ++k) {
        // A p below 3 gives a NUL (three chances in ten). A p from 3 to 9 gives pieces[p % 7],
        // which is 3, 4, 5, 6, 0, 1, 2, so each of the seven pieces is picked once.
        const uint64_t p = rng() % 10;
        if (p < 3) out += '\0';
        else out += pieces[p % 7];
    }
    return out;
}

TEST(ZorNulBytes, ANulInsideAMariadbTextReadsAsOneOfItsBytesOnEveryRoad) {
    testenv::for_each_source({source::mariadb}, [&](const dsn_info& d) {
        const char* given = std::getenv("KESTRION_TEST_SEED");
        // An unset or empty variable draws a fresh seed. Otherwise the text is read as a decimal
        // number, so a failed run can be repeated.
        const uint64_t seed = given && *given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
        // Every failure below prints the seed in use.
        SCOPED_TRACE("KESTRION_TEST_SEED=" + std::to_string(seed));
        std::mt19937_64 rng(seed);
        const std::string table = "zor_nul_bytes";
        std::vector<std::string> script = {"DROP TABLE IF EXISTS " + table,
                                           "CREATE TABLE " + table + " (id INT PRIMARY KEY, v VARCHAR(10), t TEXT, "
                                                                     "c CHAR(5)) CHARACTER SET utf8mb4"};
        constexpr int ROWS = 40;
        for (int id = 1; id <= ROWS; ++id) {
            std::string values = std::to_string(id);
            for (int most : {10, 30, 5})
                values += ", CONVERT(UNHEX('" + hex_of(text_with_nuls(rng, most)) + "') USING utf8mb4)";
            script.push_back("INSERT INTO " + table + " VALUES (" + values + ")");
        }
        ASSERT_TRUE(testenv::client_run(d, script));
        // The client's bytes of each value, without the blanks the host does
        // not keep at the end; NULL and empty text are alike in the host.
        std::vector<std::string> want;
        for (const std::string& row :
             testenv::client_rows(d, "SELECT id, HEX(v), HEX(t), HEX(c) FROM " + table + " ORDER BY id")) {
            std::vector<std::string> f;
            // The last field has no '|' after it. find returns npos, substr takes the rest, and
            // the loop stops.
            for (size_t from = 0, bar;; from = bar + 1) {
                bar = row.find('|', from);
                f.push_back(row.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
            }
            ASSERT_EQ(f.size(), 4u) << row;
            std::string line = f[0];
            for (size_t k = 1; k < 4; ++k) {
                // A NULL and an empty text both become "", as the host reads them.
                std::string hex = f[k] == testenv::CLIENT_NULL ? "" : f[k];
                while (hex.size() >= 2 && hex.ends_with("20")) hex.resize(hex.size() - 2);
                line += "|" + hex;
            }
            want.push_back(line);
        }
        ASSERT_EQ(want.size(), static_cast<size_t>(ROWS));

        // Each road must give the same bytes.
        for (const std::string road : {"'READBUFF=0'", "'READBUFF=3'", "--threads 2"}) {
            SCOPED_TRACE(road);
            const auto r = zor_test::run_zor_split("read " + zor_test::libname(d) + " " + table + " " + road + " --csv");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // A value read short or cut would show as a warning here, which the test does not
            // allow.
            EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
            csv_table got;
            std::string error;
            ASSERT_TRUE(csv_parse(r.out, &got, &error)) << error;
            ASSERT_EQ(got.size(), static_cast<size_t>(ROWS));
            std::vector<std::string> lines(ROWS);
            for (size_t row = 0; row < got.size(); ++row) {
                // Rows may arrive in any order (threads), so each is placed by its id rather than
                // by its position.
                const int id = std::stoi(std::string(got.field(row, 0)));
                // Checked before id - 1 indexes lines.
                ASSERT_TRUE(id >= 1 && id <= ROWS);
                std::string line = std::to_string(id);
                // An empty CSV field gives an empty hex string, which matches a NULL or empty
                // value in want.
                for (size_t k = 1; k <= 3; ++k) line += "|" + hex_of(std::string(got.field(row, k)));
                lines[static_cast<size_t>(id - 1)] = line;
            }
            EXPECT_EQ(lines, want);
        }
        // A copy writes every byte too (PostgreSQL's text holds no NUL).
        for (const source target : {source::sqlite, source::mariadb}) {
            // A target source not set up in this environment is skipped.
            const std::optional<dsn_info> to = testenv::find(target);
            if (!to) continue;
            SCOPED_TRACE("copy to " + to->name);
            const std::string copy = "zor_nul_bytes_at";
            // --replace lets the copy overwrite a table left by an earlier run.
            const auto r = zor_test::run_zor_split("copy " + zor_test::libname(d) + " " + table + " " +
                                                   zor_test::libname(*to) + " " + copy + " --replace");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            std::vector<std::string> copied;
            for (const std::string& row :
                 testenv::client_rows(*to, "SELECT id, HEX(v), HEX(t), HEX(c) FROM " + copy + " ORDER BY id")) {
                std::string line = row;
                // Every NULL marker in the row is removed, so NULL compares as empty. Trailing
                // blanks are not stripped here, so the copy must match want as it stands.
                for (size_t at; (at = line.find(testenv::CLIENT_NULL)) != std::string::npos;)
                    line.erase(at, std::string(testenv::CLIENT_NULL).size());
                copied.push_back(line);
            }
            EXPECT_EQ(copied, want);
            // The copy is dropped after each target.
            testenv::client_run(*to, {"DROP TABLE " + copy});
        }
        testenv::client_run(d, {"DROP TABLE " + table});
    });
}

}  // namespace

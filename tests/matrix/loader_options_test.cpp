// Seeded combinations of what a user may set for each bulk loader
// (delimiters, escapes, quoting, compression, file counts, pipe or file,
// hints), each loading a seeded CSV of values that hold those very
// characters into PostgreSQL: a combination either stores exactly the rows
// the plain write stores (psql reads both), or fails with a message that
// names one of its options and the line, the table dropped.
// KESTRION_LOADER_SEED and KESTRION_LOADER_COUNT (combinations per loader)
// choose another run; a failure names its seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/matrix/loader_roads.h"
#include "tests/support/hostile_values.h"
#include "tests/support/source_client.h"

namespace {

namespace fs = std::filesystem;
using testenv::loaders::road;

constexpr int DEFAULT_COUNT = 10;
constexpr int ROWS = 24;

uint64_t setting(const char* name, uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

// One option and the values a user may give it.
struct option_choice {
    const char* name;
    std::vector<std::string> values;  // "" leaves the option out
};

// What each loader reads of the user's options.
std::vector<option_choice> choices_of(road r) {
    const std::vector<std::string> delimiters{"", "'|'", "','", "';'", "'#'", "'~'", "'-'", "':'", "'.'", "' '",
                                              "'0'", "'||'", "'\\174'", "'\\t'", "'\"'", "'\\'"};
    switch (r) {
    case road::bulk_copy:
        // zor gives the bulk copy no BL_ option (they need BULKLOAD=YES,
        // which only the Synapse loader takes): its array size alone.
        return {{"INSERTBUFF", {"", "1", "7", "1000"}}};
    case road::external_pipe:
    case road::external_file:
        return {{"BL_DELIMITER", delimiters}};
    case road::staged:
        return {{"BL_DELIMITER", delimiters},
                {"BL_USE_ESCAPE", {"", "YES", "NO"}},
                {"BL_COMPRESS", {"", "YES", "NO"}},
                {"BL_NUM_DATAFILES", {"", "1", "2", "3", "7"}},
                {"BL_MAXERRORS", {"", "0", "3"}},
                {"BL_OPTIONS", {"", "\"file_type='CSV', fieldterminator='0x07', rowterminator='0x0A'\"",
                                "\"file_type='CSV', fieldterminator=';', rowterminator='0x0A'\""}}};
    default: return {};
    }
}

// A seeded CSV: numbers with fractions and signs, dates, datetimes with
// fractions, and texts of the characters the options name.
std::string generated_csv(std::mt19937_64& rng) {
    static const char* pieces[] = {"a", "Z", "7", ",", "|", ";", "#", "~", "-", ":", ".", " x", "0", "\"", "\\",
                                   "\t", "\n", "\r\n", "\x07", "\xc3\xa9", "\xe2\x82\xac", "'", "\\N", "NULL"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    std::string out = "id,n,d,ts,s,t\n";
    for (int i = 1; i <= ROWS; ++i) {
        std::string s, t;
        for (int k = pick(6); k > 0; --k) s += pieces[pick(static_cast<int>(std::size(pieces)))];
        for (int k = pick(3); k > 0; --k) t += pieces[pick(static_cast<int>(std::size(pieces)))];
        auto quoted = [](const std::string& v) {
            std::string q = "\"";
            for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        };
        char n[40], d[48], ts[96];  // room for any int the format may be given
        std::snprintf(n, sizeof n, "%s%d.%02d", pick(2) ? "-" : "", pick(100000), pick(100));
        std::snprintf(d, sizeof d, "%04d-%02d-%02d", 1900 + pick(200), 1 + pick(12), 1 + pick(28));
        std::snprintf(ts, sizeof ts, "%04d-%02d-%02dT%02d:%02d:%02d.%06d", 1950 + pick(100), 1 + pick(12), 1 + pick(28),
                      pick(24), pick(60), pick(60), pick(1000000));
        out += std::to_string(i) + "," + (pick(8) ? n : "") + "," + d + "," + ts + "," + (s.empty() ? "" : quoted(s)) +
               "," + (t.empty() ? "" : quoted(t)) + "\n";
    }
    return out;
}

bool table_exists(const testenv::dsn_info& pg, const std::string& table) {
    return !testenv::client_rows(pg, "SELECT 1 FROM pg_tables WHERE tablename = '" + table + "'").empty();
}

bool names_option(const std::string& err, const std::vector<std::string>& given) {
    for (const std::string& o : given)
        if (err.find(o.substr(0, o.find('='))) != std::string::npos) return true;
    return false;
}

void run_options(road r) {
    testenv::loaders::loader_place* place = matrix::loader_place_of_process();
    if (!place) {
        if (testenv::in_ci()) FAIL() << "data source not configured in CI: pg_ansi";
        GTEST_SKIP() << "no PostgreSQL data source";
    }
    std::string why;
    ASSERT_TRUE(place->signed_in(&why)) << why;
    const testenv::dsn_info& pg = place->pg();
    const uint64_t seed = setting("KESTRION_LOADER_SEED", 5100 + static_cast<uint64_t>(r));
    const int count = static_cast<int>(setting("KESTRION_LOADER_COUNT", DEFAULT_COUNT));
    SCOPED_TRACE("KESTRION_LOADER_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const fs::path file = fs::path(testing::TempDir()) / ("mx_options_" + std::to_string(getpid()) + ".csv");
    std::ofstream(file, std::ios::binary) << generated_csv(rng);

    const std::string plain_table = "mx_opt_plain_" + std::to_string(static_cast<int>(r));
    const auto plain = place->write(road::plain, plain_table, file.string());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    testenv::hostile::client_table expected;
    std::string error;
    ASSERT_TRUE(testenv::hostile::client_read_table(pg, plain_table, &expected, &error)) << error;

    const std::vector<option_choice> choices = choices_of(r);
    const std::string table = "mx_opt_load_" + std::to_string(static_cast<int>(r));
    int loaded = 0, refused = 0, failures = 0;
    for (int k = 0; k < count; ++k) {
        std::vector<std::string> given;
        std::string dataset;
        for (const option_choice& c : choices) {
            const std::string& v = c.values[rng() % c.values.size()];
            if (v.empty()) continue;
            given.push_back(std::string(c.name) + "=" + v);
            dataset += (dataset.empty() ? "" : " ") + given.back();
        }
        const auto w = place->write(r, table, file.string(), dataset);
        std::string fault;
        if (w.exit_code == 0) {
            testenv::hostile::client_table got;
            if (!testenv::hostile::client_read_table(pg, table, &got, &error)) fault = "psql cannot read it: " + error;
            else if (got.rows != expected.rows) {
                size_t row = 0;
                while (row < got.rows.size() && row < expected.rows.size() && got.rows[row] == expected.rows[row]) ++row;
                fault = "loaded " + std::to_string(got.rows.size()) + " rows, not the plain write's " +
                        std::to_string(expected.rows.size()) + "; the first that differs is row " + std::to_string(row + 1);
            } else {
                ++loaded;
            }
        } else {
            ++refused;
            if (w.exit_code != 1) fault = "exit " + std::to_string(w.exit_code);
            else if (table_exists(pg, table)) fault = "the table stays after the failure";
            // An option refused before the load has no line to name.
            else if (!names_option(w.err, given) ||
                     (w.err.find("line ") == std::string::npos && w.err.find("could not start") == std::string::npos))
                fault = "the failure names no option given with its line";
        }
        if (!fault.empty() && ++failures <= 8)
            ADD_FAILURE() << testenv::loaders::road_name(r) << ", seed " << seed << ", combination " << k << ": "
                          << (dataset.empty() ? "(no option)" : dataset) << ": " << fault << "\n" << w.err.substr(0, 800);
        testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table});
    }
    std::printf("[%s] seed %llu: %d combinations, %d loaded, %d refused, %d faults\n", testenv::loaders::road_name(r),
                static_cast<unsigned long long>(seed), count, loaded, refused, failures);
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + plain_table});
    fs::remove(file);
}

TEST(LoaderOptions, BulkCopy) { run_options(road::bulk_copy); }
TEST(LoaderOptions, ExternalTablePipe) { run_options(road::external_pipe); }
TEST(LoaderOptions, ExternalTableDataFile) { run_options(road::external_file); }
TEST(LoaderOptions, StagedLoad) { run_options(road::staged); }

}  // namespace

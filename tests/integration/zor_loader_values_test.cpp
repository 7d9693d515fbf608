// The bulk loads store what the plain write stores, as psql reads both: a
// fraction into an integer column is rounded and counted, a time keeps its
// fraction of a second, a binary value arrives as its bytes, and a text
// with a NUL byte refuses its row by its line, the table dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/loader_roads.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

namespace fs = std::filesystem;
using testenv::loaders::loader_place;
using testenv::loaders::road;
using testenv::loaders::road_name;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LoaderValues : public ::testing::Test {
protected:
    void SetUp() override {
        const auto pg = testenv::find(testenv::source::pg_ansi);
        if (!pg) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI: pg_ansi";
            GTEST_SKIP() << "no PostgreSQL data source";
        }
        root_ = fs::path(testing::TempDir()) / ("zlv_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        place_ = std::make_unique<loader_place>(*pg, root_.string());
        std::string why;
        ASSERT_TRUE(place_->signed_in(&why)) << why;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<road> roads() const {
        std::vector<road> all{road::plain};
        for (road r : testenv::loaders::loader_roads()) all.push_back(r);
        return all;
    }

    fs::path root_;
    std::unique_ptr<loader_place> place_;
};

// Fractions into an integer column, times with fractions of a second and
// bytes no text holds (a NUL, 0xff, a line end, a backslash form).
TEST_F(LoaderValues, FractionsTimesAndBytesArriveAsThePlainCopyStoresThem) {
    const testenv::dsn_info& pg = place_->pg();
    const std::string source = "zlv_source";
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + source,
                             "CREATE TABLE " + source + " (id integer, n numeric(10,2), tm time(6), b bytea)",
                             "INSERT INTO " + source +
                                 " VALUES (1, 2.5, '12:00:00.5', 'abc'), (2, -2.5, '23:59:59.999999', '\\x00ff0a'),"
                                 " (3, 1.7, '00:00:00.25', '\\x5c7834315c5c'), (4, 0.4, NULL, NULL), (5, 7, '01:02:03', '\\x20')"});
    const std::vector<std::string> plain_rows{"1,3,12:00:00.5,616263", "2,-3,23:59:59.999999,00ff0a",
                                              "3,2,00:00:00.25,5c7834315c5c", "4,0,<null>,<null>",
                                              "5,7,01:02:03,<null>"};  // a blank byte is the host's padding
    const std::string table = "zlv_values";
    for (road r : roads()) {
        SCOPED_TRACE(road_name(r));
        const auto w = place_->copy(r, pg, source, table, "COLUMN_TYPES=(n='integer')");
        ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
        EXPECT_TRUE(has(w.err, "WARNING: 4 values of column n rounded to whole numbers, as the created column holds "
                               "them.")) << w.err;
        EXPECT_EQ(testenv::client_rows(pg, "SELECT id || ',' || coalesce(n::text, '<null>') || ',' || coalesce(tm::text, "
                                           "'<null>') || ',' || coalesce(encode(b, 'hex'), '<null>') FROM " +
                                               table + " ORDER BY id"),
                  plain_rows);
    }
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table, "DROP TABLE IF EXISTS " + source});
}

// A NUL byte in a text is refused by its line and its column's name on
// every road that cannot hold it, as the plain write refuses it; nothing of
// the table stays.
TEST_F(LoaderValues, ATextWithANulByteIsRefusedByItsLine) {
    const testenv::dsn_info& pg = place_->pg();
    const std::string file = (root_ / "nul.csv").string();
    std::ofstream(file, std::ios::binary) << std::string("id,s\n1,a\n2,\"bad\0x\"\n3,c\n", 23);
    const std::string table = "zlv_nul";
    for (road r : {road::plain, road::bulk_copy, road::staged}) {
        SCOPED_TRACE(road_name(r));
        const auto w = place_->write(r, table, file);
        EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
        EXPECT_TRUE(has(w.err, "line 3")) << w.err;
        EXPECT_TRUE(has(w.err, "value of column s holds a NUL byte")) << w.err;
        EXPECT_TRUE(testenv::client_rows(pg, "SELECT tablename FROM pg_tables WHERE tablename = '" + table + "'").empty());
    }
}

}  // namespace

// Every value a data source's own type list implies, through every road of
// zor (the bulk loaders into PostgreSQL among them), checked value by value
// with the data source's own client: what
// arrives is exact, or warned with a count, or refused by name. Any other
// difference fails, unless the table of expected differences names it (a
// fault being mended); an entry of that table that no longer differs fails
// too.
#include <gtest/gtest.h>

#include "tests/matrix/expected_differences.h"
#include "tests/matrix/loader_roads.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/matrix_run.h"

namespace {

using namespace matrix;
using testenv::source;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SMALL_SET = true;  // a road per source: the sanitizers' run
#else
constexpr bool SMALL_SET = false;
#endif

void run_matrix(source kind) {
    KST_REQUIRE_DSN(d, kind);
    fixture f;
    std::string error;
    ASSERT_TRUE(make_fixture(d, &f, &error)) << error;
    // The bulk loaders write into PostgreSQL what every source's read printed.
    run_roads(f, plan_for(kind, SMALL_SET), expected_differences(), !SMALL_SET,
              [&](road_check& check, const road_table&, const std::string& csv) {
                  if (!SMALL_SET) run_loader_roads(check, f, csv);
              });
}

TEST(ValueMatrix, SQLite) { run_matrix(source::sqlite); }
TEST(ValueMatrix, PsqlodbcAnsi) { run_matrix(source::pg_ansi); }
TEST(ValueMatrix, PsqlodbcUnicode) { run_matrix(source::pg_unicode); }
TEST(ValueMatrix, MariaDB) { run_matrix(source::mariadb); }

}  // namespace

// SQLite's storage classes in every declared type through every road: a
// seeded table of every type name SQLite's users write, each column holding
// values of every storage class, read back by the sqlite3 module; what the
// host holds after each road is what the README's limits with SQLite say
// of what SQLite holds, exactly or counted in a warning. The seed is
// printed; KESTRION_SQLITE_SEED runs another.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/matrix/matrix_run.h"
#include "tests/matrix/storage_classes.h"
#include "tests/matrix/storage_roads.h"

namespace {

using namespace matrix;
using testenv::source;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SMALL_SET = true;
#else
constexpr bool SMALL_SET = false;
#endif

constexpr int WHERE_PER_COLUMN = 12;
constexpr int DELETES = 12;

// The differences being mended, with the issue item that mends each.
const std::vector<expected_difference>& storage_differences() {
    static const std::vector<expected_difference> table = {};
    return table;
}

uint64_t seed_of() {
    const char* given = std::getenv("KESTRION_SQLITE_SEED");
    return given && *given ? std::strtoull(given, nullptr, 10) : 5201;
}

TEST(SqliteStorageClasses, EveryDeclaredTypeHoldingEveryClassOnEveryRoad) {
    KST_REQUIRE_DSN(d, source::sqlite);
    const uint64_t seed = seed_of();
    SCOPED_TRACE("KESTRION_SQLITE_SEED=" + std::to_string(seed));
    std::printf("SQLite storage classes, seed %llu\n", static_cast<unsigned long long>(seed));
    fixture f;
    std::string error;
    ASSERT_TRUE(make_storage_fixture(d, seed, &f, &error)) << error;
    road_plan plan = plan_for(source::sqlite, SMALL_SET);
    // The keyed read compares in SQL, by SQLite's storage classes: its own
    // generator's. The --where of every column is the road below.
    plan.keys = false;
    run_roads(f, plan, storage_differences(), !SMALL_SET,
              [&](road_check& check, const road_table& main, const std::string& csv) {
                  check_describe(check, f, main);
                  check_aligned_read(check, f, main, csv);
                  check_where_each_column(check, f, main, csv, seed, SMALL_SET ? 3 : WHERE_PER_COLUMN);
                  check_update_by_key(check, f, main, csv, seed);
                  check_delete_by_where(check, f, main, csv, seed, SMALL_SET ? 3 : DELETES);
              });
}

}  // namespace

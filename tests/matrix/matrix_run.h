// The value matrix's run of one fixture: the row read first, then every
// road on what it delivered, values a road fails on kept in tables of their
// own, and each difference held against a table of expected ones (an entry
// no difference matches any more fails too).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/matrix/expected_differences.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/matrix_roads.h"

namespace matrix {

// The row read runs always: the other roads write what it delivered.
struct road_plan {
    bool block = true, threads = true, copies = true, back = true, csv = true, update = true, keys = true;
};

// Every road, or (in the sanitizers' run) the one road the source takes there.
road_plan plan_for(testenv::source kind, bool small_set);

// Runs the plan's roads over the fixture; `more` runs after them, on the
// road_check, the table of the values no read fails on and the CSV the row
// read printed of it. Differences are
// GoogleTest failures unless `expected` names them; the tables made are
// dropped at the end.
void run_roads(const fixture& f, const road_plan& plan, const std::vector<expected_difference>& expected,
               bool check_mended, const std::function<void(road_check&, const road_table&, const std::string& csv)>& more = nullptr);

}  // namespace matrix

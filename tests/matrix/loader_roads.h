// The loader roads of the matrix: the CSV the row read printed, written
// into PostgreSQL by the plain write and by each bulk loader (the bulk
// copy, the external-table load through its pipe and through a data file,
// the staged load), both tables read by psql. Each value a loader stores
// otherwise than the plain write is a difference, unless the loader's
// warning names its column with the count of such values.
#pragma once
#include <string>

#include "tests/matrix/matrix_roads.h"
#include "tests/support/loader_roads.h"

namespace matrix {

// The PostgreSQL data source's place of the loaders for this process (its
// storage and sign-in made once), or null when no PostgreSQL is set up.
testenv::loaders::loader_place* loader_place_of_process();

// The road's name in the matrix's differences: "load: bulk copy", ...
std::string loader_road_name(testenv::loaders::road r);

void run_loader_roads(road_check& check, const fixture& f, const std::string& csv);

}  // namespace matrix

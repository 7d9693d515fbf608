// read_rows: a table of 8 mixed columns read through the driver's read
// road one row per fetch (READBUFF=0) into host rows, against two raw
// SQLFetch loops over the same query in the driver's layout: one binds
// every number as a double and the dates as structures, the other binds
// what a correct reader of the driver must (like-for-like: psqlODBC's
// dates as text). Medians of rounds in turn; both ratios are printed for
// SQLite and PostgreSQL, the last line is "ratio <the larger driver /
// like-for-like ratio>".
//
//   read_rows [--quick] [--rows N] [--rounds R] [--profile driver|raw|alike [--source postgresql|sqlite]]
//
// --profile runs one side's reads alone on one data source (PostgreSQL
// unless --source says otherwise), for a profiler.
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include "bench/read_bench.h"

int main(int argc, char** argv) {
    return readbench::comparison_main(argc, argv,
                                      {"read_rows", "kstb_read_rows", "READBUFF=0", 1, "driver, READBUFF=0",
                                       "raw SQLFetch", "1.10", "1.05"});
}

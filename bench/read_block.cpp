// read_block: a table of 8 mixed columns read through the driver's read
// road in blocks (READBUFF=1000) into host rows, against two raw ODBC loops
// that fetch the same query into a row array of 1000 rows bound row-wise in
// the driver's layout: one binds every number as a double and the dates as
// structures, the other binds what a correct reader of the driver must
// (like-for-like: psqlODBC's dates as text). Medians of rounds in turn;
// both ratios are printed for SQLite and PostgreSQL, the last line is
// "ratio <the larger driver / like-for-like ratio>".
//
//   read_block [--quick] [--rows N] [--rounds R] [--profile driver|raw|alike [--source postgresql|sqlite]]
//
// --profile runs one side's reads alone on one data source (PostgreSQL
// unless --source says otherwise), for a profiler.
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include "bench/read_bench.h"

int main(int argc, char** argv) {
    return readbench::comparison_main(argc, argv,
                                      {"read_block", "kstb_read_block", "READBUFF=1000", 1000, "driver, READBUFF=1000",
                                       "raw SQLFetchScroll, 1000 rows", "1.10", "1.05"});
}

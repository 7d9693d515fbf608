// read_rows: a table of 8 mixed columns read through the driver's read
// road one row per fetch (READBUFF=0) into host rows, against a raw SQLFetch
// loop over the same query with the same columns bound in the driver's
// layout. Medians of alternating rounds; the last line is
// "ratio <driver/raw>" on PostgreSQL; the SQLite figures are printed beside.
//
//   read_rows [--quick] [--rows N] [--rounds R] [--profile driver|raw]
//
// --profile runs one side's reads alone on PostgreSQL, for a profiler.
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include "bench/read_bench.h"

int main(int argc, char** argv) {
    return readbench::comparison_main(argc, argv,
                                      {"read_rows", "kstb_read_rows", "READBUFF=0", 1, "driver, READBUFF=0",
                                       "raw SQLFetch", "1.05"});
}

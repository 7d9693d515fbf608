// read_block: a table of 8 mixed columns read through the driver's read
// road in blocks (READBUFF=1000) into host rows, against a raw ODBC loop
// that fetches the same query into a row array of 1000 rows bound row-wise
// in the driver's layout. Medians of alternating rounds; the last line is
// "ratio <driver/raw>" on PostgreSQL; the SQLite figures are printed beside.
//
//   read_block [--quick] [--rows N] [--rounds R] [--profile driver|raw]
//
// --profile runs one side's reads alone on PostgreSQL, for a profiler.
//
// The data sources are those of tools/test-env (KESTRION_TEST_PG_DSN, ...).
#include "bench/read_bench.h"

int main(int argc, char** argv) {
    return readbench::comparison_main(argc, argv,
                                      {"read_block", "kstb_read_block", "READBUFF=1000", 1000, "driver, READBUFF=1000",
                                       "raw SQLFetchScroll, 1000 rows", "1.10"});
}

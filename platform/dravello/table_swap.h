// The last step of a replace: the new table, whose rows are committed,
// takes the old one's name, so that the name never stands without a table.
// PostgreSQL and SQLite drop the old table and rename the new one in one
// transaction; MariaDB renames both in one statement (the old one aside)
// and then drops the one set aside; any other data source drops and then
// renames through the driver's own operations (dudelm, durnmm).
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

struct table_swap {
    conn_block* library = nullptr;
    std::string table;    // the old table, whose name the new one takes
    std::string work;     // the new table
    std::string options;  // the data-set options of the replace
};

// 0, or the failed step's status. *outcome gets OUTPUT_OLD_DROPPED and
// OUTPUT_RENAMED as far as they happened, OUTPUT_SWAP_UNKNOWN when the
// commit itself failed (the data source may have taken it or not), and
// OUTPUT_OLD_GONE with OUTPUT_RENAMED when another session had dropped the
// old table meanwhile and the new one took the free name.
int32_t swap_tables(dbms_vector* vector, const table_swap& swap, uint32_t* outcome);

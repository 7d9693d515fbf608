// The driver's record of one column of an open table; a table_column of
// DRAVELLO's table description points at it. Its name leads the record.
#pragma once
#include <cstddef>

#include "host/option_records.h"

struct column_record {
    counted_text name;  // the column's name as the data source knows it
};
static_assert(offsetof(column_record, name) == 0);

// The driver's record of one column of an open table; a table_column of
// DRAVELLO's table description points at it. Its name leads the record.
// Every reader and writer of the table after the describe uses it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/col_desc.h"
#include "host/option_records.h"

struct column_record {
    counted_text name;            // as described, NUL-terminated; capacity fixed when first allocated
    int16_t sql_type;             // the type the driver reads and writes the column with
    int16_t declared_sql_type;    // before a DBZORTYPE override; 0: not overridden
    int32_t host_length;          // bytes of the host value
    int32_t declared_column_size; // before an override; 0: not overridden
    int32_t host_decimals;        // NUMERIC, DECIMAL and REAL; 0 for the other numbers
    int32_t declared_decimals;    // before an override; 0: not overridden
    col_desc desc;                // the describe entry as it stood at the end of dudesc
    counted_text dbtype_text;     // the user's type text of an output column; empty for reads
    uint8_t requested;            // marked by the bulk-copy set-up
    uint8_t fetch_form;           // a date or timestamp: fetched as its structure (0) or as text (datetime_fetch)
    uint8_t blob_literals;        // a text whose driver hands a BLOB over as the text X'...' (a driver fact)
    uint8_t binary_as_text;       // a binary column fetched as its driver's text (a driver fact)
    void* value_ptr;              // where the read buffer holds a variable-length value
};
static_assert(offsetof(column_record, name) == 0);
static_assert(offsetof(column_record, sql_type) == 24);
static_assert(offsetof(column_record, host_length) == 28);
static_assert(offsetof(column_record, desc) == 48);
static_assert(offsetof(column_record, dbtype_text) == 48 + sizeof(col_desc));
static_assert(offsetof(column_record, value_ptr) == 48 + sizeof(col_desc) + 32);
static_assert(sizeof(column_record) == 48 + sizeof(col_desc) + 40);

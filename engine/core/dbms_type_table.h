// The type table of a capability record, built from the rows of
// SQLGetTypeInfo: one entry per type index, the first row of a type kept
// unless a later one carries the type's preferred name, an alternate
// timestamp entry for the dialects that have two timestamp types, and the
// first four currency types.
#pragma once
#include <cstdint>

#include "records/driver_records.h"

// One fetched row of the type list. A null text is given as null with
// length 0; a null number through its flag.
struct type_info_row {
    const char* type_name;  // TYPE_NAME
    int32_t type_name_length;
    bool data_type_null;
    int16_t data_type;      // DATA_TYPE
    bool column_size_null;
    int32_t column_size;    // COLUMN_SIZE
    const char* literal_prefix;
    int32_t literal_prefix_length;
    const char* literal_suffix;
    int32_t literal_suffix_length;
    const char* create_params;
    int32_t create_params_length;
    int16_t fixed_prec_scale;  // FIXED_PREC_SCALE, 0 when null
    int16_t max_scale;         // MAXIMUM_SCALE, 0 when null
};

// Takes one row into the record (whose dbms_type and dbms_version are
// already settled). reduce_db2_timestamps: the engine's db2_ts_reduce_scale.
void add_type_row(dbms_info* info, const type_info_row& row, bool reduce_db2_timestamps);

// The adjustments after the last row. timestamp_name is the keyword piece
// "TIMESTAMP" in the DBMS encoding.
void finish_type_table(dbms_info* info, bool reduce_db2_timestamps, const char* timestamp_name,
                       int32_t timestamp_name_length);

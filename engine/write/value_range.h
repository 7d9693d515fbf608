// A value its data source would not store as given is refused by the write
// and the update alike, naming the column, before it is sent.
#pragma once
#include <cstdint>

#include "engine/query/column_record.h"
#include "host/host_services.h"

struct dbms_info;

// Whether the connection's driver writes a date past year 9999 as the zero
// date (a driver fact): such a date is refused.
bool refuses_dates_past_9999(const dbms_info* info);
// Whether the date or timestamp structure just converted into `slot` for a
// column of SQL type `sql_type` (DATE, else a timestamp) lies past 9999.
bool date_past_9999(int32_t sql_type, const char* slot);

// The status that refuses the value (EXT_VALUE_RANGE: "lies outside the
// range of its type", or DBU_VALUE_NUL), with the column as its substitution text.
int32_t refuse_column_value(const host_vector* hv, const column_record& r, int32_t status);

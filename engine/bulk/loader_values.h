// Values a loader sends as the insert road sends them. A fraction into an
// integer column: rounded to the whole number (halves away from zero), and
// counted by column while the open writes, so its close warns of it in the
// insert road's own words. A TIME: its text with the fraction digits the
// insert road gives it.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/host_services.h"

struct column_record;
struct dbms_info;

// Whether the column's effective type (the override first) holds whole numbers only.
bool loader_integer_column(const column_record& r);
// The whole number of a finite `v`; a changed value is counted for the column.
double loader_whole_number(const table_column& t, double v);
// A value the load sends as missing because its form has no text of it
// (a date past the year 9999): counted for the column.
void loader_value_without_text(const table_column& t);
// One warning per column of the open's table that had values rounded; the
// counts are forgotten. `created`: the open created the table.
void report_loader_rounding(const host_vector* hv, const stmt_ctx* ctx, bool created);
// The warning of `count` values of a column rounded to `scale` decimals
// (whole numbers at 0); `created`: the column this write created.
void report_column_rounded(const host_vector* hv, const char* name, int32_t length, int64_t count, int32_t scale,
                           bool created);

// The fraction digits of a TIME's text: those of the column's type, at most
// the microseconds a host time holds; a column this write created
// (`created`) holds those of the host column's format.
int32_t loader_time_digits(const dbms_info* info, bool created, const table_column& t, const column_record& r);

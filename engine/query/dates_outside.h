// Dates the host's calendar cannot hold (host/host_calendar.h), read as
// missing values: counted per column while an open reads, and reported once
// per open, when it closes, by one host-log warning per column naming it and
// its count. The counts live beside the open (keyed by its columns), so any
// per-column count of read problems can take this one in.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/host_services.h"

// One more date of this column read as missing; rare, so a lock is cheap.
void note_date_outside(const table_column* column);
// The threaded read's columns are records of their own: each is made to
// stand for its open's column while the read lasts.
void date_column_alias(const void* alias, const table_column* column);
void date_column_alias_drop(const void* alias);
void note_date_outside_alias(const void* alias);
// The open's column an alias stands for; null when none.
const table_column* date_column_of_alias(const void* alias);
// The warnings of the open's columns through the host log, and the counts
// forgotten. Called by the close of every open.
void report_dates_outside(const host_vector* hv, const stmt_ctx* ctx);

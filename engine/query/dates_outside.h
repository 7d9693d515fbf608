// Dates the host's calendar cannot hold (host/host_calendar.h), and
// numbers that are no finite double, read as missing values: counted per
// column while an open reads, and reported once per open, when it closes,
// by one host-log warning per column and kind naming it and its count. The
// counts live beside the open (keyed by its columns), so any
// per-column count of read problems can take this one in.
#pragma once
#include <cstdint>
#include <cstring>

#include "host/dravello.h"
#include "host/host_services.h"

// One more date of this column read as missing; rare, so a lock is cheap.
void note_date_outside(const table_column* column);
// The threaded read's columns are records of their own: each is made to
// stand for its open's column while the read lasts.
void date_column_alias(const void* alias, const table_column* column);
void date_column_alias_drop(const void* alias);
void note_date_outside_alias(const void* alias);
// Numbers that no double holds as a number (Infinity, -Infinity, NaN, and a
// value the driver's conversion carried past the largest double) are read
// as missing too: counted per column beside the dates, and reported with
// them.
void note_number_not_finite(const table_column* column);
void note_number_not_finite_alias(const void* alias);
// Counts the host double just delivered when it is no finite number.
inline void note_if_not_finite(const table_column* column, const void* value) {
    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    if (((bits >> 52) & 0x7FF) == 0x7FF) note_number_not_finite(column);
}
// One more value of this column that the driver also writes for
// 'infinity' (a timestamp 9999-12-31 23:59:59): delivered as itself, and
// named in a warning of its own at the close.
void note_date_ambiguous(const table_column* column);
void note_date_ambiguous_alias(const void* alias);
// Values of a column that may hold any value (a data source's loose
// typing, fetched as text): a text that is no value of the column's kind
// reads as missing, counted by what the column reads; and character values
// of a BLOB's literal form, read as its bytes, counted to say so.
enum class no_value : uint8_t { number, date, datetime, time };
void note_no_value(const table_column* column, no_value what);
void note_no_value_alias(const void* alias, no_value what);
void note_blob_literal(const table_column* column);
// A datetime or time text with more than six fraction digits, read rounded
// to the microsecond that the host's value holds: counted to say so.
void note_fraction_rounded(const table_column* column);
void note_fraction_rounded_alias(const void* alias);
// The open's column an alias stands for; null when none.
const table_column* date_column_of_alias(const void* alias);
// The warnings of the open's columns through the host log, and the counts
// forgotten. Called by the close of every open.
void report_dates_outside(const host_vector* hv, const stmt_ctx* ctx);

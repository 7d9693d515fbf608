// The driver's record of one read thread of a threaded read, and the
// conversions of the ODBC date, time and timestamp structures that the
// thread makes in place in its rowset.
#pragma once
#include <cstdint>

#include "odbclayer/odbc_vector.h"

inline constexpr int YOT_DIAG_TEXT_BYTES = 516;
inline constexpr uint8_t YOT_CONNECTED = 0x1;  // connection and statement exist
inline constexpr uint8_t YOT_EXECUTED = 0x2;   // executed and bound
inline constexpr uint8_t YOT_AT_END = 0x4;     // end of data, or a failed fetch

struct yot_thread {
    void* hdbc;               // the library's connection, or the thread's own
    void* hstmt;
    char* sql;                // NUL-terminated copy of the thread's SELECT
    int64_t sql_size;         // length + 1
    const char* connect_text; // data source name or connect string
    int16_t connect_length;
    int32_t driver_connect;   // 1: SQLDriverConnect with the connect string
    uint8_t flags;            // YOT_*
    diag_record diag;
    char diag_text[YOT_DIAG_TEXT_BYTES];
    int32_t diag_length;
    uint16_t* row_status;
    int64_t row_status_size;
    uint64_t rows_fetched;
    int32_t node;             // DB2 partition node; -1 none
    int64_t rows_per_fetch;   // this thread's: 1 when the array attributes were refused
    bool own_connection;      // the thread made hdbc and must disconnect it
};

// Host values of ODBC date and time structures, by the column's format
// class; the missing value where the Parts say so.
struct odbc_date { int16_t year; uint16_t month; uint16_t day; };
struct odbc_time { uint16_t hour; uint16_t minute; uint16_t second; };
struct odbc_timestamp {
    int16_t year; uint16_t month; uint16_t day;
    uint16_t hour; uint16_t minute; uint16_t second;
    uint32_t fraction;  // nanoseconds
};
static_assert(sizeof(odbc_date) == 6 && sizeof(odbc_time) == 6 && sizeof(odbc_timestamp) == 16);

double yot_date_value(const odbc_date& d, int32_t format_class);
double yot_timestamp_value(const odbc_timestamp& ts, int32_t format_class);
// Days since 1960-01-01, or false when the date is not one the host keeps.
bool yot_day_count(int32_t year, int32_t month, int32_t day, int64_t* days);

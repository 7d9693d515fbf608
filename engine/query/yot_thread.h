// The driver's record of one read thread of a threaded read, and the
// conversions of the ODBC date, time and timestamp structures that the
// thread makes in place in its rowset.
#pragma once
#include <cstdint>

#include "engine/text/text_datetime.h"
#include "odbclayer/odbc_vector.h"

struct yot_column;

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
double yot_date_value(const odbc_date& d, int32_t format_class);
double yot_timestamp_value(const odbc_timestamp& ts, int32_t format_class);
// The same of a date or timestamp the column fetches as text; the missing
// value for a text that is no date the host can hold. *ambiguous: the
// driver writes the same for 'infinity'; *rounded: a datetime's fraction
// was rounded to the microsecond.
double yot_text_date_value(const yot_column& col, const char* text, bool* ambiguous, bool* no_date, bool* rounded);
// A number column the thread fetches as text, into an area as a date's.
bool yot_number_as_text(const yot_column& col);
// The marks of what the driver must write (engine/query/fetch_marks.h), set
// in each of `rows` rows of the rowset before a fetch; and whether a
// column's value of a fetched row still shows them.
struct yot_info;
void yot_marks_set(const yot_info* info, unsigned char* rowset, int64_t row_bytes, int64_t rows);
bool yot_value_unwritten(const yot_info* info, const yot_column& col, int64_t indicator, const unsigned char* row);
// Bytes of the column's date, time or timestamp area in a rowset row: its
// structure, or its text (a number's too); 0 for other columns.
int64_t yot_datetime_area_bytes(const yot_column& col);
// Days since 1960-01-01, or false when the date is not one the host keeps.
bool yot_day_count(int32_t year, int32_t month, int32_t day, int64_t* days);

// The shared record of one threaded read: built by the read's set-up, read
// by the host's threads at the same time, and given its untraced ODBC calls
// by vallomir, which writes them by layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/raw_odbc_ops.h"

// One column read, in the order of the host row.
struct yot_column {
    int16_t sql_type;
    uint8_t number_fetch;  // numbers: the number_fetch of the column's describe
    uint8_t fetch_form;    // dates and timestamps: the datetime_fetch of the column
    uint8_t binary_as_text;  // a binary column fetched as its driver's text (binary_text.h)
    int64_t host_length;   // bytes of the value in the host row
    int32_t format_class;  // 1 date, 2 time, 3 datetime, else none
    int64_t value_offset;  // of the value in the host row
};
static_assert(sizeof(yot_column) == 32 && offsetof(yot_column, fetch_form) == 3 &&
              offsetof(yot_column, binary_as_text) == 4);

inline constexpr int YOT_SNAPSHOT_TAKE_BYTES = 128;

struct yot_info {
    int32_t connection_mode;  // 0 the library's connection, 1 one per thread
    int64_t data_width;       // bytes of host values in a rowset row
    int64_t struct_bytes;     // bytes of date, time and timestamp structures in a row
    int64_t rows_per_fetch;   // at least 1
    int64_t column_count;
    yot_column* columns;
    int32_t isolation;        // -1 none
    void* henv;               // the engine's ODBC environment
    const char* uid;
    const char* pwd;
    raw_odbc_ops raw;
    // The library connection's isolation and access mode when the read was
    // set up; restored at the end of a shared-connection read. -1: unread.
    int32_t saved_isolation;
    int32_t saved_access_mode;
    // One snapshot of the table for every partition (engine/query/
    // yot_snapshot.h): the statement each thread's own connection runs to
    // take it (empty: none is shared), the level of the transactions that
    // share it (-1: none), and the library connection's autocommit before
    // the read (-1: left as it was).
    char snapshot_take[YOT_SNAPSHOT_TAKE_BYTES];
    int32_t snapshot_level;
    int32_t saved_autocommit;
};
static_assert(offsetof(yot_info, connection_mode) == 0);
static_assert(offsetof(yot_info, data_width) == 8);
static_assert(offsetof(yot_info, struct_bytes) == 16);
static_assert(offsetof(yot_info, rows_per_fetch) == 24);
static_assert(offsetof(yot_info, column_count) == 32);
static_assert(offsetof(yot_info, columns) == 40);
static_assert(offsetof(yot_info, isolation) == 48);
static_assert(offsetof(yot_info, henv) == 56);
static_assert(offsetof(yot_info, uid) == 64);
static_assert(offsetof(yot_info, pwd) == 72);
static_assert(offsetof(yot_info, raw) == 80);
static_assert(offsetof(yot_info, saved_isolation) == 184);
static_assert(offsetof(yot_info, snapshot_take) == 192);
static_assert(offsetof(yot_info, snapshot_level) == 320);
static_assert(sizeof(yot_info) == 328);

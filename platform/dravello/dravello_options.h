// DRAVELLO's own LIBNAME and data-set option tables, in the driver's entry
// layout so the driver can read them by position. Only the entries the
// driver reads have names; the places between are reserved and cannot be
// given.
#pragma once
#include <cstdint>

#include "host/option_records.h"

enum dravello_libname_entry : int {
    DV_LIB_DEFER_OPEN = 0,        // YES/NO
    DV_LIB_CONNECTION = 2,        // SHARED, GLOBAL, UNIQUE
    DV_LIB_REREAD_OK = 4,         // YES/NO; NO demands a stable read
    DV_LIB_ON_CONNECT = 5,
    DV_LIB_READ_LOCK = 6,         // ROW, NOLOCK, TABLE
    DV_LIB_WRITE_LOCK = 7,        // ROW, TABLE
    DV_LIB_ON_DISCONNECT = 8,
    DV_LIB_ON_LIBASSIGN = 9,
    DV_LIB_CONNPROMPT = 10,       // YES/NO
    DV_LIB_KEEP_TABLE_NAMES = 11, // YES/NO
    DV_LIB_SESSION_INIT = 17,
    DV_LIB_MAX_TEXT = 18,         // integer
    DV_LIB_SESSION_PROFILE = 19,
    DV_LIB_SESSION_TERM = 20,
    DV_LIB_INSERT_ROWS_MAX = 21,  // integer
    DV_LIB_TEMP_TABLES = 30,      // YES/NO
    DV_LIB_COUNT = 31,
};

enum dravello_dataset_entry : int {
    DV_DS_USE_INDEX = 0,
    DV_DS_BULK_HANDOFF = 1,
    DV_DS_INSERT_ROWS_MAX = 2,    // integer
    DV_DS_LABELS_AS_NAMES = 3,    // YES/NO
    DV_DS_COLUMN_TYPES = 4,
    DV_DS_COLUMN_NULLS = 5,
    DV_DS_BLANK_VALUES = 6,
    DV_DS_BLANK_TEXT = 7,
    DV_DS_CHECK_CREATED = 8,      // YES/NO
    DV_DS_FETCH_HINT = 9,
    DV_DS_READ_LOCK = 10,         // ROW, NOLOCK, TABLE
    DV_DS_WRITE_LOCK = 11,        // ROW, TABLE
    DV_DS_COLUMN_DATEFMT = 13,
    DV_DS_READ_MODE = 14,
    DV_DS_KEEP_COLUMN_NAMES = 17, // YES/NO
    DV_DS_QUOTE_RENAME = 18,      // YES/NO
    DV_DS_NO_PARTITION = 19,
    DV_DS_MAX_TEXT = 20,          // integer
    DV_DS_NULLSAFE_KEYS = 21,     // YES/NO
    DV_DS_PARTITIONS = 22,
    DV_DS_COUNT = 23,
};

// Build DRAVELLO's table of the level into the pair's dravello_table from
// the pair's pool. 0 or X_ENOMEM.
int32_t build_dravello_libname_opts(optpair* pair);
int32_t build_dravello_dataset_opts(optpair* pair);

// Every entry not given receives a value record; entries with a default
// take it, marked present and defaulted. 0 or X_ENOMEM.
int32_t dravello_libname_defaults(optpair* pair);
int32_t dravello_dataset_defaults(optpair* pair);

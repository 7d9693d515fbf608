// The flag bits of an open's read statement (stmt_rec flags) and of the
// open's state that the describe reads, and the describe's own codes.
#pragma once
#include <cstdint>

#include "host/status_codes.h"

// Read statement kinds and marks.
inline constexpr uint32_t READ_INDEX_LIST = 0x1;          // an index list: no type overrides
inline constexpr uint32_t READ_DIRECT_EXEC = 0x2;         // executed directly, or a procedure call
inline constexpr uint32_t READ_TABLE_LIST = 0x4;
inline constexpr uint32_t READ_DATA_SOURCES = 0x20;
inline constexpr uint32_t READ_DBMS_INFO = 0x80;
inline constexpr uint32_t READ_PRIMARY_KEYS = 0x200;
inline constexpr uint32_t READ_FOREIGN_KEYS = 0x400;
inline constexpr uint32_t READ_INDEX_INFO = 0x800;
inline constexpr uint32_t READ_NO_PRIMARY_KEYS = 0x1000;  // the data source has no SQLPrimaryKeys
inline constexpr uint32_t READ_NO_FOREIGN_KEYS = 0x2000;  // nor SQLForeignKeys
inline constexpr uint32_t READ_EMPTY_RESULT = 0x4000;     // no statement: an empty result
inline constexpr uint32_t READ_STATISTICS = 0x10000;
inline constexpr uint32_t READ_HIDDEN_LAST = 0x40000;     // a hidden trailing column (update opens)
// The key and index pseudo-queries, whose names the data-source maximum does not cut.
inline constexpr uint32_t READ_KEY_QUERIES = READ_PRIMARY_KEYS | READ_FOREIGN_KEYS | READ_INDEX_INFO | READ_STATISTICS;
// The catalog results: the driver's own rows, which the engine reads by
// their shapes, never by what a driver fact says of a data source's values.
inline constexpr uint32_t READ_CATALOG_KINDS =
    READ_INDEX_LIST | READ_TABLE_LIST | READ_DATA_SOURCES | READ_DBMS_INFO | READ_KEY_QUERIES | READ_EMPTY_RESULT;

// stmt_state flags.
inline constexpr uint32_t STATE_BULK_LOAD_RUNNING = 0x80;
inline constexpr uint32_t STATE_SORT_METHOD_ZOR = 0x4000;

// DRAVELLO's flag of a conn_block that skips the string-length scan.
inline constexpr uint32_t CONN_FLAG_NO_LENGTH_SCAN = 0x10;

// The table or object does not exist (answered when the stmt_ctx asks).
inline constexpr int32_t DESCRIBE_NOT_FOUND = -12345;
// A column number outside the described columns.
inline constexpr status_t DBU_BADCOLNUM = status_of(0x80121032u);
// A column named in an option is not in the table.
inline constexpr status_t DBU_NOCOLUMN = status_of(0x80127817u);
// A per-column format is not usable for its column.
inline constexpr status_t DBU_BADFORMAT = status_of(0x8012102Au);

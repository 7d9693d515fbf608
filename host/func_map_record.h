// The function pass-down map of a connection: a header of capability bits
// and a table of rows, each pairing a host function with the SQL text that
// stands for it in the data source. DRAVELLO reads the whole map by layout
// through the conn_block, and its function-list read writes rows into it, so
// the layout is pinned here.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int FUNC_NAME_BYTES = 32;  // host function name, upper case, not terminated
inline constexpr int FUNC_TEXT_BYTES = 52;  // SQL text, not terminated

struct func_map_row {
    char host_name[FUNC_NAME_BYTES];
    int32_t host_name_len;
    char dbms_text[FUNC_TEXT_BYTES];
    int32_t dbms_text_len;
    int32_t kind;         // FNKIND_*
    int32_t escape;       // 1: the text leaves an ODBC "{fn" escape open for the renderer
    int32_t function_id;  // the renderer's function number; 0: the renderer does not write it
    uint8_t dravello_area[24];
};
static_assert(offsetof(func_map_row, host_name) == 0);
static_assert(offsetof(func_map_row, host_name_len) == 32);
static_assert(offsetof(func_map_row, dbms_text) == 36);
static_assert(offsetof(func_map_row, dbms_text_len) == 88);
static_assert(offsetof(func_map_row, kind) == 92);
static_assert(offsetof(func_map_row, escape) == 96);
static_assert(offsetof(func_map_row, function_id) == 100);
static_assert(sizeof(func_map_row) == 128);

inline constexpr int32_t FNKIND_AGGREGATE = 2;
inline constexpr int32_t FNKIND_ARGUMENTS = 4;
inline constexpr int32_t FNKIND_COMPLETE = 5;  // no arguments; the text is the whole call

struct func_map {
    uint32_t map_flags;     // FNMAP_*
    uint32_t reserved4;
    uint64_t capabilities;  // FNCAP_*; their meaning is DRAVELLO's
    int32_t fn_limit;
    int32_t row_count;      // rows in use
    func_map_row* rows;     // the first row, directly behind the header
    uint8_t dravello_area[32];
};
static_assert(offsetof(func_map, map_flags) == 0);
static_assert(offsetof(func_map, capabilities) == 8);
static_assert(offsetof(func_map, fn_limit) == 16);
static_assert(offsetof(func_map, row_count) == 20);
static_assert(offsetof(func_map, rows) == 24);
static_assert(sizeof(func_map) == 64);

inline constexpr uint32_t FNMAP_ORACLE = 0x2;
inline constexpr uint32_t FNMAP_DB2_VARIANTS = 0x8;  // DBMS names beginning "DB2/", "UDB DB2" or "AS"
inline constexpr uint32_t FNMAP_SQLSERVER = 0x10000;

inline constexpr int32_t FN_LIMIT = 255;
// Capability bits that the connect adds after the map is built.
inline constexpr uint64_t FNCAP_CONNECT_DB2 = 0x40;         // the DB2 family
inline constexpr uint64_t FNCAP_CONNECT_MICROSOFT = 0x80;   // SQL Server, Access, Excel, Sybase, Ingres
inline constexpr uint64_t FNCAP_CONNECT_NOLOCK = 0x80000;   // read lock NOLOCK on SQL Server

// Room for built-in rows: more than the built-in table can ever append.
inline constexpr int32_t FUNC_MAP_BUILTIN_ROOM = 60;

// The bytes of a map with room for `rows` rows and the one behind them.
constexpr int64_t func_map_block_bytes(int64_t rows) {
    return static_cast<int64_t>(sizeof(func_map)) + (rows + 1) * static_cast<int64_t>(sizeof(func_map_row));
}

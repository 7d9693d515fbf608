// DRAVELLO's records for the function pass-down map and the option-value
// snapshots: how SQL_FUNCTIONS reads, the external function list, and the
// storage operations the driver installs with their fill callback.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/func_map_record.h"
#include "host/option_snapshot.h"
#include "host/dravello.h"

// ---- SQL_FUNCTIONS (slot 269) ------------------------------------------------

inline constexpr int FNLIST_LIBREF_MAX = 8;
inline constexpr int FNLIST_MEMBER_MAX = 32;

struct sql_functions_request {
    const char* engine_name;  // in: "SQLSRV"
    int32_t engine_name_len;  // in: 6
    int32_t option_index;     // in: the SQL_FUNCTIONS entry of the driver table
    optpair* options;         // in: the library's LIBNAME pair
    int32_t kind;             // out: SQLFN_*
    char libref[FNLIST_LIBREF_MAX + 1];  // out: upper case, terminated
    char member[FNLIST_MEMBER_MAX + 1];  // out: upper case, terminated
};
static_assert(offsetof(sql_functions_request, options) == 16);
static_assert(offsetof(sql_functions_request, kind) == 24);
static_assert(offsetof(sql_functions_request, libref) == 28);
static_assert(offsetof(sql_functions_request, member) == 37);

inline constexpr int32_t SQLFN_BUILTIN = 0;  // the option is absent
inline constexpr int32_t SQLFN_ALL = 1;
inline constexpr int32_t SQLFN_EXTERNAL_REPLACE = 2;
inline constexpr int32_t SQLFN_EXTERNAL_APPEND = 3;

// ---- the external function list (slots 266 and 267) -------------------------

// The host data set libref.member that lists functions, one row per
// function. Its columns, found by name ignoring case:
//   FUNCTION_NAME  character, required: the host function's name
//   SQL_TEXT       character, required: the SQL text that stands for it
//   FUNCTION_KIND  numeric, optional: FNKIND_ARGUMENTS (the default),
//                  FNKIND_AGGREGATE or FNKIND_COMPLETE
inline constexpr char FNLIST_COLUMN_NAME[] = "FUNCTION_NAME";
inline constexpr char FNLIST_COLUMN_TEXT[] = "SQL_TEXT";
inline constexpr char FNLIST_COLUMN_KIND[] = "FUNCTION_KIND";

struct fnlist_record {
    int32_t row_count;   // out of the open
    int32_t reserved;
    func_map_row* rows;  // in to the read: where the rows go, room for row_count
    // DRAVELLO's own part; the caller zeroes the record before the open.
    char libref[FNLIST_LIBREF_MAX + 1];
    char member[FNLIST_MEMBER_MAX + 1];
    uint8_t pad[6];
    host_pool* pool;
    int32_t opened;
    int32_t reserved2;
};
static_assert(offsetof(fnlist_record, row_count) == 0);
static_assert(offsetof(fnlist_record, rows) == 8);

using eng_parse_sql_functions_fn = int32_t (*)(sql_functions_request* request);
using eng_fnlist_open_fn = int32_t (*)(const char* libref, const char* member, host_pool* pool,
                                       fnlist_record* list);
using eng_fnlist_read_fn = int32_t (*)(fnlist_record* list);

// ---- option-value snapshots (the driver's slot 619) ---------------------------

// DRAVELLO's fill: writes the snapshots of all `count` entries of the
// driver's option table into the block.
using option_fill_fn = int32_t (*)(const optentry* table, int32_t count, void* block, host_pool* pool);

// DRAVELLO's callback record handed to the allocating operations.
struct option_fill_callbacks {
    void* dravello_slots[9];
    option_fill_fn fill;  // slot 9
};
static_assert(offsetof(option_fill_callbacks, fill) == 72);

using optval_alloc_all_fn = int32_t (*)(const option_fill_callbacks* callbacks, stmt_ctx* open,
                                        host_pool* pool, opt_snapshot_pair* snapshots);
using optval_free_all_fn = int32_t (*)(const void* unused1, const void* unused2, host_pool* pool,
                                       opt_snapshot_pair* snapshots);
using optval_alloc_libname_fn = int32_t (*)(const option_fill_callbacks* callbacks, conn_block* conn,
                                            host_pool* pool, opt_snapshot* libname);
using optval_free_libname_fn = int32_t (*)(const void* unused1, const void* unused2, host_pool* pool,
                                           opt_snapshot* libname);

// DRAVELLO's storage-operations record, which the driver fills.
struct option_storage_ops {
    void* dravello_slots[11];
    optval_alloc_all_fn alloc_all;          // slot 11
    optval_free_all_fn free_all;            // slot 12
    optval_alloc_libname_fn alloc_libname;  // slot 13
    optval_free_libname_fn free_libname;    // slot 14
};
static_assert(offsetof(option_storage_ops, alloc_all) == 88);
static_assert(offsetof(option_storage_ops, free_all) == 96);
static_assert(offsetof(option_storage_ops, alloc_libname) == 104);
static_assert(offsetof(option_storage_ops, free_libname) == 112);

inline constexpr int SLOT_DUOPTOPS = 619;
using du_optops_fn = int32_t (*)(option_storage_ops* ops);

// The driver's state of one open table and its ODBC statements. The
// state hangs in the stmt_ctx (its first field); the ODBC layer reads the
// read statement's SQL text and advances the two execution counts of the
// statement log, so the layout is pinned here.
//
// Two descriptions of these records meet here. The fields, their order and
// the flag bits come from the open and close of a table; the ODBC layer's
// view adds only the two execution counts (placed after the open's own
// fields) and names insert_stmt its "output statement". Its flag bits 0x4
// (bulk copy in use) and 0x10 (roll back even under autocommit) are bits
// of the same flags word.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"

struct col_list;
struct azsyn_bulk_state;
struct netezza_state;
struct sp_param_list;

// One ODBC statement of an open.
struct stmt_rec {
    void* hstmt;
    void* identity_hstmt;     // reads the last identity value (insert path), the schema version (read)
    sql_buffer sql;           // the statement's SQL text
    void* row_buffer;
    int32_t row_buffer_size;
    void* aux_buffer;
    int32_t aux_buffer_size;
    int32_t indicator_offset;
    int32_t row_stride;
    uint32_t block_row;
    uint64_t rows_fetched;    // written by the ODBC driver
    int32_t data_width;
    uint32_t array_rows;
    uint16_t* row_status;
    col_list* columns;
    void* key_buffer;
    col_list* key_params;
    uint32_t flags;
    // The data source's schema version before the first prepare of the open,
    // plus one; 0 when none was read (schema_version.h).
    uint32_t schema_mark;
    void* value_buffer;
    uint32_t value_buffer_size;
    void* row_copy;
    int32_t row_copy_size;
    double identity_value;
    void* identity_symtab;
    void* pipe;
    int32_t open_count;
};
static_assert(offsetof(stmt_rec, hstmt) == 0);
static_assert(offsetof(stmt_rec, sql) == 16);
static_assert(offsetof(stmt_rec, row_buffer) == 40);
static_assert(offsetof(stmt_rec, rows_fetched) == 80);
static_assert(offsetof(stmt_rec, flags) == 128);
static_assert(offsetof(stmt_rec, schema_mark) == 132);
static_assert(offsetof(stmt_rec, identity_value) == 168);
static_assert(offsetof(stmt_rec, open_count) == 192);
static_assert(sizeof(stmt_rec) == 200);

// One open table. The two execution counts follow the fields of the open
// itself; only the statement log reads and advances them.
struct stmt_state {
    stmt_rec* read_stmt;          // present after a successful open
    stmt_rec* update_stmt;
    stmt_rec* insert_stmt;
    stmt_rec* rowid_delete_stmt;
    sql_buffer sql;               // the open's own SQL text
    uint32_t flags;
    char exec_sqlstate[6];
    int32_t exec_native;
    uint32_t out_flags;
    azsyn_bulk_state* azsyn;
    int32_t isolation;            // -1: none applied
    int32_t rows_per_fetch;
    netezza_state* netezza;
    sp_param_list* sp_params;
    int32_t exec_count;           // executions of the prepared statement
    int32_t direct_exec_count;    // direct executions
};
// The CREATE of an output table ran in the transaction of its rows: their
// commit commits the table, a rollback (or a lost connection) leaves none.
inline constexpr uint32_t STATE_CREATE_WITH_ROWS = 0x20000;
// The open's changes run in a transaction of their own, committed by the
// end of output, autocommit given back after it: the driver would commit
// them on its own where no one hears the outcome.
inline constexpr uint32_t STATE_AUTOCOMMIT_HELD = 0x40000;
// The open's own CREATE made its table: only then is the table this open's.
inline constexpr uint32_t STATE_TABLE_CREATED = 0x1000;
static_assert(offsetof(stmt_state, read_stmt) == 0);
static_assert(offsetof(stmt_state, sql) == 32);
static_assert(offsetof(stmt_state, flags) == 56);
static_assert(offsetof(stmt_state, exec_sqlstate) == 60);
static_assert(offsetof(stmt_state, exec_native) == 68);
static_assert(offsetof(stmt_state, out_flags) == 72);
static_assert(offsetof(stmt_state, azsyn) == 80);
static_assert(offsetof(stmt_state, isolation) == 88);
static_assert(offsetof(stmt_state, rows_per_fetch) == 92);
static_assert(offsetof(stmt_state, netezza) == 96);
static_assert(offsetof(stmt_state, sp_params) == 104);
static_assert(offsetof(stmt_state, exec_count) == 112);
static_assert(offsetof(stmt_state, direct_exec_count) == 116);
static_assert(sizeof(stmt_state) == 120);

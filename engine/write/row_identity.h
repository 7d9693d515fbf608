// How the changes of an update open find their row. The Parts' forms go
// through the read cursor (SQLSetPos, or UPDATE/DELETE ... WHERE CURRENT OF),
// or on Netezza name the row by its row id. Where the driver's set-position
// change is known to fail (driver_facts.h), the engine changes the row with a
// statement of its own instead, naming the row by the id the data source
// gives it (read with the row as a hidden trailing column: SQLite's rowid,
// PostgreSQL's ctid within its table tableoid) or by the table's primary key
// (its values as the driver fetched them). Where the data source compares
// text under a collation (MariaDB), that statement also tests every column's
// value as read, byte for byte and NULL-safe, so it changes the row read and
// not one equal to it under the collation, and fails for a row another has
// changed since; a table without a key is changed so, one row at most.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/settings_call.h"
#include "host/dravello.h"

struct update_call;
struct stmt_rec;

enum class row_finder : uint8_t {
    cursor,         // the Parts' set-position or positioned form
    netezza_rowid,  // the Parts' row-id form
    sqlite_rowid,
    postgres_ctid,
    primary_key,
    every_value,  // no key: every column's value as read, one row at most
    none,  // the driver's set-position change fails and the row has no id or key
};

// Flags of an update open's read statement (0x40000 marks the hidden
// trailing column, engine/core/conn_settings.h).
inline constexpr uint32_t READ_ROW_BY_SQLITE_ROWID = 0x100000;
inline constexpr uint32_t READ_ROW_BY_CTID = 0x200000;
inline constexpr uint32_t READ_ROW_BY_KEY = 0x400000;
inline constexpr uint32_t READ_ROW_KEY_SOUGHT = 0x800000;
inline constexpr uint32_t READ_ROW_ID_SOUGHT = 0x2000000;
inline constexpr uint32_t READ_ROW_BY_VALUES = 0x4000000;
// A change failed: the cursor takes no further set-position call (a driver
// whose connection has gone may crash in it).
inline constexpr uint32_t READ_CHANGES_STOPPED = 0x1000000;

// True when the driver's set-position change fails in a way the engine's
// own statement avoids.
bool set_position_faulty(const dbms_info* info);

// ducollist's part for an update open whose rows carry an id: the comma,
// blank and select expression of the id as text after the column names,
// with the read statement marked (hidden trailing column). How the rows are
// named is decided once per open: the id (a SQLite table WITHOUT ROWID or a
// view has none), else the primary key; a table with neither, where the
// driver's own change is not safe, is refused here with DBU_UPDATERR.
int32_t append_row_id_column(stmt_ctx* ctx, int32_t column_count, sql_buffer* sql);

// The described columns an update open reads when the host asked for only
// some (the table's requested columns): those, and in the table's order
// what the open's changes read besides: the primary key that names its
// rows, a column under a name of SQLite's rowid (so the rowid is read under
// the name chosen now), and every column where each change tests every
// value as read (a data source comparing text under a collation). The key
// kept for the open is numbered among them, as the read will describe them.
// 0, the open's refusal (DBU_UPDATERR) or X_ENOMEM.
int32_t update_read_columns(stmt_ctx* ctx, std::vector<int32_t>* columns);

// How this open's changes find their row (decided at the open).
row_finder row_finder_of(update_call& c);

// The condition " WHERE ... = ? [AND ...]" of the engine's own statement on
// `stmt` (update or delete record), its parameters described in the
// record's key_buffer on first use. 0, X_ENOMEM or a status of an append.
int32_t append_row_condition(update_call& c, stmt_rec* stmt, row_finder f, const sql_writer& w);
// Binds the condition's parameters, numbered from `first`.
int32_t bind_row_condition(update_call& c, stmt_rec* stmt, int32_t first);
// The current row's id or key into the condition's parameters; 0, or
// DBU_UPDATERR with the reason as substitution text when the row cannot be
// named (no id, a key value cut when it was read).
int32_t fill_row_condition(update_call& c, stmt_rec* stmt, const char* host_row);
// The condition's parameter count (after append_row_condition).
int32_t row_condition_count(const stmt_rec* stmt);

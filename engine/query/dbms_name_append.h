// Writes one identifier into SQL text: bare or quoted, with the temporary
// table prefix, and the lock hints that follow a table name. The only place
// that decides how a name stands in SQL text.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

// Mode bits.
inline constexpr uint32_t NAME_TABLE = 0x1;         // quoted when table names are kept as given
inline constexpr uint32_t NAME_COLUMN = 0x2;        // quoted when column names are kept as given
inline constexpr uint32_t NAME_QUOTE = 0x4;         // always quoted
inline constexpr uint32_t NAME_TEMP_PREFIX = 0x8;   // temporary-table prefix (SQL Server)
inline constexpr uint32_t NAME_SCHEMA_PART = 0x10;  // no lock hint
inline constexpr uint32_t NAME_CATALOG_PART = 0x20; // no lock hint
inline constexpr uint32_t NAME_OWN_WORD = 0x40;      // the driver's own word (DB2's SESSION): no keyword quoting

inline constexpr int32_t DBU_NOLOCK_REFUSED = static_cast<int32_t>(0x8012783Eu);
inline constexpr int32_t DBU_LOCK_REFUSED = static_cast<int32_t>(0x8012781Bu);
// A name that is no regular identifier, on a data source without an
// identifier quote; the name is the message's substitution text.
inline constexpr int32_t DBU_NAME_REFUSED = static_cast<int32_t>(0x801279D0u);
// A table or schema name longer than the data source takes (it would cut
// the name to another table's); the name and the limit are the message's
// substitution texts.
inline constexpr int32_t DBU_NAME_TOO_LONG = static_cast<int32_t>(0x801279E0u);

// True for the statuses of a name that is not written at all.
inline bool name_refused(int32_t status) { return status == DBU_NAME_REFUSED || status == DBU_NAME_TOO_LONG; }

// 0, the status of a failed append, DBU_NOLOCK_REFUSED, DBU_LOCK_REFUSED,
// DBU_NAME_REFUSED or DBU_NAME_TOO_LONG (nothing written).
int32_t dbms_name_append(conn_block* conn, const optpair* libname, const optpair* dataset, const char* name,
                         int32_t length, uint32_t mode, sql_buffer* sql, uint32_t open_flags);

// The name the data source finds by the text dbms_name_append writes for
// it: in the case the data source gives unquoted names where it stands
// bare (or is quoted only for being a keyword), else as given.
std::string dbms_name_resolved(conn_block* conn, const optpair* libname, const optpair* dataset, const char* name,
                               int32_t length, uint32_t mode);

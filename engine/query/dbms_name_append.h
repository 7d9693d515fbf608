// Writes one identifier into SQL text: quoted or not, with the temporary
// table prefix, and the lock hints that follow a table name. The only place
// where a quote character inside a name is doubled.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// Mode bits.
inline constexpr uint32_t NAME_TABLE = 0x1;         // quoted when table names are kept as given
inline constexpr uint32_t NAME_COLUMN = 0x2;        // quoted when column names are kept as given
inline constexpr uint32_t NAME_QUOTE = 0x4;         // always quoted
inline constexpr uint32_t NAME_TEMP_PREFIX = 0x8;   // temporary-table prefix (SQL Server)
inline constexpr uint32_t NAME_SCHEMA_PART = 0x10;  // no lock hint
inline constexpr uint32_t NAME_CATALOG_PART = 0x20; // no lock hint

inline constexpr int32_t DBU_NOLOCK_REFUSED = static_cast<int32_t>(0x8012783Eu);
inline constexpr int32_t DBU_LOCK_REFUSED = static_cast<int32_t>(0x8012781Bu);

// 0, the status of a failed append, DBU_NOLOCK_REFUSED or DBU_LOCK_REFUSED.
int32_t dbms_name_append(conn_block* conn, const optpair* libname, const optpair* dataset, const char* name,
                         int32_t length, uint32_t mode, sql_buffer* sql, uint32_t open_flags);

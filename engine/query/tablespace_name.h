// The IN= value as the CREATE TABLE's table space clause takes it: one name,
// or two joined by a point, each a regular identifier or a name in double
// quotes (a double quote inside doubled). Each part goes into the SQL
// through the identifier writer; nothing of the value is pasted as text.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/dravello.h"

// Any other value; the value is the message's substitution text.
inline constexpr int32_t DBU_TABLESPACE_REFUSED = static_cast<int32_t>(0x801279E2u);

// The parts written through the identifier writer, "." between them:
// 0, DBU_TABLESPACE_REFUSED (nothing written) or the writer's status.
int32_t append_tablespace(conn_block* conn, const optpair* libname, const optpair* dataset, std::string_view value,
                          sql_buffer* sql, uint32_t open_flags);

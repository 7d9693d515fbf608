// Direct execution of one statement on an open's connection (slot 525) and
// the statuses it answers. DRAVELLO's slot takes the user's pass-through
// text, in which a leading "ODBC::" names a pseudo-command; the driver's own
// statements (drop, rename, create, the end of output) come through
// duexec_statement, which never looks for pseudo-commands, so a table or
// column name holding "ODBC::" is only ever SQL.
#pragma once
#include <cstdint>

#include "host/dravello.h"
#include "host/status_codes.h"

inline constexpr status_t DBU_EXEC_INFO = 0x10127832;                   // the statement answered with information
inline constexpr status_t DBU_NODATA_WARN = 0x141278A3;                 // SQL_NO_DATA, warning form
inline constexpr status_t DBU_PSEUDO_INVALID = status_of(0x80127824u);  // "ODBC::" text that is no pseudo-command
inline constexpr status_t DBU_PSEUDO_FAILED = status_of(0x80127825u);   // the pseudo-command's ODBC call failed

// stmt_state flag bits of the direct execute.
inline constexpr uint32_t STATE_EXEC_AUTOCOMMIT = 0x20;  // run the next direct execute with autocommit on
inline constexpr uint32_t STATE_EXEC_FAILED = 0x10000;   // the open's last direct execute failed

// dbconstr flag: a DB2 create-as statement waits for its rows.
inline constexpr uint32_t CONN_CREATE_AS_PENDING = 0x40;

// The user's statement: pseudo-command or SQL. The text is changed in place
// (enclosing double quotes become blanks).
int32_t duexec(stmt_ctx* ctx, char* text);
// A statement the driver built: always SQL.
int32_t duexec_statement(stmt_ctx* ctx, char* text);

// The status of a statement that answered SQL_NO_DATA: the error form when
// ZOR_ODBC_SQL_PT_GIVE_ERROR is set, the warning form when it is not.
int32_t no_data_status();

// A status as the host's "%x" takes it (a 64-bit unsigned argument).
inline uint64_t rc_word(int32_t status) { return static_cast<uint32_t>(status); }

// The connection and statements the connection's direct executions run on.
struct dbconstr;
void* direct_exec_hdbc(const dbconstr* record);
void* direct_exec_first_hstmt(const dbconstr* record);
void* direct_exec_second_hstmt(const dbconstr* record);

// The host's bulk-copy service (group 456): the bulk-copy operations with
// the names and meaning of SQL Server's bulk-copy interface, each ending
// with the caller's diag_record, which receives the diagnostics of a
// failure (its native error, SQLSTATE and narrow message text, at most
// ERRBLOCK_DIAG_BYTES / 2 bytes with the terminator). The handle is the
// bulk-copy connection the host made and hands over in the connection
// record of a linked context.
#pragma once
#include <cstdint>

#include "host/host_services.h"

struct diag_record;

// The direction of a copy into the table.
inline constexpr int32_t BCP_DB_IN = 1;
// bcp_control options.
inline constexpr int32_t BCP_KEEPIDENTITY = 8;  // value null: identity values come with the rows
inline constexpr int32_t BCP_HINTSA = 10;       // value: a NUL-terminated hints text, copied by the service
// The column types of bcp_bind.
inline constexpr int32_t BCP_SQLVARBINARY = 37;
inline constexpr int32_t BCP_SQLINTN = 38;         // a 32-bit integer, length 4
inline constexpr int32_t BCP_SQLDATETIME2N = 42;   // the 16-byte ODBC timestamp structure
inline constexpr int32_t BCP_SQLCHARACTER = 47;
inline constexpr int32_t BCP_SQLFLT8 = 62;         // a double, length 8
inline constexpr int32_t BCP_SQLNCHAR = 239;       // UTF-16 text
// A column length meaning NULL.
inline constexpr int64_t BCP_NULL_DATA = -1;

// Where the host finds the two fields of a connection made for bulk copy
// in the driver's connection record: the handle and the flag word, whose
// bit BCP_CONN_FLAG says the connection writes through bulk copy.
inline constexpr int BCP_CONN_HANDLE_OFFSET = 280;
inline constexpr int BCP_CONN_FLAGS_OFFSET = 296;
inline constexpr uint32_t BCP_CONN_FLAG = 0x4;

namespace svc {
// (handle, table name — UTF-16 in a UTF-8 session, else the session's
// encoding, NUL-terminated —, data file (null), error file or null,
// direction) → 0 success.
using bcp_init = host_service<456, 0, int32_t (*)(void* handle, const void* table, const char* data_file,
                                                  const char* error_file, int32_t direction, diag_record* diag)>;
// (handle, option, value) → 0 success.
using bcp_control = host_service<456, 1, int32_t (*)(void* handle, int32_t option, const void* value, diag_record* diag)>;
// (handle, data, prefix length 0, data length, terminator null, terminator
// length 0, type, 1-based column) → 0 or 1 success. The data stays where it
// is bound; each bcp_sendrow reads it there.
using bcp_bind = host_service<456, 2, int32_t (*)(void* handle, const void* data, int32_t prefix, int64_t length,
                                                  const void* terminator, int32_t terminator_length, int32_t type,
                                                  int32_t column, diag_record* diag)>;
// (handle, length or BCP_NULL_DATA, column) → 0 success, 1 warning.
using bcp_collen = host_service<456, 3, int32_t (*)(void* handle, int64_t length, int32_t column, diag_record* diag)>;
// (handle) → 0 success, 1 warning, else failure: the bound columns as one row.
using bcp_sendrow = host_service<456, 4, int32_t (*)(void* handle, diag_record* diag)>;
// (handle) → the rows committed since the last batch, -1 failure.
using bcp_batch = host_service<456, 5, int32_t (*)(void* handle, diag_record* diag)>;
// (handle) → the rows of the whole copy, -1 failure; the copy is over.
using bcp_done = host_service<456, 6, int32_t (*)(void* handle, diag_record* diag)>;
}  // namespace svc

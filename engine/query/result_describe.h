// The describe of an open's result set (a table's SELECT, a pass-through
// query, a catalog pseudo-table, a procedure call) into its read
// statement's column list, and the two read-backs of described names.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "host/option_records.h"

// Describes, then sets the table description's described and visible
// counts (a hidden trailing column of an update open is not visible).
// 0, X_ENOMEM, DBU_DESCRIBE, -12345, DRAVELLO's error status or a
// transcoder's code.
int32_t duudesc(stmt_ctx* ctx);
int32_t duudesc_body(stmt_ctx* ctx);

// The length function of a string-length scan for a column of this type,
// or null.
struct length_function {
    int16_t sql_type;
    int32_t session_encoding;  // -1: any
    uint32_t dbms_bits;
    uint32_t second_dbms_bits;
    const char* name;
    const char* extra;          // appended after the column inside the call; may be empty
    bool counts_bytes;
};
const length_function* find_length_function(const dbms_info* info, int32_t sql_type);

// Text, length and capacity of the name of column number (1-based). A
// number outside the visible columns sets it as the substitution value and
// answers 0x80121032.
int32_t ducolname(table_desc* table, int32_t number, counted_text* name);
// Appends the quoted name of column number, with sort decorations.
inline constexpr uint32_t CLNAM_CHECK_SECOND = 0x1;
inline constexpr uint32_t CLNAM_ASCENDING = 0x2;
inline constexpr uint32_t CLNAM_DESCENDING = 0x4;
int32_t duclnam(stmt_ctx* ctx, int32_t number, sql_buffer* sql, uint32_t flags);

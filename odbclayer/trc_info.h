// The traced information call (slot 21 of the odbc_vector) and the names
// its trace gives information types and their answers.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

// SQLGetInfo on the connection's main handle. With the trace on, the answer
// is traced decoded by its type, and a text answer that fitted gets a
// terminator after its returned length.
int32_t trc_sqlgetinfo(conn_block* conn, int32_t info_type, SQLPOINTER value, int32_t capacity,
                       SQLSMALLINT* length, diag_record* diag);

// The value line (or lines) of an answer of `length` bytes at `answer`.
void trace_getinfo_value(int32_t info_type, const void* answer, int32_t length);

// ---- names (trc_info_names.cpp); none fails ---------------------------------

const char* info_type_name(int32_t info_type);           // "UNKNOWN INFO TYPE!"
bool info_answer_is_text(int32_t info_type);
const char* txn_isolation_name(int32_t level);           // "UNKNOWN TRANSACTION TYPE!!!"
const char* cursor_behavior_name(int32_t behavior);      // "UNKNOWN VALUE RETURNED!!!"
const char* identifier_case_name(int32_t identifier_case);
const char* txn_capable_name(int32_t capability);

// One bit of a bit-mask answer and its ODBC name.
struct mask_bit_name {
    uint32_t bit;
    const char* name;
};

struct mask_name_table {
    const mask_bit_name* rows;
    int count;
    // The last row, when set, ends the text with its name (no blank after it).
    bool last_without_blank;
    // A data table: its rows are bits 0x1 upwards without a gap, the value
    // line shows the caller's answer, and bits above its last row are
    // reported with this format (the trace prefix, then the bits).
    const char* unknown_bits_format;  // null: a table in code, unknown bits ignored
};

// The table of a bit-mask information type, or null for any other type.
const mask_name_table* info_mask_table(int32_t info_type);

// The work text the names of a mask are joined in: room for every name of
// the largest table.
inline constexpr size_t MASK_TEXT_CAPACITY = 600;

// Writes the names of the bits set in `answer`, separated by " | ", into
// `text` (MASK_TEXT_CAPACITY bytes, terminated) and answers the set bits
// the table has no row for.
uint32_t join_mask_names(const mask_name_table& table, uint32_t answer, char* text);

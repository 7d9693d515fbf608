// What the row insert and its value conversion share: the bound columns of
// an open, the slot of each value in the row array and the conversion of
// one host row into it.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"
#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "records/stmt_state.h"

// The dbconstr flags of the insert path.
inline constexpr uint32_t CONN_BULK_COPY = 0x4;
inline constexpr uint32_t CONN_INSERT_CURSOR = 0x8;
inline constexpr uint32_t CONN_PREPARE_INSERT_AGAIN = 0x10;
inline constexpr uint32_t CONN_NEVER_INSERT_CURSOR = 0x20;
inline constexpr uint32_t CONN_GUID_WITHOUT_BRACE = 0x200;
// The stmt_state flags.
inline constexpr uint32_t STATE_CHECK_CREATED = 0x2;
inline constexpr uint32_t STATE_INSERT_ARRAY = 0x100;
inline constexpr uint32_t STATE_CURSOR_NEEDS_FETCH = 0x200;
inline constexpr uint32_t STATE_CREATED_HERE = 0x1000;
// The insert stmt_rec's flag: the doins call is a flush.
inline constexpr uint32_t INSERT_FLUSHING = 0x8000;
// Its binary parameters are bound again before each execute.
inline constexpr uint32_t INSERT_REBIND_BINARY = 0x10000;
// Its array is bound column-wise: each column's values and length words
// lie together, a value every col_desc::octet_length bytes.
inline constexpr uint32_t INSERT_BY_COLUMN = 0x40000;
// Its rows go as one INSERT of many VALUES groups a statement, as many
// as its stmt_rec::array_rows says; the array holds its rows row-wise.
inline constexpr uint32_t INSERT_MULTI_ROW = 0x80000;

// One call of the insert path: the settings of the open and what the
// options decided.
struct insert_call : settings_call {
    using settings_call::settings_call;
    bool skip_read_only = false;  // IGNORE_READ_ONLY_COLUMNS=YES
    bool many_rows = false;       // an indicator area: arrays, the cursor or guessed rows
    bool cursor() const { return record && (record->flags & CONN_INSERT_CURSOR); }
};

inline column_record* record_of(const table_column& t) { return static_cast<column_record*>(t.column_record); }
inline int32_t effective_type(const column_record& r) { return r.declared_sql_type ? r.declared_sql_type : r.sql_type; }

// A GUID column of a connection that sends GUIDs without braces: its host
// length becomes the 36 characters inside them, before its slot and bind
// are worked out.
void take_guid_without_braces(const insert_call& c, column_record& r);

// True when the table column is bound (read-only columns are left out
// under IGNORE_READ_ONLY_COLUMNS=YES).
bool column_is_bound(const insert_call& c, const table_column& t);
// The number of the table's columns that are bound.
int32_t bound_column_count(const insert_call& c);

// The value slot of a column (0: bound in place in the host row) and its
// buffer length, the length its length/indicator word returns to after
// each execute.
int32_t slot_length(const insert_call& c, const table_column& t, const column_record& r);
int64_t buffer_length(const insert_call& c, const table_column& t, const column_record& r);

// The types a column's parameter is bound with.
struct insert_bind {
    int32_t c_type;
    int32_t sql_type;
    uint64_t size;
    int32_t digits;
};
// Binds column `number` (1-based among the bound ones): 0, or the status.
// *bound, when given, takes the types it was bound with.
int32_t bind_insert_column(insert_call& c, stmt_rec* stmt, const table_column& t, column_record& r, col_desc& d,
                           int32_t number, int64_t* indicator, insert_bind* bound = nullptr);

// How one bound column's value goes into the row array, worked out once
// when the insert is set up (as the read side plans its delivery): each
// row's conversion then reads it instead of asking the options, the
// connection, the session and the column record again.
enum class insert_road : uint8_t {
    number_in_place,  // one row per array: the double is bound where it lies
    number,           // copied into its slot
    number_rounded,   // Microsoft Access NUMERIC or DECIMAL: rounded to its format decimals first
    exact_double,     // an integer or exact column: the double, rounded to its scale where it has one
    exact_text,       // the same as its shortest decimal text, for a driver whose own text loses digits
    exact_bigint,     // an integer column as a 64-bit integer, for a driver that would store a double as a REAL
    date,
    time,
    time_text,        // a TIME as text with its fraction
    time2,
    timestamp,
    netezza_bigint,
    db2_bit,
    wide,  // transcoded to UTF-16
    text,  // characters and binary values
};
struct insert_plan_column {
    const table_column* table;
    const column_record* record;
    col_desc* desc;
    host_transcoder* transcoder;  // the wide road's
    int64_t full;                 // the buffer length: each value's length word before it is converted
    int64_t text_over;            // the wide road's longest in-row text
    mutable int64_t rounded;      // values of an exact column this write created that its scale changed
    int32_t number;               // 1-based among the bound columns
    int32_t fraction_digits;      // a timestamp's or a TIME text's
    int32_t scale;                // an exact column's: the digits it is rounded to, or -1
    int32_t precision;            // an exact column this write created: the digits it holds, or 0
    insert_road road;
    bool count_rounded;           // the column was created by this write: its rounding is reported
    bool refuse_past_9999;        // a date of a year past 9999 refuses its row (the driver would lose it)
    bool refuse_nul;              // a text holding a NUL byte refuses its row (its data source would cut it)
    bool by_pointer;  // host kind 6 held by pointer
    bool binary;      // of a binary effective type
    bool skip_brace;  // a GUID sent without its leading brace
    bool measured;    // the length word is the measured length (else the full length stays)
    insert_bind bind; // the types of its parameter
};
// The plan of an open's insert: one entry per bound column, in order. It
// lives in the insert stmt_rec's aux_buffer, marked by INSERT_PLANNED.
struct insert_plan {
    int32_t count;
    bool skip_read_only;
    insert_plan_column* columns;
    // VALUES groups: the statements after the first that an array takes,
    // each prepared and bound to its rows once (see prepare_row_groups).
    void** group_statements;
    int32_t group_statement_count;
};
inline constexpr uint32_t INSERT_PLANNED = 0x20000;
inline const insert_plan* insert_plan_of(const stmt_rec* stmt) {
    return stmt && (stmt->flags & INSERT_PLANNED) ? static_cast<const insert_plan*>(stmt->aux_buffer) : nullptr;
}

// The plan entry of a column once it is bound.
insert_plan_column plan_insert_column(const insert_call& c, const table_column& t, const column_record& r, col_desc& d,
                                      int32_t number);
// The end of the plan: the host-log warning of every column this write
// created whose values were rounded to its scale, with their count.
void report_insert_rounding(const host_vector* hv, const insert_plan* plan);
// Converts the host row's value of the planned column into row `row` of the array.
// 0, or a status; EXT_VALUE_RANGE and DBU_VALUE_NUL refuse the row only.
int32_t convert_insert_value(insert_call& c, const stmt_rec* stmt, const insert_plan_column& p, int32_t row,
                             const char* host_row);
// A status of convert_insert_value that refuses its row only.
bool refuses_row_only(int32_t status);
// The column's length/indicator word of the row, and its value's slot.
int64_t* indicator_of(const stmt_rec* stmt, col_desc& d, int32_t number, int32_t row);
char* slot_of(const stmt_rec* stmt, const col_desc& d, int32_t row);

// The INSERT of the open's bound columns with `groups` VALUES groups of
// markers (the insert cursor's SELECT when it has one) into stmt->sql.
int32_t write_insert_statement(insert_call& c, stmt_rec* stmt, int32_t groups);
// Binds the VALUES groups [from, to) of the statement on `hstmt` to the
// array's rows first + from onwards: 0, or the status.
int32_t bind_row_groups(insert_call& c, void* hstmt, const stmt_rec* stmt, int32_t first, int32_t from, int32_t to);
// An array of more rows than one statement's VALUES groups: a statement of
// its own for each further part of the array (the last one as short as
// its part), prepared and bound to its rows once, so an array is never
// bound again: 0, or the status.
int32_t prepare_row_groups(insert_call& c, stmt_rec* stmt);
// Drops the statements prepare_row_groups made.
void free_row_groups(insert_call& c, insert_plan* plan);
// Executes the array's first `rows` rows as statements of VALUES groups,
// the last shorter group in a statement of its own size: the ODBC return
// code of the first that did not succeed, or of the last.
int32_t execute_row_groups(insert_call& c, stmt_rec* stmt, int32_t rows);

// DRAVELLO's records of the WHERE and function pass-down: what it hands the
// driver while it writes a host expression in the data source's SQL, and
// the small answers that come back. The driver reads them by layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dravello.h"

// Answers of the pass-down writers (not statuses).
inline constexpr int32_t WHR_OK = 0;
inline constexpr int32_t WHR_REFUSED = 1;        // no room, or DRAVELLO's expression writer refused a piece
inline constexpr int32_t WHR_NO_COLUMN = 8;
inline constexpr int32_t WHR_DECLINED = 256;
inline constexpr int32_t WHR_USYN = 512;         // this piece is not passed down
inline constexpr int32_t WHR_NOT_APPLICABLE = 2059;

// The column note: DRAVELLO's record of the column the next constant is
// compared with. The driver writes only the column number.
struct passdown_column_note {
    int32_t column;  // 1-based; 0 none
    int32_t dravello_area[3];
};
static_assert(offsetof(passdown_column_note, column) == 0);

struct passdown_request;
// The request's allocator: a block that lives as long as the request.
using passdown_alloc_fn = void* (*)(passdown_request* request, int64_t size, uint32_t flags);

struct passdown_request {
    passdown_column_note* column_note;  // null until the driver allocates it (flags 2)
    sql_buffer* sql;                    // what the WHERE forms append to
    passdown_alloc_fn allocate;
    stmt_ctx* ctx;                      // the open table
    dbms_vector* vector;
    void* writer;                       // DRAVELLO's own state
};
static_assert(offsetof(passdown_request, column_note) == 0);
static_assert(offsetof(passdown_request, sql) == 8);
static_assert(offsetof(passdown_request, allocate) == 16);
static_assert(offsetof(passdown_request, ctx) == 24);
static_assert(offsetof(passdown_request, vector) == 32);

// One leaf of a pass-down expression.
struct passdown_node {
    uint32_t class_word;  // PDCLASS_*; constants: PDCONST_*
    int32_t column;       // 1-based column number of a column reference
    double value;         // date: days since 1960-01-01; time, datetime: seconds
    const char* text;     // character constant
    int32_t length;
};
static_assert(offsetof(passdown_node, class_word) == 0);
static_assert(offsetof(passdown_node, column) == 4);
static_assert(offsetof(passdown_node, value) == 8);
static_assert(offsetof(passdown_node, text) == 16);
static_assert(offsetof(passdown_node, length) == 24);
static_assert(sizeof(passdown_node) == 32);

// Type classes of a column, as duwhrctype reports them.
inline constexpr uint32_t PDCLASS_NONE = 0;
inline constexpr uint32_t PDCLASS_NUMERIC = 0x20;
inline constexpr uint32_t PDCLASS_OTHER = 0x40;
inline constexpr uint32_t PDCLASS_DATE = 0x80;
inline constexpr uint32_t PDCLASS_TIMESTAMP = 0x100;
inline constexpr uint32_t PDCLASS_TIME = 0x200;
inline constexpr uint32_t PDCLASS_FIXED_WIDE = 0x400;
inline constexpr uint32_t PDCLASS_BINARY = 0x800;
inline constexpr uint32_t PDCLASS_CHARACTER = 0x1000;
inline constexpr uint32_t PDCLASS_WIDE = 0x1400;
inline constexpr uint32_t PDCLASS_NO_NULLS = 0x10000000;
// Added marks of how the host holds the column's values, where the data
// source's comparison of them may select otherwise than the host's:
// whole numbers only;
inline constexpr uint32_t PDCLASS_WHOLE_NUMBERS = 0x01000000;
// the host's double is not always the data source's value (exact numbers of
// more than 15 significant digits, numbers a driver converts with 15);
inline constexpr uint32_t PDCLASS_INEXACT = 0x02000000;
// values that are not NULL but that the host reads as missing;
inline constexpr uint32_t PDCLASS_MISSING_VALUES = 0x04000000;
// some of them ordered by the data source above every other value;
inline constexpr uint32_t PDCLASS_MISSING_HIGH = 0x08000000;
// exact numbers with a fraction, which the data source computes exactly and
// the host in doubles.
inline constexpr uint32_t PDCLASS_DECIMAL = 0x00800000;
// timestamps whose driver hands the source's infinity over as 9999-12-31
// 23:59:59, which the host reads as that second (its parts are not those
// of the source's infinity).
inline constexpr uint32_t PDCLASS_INFINITY_AS_LAST = 0x00400000;
// dates the host reads as missing that the data source orders among the
// others (2020-00-15 between 2020-01-01 and 2019-12-31), not beyond them.
inline constexpr uint32_t PDCLASS_MISSING_AMONG = 0x00200000;
inline constexpr uint32_t PDCLASS_MARKS = PDCLASS_NO_NULLS | PDCLASS_WHOLE_NUMBERS | PDCLASS_INEXACT |
                                          PDCLASS_MISSING_VALUES | PDCLASS_MISSING_HIGH | PDCLASS_DECIMAL |
                                          PDCLASS_INFINITY_AS_LAST | PDCLASS_MISSING_AMONG;
// Marks of a character constant.
inline constexpr uint32_t PDCONST_NATIONAL = 0x400;
inline constexpr uint32_t PDCONST_VARYING = 0x1000;

// DRAVELLO's caller object of a pass-down call: it leads to the request
// (the literal writers), the connection and the open.
struct dravello_caller {
    passdown_request* request;  // may be null
    conn_block* conn;
    stmt_ctx* ctx;              // may be null
};

// A caller's area for one SQL piece written outside a request.
inline constexpr int LITERAL_BUFFER_BYTES = 1024;
struct literal_buffer {
    char text[LITERAL_BUFFER_BYTES];
    int32_t length;
};
static_assert(offsetof(literal_buffer, length) == 1024);

// One slot of a function pass-down request. Slot 0: argument count, the
// func_map row index and the output; slots 1..n: each argument's SQL text.
struct passdown_fn_slot {
    int32_t count;    // slot 0 only
    int32_t row;      // slot 0 only
    char* text;       // slot 0: the output; else the argument
    int32_t length;   // slot 0: advanced by the driver
    int32_t capacity; // slot 0 only
};
static_assert(offsetof(passdown_fn_slot, text) == 8);
static_assert(offsetof(passdown_fn_slot, length) == 16);
static_assert(offsetof(passdown_fn_slot, capacity) == 20);
static_assert(sizeof(passdown_fn_slot) == 24);

// One option of a join table: name from byte 4, value from byte 54.
inline constexpr int JOIN_OPTION_NAME_BYTES = 50;
inline constexpr int JOIN_OPTION_VALUE_BYTES = 4006;
struct passdown_join_option {
    int32_t used;
    char name[JOIN_OPTION_NAME_BYTES];
    char value[JOIN_OPTION_VALUE_BYTES];
};
static_assert(offsetof(passdown_join_option, name) == 4);
static_assert(offsetof(passdown_join_option, value) == 54);
static_assert(sizeof(passdown_join_option) == 4060);

inline constexpr int JOIN_TEXT_BYTES = 1024;
inline constexpr int JOIN_SCHEMA_BYTES = 131;
inline constexpr int JOIN_NAME_BYTES = 128;
struct passdown_join_table {
    char text[JOIN_TEXT_BYTES];
    int32_t length;
    dravello_caller* table_open;  // the table's own open, or null
    uint32_t flags;               // JOIN_*
    char schema[JOIN_SCHEMA_BYTES];
    int32_t schema_length;
    char name[JOIN_NAME_BYTES];
    int32_t name_length;
    passdown_join_option* options;
    int32_t option_count;
};
static_assert(offsetof(passdown_join_table, length) == 1024);
static_assert(offsetof(passdown_join_table, table_open) == 1032);
static_assert(offsetof(passdown_join_table, flags) == 1040);
inline constexpr uint32_t JOIN_NO_LOCK_HINT = 0x1;
inline constexpr uint32_t JOIN_NAME_PARTS = 0x20;
inline constexpr uint32_t JOIN_NAMES_NOT_KEPT = 0x80;
inline constexpr uint32_t JOIN_NOTHING_TO_DO = 0x10000;

// DRAVELLO's expression services.
// Sets *entry to the table_column of a column-reference node, or leaves it null.
using eng_expr_column_fn = void (*)(const passdown_node* node, passdown_request* request, void* third,
                                    table_column** entry);
// Adds a piece of a constant to the expression: 1 refused, else 0.
using eng_expr_put_fn = int32_t (*)(passdown_request* request, const char* text, int32_t length, int32_t first);

// The driver's pass-down slots.
inline constexpr int SLOT_DUWHRDATE = 361;
inline constexpr int SLOT_DUWHRTIME = 362;
inline constexpr int SLOT_DUWHRDTTM = 363;
inline constexpr int SLOT_DUWHRCOL = 364;
inline constexpr int SLOT_DUWHRCTYPE = 365;
inline constexpr int SLOT_DUWHRNSTR = 366;
inline constexpr int SLOT_DUWHRNUM = 368;
inline constexpr int SLOT_DULITCOL = 584;
inline constexpr int SLOT_DULITDATE = 585;
inline constexpr int SLOT_DULITTIME = 586;
inline constexpr int SLOT_DULITDTTM = 587;
inline constexpr int SLOT_DUDJQTB = 591;
inline constexpr int SLOT_DUIPFNC = 597;
using duwhr_value_fn = int32_t (*)(passdown_node* node, void* ignored, passdown_request* request);
using duwhrctype_fn = int32_t (*)(passdown_node* node, passdown_request* request, void* third);
using duwhrnstr_fn = int32_t (*)(passdown_node* node, passdown_request* request);
using duwhrnum_fn = int32_t (*)(dravello_caller* caller, double value, char* out18);
using dulitcol_fn = int32_t (*)(dravello_caller* caller, const char* name, int32_t length, literal_buffer* out);
using dulit_value_fn = int32_t (*)(dravello_caller* caller, double value, literal_buffer* out, void* ignored);
using duipfnc_fn = int32_t (*)(dravello_caller* caller, passdown_fn_slot* request);
using dudjqtb_fn = int32_t (*)(dravello_caller* caller, const char* name, int32_t length, passdown_join_table* join);

// The described columns of a result set, or the parameters of a statement:
// one col_desc per column and the col_list that heads them. The ODBC call
// layer's column describe writes the description fields by layout, so the
// offsets are pinned by static_asserts.
#pragma once
#include <cstddef>
#include <cstdint>

// The longest column name the describe keeps, in bytes of the session
// encoding; the name field has room for one byte more and a terminator.
inline constexpr int COL_NAME_MAX = 256;
inline constexpr int COL_NAME_FIELD = 258;

struct col_desc {
    char name[COL_NAME_FIELD];  // NUL-terminated
    int16_t name_length;        // bytes, at most COL_NAME_MAX after the describe
    int16_t sql_type;           // 91, 92, 93 in place of 9, 10, 11
    uint64_t column_size;
    int16_t decimal_digits;
    int16_t nullable;           // 0 no nulls, 1 nullable, 2 unknown
    int64_t updatable;          // SQL_DESC_UPDATABLE (0 read only)
    int64_t octet_length;       // bytes a fetch buffer for one value needs
    void* param_value;          // parameter value, or the bound data buffer of a result column
    int64_t param_length;       // buffer length, then the length or indicator word
    int64_t* indicator_ptr;     // block reads: the column's indicator word in row 0
    int32_t datetime_area_offset;
    int64_t money;              // nonzero: fixed precision and scale (a currency type)
    int16_t change_mark;        // update opens: 0 not compared, 1 changed, 2 unchanged
    uint8_t unsigned_bigint;    // an integer the driver calls unsigned (SQL_DESC_UNSIGNED)
    uint8_t number_form;        // the engine's: how a number column is fetched where a driver fact says (number_fetch.h)
    uint8_t named_number;       // a character column whose type name names a number (COL_NAMED_*), where asked
};

// col_desc::named_number, written by the describe of a connection whose
// driver's type names tell what its SQL types do not (DBMS_TYPE_NAMES_READ).
inline constexpr uint8_t COL_NAMED_NONE = 0;
inline constexpr uint8_t COL_NAMED_INTEGER = 1;  // INT, BIGINT, UNSIGNED BIG INT, ...
inline constexpr uint8_t COL_NAMED_NUMBER = 2;   // DECIMAL, NUMERIC, NUMBER, MONEY, ...
inline constexpr uint8_t COL_NAMED_UNKNOWN = 3;  // "unknown" or none: a type the driver has no name for
inline constexpr uint8_t COL_NAMED_OTHER = 4;    // a character column of no character type (xml, inet)
static_assert(offsetof(col_desc, name) == 0);
static_assert(offsetof(col_desc, name_length) == 258);
static_assert(offsetof(col_desc, sql_type) == 260);
static_assert(offsetof(col_desc, column_size) == 264);
static_assert(offsetof(col_desc, decimal_digits) == 272);
static_assert(offsetof(col_desc, nullable) == 274);
static_assert(offsetof(col_desc, updatable) == 280);
static_assert(offsetof(col_desc, octet_length) == 288);
static_assert(offsetof(col_desc, param_value) == 296);
static_assert(offsetof(col_desc, param_length) == 304);
static_assert(offsetof(col_desc, indicator_ptr) == 312);
static_assert(offsetof(col_desc, datetime_area_offset) == 320);
static_assert(offsetof(col_desc, money) == 328);
static_assert(offsetof(col_desc, change_mark) == 336);
static_assert(offsetof(col_desc, unsigned_bigint) == 338);
static_assert(offsetof(col_desc, number_form) == 339);
static_assert(offsetof(col_desc, named_number) == 340);
static_assert(sizeof(col_desc) == 344);

struct col_list {
    int32_t count;  // 0 or less: no column
    col_desc* entries;
    // The array fields of the insert path.
    uint16_t* status_array;     // row or parameter status array handed to ODBC
    uint16_t* operation_array;  // parameter operation array (0 proceed, 1 ignore)
    int64_t array_bytes;        // bytes of each of the two arrays
    int32_t array_rows;
    int32_t rows_buffered;
    int32_t row_width;
    uint64_t rows_processed;    // target of the rows-processed or rows-fetched attribute
};
static_assert(offsetof(col_list, count) == 0);
static_assert(offsetof(col_list, entries) == 8);
static_assert(offsetof(col_list, status_array) == 16);
static_assert(offsetof(col_list, operation_array) == 24);
static_assert(offsetof(col_list, array_bytes) == 32);
static_assert(offsetof(col_list, array_rows) == 40);
static_assert(offsetof(col_list, rows_buffered) == 44);
static_assert(offsetof(col_list, row_width) == 48);
static_assert(offsetof(col_list, rows_processed) == 56);
static_assert(sizeof(col_list) == 64);

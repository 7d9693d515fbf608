// The columns a read delivers, in requested order, each with its host
// column, its column record and the describe entry that carries its
// binding; and the type classes the read path chooses by.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/driver_records.h"
#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "records/stmt_state.h"
#include "host/dravello.h"
#include "engine/query/binary_text.h"
#include "engine/query/number_fetch.h"
#include "engine/query/time_fetch.h"

inline constexpr int64_t INDICATOR_NULL = -1;      // SQL_NULL_DATA
inline constexpr int64_t INDICATOR_NO_TOTAL = -4;  // SQL_NO_TOTAL

inline constexpr int16_t SQLT_CHAR = 1;
inline constexpr int16_t SQLT_VARCHAR = 12;
inline constexpr int16_t SQLT_LONGVARCHAR = -1;
inline constexpr int16_t SQLT_WCHAR = -8;
inline constexpr int16_t SQLT_WVARCHAR = -9;
inline constexpr int16_t SQLT_WLONGVARCHAR = -10;
inline constexpr int16_t SQLT_BIT = -7;
inline constexpr int16_t SQLT_BIGINT = -5;
inline constexpr int16_t SQLT_DOUBLE = 8;
inline constexpr int16_t SQLT_GUID = -11;
inline constexpr int16_t SQLT_DATE = 91;
inline constexpr int16_t SQLT_TIME = 92;
inline constexpr int16_t SQLT_TIMESTAMP = 93;
inline constexpr int16_t SQLT_SS_TIME2 = -154;

inline bool sqlt_numeric(int t) { return (t >= 2 && t <= 8) || (t >= -7 && t <= -5); }
inline bool sqlt_datetime(int t) { return t == SQLT_DATE || t == SQLT_TIME || t == SQLT_TIMESTAMP || t == SQLT_SS_TIME2; }
inline bool sqlt_binary(int t) { return t >= -4 && t <= -2; }
inline bool sqlt_wide(int t) { return t >= -10 && t <= -8; }
inline bool sqlt_narrow_char(int t) { return t == SQLT_CHAR || t == SQLT_VARCHAR || t == SQLT_LONGVARCHAR; }
inline bool sqlt_char_or_binary(int t) { return sqlt_narrow_char(t) || sqlt_binary(t) || sqlt_wide(t); }
inline bool sqlt_character(int t) { return sqlt_narrow_char(t) || sqlt_wide(t); }

inline int64_t round_up(int64_t n, int64_t to) { return (n + to - 1) / to * to; }

// The bytes a date or time column's fetched value takes in its area: its
// structure, or its text (a TIME always).
inline int64_t datetime_area_bytes(const column_record* r) {
    return r->sql_type == SQLT_TIME || fetched_as_text(r->fetch_form) ? DATETIME_TEXT_BYTES : r->desc.octet_length;
}

// A number column fetched as its text (number_fetch.h).
inline bool number_fetched_as_text(const column_record* r) {
    return sqlt_numeric(r->sql_type) && r->desc.number_form == NUMBER_FORM_TEXT;
}
// A column whose fetched value lands in an area of its own (the row buffer
// of a row-by-row read, the date and time areas of a row of the array) and
// is converted from there into the host value: dates and times, numbers
// fetched as text, and binary columns fetched as text.
inline bool fetched_into_area(const column_record* r) {
    return sqlt_datetime(r->sql_type) || number_fetched_as_text(r) || r->binary_as_text;
}
inline int64_t fetch_area_bytes(const column_record* r) {
    if (r->binary_as_text) return binary_text_area_bytes(r->host_length);
    return number_fetched_as_text(r) ? NUMBER_FETCH_TEXT_BYTES : datetime_area_bytes(r);
}

// The missing value, written with exactly its bit pattern.
inline void put_missing(void* at) {
    const uint64_t bits = 0xFFFFD10000000000ull;
    std::memcpy(at, &bits, sizeof bits);
}
inline void put_double(void* at, double v) { std::memcpy(at, &v, sizeof v); }

// A varying value's slot in the host row: the text pointer, 8 bytes further
// its 32-bit length.
inline void put_varying(void* slot, char* text, int32_t length) {
    std::memcpy(slot, &text, sizeof text);
    std::memcpy(static_cast<char*>(slot) + 8, &length, sizeof length);
}
inline char* varying_text(const void* slot) {
    char* p;
    std::memcpy(&p, slot, sizeof p);
    return p;
}
inline void put_varying_length(void* slot, int32_t length) {
    std::memcpy(static_cast<char*>(slot) + 8, &length, sizeof length);
}

struct read_column {
    table_column* column;
    column_record* record;
    col_desc* bind;  // param_value, param_length, indicator_ptr, change_mark
    int32_t position;  // 0-based, in requested order
};

// The open's columns as a read sees them.
struct read_columns {
    table_desc* table = nullptr;
    stmt_rec* rec = nullptr;
    int32_t count = 0;
    bool valid = true;  // false: a requested number lies outside the description

    explicit read_columns(stmt_ctx* ctx);
    // The binding fields live in the read statement's describe entry of the
    // column (entries follow the table's columns); a statement without one
    // uses the copy in the column record. Inline: a read asks for every
    // column of every row.
    read_column at(int32_t k) const {
        const int32_t index = requested ? requested[k] : k;
        table_column* column = &columns[index];
        auto* record = static_cast<column_record*>(column->column_record);
        col_desc* bind = index < entry_count ? &entries[index] : &record->desc;
        return {column, record, bind, k};
    }

private:
    // Taken once per call, not once per value.
    table_column* columns = nullptr;
    const int32_t* requested = nullptr;  // null: every column in order
    col_desc* entries = nullptr;
    int32_t entry_count = 0;
};

// Bytes of the host value the character steps work on: the host length,
// the maximum length of a varying value.
// A length that a description left negative holds nothing.
inline int64_t value_limit(const read_column& c) {
    const int64_t n = c.column->host_kind == HOST_KIND_VARYING ? c.column->varying_max_length : c.record->host_length;
    return n < 0 ? 0 : n;
}

inline engine_ctx* engine_of(const stmt_ctx* ctx) {
    return static_cast<engine_ctx*>(ctx->conn->vector->slot(SLOT_ENG_PRIVATE));
}
// Bytes of one row status entry: the SQORA32 driver writes 8.
inline int64_t row_status_entry_bytes(uint32_t dbms_type) { return (dbms_type & DBMS_DRIVER_SQORA32) ? 8 : 2; }

// Wide character columns are bound as UTF-16 when the engine makes wide calls.
inline bool wide_binding(const engine_ctx* engine) { return engine && engine->tc_utf16_to_session; }

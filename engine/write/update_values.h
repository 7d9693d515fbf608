// What the three forms of row update and delete share: the call's records,
// the report of an ODBC failure, the parameter type of a changed column,
// its slot, and the conversion of a new host value into the slot.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"
#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "engine/query/number_fetch.h"
#include "engine/write/number_param.h"
#include "records/stmt_state.h"

struct update_call : settings_call {
    using settings_call::settings_call;
    host_pool* engine_pool() const { return static_cast<host_pool*>(conn->vector->slot(SLOT_ENG_POOL)); }
    host_pool* own_pool() const { return ctx->pool ? ctx->pool : engine_pool(); }
    const engine_ctx* engine() const { return static_cast<const engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)); }
    // DRAVELLO's status for the failure in diag, else `status` with the
    // message as its substitution text.
    int32_t failure(int32_t status);
    void mark_failure() const { ctx->second_flags |= CTX2_FAILURE_MARK; }
    // The SQL text pieces: sql_buffer set-up and appends through DRAVELLO.
    int32_t sql_init(sql_buffer* sql);
    sql_writer writer(sql_buffer* sql) const;
};

inline const column_record* record_of_column(const table_column& t) {
    return static_cast<const column_record*>(t.column_record);
}

// How a changed column is bound. The positioned form and the row-id form
// differ in a few types (update_form); the engine's own statement of a row
// named by its id or key (own_row) binds as the positioned form does,
// except that an integer goes as a 64-bit integer, exactly, and a TIME as
// its text, as the read fetches it.
enum class update_form { positioned, row_id, own_row };
struct param_type {
    int32_t c_type = 1;
    int32_t sql_type = 1;
    uint64_t size = 0;
    int32_t digits = 0;
    int64_t slot_size = 0;  // bytes of the value's slot, a multiple of 8
    number_form number = number_form::none;  // an integer or exact column's, as the write sends it
};
// The fraction digits a TIME's text carries: the column's, at most the
// host's microseconds.
int32_t update_time_digits(const update_call& c, const column_record& r);
param_type update_param_type(update_call& c, const table_column& t, const column_record& r, update_form form);

// The new row's value into the slot, with its length or indicator word.
// 0, DBU_TRANSCODE for a text that cannot become UTF-16, DBU_UPDATERR
// (the column named) for a number its integer column cannot hold, or
// DBU_VALUE_NUL (the column named) for a text with a NUL byte its data
// source cannot store.
int32_t fill_update_param(update_call& c, const table_column& t, const column_record& r, const param_type& p,
                          const char* new_row, char* slot, int64_t* word, update_form form);

// The new value of a number column as the write sends it: an integer
// column's rounded half away from zero to a whole number (2.5 is 3), any
// other as it is.
double update_number_value(const column_record& r, double v);

// The new value of a number column into `slot` in the form `as` the update
// binds it, converted as the write converts it: rounded as above, and a
// 64-bit integer held as the write holds one (2^63, the double nearest
// 2^63-1, is 2^63-1); false when that form cannot hold it.
bool put_update_number(const column_record& r, number_fetch as, double v, char* slot);

// A host value that stands for missing: exponent bits all ones.
bool host_value_missing(const char* at);

// A text value of a host row: a fixed value in place, or the text a varying
// slot points at with its length.
struct text_value {
    const char* text = nullptr;
    int64_t length = 0;
};
text_value text_of(const table_column& t, const char* row);

// An empty text value by DRAVELLO's options 6 and 7: true when it goes as
// NULL; otherwise the replacement text (possibly empty).
bool empty_goes_as_null(update_call& c, const column_record& r, const char** text, int32_t* length);

// Text of the session encoding as UTF-16 into `out` (capacity bytes); the
// bytes written, or -1 when the engine has no transcoder or it fails.
int64_t text_to_utf16(update_call& c, const char* text, int64_t length, char* out, int64_t capacity);

// The change marks of every described column of the new row against the
// read statement's copy of the row last read (1 changed, 2 unchanged).
void compute_change_marks(stmt_ctx* ctx, const void* new_row, int16_t* marks, int32_t count);

/*
 * Sizes and fills the copy of the last delivered row that an update open compares a new row with,
 * and finds the block-mode spare row. update_copy_bytes and copy_for_update step through the
 * columns with the same slot per type, so a buffer sized by the first holds what the second
 * writes. The text of varying values goes into row_copy at each column's area_offset.
 */
#include "engine/query/update_copies.h"

#include <cstring>

#include "records/stmt_state.h"

// For example, a fixed value of 10 bytes takes 16.
int64_t update_copy_bytes(const read_columns& cols) {
    int64_t bytes = 0;
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const int16_t type = col.record->sql_type;
        if (sqlt_numeric(type) || sqlt_datetime(type)) bytes += 8;
        else if (col.column->host_kind == HOST_KIND_VARYING) bytes += 16;
        else bytes += round_up(value_limit(col), 8);
    }
    return bytes;
}

// The copy of the delivered row that the update of an update open
// compares the new row with.
void copy_for_update(stmt_ctx* ctx, const read_columns& cols, stmt_rec* rec) {
    auto* out = static_cast<char*>(rec->value_buffer);
    if (!out) return;
    const int64_t size = rec->value_buffer_size;
    int64_t at = 0;
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        const auto* value = static_cast<const char*>(col.column->value_pointer);
        if (!value) continue;
        const int16_t type = col.record->sql_type;
        if (sqlt_numeric(type) || sqlt_datetime(type)) {
            // A column that would run past value_buffer_size ends the copy, and later columns are
            // not written.
            if (at + 8 > size) return;
            std::memcpy(out + at, value, 8);
            at += 8;
        } else if (col.column->host_kind == HOST_KIND_VARYING) {
            if (at + 16 > size) return;
            int32_t length = 0;
            // The varying length is read from bytes 8 to 11 of the delivered varying slot.
            std::memcpy(&length, value + 8, sizeof length);
            char* copy = rec->row_copy ? static_cast<char*>(rec->row_copy) + col.column->area_offset : nullptr;
            const int64_t room = rec->row_copy_size - int64_t{col.column->area_offset};
            // Text is copied only when row_copy exists, the length is positive and it fits past
            // area_offset. The slot is written either way.
            if (copy && length > 0 && length <= room) std::memcpy(copy, varying_text(value), static_cast<size_t>(length));
            put_varying(out + at, copy, length);
            at += 16;
        } else {
            const int64_t n = value_limit(col);
            if (at + n > size) return;
            std::memcpy(out + at, value, static_cast<size_t>(n));
            // Advancing by the rounded length keeps every slot 8-byte aligned, as
            // update_copy_bytes counts it.
            at += round_up(n, 8);
        }
    }
    (void)ctx;
}

char* fetched_row_copy(const stmt_rec* rec) {
    if (!rec || !rec->row_buffer || rec->row_stride <= 0) return nullptr;
    // The spare row sits right after the row array: 50 rows of stride 64 put it at 3200, which
    // needs a buffer of at least 3264 bytes, else null.
    const int64_t spare_at = int64_t{rec->array_rows} * rec->row_stride;
    if (spare_at + rec->row_stride > rec->row_buffer_size) return nullptr;
    return static_cast<char*>(rec->row_buffer) + spare_at;
}

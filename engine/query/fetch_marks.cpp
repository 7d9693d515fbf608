#include "engine/query/fetch_marks.h"

#include "engine/core/settings_call.h"
#include "engine/query/column_bind.h"

fetch_mark fetch_mark_of(const settings_call& c, const read_column& col) {
    fetch_mark m;
    const int16_t type = col.record->sql_type;
    if (sqlt_numeric(type) && !number_fetched_as_text(col.record)) return m;
    if (sqlt_datetime(type) && type != SQLT_TIME && !fetched_as_text(col.record->fetch_form)) return m;
    const column_binding b = column_binding_of(c, col);
    m.marked = true;
    m.buffer_length = b.length;
    // A GUID's 36 characters always fill its buffer; its block delivery
    // writes no terminator, so a mark there would stay in the host row.
    // A text in an area of its own is read up to its length word only.
    if (!fetched_into_area(col.record) && !sqlt_binary(type) && type != SQLT_GUID) {
        m.text = true;
        m.terminator = b.c_type == COLUMN_C_WCHAR ? 2 : 1;
    }
    return m;
}

void fetch_marks_set_row(settings_call& c, const read_columns& cols) {
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const fetch_mark m = fetch_mark_of(c, col);
        if (m.marked) fetch_mark_set(m, &col.bind->param_length, static_cast<char*>(col.bind->param_value));
    }
}

void fetch_marks_set_block(settings_call& c, const read_columns& cols, const stmt_rec* rec) {
    const int64_t stride = rec->row_stride;
    for (int32_t k = 0; k < cols.count; ++k) {
        const read_column col = cols.at(k);
        const fetch_mark m = fetch_mark_of(c, col);
        if (!m.marked || !col.bind->indicator_ptr) continue;
        auto* indicator = reinterpret_cast<char*>(col.bind->indicator_ptr);
        auto* buffer = static_cast<char*>(col.bind->param_value);
        for (uint32_t r = 0; r < rec->array_rows; ++r) {
            int64_t word;
            fetch_mark_set(m, &word, buffer ? buffer + r * stride : nullptr);
            std::memcpy(indicator + r * stride, &word, sizeof word);
        }
    }
}

// Answers in a driver's place (odbc_answers.h).
#include "platform/emulate/odbc_answers.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <utility>

#include "odbclayer/odbc_vector.h"

namespace emulate {

// A text answer; its width stays 4, and put_info ignores the width for text.
info_value text(std::string s) {
    info_value v;
    v.is_text = true;
    v.text = std::move(s);
    return v;
}
// Width 2 makes put_info copy two bytes of number instead of four.
info_value u16(uint32_t n) {
    info_value v;
    v.number = n;
    v.width = 2;
    return v;
}
info_value u32(uint32_t n) {
    info_value v;
    v.number = n;
    return v;
}

// Number answers ignore capacity and copy width bytes. Text is cut to capacity - 1 bytes so the
// terminator fits. For example, a 10-character text with capacity 8 copies 7 bytes, writes 0 at
// index 7, sets *length to 10 and reports 01004. A text exactly as long as capacity is also cut.
int32_t put_info(const info_value& v, void* buffer, int32_t capacity, int16_t* length, diag_record* diag) {
    if (!buffer) return SQL_ERROR;
    if (!v.is_text) {
        std::memcpy(buffer, &v.number, static_cast<size_t>(v.width));
        if (length) *length = static_cast<int16_t>(v.width);
        return SQL_SUCCESS;
    }
    if (capacity <= 0) return SQL_ERROR;
    const auto full = static_cast<int32_t>(v.text.size());
    const int32_t n = full < capacity ? full : capacity - 1;
    std::memcpy(buffer, v.text.data(), static_cast<size_t>(n));
    static_cast<char*>(buffer)[n] = 0;
    if (length) *length = static_cast<int16_t>(full);
    if (n < full) {
        // Six bytes are copied so the state's terminator is included.
        if (diag) std::memcpy(diag->sqlstate, "01004", 6);
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

namespace {

// Without an indicator, a NULL leaves no trace in the caller's buffers.
void put_null(const column_binding& b) {
    if (b.indicator) *b.indicator = SQL_NULL_DATA;
}

void put_text(const column_binding& b, const std::optional<std::string>& v) {
    if (!v) return put_null(b);
    // A zero-length binding receives no text, but the indicator still gets the full size, so the
    // caller learns the length it needs.
    if (b.length > 0) {
        const auto size = static_cast<int64_t>(v->size());
        const int64_t n = size < b.length ? size : b.length - 1;
        std::memcpy(b.target, v->data(), static_cast<size_t>(n));
        static_cast<char*>(b.target)[n] = 0;
    }
    if (b.indicator) *b.indicator = static_cast<int64_t>(v->size());
}

template <typename V>
void put_number(const column_binding& b, const std::optional<V>& v) {
    if (!v) return put_null(b);
    // The two short C types get 16 bits; any other C type gets a 32-bit value, and larger values
    // are truncated by the casts.
    if (b.c_type == SQL_C_SSHORT || b.c_type == SQL_C_SHORT) {
        const auto n = static_cast<int16_t>(*v);
        std::memcpy(b.target, &n, sizeof n);
        if (b.indicator) *b.indicator = sizeof n;
    } else {
        const auto n = static_cast<int32_t>(*v);
        std::memcpy(b.target, &n, sizeof n);
        if (b.indicator) *b.indicator = sizeof n;
    }
}

}  // namespace

// Columns other than 1 to 6, 11 and 15 get NULL and make the result false, while every other bound
// column is still filled.
bool put_type_row(const std::map<int32_t, column_binding>& bindings, const type_row& r) {
    bool all_kept = true;
    for (const auto& [column, b] : bindings) {
        switch (column) {
            case 1: put_text(b, r.type_name); break;
            case 2: put_number(b, r.data_type); break;
            case 3: put_number(b, r.column_size); break;
            case 4: put_text(b, r.literal_prefix); break;
            case 5: put_text(b, r.literal_suffix); break;
            case 6: put_text(b, r.create_params); break;
            case 11: put_number(b, r.fixed_prec_scale); break;
            case 15: put_number(b, r.max_scale); break;
            default:
                put_null(b);
                all_kept = false;
                break;
        }
    }
    return all_kept;
}

}  // namespace emulate

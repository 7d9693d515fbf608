// Answers given in a driver's place by the decorating emulations and the
// tests' scripted vectors: SQLGetInfo values written as a driver writes
// them, and rows of the SQLGetTypeInfo list put into the bound columns.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct diag_record;

namespace emulate {

// One SQLGetInfo answer: a text, or a number of the information type's
// width (2 or 4 bytes).
struct info_value {
    bool is_text = false;
    std::string text;
    uint32_t number = 0;
    int32_t width = 4;
};
info_value text(std::string s);
info_value u16(uint32_t n);
info_value u32(uint32_t n);

// Writes the answer into the caller's buffer: SQL_SUCCESS, or
// SQL_SUCCESS_WITH_INFO with 01004 when the text is cut to the buffer;
// SQL_ERROR without a buffer. *length is the full length.
int32_t put_info(const info_value& v, void* buffer, int32_t capacity, int16_t* length, diag_record* diag);

// One row of the type list as SQLGetTypeInfo gives it; nullopt is SQL NULL.
// Only the columns the identification reads are kept (1 to 6, 11, 15).
struct type_row {
    std::optional<std::string> type_name;
    std::optional<int16_t> data_type;
    std::optional<int32_t> column_size;
    std::optional<std::string> literal_prefix, literal_suffix, create_params;
    std::optional<int16_t> fixed_prec_scale, max_scale;
};

// A column bound with SQLBindCol.
struct column_binding {
    int32_t c_type = 0;
    void* target = nullptr;
    int64_t length = 0;
    int64_t* indicator = nullptr;
};

// Puts the row into the bound columns (numbers as the bound C type, short
// or long). A bound column the row does not keep gets NULL; false then.
bool put_type_row(const std::map<int32_t, column_binding>& bindings, const type_row& r);

}  // namespace emulate

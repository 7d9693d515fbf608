// How du_bindcols binds one requested column: its C type and buffer length,
// by its SQL type (and, for a date or timestamp, its fetch form).
#pragma once
#include <cstdint>

#include "engine/query/read_columns.h"

struct settings_call;

inline constexpr int32_t COLUMN_C_CHAR = 1;
inline constexpr int32_t COLUMN_C_WCHAR = -8;

struct column_binding {
    int32_t c_type;
    int64_t length;
};
column_binding column_binding_of(const settings_call& c, const read_column& col);

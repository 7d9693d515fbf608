// How a keyed read compares a key part, so that a key selects the rows whose
// value the host reads as the key, as a host WHERE with the same text does:
// - plain: "x = ?", the key as the integer it is, as a double, or as its text.
// - as_float: a single-precision column (SQL_REAL) takes the key's float,
//   never its double (float4 = float8 misses 0.1).
// - as_range: an integer column of a driver that compares it with a double
//   exactly would miss 2^53 + 1 keyed by the 2^53 the host reads: the key
//   goes as the range of integers the host reads as it, "x BETWEEN ? AND ?".
// - read_number, read_datetime: a data source whose driver reads its
//   numbers through a text of 15 significant digits and that keeps
//   datetimes as text of several forms (SQLite): the column is compared as
//   the driver reads it, within a range of the key narrow enough for an
//   index.
#pragma once
#include <cstdint>

#include "host/dravello.h"

struct dbms_info;

enum class key_form : uint8_t { plain, as_float, as_range, read_number, read_datetime };

key_form key_form_of(const dbms_info* info, const table_column& column, int16_t sql_type);

// The bytes of the part's slot in the key buffer, a multiple of 8; 0 for
// the plain form's own slot.
int64_t key_form_slot_bytes(key_form form);

// The comparison of a special form: its pieces in order, each the column's
// name (NAME), a parameter marker (MARKER) or SQL text.
inline constexpr const char* KEY_NAME = "\x01";
inline constexpr const char* KEY_MARKER = "\x02";
const char* const* key_form_pieces(key_form form);

// One parameter of a special form.
struct key_bind {
    int32_t c_type;
    int32_t sql_type;
    uint64_t size;
    char* value;
    int64_t* length;
};
struct key_binds {
    int32_t count = 0;
    key_bind at[5];
};

// The numeric key of a special form into its slot (`value` null: NULL),
// with the parameters to bind, in marker order. `length` is the part's own
// length word (SQL_NULL_DATA for NULL).
key_binds fill_key_form(key_form form, const table_column& column, const double* value, char* slot, int64_t* length);
